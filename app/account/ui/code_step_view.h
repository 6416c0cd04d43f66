#pragma once

// The code step the registration and the account deletion share: the envelope badge, the
// title, "We've sent a 6-digit code to" over the address, the spam hint, the six cells, the
// error line, the main button and the resend link or its countdown. The danger tone (the
// deletion) draws the badge, the address, the cells' focus and the button in the error colour.

#include <QWidget>

#include <functional>
#include <string>

class QLabel;

namespace corvalin::shell {
class BusyButton;
class CodeInput;
} // namespace corvalin::shell

namespace corvalin::texts {
class AppLocalizations;
}

namespace corvalin::account {

class LinkButton;
class ResendCountdown;

struct CodeStepActions {
    std::function<void()> edited;    // any cell changed
    std::function<void()> completed; // the sixth cell filled, or six digits pasted
    std::function<void()> pressed;   // the main button
    std::function<void()> resend;    // the resend link
};

class CodeStepView : public QWidget {
public:
    // `keyPrefix` names the parts: "<p>-code-step", "<p>-code-email", "<p>-code",
    // "<p>-code-error", "<p>-verify", "<p>-resend", "<p>-resend-countdown".
    CodeStepView(const QString& keyPrefix, CodeStepActions actions, bool danger,
                 QWidget* parent = nullptr);
    shell::CodeInput* codeInput() const { return code_; }

protected:
    // The texts of the table in force, with the main button's label.
    void retranslateStep(const texts::AppLocalizations& texts, const QString& buttonLabel);
    struct Shown {
        std::string address;
        std::string error;
        bool buttonShown = true;
        bool busy = false;
    };
    void present(const Shown& shown, const ResendCountdown& countdown);

private:
    bool danger_;
    const texts::AppLocalizations* texts_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* sent_ = nullptr;
    QLabel* address_ = nullptr;
    QLabel* hint_ = nullptr;
    shell::CodeInput* code_ = nullptr;
    QLabel* error_ = nullptr;
    shell::BusyButton* button_ = nullptr;
    LinkButton* resend_ = nullptr;
    QLabel* countdown_ = nullptr;
};

} // namespace corvalin::account
