/*
 * Builds the two views of sign-up, the form and the code entry, on top of one RegisterFlow that
 * holds the values, errors and busy states. Taps and typing go to the flow through callbacks, and
 * refresh() copies the flow's state back into the widgets, so the views decide no sign-up rules
 * themselves. The constructors leave the visible texts empty; retranslate() fills the fixed ones,
 * keeps the table and ends with refresh(), which sets those that depend on the mode or the
 * countdown.
 */
#include "account/ui/register_steps.h"

#include "account/register_flow.h"
#include "account/ui/account_page_parts.h"
#include "account/ui/account_text_field.h"
#include "account/ui/profile_dialogs.h"
#include "platform/coroutines.h"
#include "platform/haptics.h"
#include "shell/ui/brand_logo.h"
#include "shell/ui/buttons.h"
#include "shell/ui/code_input.h"
#include "shell/ui/shared_paint.h"
#include "shell/ui/shell_nav_button.h"
#include "shell/ui/theme.h"
#include "texts/app_localizations.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace corvalin::account {
// One of the two mode tabs: filled in the primary colour when selected, outlined otherwise.
class ModeTab : public QAbstractButton {
public:
    // A tap is only reported through onTap. The tab does not select itself; the filled look
    // changes when setSelected() is called with the flow's mode, so both tabs stay in step with
    // it.
    ModeTab(QString icon, std::function<void()> onTap, QWidget* parent)
        : QAbstractButton(parent), icon_(std::move(icon)) {
        setFixedHeight(48);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
        shell::followTheme(this);
    }
    void setSelected(bool selected) {
        selected_ = selected;
        update();
    }
    QSize sizeHint() const override { return QSize(120, 48); }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& c = shell::themeOf(this).colors();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The outline is 1.5 wide and drawn centred on its path, so an inset of half that, 0.75,
        // keeps it from being cut off at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        if (selected_) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(c.primary);
        } else {
            painter.setPen(QPen(shell::withOpacity(c.primary, 0.3), 1.5));
            painter.setBrush(shell::withOpacity(c.surface, 0.8));
        }
        painter.drawRoundedRect(box, 12, 12);
        const QColor ink = selected_ ? QColor(Qt::white) : c.primary;
        painter.setPen(ink);
        const QFont label = shell::sizedFont(this, 14, 700);
        const QFontMetricsF metrics(label);
        // Room for the text after 12 of padding on each side, the 18 wide icon and the 6 gap: a
        // tab 200 wide leaves 152, and a longer text is cut with an ellipsis.
        const double available = width() - 24 - 18 - 6;
        const QString shown = metrics.elidedText(text(), Qt::ElideRight, available);
        // Icon, gap and text are centred as one group. In a tab 200 wide with a text of 60, the
        // total is 84, the icon starts at 58 and the text at 82.
        const double total = 18 + 6 + metrics.horizontalAdvance(shown);
        double x = (width() - total) / 2;
        painter.setFont(shell::shellIconFont(18));
        // The icon is its name drawn as text in the icon font, so the label font must be set again
        // before the caption is drawn.
        painter.drawText(QRectF(x, 0, 18, height()), Qt::AlignCenter, icon_);
        painter.setFont(label);
        // One pixel wider than the measured text, which leaves room for a fractional advance.
        painter.drawText(QRectF(x + 24, 0, total - 24 + 1, height()),
                         Qt::AlignVCenter | Qt::AlignLeft, shown);
    }

private:
    QString icon_;
    bool selected_ = false;
};

