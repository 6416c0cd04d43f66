// The sign-in and registration pages in an offscreen window: typing, pasting and tapping by
// element key against a scripted provider, on virtual time.

#include "account/login_flow.h"
#include "account/register_flow.h"
#include "account/ui/login_screen.h"
#include "account/ui/register_screen.h"
#include "fake_account_port.h"
#include "shell/app_providers.h"
#include "shell/router.h"
#include "shell/ui/code_input.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace corvalin;
using namespace corvalin::account;
using namespace std::chrono_literals;
using testing_support::FakeAccountPort;
using testing_support::findByName;

namespace {

// A window with a router and a provider layer whose provider is the scripted port.
struct ScreenFixture : ::testing::Test {
    // Virtual time stands still until settle() advances it. The debouncer takes these timers in
    // its constructor, so they have to be declared before it.
    platform::ManualTimers timers;
    shell::TapDebouncer taps{timers};
    // Declared after the timers and the debouncer and therefore destroyed before them, so pages
    // still placed in the window can reach both while they are being deleted.
    QWidget window;
    // Owned by the window as its child; the raw pointer just gives the tests access to the
    // location and the stack.
    shell::Router* router = new shell::Router(&window);
    // Owned by the provider layer. It stays null until the layer runs the factory below, so a test
    // may use it once a page has obtained its provider.
    FakeAccountPort* port = nullptr;

