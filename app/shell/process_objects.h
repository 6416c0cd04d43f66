#pragma once

#include "shell/app_objects.h"

#include <functional>
#include <memory>

// The platform classes and the ApiClient are declared by app_objects.h.
namespace corvalin::api {
class ApiService;
}
namespace corvalin::connection {
class KwtBridge;
}

namespace corvalin::shell {

class ProcessObjects;

// How the long-lived objects are made. `forProcess` gives the app's own: the user's
// preferences and protector, the request routine over the service's endpoints and the shared
// HTTP pool, the bridge over the host's channels. Tests and tools give stand-ins.
struct ProcessObjectMakers {
    std::function<platform::PreferencesStore&()> preferences;
    std::function<platform::SecretProtector&()> secrets;
    std::function<platform::Timers&()> timers;
    // Given the set, so the client can read the set's preferences and timers.
    std::function<std::unique_ptr<backend::ApiClient>(ProcessObjects&)> apiClient;
    std::function<std::unique_ptr<connection::KwtBridge>()> kwtBridge;

    static ProcessObjectMakers forProcess();
};

// The app's long-lived objects in one place: the entry makes the set, obtains the bridge and
// the service from it, and hands it to the app root, whose provider factories build the
// cache store, tunnel controller and ApiProvider over these same objects. Each object is made
// at its first use and kept as long as the set; screens never reach the set itself, they find
// the providers (`findApiProvider`, `findKwtProvider`, `findCacheStore`).
//
// The app's own set is never destroyed (see `app/entry.cpp`): requests may still run while
// the process ends, and the engine's messenger, on which the bridge holds its status
// subscription, is gone before static objects are torn down. UI thread only.
class ProcessObjects {
public:
    explicit ProcessObjects(ProcessObjectMakers makers);
    ~ProcessObjects();
    ProcessObjects(const ProcessObjects&) = delete;
    ProcessObjects& operator=(const ProcessObjects&) = delete;

    platform::PreferencesStore& preferences();
    platform::SecretProtector& secrets();
    platform::Timers& timers();
    // The request routine every REST call goes through.
    backend::ApiClient& apiClient();
    // The service over the client, protector and timers (its session, the endpoint groups).
    api::ApiService& apiService();
    // The one native bridge to the host's tunnel.
    connection::KwtBridge& kwtBridge();

    // What the root's CacheStore is made over.
    CacheStoreParts cacheStoreParts();

private:
    ProcessObjectMakers makers_;
    // Declared in order of dependence, so a set that is destroyed (tests) ends the service
    // before the client it uses.
    std::unique_ptr<connection::KwtBridge> kwtBridge_;
    std::unique_ptr<backend::ApiClient> apiClient_;
    std::unique_ptr<api::ApiService> apiService_;
};

} // namespace corvalin::shell