// The tinted box with the mode's notice.
class NoticeBox : public QWidget {
public:
    explicit NoticeBox(QWidget* parent) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(10);
        icon_ = new QLabel(this);
        icon_->setFont(shell::shellIconFont(18));
        // Keeps the icon level with the start of the notice when the text is taller than the icon.
        icon_->setAlignment(Qt::AlignTop);
        row->addWidget(icon_);
        text_ = makeTextLabel(this, 13, 400, 0.85, Qt::AlignLeft | Qt::AlignVCenter);
        row->addWidget(text_, 1);
        shell::followTheme(this);
    }
    // Changes the content and does not make the box visible. The name hides QWidget::show() for
    // callers that hold a NoticeBox.
    void show(bool warning, const QString& text) {
        warning_ = warning;
        icon_->setText(warning ? QStringLiteral("warning") : QStringLiteral("info"));
        text_->setText(text);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& c = shell::themeOf(this).colors();
        const QColor tone = warning_ ? c.error : c.primary;
        // The icon is a child label that draws itself, so it gets the tone through its palette.
        // Doing this at each paint picks up a change of theme as well as of warning_.
        QPalette ink = icon_->palette();
        ink.setColor(QPalette::WindowText, tone);
        icon_->setPalette(ink);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(shell::withOpacity(tone, 0.08));
        painter.setPen(QPen(shell::withOpacity(tone, 0.3), 1));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    QLabel* icon_ = nullptr;
    QLabel* text_ = nullptr;
    // Until the first show() the box paints in the error colour.
    bool warning_ = true;
};

// --- RegisterFirstStep ------------------------------------------------------------------------

