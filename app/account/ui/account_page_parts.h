#pragma once

// The parts the sign-in and registration pages share: the gradient page with its scrolling
// centred column, the logo header, the gradient badge, the step dots, the pane that slides a
// second view in, small link and tab buttons, and the page side of the flows' hooks.

#include "account/account_screen_hooks.h"

#include <QAbstractButton>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>
#include <string_view>

class QLabel;
class QVBoxLayout;
class QVariantAnimation;

namespace corvalin::shell {
class CodeInput;
}

namespace corvalin::account {

inline constexpr int kAccountColumnMaxWidth = 480;

// The page: a diagonal three-colour gradient behind a vertically scrolling column at most 480
// wide with at least 24 at each side, and the back button in the top-left corner.
class AccountPage : public QWidget {
public:
    AccountPage(std::function<void()> onBack, QWidget* parent = nullptr);
    // The account deletion's red backdrop instead of the brand's tints.
    void setDanger(bool danger);
    // Where the page's views go (stacked, one shown at a time by the screen).
    QVBoxLayout* column() const { return column_; }
    QWidget* backButton() const { return back_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QVBoxLayout* column_ = nullptr;
    QWidget* back_ = nullptr;
    bool danger_ = false;
};

// UTF-8 text as a QString.
QString toQString(std::string_view text);

// The child centred in a row of its own (under `parent`).
QWidget* centredRow(QWidget* child, QWidget* parent);

// How every account form opens: a column holding the logo, the title and the subtitle.
struct FormOpening {
    QVBoxLayout* column = nullptr;
    QLabel* title = nullptr;
    QLabel* subtitle = nullptr;
};
FormOpening makeFormOpening(QWidget* form);

// A label of plain text with a pixel size, weight, opacity of the on-surface colour (or the
// primary colour) and alignment.
QLabel* makeTextLabel(QWidget* parent, double pixelSize, int weight, double opacity,
                      Qt::Alignment alignment = Qt::AlignHCenter, bool primary = false);

// A rounded box with an icon and text: the primary colour's note, or the error colour's warning
// with an optional bold title above the text.
class NoticeBox : public QWidget {
public:
    explicit NoticeBox(QWidget* parent = nullptr);
    void setNotice(bool warning, const QString& text, const QString& title = {});

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* icon_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* text_ = nullptr;
    bool warning_ = true;
};

// The circle of 80 with the primary-to-secondary gradient and a white Material icon.
class GradientBadge : public QWidget {
public:
    explicit GradientBadge(QWidget* parent = nullptr);
    void setIcon(const QString& icon);
    // The error colour at 10 % with a ring at 30 % and the icon in the error colour.
    void setDanger(bool danger);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString icon_;
    bool danger_ = false;
};

// Two dots; the current step's dot is wide, the reached ones are in the primary colour.
class StepDots : public QWidget {
public:
    explicit StepDots(QWidget* parent = nullptr);
    void setStep(int step);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int step_ = 0;
};

// A text button: bold, primary colour, optionally underlined.
class LinkButton : public QAbstractButton {
public:
    LinkButton(std::function<void()> onTap, bool underline, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    void setMuted(bool muted);
    // The error colour instead of the primary one.
    void setDanger(bool danger);
    // The outlined look: 48 high, a 1.5 border of the primary colour at 30 %.
    void setOutlined(bool outlined);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool underline_;
    bool muted_ = false;
    bool danger_ = false;
    bool outlined_ = false;
};

// Holds one view and plays its entrance: faded in and, when `slide` is set, moved in from one
// full width to the right; played backwards it leaves the same way. Animations end at once in
// test mode.
class TransitionPane : public QWidget {
public:
    TransitionPane(QWidget* view, int durationMs, bool slide, QWidget* parent = nullptr);
    void playForward();
    void playBackward(std::function<void()> done);
    // Shown at once, without the entrance.
    void settle();
    QWidget* view() const { return view_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void apply(double progress);

    QWidget* view_;
    bool slide_;
    double progress_ = 1.0;
    QVariantAnimation* animation_ = nullptr;
    std::function<void()> done_;
};

// The flows' page side over a screen widget: the messenger, the router (navigation runs on
// the next turn of the event loop, after the flow has shown its message), the code cells and
// the second view's pane.
class WidgetScreenHooks final : public AccountScreenHooks {
public:
    explicit WidgetScreenHooks(QWidget* page) : page_(page) {}

    void setCodeInput(shell::CodeInput* input);
    void setSecondView(TransitionPane* pane) { pane_ = pane; }

    void showError(const std::string& text) override;
    void showSuccess(const std::string& text) override;
    void showInfo(const std::string& text) override;
    void go(std::string_view location) override;
    bool canPop() const override;
    void pop(std::optional<bool> result) override;
    void haptic() override;
    std::string code() const override;
    void clearCode() override;
    void focusCode() override;
    void playForward() override;
    void playBackward(std::function<void()> done) override;

private:
    QWidget* page_;
    QPointer<shell::CodeInput> code_;
    QPointer<TransitionPane> pane_;
};

} // namespace corvalin::account