    ScreenFixture() {
        shell::AppProviders::Factories factories;
        // The address is taken before the unique_ptr moves into the layer, which leaves the test a
        // view of the object without owning it.
        factories.createApiProvider = [this](shell::AppProviders&) {
            auto fake = std::make_unique<FakeAccountPort>();
            port = fake.get();
            return shell::ProvidedObject{std::move(fake), {}};
        };
        // The window owns the layer as its parent, and env() hands that same window to forPlace(),
        // so the pages get their provider from here.
        new shell::AppProviders(std::move(factories), &window);
        new QVBoxLayout(&window);
        window.resize(420, 900);
    }
    // Replaces the environment's clock with the virtual timers and the fixture's debouncer. Pauses
    // and tap windows then run on the same time that settle() moves.
    AccountEnvironment env() {
        return AccountEnvironment::forPlace(&window).withClock(timers, taps);
    }
    template <class Screen> Screen* place(Screen* screen) {
        window.layout()->addWidget(screen);
        window.show();
        settle();
        return screen;
    }
    // The first drain lets queued work run and start its timers, so that the advance counts for
    // them. The second runs whatever those timers released. With the default of 0 ms it just
    // finishes work that is already due.
    void settle(std::chrono::milliseconds by = 0ms) {
        testing_support::drainEvents();
        timers.advance(by);
        testing_support::drainEvents();
    }
    // Uses EXPECT because a fatal assertion cannot return from a function that has a result. After
    // a failed lookup the caller still receives null.
    template <class W = QWidget> W* key(const char* name) {
        W* found = findByName<W>(&window, name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // The key names the whole field; its line edit carries the same key with "-input" added, so
    // "login-password" types into "login-password-input". Keys go through the widget's normal
    // input handling, which is what lets the filter tests see each character treated as typed.
    void type(const char* fieldKey, const QString& text) {
        QLineEdit* edit = key<QLineEdit>((std::string(fieldKey) + "-input").c_str());
        edit->setFocus();
        QTest::keyClicks(edit, text);
    }
    void tap(const char* buttonKey) {
        QTest::mouseClick(key<QAbstractButton>(buttonKey), Qt::LeftButton);
    }
    // Asks about visibility relative to the window, so a hidden parent counts too. A widget that
    // does not exist is reported as not shown, so a false result does not tell the two cases
    // apart.
    bool shown(const char* name) {
        QWidget* widget = findByName(&window, name);
        return widget != nullptr && widget->isVisibleTo(&window);
    }
    // Lets pauses due within two virtual seconds end while the window, router and provider still
    // exist, instead of leaving them pending during destruction.
    void TearDown() override { settle(2s); }
};

using LoginScreenTest = ScreenFixture;

// The identifier loses its outer spaces before the call, while the password is sent exactly as
// typed, because spaces can be part of it.
TEST_F(LoginScreenTest, SignsInAndEntersTheDashboardAfterThePause) {
    auto* screen = place(new LoginScreen(env()));
    (void)screen;
    type("login-identifier", QStringLiteral("  user@example.com "));
    type("login-password", QStringLiteral(" pw "));
    EXPECT_EQ(key<QLineEdit>("login-password-input")->echoMode(), QLineEdit::Password);
    tap("login-submit");
    settle();
    ASSERT_EQ(port->calls.size(), 1u);
    EXPECT_EQ(port->calls[0].arguments[0], "user@example.com");
    EXPECT_EQ(port->calls[0].arguments[1], " pw ");
    // Pins the pause to 500 ms: after 499 ms the page has not moved, and one more millisecond
    // enters the dashboard.
    settle(499ms);
    EXPECT_EQ(router->location().path, "/");
    settle(1ms);
    EXPECT_EQ(router->location().path, "/dashboard");
}

// "abc" is refused as an identifier and the password is left empty, so one tap has to report both
// fields and stop before the provider is reached.
TEST_F(LoginScreenTest, FieldErrorsShowUnderTheFieldsAndNoCallIsMade) {
    place(new LoginScreen(env()));
    type("login-identifier", QStringLiteral("abc"));
    tap("login-submit");
    settle();
    EXPECT_TRUE(shown("login-identifier-error"));
    EXPECT_TRUE(shown("login-password-error"));
    EXPECT_TRUE(port->calls.empty());
}

TEST_F(LoginScreenTest, TwoTapsInsideTheDebounceMakeOneCallOutsideItTwo) {
    place(new LoginScreen(env()));
    // A refused sign-in keeps the page on its form, so the later tap still has a button to press.
    port->answer = false;
    type("login-identifier", QStringLiteral("abcd1234"));
    type("login-password", QStringLiteral("p"));
    // Both taps fall on the same virtual instant, so the second is inside the window and is
    // dropped. After 500 ms the window is over and the third tap makes the second call.
    tap("login-submit");
    tap("login-submit");
    settle();
    EXPECT_EQ(port->count("login"), 1u);
    settle(500ms);
    tap("login-submit");
    settle();
    EXPECT_EQ(port->count("login"), 2u);
}

// Built on a plain window with no provider layer above it. The button is still created, which is
// why the test first requires it to exist and then checks that it is hidden.
TEST(LoginScreenAlone, WithoutAProviderTheSignInButtonIsAbsent) {
    QWidget window;
    auto* screen = new LoginScreen(&window);
    screen->resize(420, 900);
    window.show();
    testing_support::drainEvents();
    auto* submit = findByName(&window, "login-submit");
    ASSERT_NE(submit, nullptr);
    EXPECT_FALSE(submit->isVisibleTo(&window));
}

// An identifier shaped like an address is carried over into the reset form. The code is then
// entered by one paste, which fills the cells, and completing it sends the reset without another
// button.
TEST_F(LoginScreenTest, ResetFormTakesTheAddressAndTheSixthDigitSubmits) {
    place(new LoginScreen(env()));
    type("login-identifier", QStringLiteral("user@example.com"));
    tap("login-forgot-password");
    settle();
    EXPECT_TRUE(shown("reset-form"));
    EXPECT_FALSE(shown("login-form"));
    EXPECT_EQ(key<QLineEdit>("reset-email-input")->text(), QStringLiteral("user@example.com"));
    type("reset-new-password", QStringLiteral("newpass12"));
    type("reset-confirm-password", QStringLiteral("newpass12"));
    tap("reset-submit");
    settle();
    ASSERT_EQ(port->count("sendPasswordResetCode"), 1u);
    auto* code = key<shell::CodeInput>("reset-code");
    EXPECT_TRUE(code->isVisibleTo(&window));
    QApplication::clipboard()->setText(QStringLiteral("123456"));
    code->focusFirst();
    // The paste goes to the first cell, yet all six digits have to arrive: the provider receives
    // "123456" as the third argument.
    QTest::keySequence(code->cell(0), QKeySequence::Paste);
    settle();
    ASSERT_EQ(port->count("resetPassword"), 1u);
    EXPECT_EQ(port->calls.back().arguments[2], "123456");
    settle();
    EXPECT_EQ(router->location().path, "/dashboard");
}

// "abcde12345" has no address shape, so it is not carried over as an email. Going back has to
// bring the sign-in form up again with the typed identifier still in it.
TEST_F(LoginScreenTest, UserNameShapedIdentifierOpensAnEmptyResetForm) {
    place(new LoginScreen(env()));
    type("login-identifier", QStringLiteral("abcde12345"));
    tap("login-forgot-password");
    settle();
    EXPECT_TRUE(key<QLineEdit>("reset-email-input")->text().isEmpty());
    tap("account-back");
    settle();
    EXPECT_TRUE(shown("login-form"));
    EXPECT_EQ(key<QLineEdit>("login-identifier-input")->text(), QStringLiteral("abcde12345"));
}

using RegisterScreenTest = ScreenFixture;

// The user name drops "_" and the space and is cut at 20 characters: four letters plus the first
// 16 digits remain. The invite code drops "." and the space, keeps the hyphen and turns to
// capitals, so "fr.iend-1 x" reads "FRIEND-1X".
TEST_F(RegisterScreenTest, FiltersTheUserNameAndInviteCodeWhileTyping) {
    place(new RegisterScreen(false, env()));
    type("register-username", QStringLiteral("ab_c d12345678901234567890"));
    EXPECT_EQ(key<QLineEdit>("register-username-input")->text(),
              QStringLiteral("abcd1234567890123456"));
    type("register-invite", QStringLiteral("fr.iend-1 x"));
    EXPECT_EQ(key<QLineEdit>("register-invite-input")->text(), QStringLiteral("FRIEND-1X"));
    EXPECT_TRUE(shown("register-notice-username"));
    EXPECT_FALSE(shown("register-invite-note"));
}

// In this mode there is no code step: the single tap registers, and the same 500 ms pause as on
// sign-in comes before the dashboard.
TEST_F(RegisterScreenTest, UserNameModeRegistersInOneCall) {
    place(new RegisterScreen(false, env()));
    type("register-username", QStringLiteral("abcd1234"));
    type("register-password", QStringLiteral("password1"));
    type("register-confirm-password", QStringLiteral("password1"));
    tap("register-submit");
    settle();
    ASSERT_EQ(port->count("register"), 1u);
    EXPECT_EQ(port->calls[0].arguments[2], "abcd1234");
    settle(500ms);
    EXPECT_EQ(router->location().path, "/dashboard");
}

TEST_F(RegisterScreenTest, UntickedAgeConsentStopsTheSubmission) {
    place(new RegisterScreen(false, env()));
    type("register-username", QStringLiteral("abcd1234"));
    type("register-password", QStringLiteral("password1"));
    type("register-confirm-password", QStringLiteral("password1"));
    // The box starts ticked, so this tap takes the consent away. The other fields are valid, which
    // leaves the consent as the reason that no call is made.
    tap("register-age-checkbox");
    EXPECT_FALSE(key<QCheckBox>("register-age-checkbox")->isChecked());
    tap("register-submit");
    settle();
    EXPECT_TRUE(port->calls.empty());
}

// Submitting in email mode opens the code step and registers nothing yet. Verifying five digits
// shows an error without a call; the sixth digit clears the error and registers by itself.
TEST_F(RegisterScreenTest, EmailModeCodeStepVerifiesAndCountsDownTheResend) {
    place(new RegisterScreen(false, env()));
    tap("register-mode-email");
    EXPECT_TRUE(shown("register-notice-email"));
    EXPECT_TRUE(shown("register-email"));
    EXPECT_FALSE(shown("register-username"));
    type("register-email", QStringLiteral("new@example.com"));
    type("register-password", QStringLiteral("password1"));
    type("register-confirm-password", QStringLiteral("password1"));
    tap("register-submit");
    settle();
    ASSERT_TRUE(shown("register-code-step"));
    EXPECT_EQ(key<QLabel>("register-code-email")->text(), QStringLiteral("new@example.com"));
    EXPECT_TRUE(shown("register-resend"));

    auto* code = key<shell::CodeInput>("register-code");
    code->focusFirst();
    // The focused cell is asked for again before each key, because entering a digit moves the
    // focus on to the next cell.
    for (const char digit : {'1', '2', '3', '4', '5'})
        QTest::keyClick(code->cell(code->model().focused()), digit);
    tap("register-verify");
    settle();
    EXPECT_TRUE(shown("register-code-error"));
    EXPECT_EQ(port->count("register"), 0u);
    QTest::keyClick(code->cell(code->model().focused()), '6'); // the sixth digit verifies
    settle();
    EXPECT_FALSE(shown("register-code-error"));
    ASSERT_EQ(port->count("register"), 1u);
    EXPECT_EQ(port->calls.back().arguments[3], "123456");
}

// The countdown takes the place of the resend button. Going back returns to the form with the
// email kept but the entered code emptied, since a new submission starts a new code step.
TEST_F(RegisterScreenTest, ResendShowsTheCountdownAndBackKeepsTheInputs) {
    auto* screen = place(new RegisterScreen(false, env()));
    tap("register-mode-email");
    type("register-email", QStringLiteral("new@example.com"));
    type("register-password", QStringLiteral("password1"));
    type("register-confirm-password", QStringLiteral("password1"));
    tap("register-submit");
    settle();
    tap("register-resend");
    settle();
    EXPECT_TRUE(shown("register-resend-countdown"));
    EXPECT_FALSE(shown("register-resend"));
    settle(1s);
    // One virtual second after the resend 59 is left, so the countdown started from 60.
    EXPECT_EQ(screen->flow().countdown().seconds(), 59);
    tap("account-back");
    settle();
    EXPECT_TRUE(shown("register-form"));
    EXPECT_EQ(key<QLineEdit>("register-email-input")->text(), QStringLiteral("new@example.com"));
    EXPECT_TRUE(key<shell::CodeInput>("register-code")->codeText().empty());
}

// The purchase pushes the registration and waits for its answer; the page returns to it
// through the router's stack instead of going elsewhere.
TEST_F(RegisterScreenTest, FromAPurchaseSuccessAndBackReturnToThePusherWithTheirAnswers) {
    router->go("/shop");
    std::optional<shell::PopResult> heard;
    // The lambda captures nothing; its arguments live in the coroutine's own frame. The result is
    // written through a reference, so the optional passed in has to outlive the task.
    auto purchase = [](QObject* from, std::optional<shell::PopResult>& out) -> QCoro::Task<> {
        out = co_await shell::pushForResult(from, "/register?from=purchase");
    };
    // The task runs at once up to its first wait, so the push has already happened when the next
    // line checks the depth. The returned task is kept until the answer has come.
    auto registered = purchase(&window, heard);
    ASSERT_EQ(router->depth(), 2u);
    auto* screen = place(new RegisterScreen(router->location().flag("from", "purchase"), env()));
    type("register-username", QStringLiteral("abcd1234"));
    type("register-password", QStringLiteral("password1"));
    type("register-confirm-password", QStringLiteral("password1"));
    tap("register-submit");
    settle(499ms);
    EXPECT_EQ(router->depth(), 2u);
    settle(1ms);
    // The registration is popped and the shop is the whole stack again. Going to the dashboard, as
    // the page does when opened by itself, would have left the purchase without its answer.
    EXPECT_EQ(router->stack(), std::vector<shell::Location>{shell::Location::parse("/shop")});
    ASSERT_TRUE(testing_support::waitFor([&] { return heard.has_value(); }));
    EXPECT_EQ(*heard, shell::PopResult(true));

    // The first page has to leave the window, as its widgets carry the same keys as the next
    // page's and a lookup could find them. The answer is cleared so that the later wait cannot be
    // met by the old one.
    delete screen;
    heard.reset();
    auto cancelled = purchase(&window, heard);
    place(new RegisterScreen(true, env()));
    tap("account-back");
    settle();
    EXPECT_EQ(router->location().path, "/shop");
    ASSERT_TRUE(testing_support::waitFor([&] { return heard.has_value(); }));
    EXPECT_EQ(*heard, shell::PopResult(false));
}

// Opened with go(), the page has nothing below it to return to, so back leads to the profile.
// Pushed from the sign-in page, its link pops instead of adding a second sign-in page to the
// stack.
TEST_F(RegisterScreenTest, OpenedByAGoBackLeadsToTheProfileAndPushedTheSignInLinkPopsToLogin) {
    router->go("/register");
    place(new RegisterScreen(false, env()));
    tap("account-back");
    settle();
    EXPECT_EQ(router->location().path, "/profile");

    // Pushed from the sign-in page, the sign-in link goes back to it.
    router->go("/login");
    place(new LoginScreen(env()));
    tap("login-create-account");
    EXPECT_EQ(router->depth(), 2u);
    EXPECT_EQ(router->location().path, "/register");
    // The router here just tracks locations and places no pages, so this button belongs to the
    // registration page that was placed at the start of the test.
    tap("register-sign-in");
    settle();
    EXPECT_EQ(router->stack(), std::vector<shell::Location>{shell::Location::parse("/login")});
}

} // namespace