RegisterFirstStep::RegisterFirstStep(RegisterFlow& flow, QWidget* parent)
    : QWidget(parent), flow_(flow) {
    // Creates the widgets for both modes at once; refresh() later shows the ones that belong to
    // the chosen mode. Texts stay empty until retranslate().
    setObjectName(QStringLiteral("register-form"));
    const FormOpening opening = makeFormOpening(this);
    QVBoxLayout* column = opening.column;
    title_ = opening.title;
    subtitle_ = opening.subtitle;
    column->addSpacing(8);

    modeQuestion_ = makeTextLabel(this, 14, 500, 0.7, Qt::AlignLeft);
    column->addWidget(modeQuestion_);
    auto* tabs = new QWidget(this);
    auto* tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(0, 0, 0, 0);
    tabRow->setSpacing(12);
    // The tabs ask the flow to change mode and leave their own look alone; the next refresh()
    // fills the right one.
    usernameTab_ = new ModeTab(
        QStringLiteral("person"), [this] { flow_.selectMode(SignupMode::username); }, tabs);
    usernameTab_->setObjectName(QStringLiteral("register-mode-username"));
    emailTab_ = new ModeTab(
        QStringLiteral("mail"), [this] { flow_.selectMode(SignupMode::email); }, tabs);
    emailTab_->setObjectName(QStringLiteral("register-mode-email"));
    tabRow->addWidget(usernameTab_, 1);
    tabRow->addWidget(emailTab_, 1);
    column->addWidget(tabs);
    notice_ = new NoticeBox(this);
    column->addWidget(notice_);

    // The fields come in two kinds. User name and invite code send what was typed to the flow and
    // give its answer back to the field, while e-mail and both passwords are stored in the flow
    // just as typed.
    username_ = new AccountTextField(
        {QStringLiteral("register-username"), QStringLiteral("person"), false, false,
         [this](std::string_view typed) { return flow_.typeUsername(typed); }, nullptr},
        this);
    email_ =
        new AccountTextField({QStringLiteral("register-email"), QStringLiteral("mail"), false, true,
                              nullptr, [this](const std::string& text) { flow_.email = text; }},
                             this);
    password_ = new AccountTextField({QStringLiteral("register-password"), QStringLiteral("lock"),
                                      true, false, nullptr,
                                      [this](const std::string& text) { flow_.password = text; }},
                                     this);
    confirmation_ = new AccountTextField(
        {QStringLiteral("register-confirm-password"), QStringLiteral("lock"), true, false, nullptr,
         [this](const std::string& text) { flow_.confirmation = text; }},
        this);
    invite_ = new AccountTextField(
        {QStringLiteral("register-invite"), QStringLiteral("card_giftcard"), false, false,
         [this](std::string_view typed) { return flow_.typeInvite(typed); }, nullptr},
        this);
    // These are hints for an on-screen keyboard and do not alter or check the text, so the invite
    // code still has to pass through typeInvite().
    invite_->lineEdit()->setInputMethodHints(Qt::ImhPreferUppercase | Qt::ImhNoPredictiveText);
    for (auto* field : {username_, email_, password_, confirmation_, invite_})
        column->addWidget(field);

    auto* ageRow = new QWidget(this);
    auto* ageLayout = new QHBoxLayout(ageRow);
    ageLayout->setContentsMargins(0, 0, 0, 0);
    age_ = new QCheckBox(ageRow);
    age_->setObjectName(QStringLiteral("register-age-checkbox"));
    // Uses clicked, which setChecked() does not emit, so when refresh() sets the box from the flow
    // it does not call back into the flow. With toggled, each such change would be reported as if
    // the user had made it. The terms box below relies on the same.
    connect(age_, &QCheckBox::clicked, this, [this](bool on) { flow_.setAgeConfirmed(on); });
    ageText_ = makeTextLabel(ageRow, 13, 400, 0.7, Qt::AlignLeft | Qt::AlignVCenter);
    ageLayout->addWidget(age_);
    ageLayout->addWidget(ageText_, 1);
    column->addWidget(ageRow);

    auto* termsRow = new QWidget(this);
    auto* termsLayout = new QHBoxLayout(termsRow);
    termsLayout->setContentsMargins(0, 0, 0, 0);
    termsLayout->setSpacing(4);
    terms_ = new QCheckBox(termsRow);
    terms_->setObjectName(QStringLiteral("register-terms-checkbox"));
    connect(terms_, &QCheckBox::clicked, this, [this](bool on) { flow_.setTermsAccepted(on); });
    acceptText_ = makeTextLabel(termsRow, 13, 400, 0.7, Qt::AlignLeft | Qt::AlignVCenter);
    // The sentence is put together from two labels and two links in a row. Without wrapping, each
    // label stays on one line beside its link, and the stretch at the end keeps the pieces
    // together on the left.
    acceptText_->setWordWrap(false);
    termsLink_ = new LinkButton([this] { openLegalDocument(this, LegalDocument::termsOfUse); },
                                true, termsRow);
    termsLink_->setObjectName(QStringLiteral("register-terms-entry"));
    andText_ = makeTextLabel(termsRow, 13, 400, 0.7, Qt::AlignLeft | Qt::AlignVCenter);
    andText_->setWordWrap(false);
    privacyLink_ = new LinkButton([this] { openLegalDocument(this, LegalDocument::privacyPolicy); },
                                  true, termsRow);
    privacyLink_->setObjectName(QStringLiteral("register-privacy-entry"));
    termsLayout->addWidget(terms_);
    termsLayout->addWidget(acceptText_);
    termsLayout->addWidget(termsLink_);
    termsLayout->addWidget(andText_);
    termsLayout->addWidget(privacyLink_);
    termsLayout->addStretch(1);
    column->addWidget(termsRow);

    submit_ = new shell::BusyButton(
        QString(), [this] { flow_.tapSubmit(); }, false, QString(), 56, this);
    column->addWidget(submit_);

    auto* signInRow = new QWidget(this);
    auto* signInLayout = new QHBoxLayout(signInRow);
    signInLayout->setContentsMargins(0, 0, 0, 0);
    // Equal stretches on both sides keep the question and its link centred.
    signInLayout->addStretch(1);
    haveAccount_ = makeTextLabel(signInRow, 14, 400, 0.6, Qt::AlignRight | Qt::AlignVCenter);
    haveAccount_->setWordWrap(false);
    signIn_ = new LinkButton([this] { flow_.openSignIn(); }, false, signInRow);
    signIn_->setObjectName(QStringLiteral("register-sign-in"));
    signInLayout->addWidget(haveAccount_);
    signInLayout->addWidget(signIn_);
    signInLayout->addStretch(1);
    column->addWidget(signInRow);
    // Takes up spare height, so the form stays together at the top of a tall page.
    column->addStretch(1);
}

