/*
 * Declares two QWidget classes that each work over a RegisterFlow, and a free function that opens
 * a legal document. Both take the flow at construction and offer the same pair of calls,
 * retranslate and refresh, yet share no base beyond QWidget, so an owner calls them through the
 * concrete type. Neither constructor takes the texts; they are passed in through retranslate.
 */
#pragma once

// The two steps of the registration page: the form with its mode tabs and consents, and the
// e-mail mode's code step.

#include "account/profile_rules.h"

#include <QWidget>

class QCheckBox;
class QLabel;

namespace corvalin::shell {
// Names alone are enough here, as the header only holds pointers to these types; a caller that
// uses the result of codeInput() needs the full CodeInput definition.
class BusyButton;
class CodeInput;
} // namespace corvalin::shell
namespace corvalin::texts {
class AppLocalizations;
}

namespace corvalin::account {

class AccountTextField;
class GradientBadge;
class LinkButton;
class ModeTab;
class NoticeBox;
class RegisterFlow;

class RegisterFirstStep : public QWidget {
public:
    RegisterFirstStep(RegisterFlow& flow, QWidget* parent = nullptr);
    void retranslate(const texts::AppLocalizations& texts);
    void refresh();

private:
    // Held by reference and not owned: the flow must outlive this widget.
    RegisterFlow& flow_;
    const texts::AppLocalizations* texts_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QLabel* modeQuestion_ = nullptr;
    ModeTab* usernameTab_ = nullptr;
    ModeTab* emailTab_ = nullptr;
    NoticeBox* notice_ = nullptr;
    AccountTextField* username_ = nullptr;
    AccountTextField* email_ = nullptr;
    AccountTextField* password_ = nullptr;
    AccountTextField* confirmation_ = nullptr;
    AccountTextField* invite_ = nullptr;
    QCheckBox* age_ = nullptr;
    QLabel* ageText_ = nullptr;
    QCheckBox* terms_ = nullptr;
    QLabel* acceptText_ = nullptr;
    LinkButton* termsLink_ = nullptr;
    QLabel* andText_ = nullptr;
    LinkButton* privacyLink_ = nullptr;
    shell::BusyButton* submit_ = nullptr;
    QLabel* haveAccount_ = nullptr;
    LinkButton* signIn_ = nullptr;
};

class RegisterCodeStep : public QWidget {
public:
    RegisterCodeStep(RegisterFlow& flow, QWidget* parent = nullptr);
    void retranslate(const texts::AppLocalizations& texts);
    void refresh();
    // The const covers only the step: callers get the live input and can change it. Null as long
    // as code_ is unset.
    shell::CodeInput* codeInput() const { return code_; }

private:
    RegisterFlow& flow_;
    const texts::AppLocalizations* texts_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* sent_ = nullptr;
    QLabel* address_ = nullptr;
    QLabel* hint_ = nullptr;
    shell::CodeInput* code_ = nullptr;
    QLabel* error_ = nullptr;
    shell::BusyButton* verify_ = nullptr;
    LinkButton* resend_ = nullptr;
    QLabel* countdown_ = nullptr;
};

// A consent link's action: a haptic tick, then the legal document's sheet of the profile.
void openLegalDocument(QWidget* place, LegalDocument document);

} // namespace corvalin::account
