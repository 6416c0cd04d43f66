#pragma once

#include "shell/app_providers.h"
#include "shell/ui/sign_in_prompt.h"
#include "shell/window_branding.h"
#include "texts/app_locale.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace corvalin::texts {
class LocalizationScope;
}

namespace corvalin::shell {

class PageHost;
class Router;
class Theme;

// What the shell needs of the ApiProvider's session, given the provider object. Filled by the
// composition root with the provider's own operations.
struct SessionHooks {
    // ApiProvider.isAuthenticated: the service holds a current user and a token.
    std::function<bool(QObject& apiProvider)> isAuthenticated;
    // ApiProvider.logout with localOnly: no call to the service; session and user data cleared.
    std::function<QCoro::Task<>(QObject& apiProvider)> signOutLocally;
};

// The root's configuration: how its long-lived objects are made and how it reaches the host.
struct AppRootHost {
    AppProviders::Factories providers;
    SessionHooks session;
    // Runs a callback once after the next frame; the engine schedules that frame.
    WindowBranding::PostFrame postFrame;
    // "setTitle" on the branding channel; empty sends nothing.
    WindowBranding::SendTitle sendTitle;
    // The system's first preferred locale (read by hand from the platform's tag).
    std::function<std::optional<texts::AppLocale>()> systemLocale;
    // Whether the desktop's colour scheme is dark (the theme mode "system" follows it).
    std::function<bool()> systemPrefersDark;
};

// The top of the app's UI tree: it owns the app-wide objects (provider layer, theme, language
// scope, router, page host) and rebuilds theme and language whenever the CacheStore notifies.
// It also shows the sign-in prompt, one at a time.
class AppRoot : public QWidget {
    Q_OBJECT

public:
    explicit AppRoot(AppRootHost host, QWidget* parent = nullptr);
    ~AppRoot() override;

    Router& router() const { return *router_; }
    Theme& theme() const { return *theme_; }
    PageHost& pageHost() const { return *pageHost_; }
    AppProviders& providers() const { return *providers_; }
    texts::LocalizationScope& localization() const { return *localization_; }
    WindowBranding& branding() const { return *branding_; }

    // The desktop's colour scheme changed (the desktop portal's setting).
    void setSystemPrefersDark(bool dark);

    // Runs `callback` once after the next frame (the engine schedules that frame); without an
    // engine, on the next turn of the event loop.
    void runAfterNextFrame(std::function<void()> callback);

    // Sign-in prompt: schedules it once after the next frame unless one is pending.
    void scheduleAuthPrompt();
    bool promptPending() const { return promptPending_; }
    SignInPrompt* openPrompt() const { return prompt_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildRouterApp();
    void wrapAppContent();
    void applyTheme();
    void showAuthPrompt();
    QCoro::Task<> signOutThen(bool goToLogin);
    std::optional<bool> sessionState();

    AppRootHost host_;
    AppProviders* providers_ = nullptr;
    Theme* theme_ = nullptr;
    texts::LocalizationScope* localization_ = nullptr;
    Router* router_ = nullptr;
    PageHost* pageHost_ = nullptr;
    WindowBranding* branding_ = nullptr;
    QPointer<SignInPrompt> prompt_;
    bool promptPending_ = false;
    bool systemDark_ = false;
    std::optional<texts::AppLocale> shownLocale_;
};

// Runs `callback` after the next frame of the app root above the place; without a root, on the
// next turn of the event loop.
void runAfterNextFrame(const QObject* place, std::function<void()> callback);

// The request routine's unauthorized hook: asks the current app root for the sign-in prompt;
// nothing before a root has started.
void onAuthRequired();

} // namespace corvalin::shell