void RegisterFirstStep::retranslate(const texts::AppLocalizations& texts) {
    // The step keeps a pointer and no copy, because refresh() needs the table later. The table
    // must stay alive until the next retranslate() replaces it or the step is gone.
    texts_ = &texts;
    title_->setText(toQString(texts.createAccount()));
    subtitle_->setText(toQString(texts.startYourJourneyWith(texts.appName())));
    modeQuestion_->setText(toQString(texts.howDoWantSignUp()));
    usernameTab_->setText(toQString(texts.username()));
    emailTab_->setText(toQString(texts.email()));
    username_->setLabel(toQString(texts.username()));
    email_->setLabel(toQString(texts.email()));
    password_->setLabel(toQString(texts.password()));
    confirmation_->setLabel(toQString(texts.confirmPassword()));
    invite_->setLabel(toQString(texts.referralCodeOptional()));
    ageText_->setText(toQString(texts.iConfirmIAmLeast()));
    acceptText_->setText(toQString(texts.iAcceptThe()));
    termsLink_->setText(toQString(texts.termsOfUse()));
    andText_->setText(toQString(texts.and_()));
    privacyLink_->setText(toQString(texts.privacyPolicy()));
    haveAccount_->setText(toQString(texts.alreadyHaveAnAccount()));
    signIn_->setText(toQString(texts.signIn()));
    // The notice, the field notes and the submit text depend on the flow's state and are set
    // there, so they change language in the same pass.
    refresh();
}

// Can run at any time and in any number, since it sets each widget from the flow's present state
// and builds on nothing from the previous run.
void RegisterFirstStep::refresh() {
    const bool usernameMode = flow_.mode() == SignupMode::username;
    usernameTab_->setSelected(usernameMode);
    emailTab_->setSelected(!usernameMode);
    username_->setVisible(usernameMode);
    email_->setVisible(!usernameMode);
    // Before the first retranslate() there is no table, so the texts are skipped while visibility,
    // values and errors are still applied.
    if (texts_ != nullptr) {
        // One box serves both modes, and its object name follows the mode. A lookup by name
        // therefore finds just the notice now on view.
        notice_->setObjectName(usernameMode ? QStringLiteral("register-notice-username")
                                            : QStringLiteral("register-notice-email"));
        notice_->show(usernameMode, toQString(usernameMode ? texts_->keepNoReadableCopyUsername()
                                                           : texts_->ifEverForgetPasswordReset()));
        username_->setNote(toQString(texts_->n820CharactersLettersDigits()));
        const auto days = flow_.inviteBonusDays();
        // Without a bonus to name, the empty string clears a note left from an earlier refresh.
        invite_->setNote(days ? toQString(texts_->getExtraDaysFree(*days)) : QString(),
                         QStringLiteral("register-invite-note"));
        // In user-name mode this button creates the account; in e-mail mode the code step still
        // follows, so it says continue.
        submit_->setText(toQString(usernameMode ? texts_->createAccount() : texts_->continue_()));
    }
    // The flow's values win over what the fields show, so a text that the flow has changed reaches
    // its field. Fields hidden in this mode are filled too and are up to date when the mode
    // changes.
    username_->setText(flow_.username);
    email_->setText(flow_.email);
    password_->setText(flow_.password);
    confirmation_->setText(flow_.confirmation);
    invite_->setText(flow_.invite);
    username_->setError(flow_.usernameError());
    email_->setError(flow_.emailError());
    password_->setError(flow_.passwordError());
    confirmation_->setError(flow_.confirmationError());
    age_->setChecked(flow_.ageConfirmed);
    terms_->setChecked(flow_.termsAccepted);
    // Without an account port the button has no object name and never looks busy, whatever
    // submitBusy() says.
    const bool hasPort = flow_.port() != nullptr;
    submit_->setObjectName(hasPort ? QStringLiteral("register-submit") : QString());
    submit_->setBusy(hasPort && flow_.submitBusy());
}

// --- RegisterCodeStep -------------------------------------------------------------------------

