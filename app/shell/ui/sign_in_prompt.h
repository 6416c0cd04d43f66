#pragma once

#include <QWidget>

#include <functional>

namespace corvalin::shell {

// What the sign-in prompt runs; the dialog itself holds no rule.
struct PromptDialog {
    std::function<void()> primaryAction;   // after closing through "Login Again"
    std::function<void()> secondaryAction; // after closing through "Cancel"; may be empty
    std::function<void()> onClosed;        // whenever the dialog closes, before any action
    bool showSecondary = false;
};

// The modal sign-in prompt over the whole app: a black barrier (221/255) and a card with the
// header band, the message, the info note and the buttons ("prompt-login-again",
// "prompt-cancel" only with showSecondary, "prompt-skip"). Every way of closing (a button,
// Escape, a click on the barrier) runs onClosed as the dialog goes; it deletes itself.
class SignInPrompt : public QWidget {
    Q_OBJECT

public:
    SignInPrompt(PromptDialog dialog, QWidget* overlaidWindow);

    // How the dialog was closed: true only through the primary button.
    enum class Outcome { primary, secondary, dismissed };
    void close(Outcome outcome);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutCard();

    PromptDialog dialog_;
    QWidget* card_ = nullptr;
    bool closed_ = false;
};

} // namespace corvalin::shell
