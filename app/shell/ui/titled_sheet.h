#pragma once

// The titled bottom sheet: a modal panel rising from the bottom of the window with a drag
// handle, an icon and title, the content, and one action button in its footer. Tapping
// outside closes it; its result completes the sheet's task.

#include <QColor>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace corvalin::shell {

struct SheetAction {
    QString label;
    std::function<void()> onPressed;
    std::optional<QColor> color; // background; by default the primary or error colour
    bool primary = false;        // filled when set, tonal otherwise
    bool destructive = false;
};

// Carries a sheet's result to whoever awaits it; outlives the sheet, so a sheet that goes
// with its window still reports that it closed.
class SheetOutcome : public QObject {
    Q_OBJECT

signals:
    void finished(QVariant result);
};

class TitledSheet : public QWidget {
    Q_OBJECT

public:
    TitledSheet(QWidget* content, const SheetAction& action, const QString& icon,
                const QString& title, std::optional<QColor> accent, QWidget* window);
    // A sheet around a panel its caller built whole (header, surface and footer included),
    // `heightShare` of the window high.
    TitledSheet(QWidget* panel, double heightShare, QWidget* window);
    ~TitledSheet() override;

    // Closes the sheet with a result (none: an invalid QVariant).
    void close(QVariant result = {});
    QWidget* panel() const { return panel_; }
    void setOutcome(SheetOutcome* outcome) { outcome_ = outcome; }

signals:
    void closed(QVariant result);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    void open();

    QWidget* window_;
    QWidget* panel_ = nullptr;
    double heightShare_ = 0.7;
    QPointer<SheetOutcome> outcome_;
    bool closing_ = false;
};

// Opens the sheet in the window of `context` and completes with its result once it closes.
// `icon` is a Material icon name; the accent is the theme's primary colour when absent.
QCoro::Task<QVariant> showTitledSheet(QWidget* content, QWidget* context, SheetAction action,
                                      QString icon, QString title,
                                      std::optional<QColor> accent = std::nullopt);

// Opens a sheet around a panel built whole by the caller, `heightShare` of the window high,
// and completes with its result once it closes. Closed like a titled sheet.
QCoro::Task<QVariant> showModalSheet(QWidget* panel, QWidget* context, double heightShare);

// A titled sheet with the information icon, the message in a scrolling view and a primary
// "close" action.
QCoro::Task<QVariant> showInfoSheet(QWidget* context, QString message, QString title);

// Closes the nearest sheet at or above `context`, or the topmost sheet of its window.
void closeSheet(QWidget* context);

// The sheet's panel alone, without the barrier (the gallery shows it in place).
QWidget* makeTitledSheetPanel(QWidget* content, const SheetAction& action, const QString& icon,
                              const QString& title, std::optional<QColor> accent, QWidget* parent);

// The full-width action button of a sheet.
QWidget* makeSheetActionButton(const SheetAction& action, QWidget* parent);

} // namespace corvalin::shell
