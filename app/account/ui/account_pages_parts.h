#pragma once

// Parts the account, devices and orders pages share: the header row (back, title, and the
// refresh button or a small progress ring), a Material icon in a tinted box, the error and
// empty states of a list, the detail sheet's rows, and the entrance of list rows one after
// another. Colours are read from the theme when a part is made: the pages make their parts
// again when the theme changes.

#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QVariantAnimation;

namespace corvalin::account {

// A plain-text label at a design size and weight in a colour.
QLabel* toneLabel(const QString& text, double size, int weight, QColor colour, QWidget* parent,
                  const char* key = nullptr);

// A Material icon centred in a box (a circle when `round`) filled with `fill`.
class TintedIconBox : public QWidget {
public:
    TintedIconBox(const QString& icon, double boxSize, double iconSize, QColor ink, QColor fill,
                  bool round, QWidget* parent = nullptr);
    // A ring around the box.
    void setBorder(QColor colour, double width);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString icon_;
    double iconSize_;
    QColor ink_;
    QColor fill_;
    bool round_;
    std::optional<QColor> border_;
    double borderWidth_ = 0;
};

// A short label in a colour on that colour at 10 %, fully rounded (status chips, badges).
class PillLabel : public QLabel {
public:
    PillLabel(const QString& text, QColor colour, QWidget* parent, const char* key);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor colour_;
};

// The header row: the back button, the bold title, and at the end either a small progress
// ring (while `busy`) or a refresh button with its tooltip.
QWidget* makeListPageHeader(const QString& title, bool busy, const QString& refreshTooltip,
                            std::function<void()> onBack, std::function<void()> onRefresh,
                            QWidget* parent, const char* keyPrefix);

// The error state: the exclamation in a tinted circle, the title, the provider's text and a
// retry button.
QWidget* makeListErrorState(const QString& title, const QString& error, const QString& retry,
                            std::function<void()> onRetry, QWidget* parent, const char* key);
// The empty state: an icon in a large tinted circle, the title and a line under it.
QWidget* makeListEmptyState(const QString& icon, const QString& title, const QString& line,
                            QWidget* parent, const char* key);
// The page shown without a provider: the exclamation icon and the message, centred.
QWidget* makeServiceUnavailable(const QString& message, QWidget* parent, const char* key);

// A label-value row of a detail sheet; `valueView` replaces the plain value when given.
QWidget* makeSheetRow(const QString& label, const QString& value, QWidget* parent,
                      QWidget* valueView = nullptr, const char* key = nullptr);
// A titled section of a detail sheet.
QWidget* makeSheetSection(const QString& title, const std::vector<QWidget*>& rows, QWidget* parent);

// Lets the rows of a list enter one after another once: row i fades in and rises 20 over its
// own part of the run (from min(i x 0.08, 0.9) to 0.3 later, ease-out cubic). Rows shown
// after the run has ended (a later load, a filter, a refresh) appear at once.
class StaggeredEntrance : public QObject {
public:
    StaggeredEntrance(int durationMs, QObject* parent);
    void start();
    // Dresses the row for the entrance in its current state.
    void attach(QWidget* row, int index);

private:
    void apply();

    QVariantAnimation* run_ = nullptr;
    double progress_ = 0;
    bool started_ = false;
    std::vector<std::pair<QPointer<QWidget>, int>> rows_;
};

} // namespace corvalin::account
