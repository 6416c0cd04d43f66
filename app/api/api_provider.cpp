#include "api/api_provider.h"

#include "api/api_service.h"
#include "api/device_descriptor.h"
#include "api/json_reading.h"
#include "backend/api_client.h"
#include "backend/cache_store.h"
#include "platform/coroutines.h"

namespace corvalin::api {

namespace {

using namespace std::chrono_literals;

// A bonus list the authenticated-data load fetched this recently is reused.
constexpr auto kBonusStatusReuse = 30s;

const Json* userMember(const UserMap& user, const char* key) {
    if (!user || !user->is_object())
        return nullptr;
    auto it = user->find(key);
    return it == user->end() || it->is_null() ? nullptr : &*it;
}

std::optional<std::string> userText(const UserMap& user, const char* key) {
    const Json* value = userMember(user, key);
    if (!value)
        return std::nullopt;
    return textForm(*value);
}

std::int64_t balanceOf(const Json& user) {
    auto it = user.find("balance");
    if (it == user.end() || !it->is_number())
        return 0;
    return it->is_number_integer() ? it->get<std::int64_t>()
                                   : static_cast<std::int64_t>(it->get<double>());
}

} // namespace

ApiProvider::ApiProvider(ServiceSession& session, EndpointServices& services, QObject* parent)
    : QObject(parent), core_(session, services, [this] { emit changed(); }), membership_(core_),
      zones_(core_, membership_), catalog_(core_, membership_, community_.commissionStats) {
    core_.setOwner(this);
    subscribeToStreams();
    // The authenticated-data load ends by starting the notices load, not waiting for it.
    afterAuthenticatedData_ = [this] { platform::launch(this, noticesSupport_.loadNotices()); };
    if (session.isSignedIn()) {
        core_.setUser(session.currentUser());
        if (core_.user()->is_object())
            lists_.walletBalance = balanceOf(*core_.user());
    }
}

ApiProvider::ApiProvider(ApiService& service, QObject* parent)
    : ApiProvider(service.sessionPort(), service.services(), parent) {}

ApiProvider::~ApiProvider() = default;

std::unique_ptr<ApiProvider> ApiProvider::create(ApiService& service, backend::CacheStore* store,
                                                 TunnelControl* tunnel) {
    auto provider = std::make_unique<ApiProvider>(service);
    provider->bindCacheStore(store);
    provider->setTunnelControl(tunnel);
    return provider;
}

void ApiProvider::subscribeToStreams() {
    userSubscription_ = core_.session().userChanges().listen(
        this, {[this](const UserMap& user) { takeUser(user); }, {}});
    deviceSubscription_ =
        core_.session().deviceListChanges().view().listen(this, {[this](const Json& devices) {
                                                                     lists_.devices = devices;
                                                                     core_.notify();
                                                                 },
                                                                 {}});
    orderSubscription_ =
        core_.services().orderListChanges().view().listen(this, {[this](const Json& orders) {
                                                                     lists_.orders = orders;
                                                                     core_.notify();
                                                                 },
                                                                 {}});
}

void ApiProvider::takeUser(const UserMap& user) {
    core_.setUser(user);
    if (user && user->is_object())
        lists_.walletBalance = balanceOf(*user);
    core_.notify();
}

void ApiProvider::bindCacheStore(backend::CacheStore* store) {
    if (!store)
        return;
    if (core_.cacheStore())
        QObject::disconnect(cacheConnection_);
    core_.setCacheStore(store);
    cacheConnection_ =
        connect(store, &backend::CacheStore::changed, this, [this] { syncFromCache(); });
    if (namesADevice(store->deviceInfo()))
        core_.services().sessionDeviceDescriptor = store->deviceInfo();
    membership_.restoreCachedMembership();
    zones_.restoreSelectedZone();
}

void ApiProvider::syncFromCache() {
    backend::CacheStore* store = core_.cacheStore();
    if (!membership_.membership() && store && store->membership())
        membership_.restoreCachedMembership();
    zones_.restoreSelectedZone();
}

void ApiProvider::dispose() {
    if (core_.cacheStore())
        QObject::disconnect(cacheConnection_);
    core_.session().closeUserChanges();
    core_.services().orderListChanges().close();
    core_.session().deviceListChanges().close();
    core_.dispose();
}

QCoro::Task<> ApiProvider::loadAuthenticatedData(bool quick) {
    if (!core_.isSignedIn())
        co_return;
    EndpointServices& services = core_.services();
    co_await services.loadAuthenticatedData(quick);

    // The part survives failed and rate-limited loads: an earlier success still applies.
    if (const auto& part = services.cachedMembershipPart();
        part && resultCode(*part) == 0 && !resultData(*part).is_null())
        membership_.applyMembership(resultData(*part));

    if (!bonusesInitialized_) {
        const auto& at = services.bonusStatusAt();
        const auto& status = services.cachedBonusStatusPart();
        const Json* list = nullptr;
        if (status && resultData(*status).is_object()) {
            auto it = resultData(*status).find("bonuses");
            if (it != resultData(*status).end() && it->is_array())
                list = &*it;
        }
        if (at && core_.timers().wallNow() - *at <= kBonusStatusReuse && list) {
            Json bonuses = Json::array();
            for (const Json& entry : *list)
                bonuses.push_back(entry.is_object() ? entry : Json::object());
            catalog_.takeBonuses(std::move(bonuses));
        } else {
            co_await catalog_.loadBonuses();
        }
        bonusesInitialized_ = true;
    }
    if (afterAuthenticatedData_)
        afterAuthenticatedData_();
    core_.notify();
}

void ApiProvider::setOrderStatusFilter(const std::string& filter) {
    lists_.orderStatusFilter = filter;
    core_.notify();
}

// --- getters over the session and the user ----------------------------------------------------

bool ApiProvider::isSessionReady() const {
    return core_.session().sessionRestored() && core_.isSignedIn();
}

bool ApiProvider::endpointMissing() const {
    backend::ApiClient& client = const_cast<ServiceSession&>(core_.session()).apiClient();
    return client.needsDiscovery() || !client.hasEndpoint();
}

bool ApiProvider::isAdmin() const {
    return userText(core_.user(), "role") == "admin";
}

bool ApiProvider::isGuest() const {
    return userText(core_.session().currentUser(), "status") == "guest";
}

bool ApiProvider::isMember() const {
    const Json* value = userMember(core_.user(), "is_membership");
    return value && value->is_boolean() && value->get<bool>();
}

std::string ApiProvider::displayName() const {
    if (auto name = userText(core_.user(), "name"))
        return *name;
    if (auto name = username())
        return *name;
    if (auto mail = userText(core_.user(), "email"))
        return mail->substr(0, mail->find('@'));
    return "User";
}

std::optional<std::string> ApiProvider::email() const {
    if (hasUsername())
        return std::nullopt;
    return userText(core_.user(), "email");
}

std::optional<std::string> ApiProvider::username() const {
    return userText(core_.user(), "username");
}

bool ApiProvider::hasUsername() const {
    const Json* value = userMember(core_.user(), "username");
    return value && value->is_string() && !value->get<std::string>().empty();
}

std::optional<std::string> ApiProvider::registrationDate() const {
    if (auto date = userText(core_.user(), "registration_date"))
        return date;
    return userText(core_.user(), "created_at");
}

std::string ApiProvider::accountKey() const {
    if (auto key = userText(core_.user(), "uuid"))
        return *key;
    return userText(core_.user(), "id").value_or("");
}

} // namespace corvalin::api
