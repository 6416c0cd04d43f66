#include "shell/ui/app_root.h"

#include "backend/cache_store.h"
#include "platform/coroutines.h"
#include "platform/logging.h"
#include "shell/app_locales.h"
#include "shell/router.h"
#include "shell/ui/page_host.h"
#include "shell/ui/root_navigator_key.h"
#include "shell/ui/sign_in_prompt.h"
#include "shell/ui/theme.h"
#include "texts/localization_scope.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLocale>
#include <QTimer>

namespace corvalin::shell {
namespace {

// The root that receives the unauthorized hook; set when a root starts.
QPointer<AppRoot>& promptReceiver() {
    static QPointer<AppRoot> receiver;
    return receiver;
}

std::optional<texts::AppLocale> platformLocale() {
    const QStringList languages = QLocale::system().uiLanguages();
    if (languages.isEmpty() || languages.front() == QLatin1String("C")) {
        return std::nullopt;
    }
    return texts::AppLocale::fromTag(languages.front().toStdString());
}

} // namespace

void onAuthRequired() {
    if (AppRoot* root = promptReceiver()) {
        root->scheduleAuthPrompt();
    }
}

AppRoot::AppRoot(AppRootHost host, QWidget* parent) : QWidget(parent), host_(std::move(host)) {
    setObjectName(QStringLiteral("app-root"));
    if (!host_.systemLocale) {
        host_.systemLocale = platformLocale;
    }
    systemDark_ = host_.systemPrefersDark ? host_.systemPrefersDark() : false;

    theme_ = new Theme(this);
    localization_ = new texts::LocalizationScope(this);
    providers_ = new AppProviders(std::move(host_.providers), this);
    router_ = new Router(this);
    router_->setSessionProbe([this] { return sessionState(); });
    branding_ = new WindowBranding(host_.postFrame, host_.sendTitle, this);
    connect(theme_, &Theme::changed, this, [this] { applyTheme(); });

    // The CacheStore is made at the first build: theme mode and language depend on it.
    if (auto* store =
            qobject_cast<backend::CacheStore*>(providers_->obtain(AppObjectKind::cacheStore))) {
        // Every notification of the store rebuilds (its load emits only here, not in the
        // settings part); a rebuild that changes nothing costs a few comparisons.
        connect(store, &backend::CacheStore::changed, this, [this] { buildRouterApp(); });
    }
    buildRouterApp();
    pageHost_ = new PageHost(*router_, this);
    pageHost_->setGeometry(rect());
    connect(pageHost_, &PageHost::pageSettled, this, [](const QString& location) {
        qCDebug(platform::log::appRoot, "page: %s", qPrintable(location));
    });
    qCDebug(platform::log::appRoot, "page: %s", router_->location().text().c_str());
    // The messenger and the sign-in prompt find the app's navigator through the key.
    RootNavigatorKey::set(pageHost_);
    applyTheme();
    promptReceiver() = this;
}

AppRoot::~AppRoot() {
    // The page host's pages may still look the objects up while they go.
    delete pageHost_;
    pageHost_ = nullptr;
    providers_->disposeAll();
}

std::optional<bool> AppRoot::sessionState() {
    QObject* api = findAppObject(this, AppObjectKind::apiProvider);
    if (api == nullptr || !host_.session.isAuthenticated) {
        return std::nullopt;
    }
    return host_.session.isAuthenticated(*api);
}

void AppRoot::buildRouterApp() {
    auto* store =
        qobject_cast<backend::CacheStore*>(providers_->existing(AppObjectKind::cacheStore));

    // Theme mode: light, dark, or the desktop's scheme.
    const backend::ThemeMode mode =
        store != nullptr ? store->themeMode() : backend::ThemeMode::system;
    const bool dark =
        mode == backend::ThemeMode::dark || (mode == backend::ThemeMode::system && systemDark_);
    if (theme_->isDark() != dark) {
        qCDebug(platform::log::appRoot, "theme: %s", dark ? "dark" : "light");
    }
    theme_->setBrightness(dark ? Brightness::dark : Brightness::light);

    // Locale: the chosen one, else the system's.
    std::optional<texts::AppLocale> chosen;
    if (store != nullptr && store->appLanguage()) {
        chosen = texts::AppLocale(store->appLanguage()->languageCode, std::nullopt,
                                  store->appLanguage()->countryCode);
    }
    const texts::AppLocale locale = pickAppLocale(chosen, host_.systemLocale());
    if (!shownLocale_ || !(*shownLocale_ == locale)) {
        try {
            localization_->setLocale(locale);
        } catch (const texts::UnsupportedLocaleError&) {
            localization_->setLocale(localeFromTag("en"));
        }
        shownLocale_ = locale;
        setLayoutDirection(shell::isRightToLeft(locale) ? Qt::RightToLeft : Qt::LeftToRight);
        // Widgets refresh their texts on the toolkit's language change event.
        for (QWidget* widget : findChildren<QWidget*>()) {
            QEvent change(QEvent::LanguageChange);
            QCoreApplication::sendEvent(widget, &change);
        }
    }
    wrapAppContent();
}

void AppRoot::wrapAppContent() {
    const texts::AppLocalizations* texts = localization_->texts();
    refreshCurrencyDisplay(texts);
    const std::string_view title =
        texts != nullptr ? texts->appName() : std::string_view("Corvalin");
    setWindowTitle(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
    branding_->refresh(title);
}

void AppRoot::applyTheme() {
    setPalette(theme_->palette());
    setAutoFillBackground(true);
    update();
}

void AppRoot::setSystemPrefersDark(bool dark) {
    if (systemDark_ != dark) {
        systemDark_ = dark;
        buildRouterApp();
    }
}

void AppRoot::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (pageHost_ != nullptr) {
        pageHost_->setGeometry(rect());
    }
}

void AppRoot::scheduleAuthPrompt() {
    if (promptPending_) {
        return;
    }
    promptPending_ = true;
    const auto show = [self = QPointer<AppRoot>(this)] {
        if (self) {
            self->showAuthPrompt();
        }
    };
    runAfterNextFrame(show);
}

void AppRoot::runAfterNextFrame(std::function<void()> callback) {
    if (host_.postFrame) {
        host_.postFrame(std::move(callback));
    } else {
        // Without an engine the next turn of the event loop stands in for the next frame.
        QTimer::singleShot(0, this, std::move(callback));
    }
}

void AppRoot::showAuthPrompt() {
    if (pageHost_ == nullptr || RootNavigatorKey::currentContext() == nullptr) {
        // No navigator to put the dialog over: back to idle without showing anything.
        promptPending_ = false;
        return;
    }
    auto* store =
        qobject_cast<backend::CacheStore*>(findAppObject(this, AppObjectKind::cacheStore));
    const bool showSecondary =
        store != nullptr && store->encodedConfig() && !store->encodedConfig()->empty();
    PromptDialog dialog;
    dialog.showSecondary = showSecondary;
    dialog.onClosed = [self = QPointer<AppRoot>(this)] {
        if (self) {
            self->promptPending_ = false;
        }
    };
    dialog.primaryAction = [self = QPointer<AppRoot>(this)] {
        if (self) {
            platform::launch(self, self->signOutThen(true));
        }
    };
    if (showSecondary) {
        dialog.secondaryAction = [self = QPointer<AppRoot>(this)] {
            if (self) {
                platform::launch(self, self->signOutThen(false));
            }
        };
    }
    prompt_ = new SignInPrompt(std::move(dialog), this);
}

QCoro::Task<> AppRoot::signOutThen(bool goToLogin) {
    platform::OwnerGuard guard(this);
    QObject* api = findAppObject(this, AppObjectKind::apiProvider);
    if (api != nullptr && host_.session.signOutLocally) {
        // A failed sign-out goes on as after a success.
        try {
            auto signOut = host_.session.signOutLocally(*api);
            co_await std::move(signOut);
        } catch (const std::exception&) {
        }
    }
    co_await guard;
    promptPending_ = false;
    if (goToLogin) {
        router_->go(kLoginPath);
    }
}

void runAfterNextFrame(const QObject* place, std::function<void()> callback) {
    for (const QObject* at = place; at != nullptr; at = at->parent()) {
        if (auto* root = qobject_cast<AppRoot*>(const_cast<QObject*>(at))) {
            root->runAfterNextFrame(std::move(callback));
            return;
        }
    }
    QTimer::singleShot(0, std::move(callback));
}

} // namespace corvalin::shell
