#pragma once

#include "api/endpoint_services.h"
#include "api/service_session.h"
#include "api/tunnel_control.h"
#include "backend/api_result.h"

#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <functional>
#include <optional>
#include <string>

namespace corvalin::backend {
class CacheStore;
}

namespace corvalin::api {

// How an operation in the busy wrapper marks itself busy.
enum class BusySetter {
    ordinary,   // isLoading, clears lastError when set, notifies
    busyOnly,   // isLoading, notifies
    notifyOnly, // notifies
    membership, // membershipLoading, notifies
};

// The state every area of the provider shares: the service, the cache store and tunnel links,
// the user map, the busy flags and the last error, and the one way to notify listeners.
class ProviderCore {
public:
    ProviderCore(ServiceSession& session, EndpointServices& services, std::function<void()> notify);
    ProviderCore(const ProviderCore&) = delete;
    ProviderCore& operator=(const ProviderCore&) = delete;

    // The provider: what flows started without waiting are logged under.
    QObject* owner() const { return owner_; }
    void setOwner(QObject* owner) { owner_ = owner; }

    ServiceSession& session() { return session_; }
    const ServiceSession& session() const { return session_; }
    EndpointServices& services() { return services_; }
    platform::Timers& timers() { return session_.timers(); }

    backend::CacheStore* cacheStore() const { return cacheStore_; }
    void setCacheStore(backend::CacheStore* store) { cacheStore_ = store; }
    TunnelControl* tunnel() const { return tunnel_; }
    void setTunnel(TunnelControl* tunnel) { tunnel_ = tunnel; }
    // The tunnel's status text; none without a tunnel controller.
    std::optional<std::string> tunnelStatus() const;

    bool isSignedIn() const { return session_.isSignedIn(); }
    const UserMap& user() const { return user_; }
    void setUser(UserMap user) { user_ = std::move(user); }

    bool isLoading() const { return isLoading_; }
    bool membershipLoading() const { return membershipLoading_; }
    const std::optional<std::string>& lastError() const { return lastError_; }
    void setLastError(std::optional<std::string> error) { lastError_ = std::move(error); }
    // A session ended: no user, no last error, not busy. Does not notify.
    void clearSignedInState() {
        user_.reset();
        lastError_.reset();
        isLoading_ = false;
    }
    bool pendingConfigRefresh = false;

    void notify() const {
        if (notify_ && !disposed_)
            notify_();
    }
    void dispose() { disposed_ = true; }
    bool disposed() const { return disposed_; }

    void setBusy(BusySetter setter, bool busy);

    // Marks itself busy, runs `call` for at most 30 seconds, and marks itself idle again on
    // every way out. A time-out or an error becomes a failed result with the user's text.
    template <typename T>
    QCoro::Task<backend::ApiResult<T>>
    runApiCallWithBusyFlag(QCoro::Task<T> call, QPointer<QObject> context, BusySetter setter,
                           bool showError = true) {
        setBusy(setter, true);
        backend::ApiResult<T> result = co_await backend::callWithTimeout<T>(
            std::move(call), std::move(context), showError, session_.timers());
        setBusy(setter, false);
        co_return result;
    }

    // The second half of the wrapper, for a call made after `setBusy(setter, true)`: a task
    // starts running when it is made, so a call made before the flag was raised could set its
    // last error (or even finish) before the flag's rise clears it. Waits at most 30 seconds
    // and lowers the flag on every way out.
    template <typename T>
    QCoro::Task<backend::ApiResult<T>> finishBusyCall(QCoro::Task<T> call, BusySetter setter) {
        backend::ApiResult<T> result = co_await backend::callWithTimeout<T>(
            std::move(call), QPointer<QObject>(), false, session_.timers());
        setBusy(setter, false);
        co_return result;
    }

private:
    ServiceSession& session_;
    EndpointServices& services_;
    std::function<void()> notify_;
    backend::CacheStore* cacheStore_ = nullptr;
    TunnelControl* tunnel_ = nullptr;
    QObject* owner_ = nullptr;
    UserMap user_;
    bool isLoading_ = false;
    bool membershipLoading_ = false;
    std::optional<std::string> lastError_;
    bool disposed_ = false;
};

} // namespace corvalin::api
