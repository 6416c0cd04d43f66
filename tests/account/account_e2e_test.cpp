// The sign-in and registration pages against the running stand-in through the real provider:
// register with the mailed code (read from the stand-in's control route), sign out, sign in,
// reset the password with its code and sign in with the new one.

#include "../api/service_on_standin.h"

#include "account/ui/login_screen.h"
#include "account/ui/register_screen.h"
#include "api/api_provider.h"
#include "api/api_service.h"
#include "backend/cache_store.h"
#include "platform/preferences_store.h"
#include "platform/secret_protector.h"
#include "shell/app_providers.h"
#include "shell/router.h"
#include "shell/ui/code_input.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace corvalin;
using namespace std::chrono_literals;
using testing_support::findByName;
using testing_support::runTask;
using testing_support::runVoidTask;
using testing_support::waitFor;

namespace {

class AccountPagesOnStandin : public api_tests::ServiceOnStandin {
protected:
    void SetUp() override {
        ServiceOnStandin::SetUp();
        startService("account-pages-e2e");
        if (HasFatalFailure())
            return;

        shell::AppProviders::Factories factories;
        factories.createApiProvider = [this](shell::AppProviders&) {
            auto made = makeProvider();
            provider = made.get();
            return shell::ProvidedObject{std::move(made), {}};
        };
        new shell::AppProviders(std::move(factories), &window);
        router = new shell::Router(&window);
        new QVBoxLayout(&window);
        window.resize(420, 900);
        window.show();
    }

    // Each page gets a tap table of its own, so taps of one page never wait for another's.
    account::AccountEnvironment env() {
        taps = std::make_unique<shell::TapDebouncer>(platform::systemTimers());
        return account::AccountEnvironment::forPlace(&window).withClock(platform::systemTimers(),
                                                                        *taps);
    }
    template <class Screen> void open(Screen* screen) {
        delete current;
        current = screen;
        window.layout()->addWidget(screen);
        screen->show();
        testing_support::drainEvents();
    }
    template <class W = QWidget> W* key(const char* name) {
        W* found = findByName<W>(&window, name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void type(const char* fieldKey, const std::string& text) {
        auto* edit = key<QLineEdit>((std::string(fieldKey) + "-input").c_str());
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromStdString(text));
    }
    void tap(const char* buttonKey) {
        QTest::mouseClick(key<QAbstractButton>(buttonKey), Qt::LeftButton);
    }
    void pasteCode(const char* codeKey, const std::string& code) {
        auto* cells = key<shell::CodeInput>(codeKey);
        QApplication::clipboard()->setText(QString::fromStdString(code));
        cells->focusFirst();
        QTest::keySequence(cells->cell(0), QKeySequence::Paste);
    }
    // Waits for the page's entry to the dashboard, then leaves it again for the next step.
    bool reachedDashboard() {
        const bool reached = waitFor([this] { return router->location().path == "/dashboard"; });
        router->go("/");
        return reached;
    }
    void signOut() {
        ASSERT_TRUE(runTask(provider->logout()));
        ASSERT_FALSE(provider->isAuthenticated());
    }

    api::ApiProvider* provider = nullptr;
    QWidget window;
    shell::Router* router = nullptr;
    QPointer<QWidget> current;
    std::unique_ptr<shell::TapDebouncer> taps;
};

TEST_F(AccountPagesOnStandin, RegisterSignOutSignInResetAndSignInWithTheNewPassword) {
    const std::string address = "pages-e2e@example.test";

    open(new account::RegisterScreen(false, env()));
    tap("register-mode-email");
    type("register-email", address);
    type("register-password", "secret-1x");
    type("register-confirm-password", "secret-1x");
    tap("register-submit");
    ASSERT_TRUE(waitFor([this] { return key("register-code-step")->isVisibleTo(&window); }))
        << provider->lastError().value_or("");
    pasteCode("register-code", mailedCode(address));
    ASSERT_TRUE(reachedDashboard()) << provider->lastError().value_or("");
    EXPECT_TRUE(provider->isAuthenticated());
    EXPECT_EQ(provider->email(), address);
    signOut();

    open(new account::LoginScreen(env()));
    type("login-identifier", " " + address + " ");
    type("login-password", "secret-1x");
    tap("login-submit");
    ASSERT_TRUE(reachedDashboard()) << provider->lastError().value_or("");
    EXPECT_TRUE(provider->isAuthenticated());
    signOut();

    open(new account::LoginScreen(env()));
    type("login-identifier", address);
    tap("login-forgot-password");
    type("reset-new-password", "secret-2x");
    type("reset-confirm-password", "secret-2x");
    tap("reset-submit");
    ASSERT_TRUE(waitFor([this] { return key("reset-code")->isVisibleTo(&window); }))
        << provider->lastError().value_or("");
    pasteCode("reset-code", mailedCode(address));
    ASSERT_TRUE(reachedDashboard()) << provider->lastError().value_or("");
    EXPECT_TRUE(provider->isAuthenticated());
    signOut();

    open(new account::LoginScreen(env()));
    type("login-identifier", address);
    type("login-password", "secret-1x");
    tap("login-submit");
    ASSERT_TRUE(waitFor([this] { return !provider->isLoading() && provider->lastError(); }));
    EXPECT_FALSE(provider->isAuthenticated()) << "the old password no longer works";

    open(new account::LoginScreen(env()));
    type("login-identifier", address);
    type("login-password", "secret-2x");
    tap("login-submit");
    ASSERT_TRUE(reachedDashboard()) << provider->lastError().value_or("");
    EXPECT_TRUE(provider->isAuthenticated());
}

} // namespace