RegisterCodeStep::RegisterCodeStep(RegisterFlow& flow, QWidget* parent)
    : QWidget(parent), flow_(flow) {
    setObjectName(QStringLiteral("register-code-step"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addStretch(1);
    auto* badge = new GradientBadge;
    badge->setIcon(QStringLiteral("mail"));
    // The badge is created without a parent; centredRow() places it in a row that belongs to this
    // step.
    column->addWidget(centredRow(badge, this));
    title_ = makeTextLabel(this, 24, 700, 1.0);
    sent_ = makeTextLabel(this, 14, 400, 0.7);
    address_ = makeTextLabel(this, 15, 600, 1.0, Qt::AlignHCenter, true);
    address_->setObjectName(QStringLiteral("register-code-email"));
    hint_ = makeTextLabel(this, 13, 400, 0.5);
    QFont italic = hint_->font();
    italic.setItalic(true);
    hint_->setFont(italic);
    for (auto* label : {title_, sent_, address_, hint_})
        column->addWidget(label);
    column->addSpacing(8);
    shell::CodeInput::Options codeOptions;
    // Neither callback passes the digits on; they only tell the flow that the code was edited or
    // is complete. Completing the code starts verification at once through verifyCode(), without a
    // tap on the button, which goes through tapVerify() instead.
    codeOptions.onChanged = [this](const std::string&) { flow_.codeEdited(); };
    codeOptions.onCompleted = [this](const std::string&) { flow_.verifyCode(); };
    code_ = new shell::CodeInput(std::move(codeOptions), this);
    code_->setObjectName(QStringLiteral("register-code"));
    column->addWidget(code_);
    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("register-code-error"));
    // An error message is shown literally, so characters that look like markup are not
    // interpreted.
    error_->setTextFormat(Qt::PlainText);
    error_->setAlignment(Qt::AlignHCenter);
    error_->setWordWrap(true);
    error_->setFont(shell::sizedFont(error_, 14));
    column->addWidget(error_);
    verify_ = new shell::BusyButton(
        QString(), [this] { flow_.tapVerify(); }, false, QString(), 56, this);
    verify_->setObjectName(QStringLiteral("register-verify"));
    column->addWidget(verify_);
    // resendCode() returns a task, which has to be launched from the tap. It is launched with the
    // flow as its object, not with this view.
    resend_ = new LinkButton([this] { platform::launch(&flow_, flow_.resendCode()); }, false);
    resend_->setObjectName(QStringLiteral("register-resend"));
    column->addWidget(centredRow(resend_, this));
    countdown_ = makeTextLabel(this, 14, 700, 0.5);
    countdown_->setObjectName(QStringLiteral("register-resend-countdown"));
    column->addWidget(countdown_);
    column->addStretch(1);
    shell::followTheme(this);
}

void RegisterCodeStep::retranslate(const texts::AppLocalizations& texts) {
    texts_ = &texts;
    title_->setText(toQString(texts.verifyEmail()));
    sent_->setText(toQString(texts.weveSent6DigitCode()));
    hint_->setText(toQString(texts.emailMayTakeFewMinutes()));
    verify_->setText(toQString(texts.verify()));
    resend_->setText(toQString(texts.resendCode()));
    // Puts the countdown, whose text holds the remaining seconds, into the new language right
    // away.
    refresh();
}

void RegisterCodeStep::refresh() {
    address_->setText(QString::fromStdString(flow_.email));
    // An empty string means no error: the input loses its error look and the label is hidden, so
    // it takes no space in the column.
    const std::string& error = flow_.codeError();
    code_->setHasError(!error.empty());
    error_->setText(QString::fromStdString(error));
    error_->setVisible(!error.empty());
    // A palette holds a fixed colour, so the theme's error colour is read again at each refresh to
    // keep up with a theme change.
    QPalette ink = error_->palette();
    ink.setColor(QPalette::WindowText, shell::themeOf(this).colors().error);
    error_->setPalette(ink);
    // Without an account port there is nothing to verify against, so the button is hidden.
    verify_->setVisible(flow_.port() != nullptr);
    verify_->setBusy(flow_.verifyBusy());
    // The resend link and the countdown take turns: exactly one of them is set visible, depending
    // on whether the flow's countdown offers the link.
    const bool offered = flow_.countdown().linkOffered();
    // Hides the whole row made by centredRow(), not just the link inside it, so no empty row and
    // its spacing remain. This needs the link to stay a direct child of that row; a parent further
    // up would hide more than intended.
    resend_->parentWidget()->setVisible(offered);
    countdown_->setVisible(!offered);
    // Set only while the countdown is on view; with 30 seconds left, the text is made from "30".
    if (texts_ != nullptr && !offered)
        countdown_->setText(
            toQString(texts_->resendCodeIn(std::to_string(flow_.countdown().seconds()))));
}

// --- legal documents --------------------------------------------------------------------------

void openLegalDocument(QWidget* place, LegalDocument document) {
    // The feedback comes before the document is opened, so it answers the tap itself and does not
    // wait for the document to be set up.
    platform::playHaptic(platform::HapticFeedback::selectionClick);
    showLegalDocument(place, document);
}

} // namespace corvalin::account
