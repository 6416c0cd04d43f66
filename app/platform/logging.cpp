#include "platform/logging.h"

#include <QtGlobal>

namespace corvalin::platform::log {

Q_LOGGING_CATEGORY(coroutine, "coroutine")
Q_LOGGING_CATEGORY(secrets, "secrets")
Q_LOGGING_CATEGORY(settings, "settings")
Q_LOGGING_CATEGORY(preferences, "preferences")
Q_LOGGING_CATEGORY(http, "http")
Q_LOGGING_CATEGORY(cacheStore, "CacheStore")
Q_LOGGING_CATEGORY(connection, "connection")
Q_LOGGING_CATEGORY(networkManager, "NetworkManager")
Q_LOGGING_CATEGORY(appEntry, "AppEntry")
Q_LOGGING_CATEGORY(apiService, "ApiService")
Q_LOGGING_CATEGORY(bootstrap, "Bootstrap")
Q_LOGGING_CATEGORY(windowBranding, "WindowBranding")
Q_LOGGING_CATEGORY(appRoot, "AppRoot", QtWarningMsg)
Q_LOGGING_CATEGORY(apiProvider, "ApiProvider")
Q_LOGGING_CATEGORY(landing, "Landing", QtWarningMsg)
Q_LOGGING_CATEGORY(ruleSets, "RuleSetHelper")
Q_LOGGING_CATEGORY(kwtProvider, "KwtProvider")
Q_LOGGING_CATEGORY(dashboard, "Dashboard")
Q_LOGGING_CATEGORY(tunnelEventMonitor, "TunnelEventMonitor")
Q_LOGGING_CATEGORY(shop, "Shop")
Q_LOGGING_CATEGORY(payment, "Payment")
Q_LOGGING_CATEGORY(profileScreen, "ProfileScreen")
Q_LOGGING_CATEGORY(supportDebug, "SUPPORT DEBUG", QtInfoMsg)

void installMessagePattern() {
    qSetMessagePattern(QString::fromLatin1(kMessagePattern));
}

namespace {
// Every component line carries its bracket from the first one on, in the app and in tests.
void installAtLoad() {
    installMessagePattern();
}
Q_CONSTRUCTOR_FUNCTION(installAtLoad)
} // namespace

} // namespace corvalin::platform::log
