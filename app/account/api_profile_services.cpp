/*
 * Passes the profile page's reads and operations on to an ApiProvider and turns its answers into
 * the page's types. Getters read the provider at each call and keep no copy, so a view that hears
 * `changed` only has to read again. Operations are coroutines that wait for the provider's own.
 * Pages get the object through findProfileServices, which makes it on first use, while openUrl
 * goes past the provider to a platform launcher created on demand.
 */
#include "account/api_profile_services.h"

#include "api/api_provider.h"
#include "api/service_result.h"
#include "platform/engine_bindings.h"
#include "platform/platform_call_error.h"
#include "platform/url_launcher.h"
#include "shell/app_providers.h"

#include <QUrl>

#include <stdexcept>

namespace corvalin::account {

ApiProfileServices::ApiProfileServices(api::ApiProvider& provider, QObject* parent)
    : ProfileServices(parent), provider_(provider) {
    // Signal to signal: each change of the provider is passed on as this object's own `changed`.
    // Without this link the page would keep showing values read earlier.
    connect(&provider_, &api::ApiProvider::changed, this, &ProfileServices::changed);
}

ApiProfileServices::~ApiProfileServices() = default;

bool ApiProfileServices::isAuthenticated() const {
    return provider_.isAuthenticated();
}
bool ApiProfileServices::isGuest() const {
    return provider_.isGuest();
}
std::string ApiProfileServices::displayName() const {
    return provider_.displayName();
}
bool ApiProfileServices::hasUsername() const {
    return provider_.hasUsername();
}
std::optional<std::string> ApiProfileServices::username() const {
    return provider_.username();
}
std::optional<std::string> ApiProfileServices::email() const {
    return provider_.email();
}
std::string ApiProfileServices::accountKey() const {
    return provider_.accountKey();
}
std::optional<Json> ApiProfileServices::membership() const {
    return provider_.membership();
}
bool ApiProfileServices::membershipLoading() const {
    return provider_.membershipLoading();
}
std::optional<std::string> ApiProfileServices::registrationDate() const {
    return provider_.registrationDate();
}
std::size_t ApiProfileServices::deviceCount() const {
    const Json& devices = provider_.devices();
    // Anything but an array, such as null before a list is loaded, counts as 0 devices. The check
    // is needed because size() of a JSON object would count its members instead.
    return devices.is_array() ? devices.size() : 0;
}

QCoro::Task<> ApiProfileServices::verifyAuthentication() {
    co_await provider_.verifyAuthentication();
}

QCoro::Task<> ApiProfileServices::refreshMembership() {
    co_await provider_.refreshMembership();
}

QCoro::Task<> ApiProfileServices::loadDevices() {
    co_await provider_.loadDevices();
}

QCoro::Task<> ApiProfileServices::loadReferralCode() {
    co_await provider_.loadReferralCode();
}

QCoro::Task<> ApiProfileServices::loadReferralStats() {
    co_await provider_.loadReferralStats();
}

QCoro::Task<> ApiProfileServices::refreshTunnelConfig() {
    co_await provider_.refreshTunnelConfig();
}

QCoro::Task<Json> ApiProfileServices::loadSupportTickets() {
    Json tickets = co_await provider_.loadSupportTickets();
    co_return tickets;
}

QCoro::Task<Json> ApiProfileServices::loadLegalDocuments() {
    Json documents = co_await provider_.loadLegalDocuments();
    co_return documents;
}

QCoro::Task<LogoutAnswer> ApiProfileServices::logout(bool localOnly) {
    const api::ResultMap answer = co_await provider_.logout(localOnly);
    LogoutAnswer outcome;
    outcome.code = api::resultCode(answer);
    // Code 0 means success and leaves the message at its default, so callers should decide by the
    // code and read the message only for other codes.
    if (outcome.code != 0)
        outcome.message = api::resultMessage(answer);
    co_return outcome;
}

// `url` is taken by value so that the text lives in the coroutine's own frame while the launcher
// is awaited. A failure is thrown to whoever awaits the task; a false answer comes from the
// launcher itself.
QCoro::Task<bool> ApiProfileServices::openUrl(std::string url) {
    if (!platform::engineBound())
        throw std::runtime_error("no URL opener outside the app");
    // The messenger is asked for only after the engine check above; later links reuse the same
    // launcher.
    if (!launcher_)
        launcher_ = std::make_unique<platform::ChannelUrlLauncher>(platform::appMessenger(), this);
    const bool opened =
        co_await platform::openExternalUrl(*launcher_, QUrl(QString::fromStdString(url)));
    co_return opened;
}

ProfileServices* findProfileServices(const QObject* place) {
    QObject* provider = shell::findAppObject(place, shell::AppObjectKind::apiProvider);
    if (provider == nullptr)
        return nullptr;
    // A registered object that already is a ProfileServices, such as a scripted one, is used
    // directly and wins over any child.
    if (auto* services = qobject_cast<ProfileServices*>(provider))
        return services;
    // Looking for an existing child before making one keeps repeated lookups on the same object,
    // with a single connection to the provider. The null name matches a child of any name, and
    // only direct children count.
    if (auto* services =
            provider->findChild<ProfileServices*>(QString(), Qt::FindDirectChildrenOnly))
        return services;
    // The ApiProvider's view lives as its child, made at the first lookup.
    if (auto* api = qobject_cast<api::ApiProvider*>(provider))
        return new ApiProfileServices(*api, api);
    return nullptr;
}

} // namespace corvalin::account
