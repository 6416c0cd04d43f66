#pragma once

#include "backend/discovery_failure.h"
#include "backend/discovery_settings.h"
#include "backend/endpoint_source.h"
#include "backend/pooled_http_client.h"
#include "platform/async_broadcast.h"
#include "platform/coroutines.h"
#include "platform/one_shot.h"
#include "platform/timers.h"

#include <QCoroTask>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvalin::platform {
class Connectivity;
class PreferencesStore;
} // namespace corvalin::platform

namespace corvalin::backend {

enum class NetworkStatus { discovering, connected, offline };
// "NetworkStatus." + the value's name.
std::string toString(NetworkStatus status);

// The steps a cached-first success reports as passed, in order.
enum class DiscoveryStepType {
    detectingNetwork,
    checkingPermission,
    testingCloudflare,
    testingBitly,
    testingGithub,
};
std::string toString(DiscoveryStepType step);

// Added to the progress stream at each step change; carries nothing.
struct DiscoveryProgressEvent {};

// One seed label (base64, as listed) and the API base URL built from it.
struct SeedCandidate {
    std::string seedLabel;
    std::string baseUrl;
};

// The repository coordinates of the seed file.
struct SeedFileCoordinates {
    std::string org;
    std::string repo;
    std::string branch;
    std::string file;
};

// Durations of discovery; tests shorten nothing, they run them in virtual time.
struct DiscoveryTimings {
    std::chrono::milliseconds requestLimit{std::chrono::seconds(10)};
    std::chrono::milliseconds slowProbe{1500};
    std::chrono::milliseconds seedGrace{std::chrono::seconds(2)};
    std::chrono::milliseconds poolRefreshDelay{std::chrono::seconds(10)};
    std::chrono::milliseconds poolRefreshInterval{std::chrono::hours(24)};
};

// Finds and holds the base URL of the service's REST API. One long-lived object on the UI
// event loop, held by the `ApiClient`: `prepare` at start takes the persisted endpoint,
// `discoverEndpoint` checks it (through the caller's probe) and, when it does not answer,
// runs the seven-step pipeline over the seed sources, the fallback seeds and the pool.
class NetworkManager final : public EndpointSource {
public:
    // Background work still running: sources and candidates that lost the race, the
    // cached-endpoint probe, the pool refresh. It ends on its own within the request limits;
    // an owner that is about to drop the client pool can wait for it.
    int backgroundWork() const { return *background_; }

    // Everything outside the manager it talks to; tests hand in fakes.
    struct Environment {
        HttpClientPool* pool = nullptr;     // the process-wide pooled client
        platform::Timers* timers = nullptr; // time-outs, grace, refresh gate
        // The preferences store, fetched once by the first `prepare`.
        std::function<platform::PreferencesStore&()> preferences;
        // The connectivity plug-in's client; none (or a failing one) means the DNS check.
        platform::Connectivity* connectivity = nullptr;
        // Resolves a host name; true when it has an address. Default: the system resolver.
        std::function<QCoro::Task<bool>(std::string host)> resolveHost;
    };

    NetworkManager(DiscoverySettings settings, Environment environment,
                   DiscoveryTimings timings = {});
    ~NetworkManager() override;
    NetworkManager(const NetworkManager&) = delete;
    NetworkManager& operator=(const NetworkManager&) = delete;

    // --- EndpointSource ----------------------------------------------------------------
    QCoro::Task<> initialize() override { return prepare(); }
    QCoro::Task<> discover(std::optional<EndpointProbe> probe) override {
        return discoverEndpoint(std::move(probe));
    }
    std::optional<std::string> baseUrl() const override { return baseUrl_; }
    bool needsDiscovery() const override { return needsDiscovery_ || !baseUrl_; }
    bool isDiscovering() const override { return inProgress_; }
    void recordFailure(DiscoveryFailureReason reason, const std::string& detail) override;
    std::optional<DiscoveryFailure> lastFailure() const override { return lastFailure_; }
    void clearFailure() override { lastFailure_.reset(); }

    // --- discovery ---------------------------------------------------------------------
    // Takes the preferences store once, then loads the initial endpoint (every call).
    QCoro::Task<> prepare();
    // Synchronous: the configured endpoint, else the persisted seed label's endpoint.
    void loadInitialEndpoint();
    // One discovery run; never throws. A call while a run is under way returns at once.
    QCoro::Task<> discoverEndpoint(std::optional<EndpointProbe> probe = std::nullopt);

    // The raw "needs discovery" flag (`needsDiscovery()` also counts a missing base URL).
    bool needsDiscoveryFlag() const { return needsDiscovery_; }
    // The preferences store once prepared, else none (the no-bootstrap memory uses it).
    platform::PreferencesStore* preferences() const { return preferences_; }
    // Later wiring of the connectivity plug-in (the app's entry makes it after the client).
    void setConnectivity(platform::Connectivity* connectivity);

    // --- the run log --------------------------------------------------------------------
    // Appends "[<local ISO time>] <text>" (the last 500 lines stay) and writes the text to
    // the developer log under "NetworkManager".
    void log(const std::string& text);
    void clearLog() { logLines_.clear(); }
    const std::deque<std::string>& logLines() const { return logLines_; }

    // --- streams and readers -----------------------------------------------------------
    platform::AsyncBroadcast<NetworkStatus>::View statusStream() const { return status_.view(); }
    platform::AsyncBroadcast<DiscoveryProgressEvent>::View progressStream() const {
        return progress_.view();
    }
    std::optional<NetworkStatus> lastStatus() const { return lastStatus_; }
    int runCount() const { return runCount_; }
    bool firstParty() const { return firstParty_; }
    const std::optional<SeedFileCoordinates>& coordinates() const { return coordinates_; }
    const std::optional<std::string>& redirectUrl() const { return redirectUrl_; }
    const std::optional<std::string>& seedContent() const { return seedContent_; }
    const std::map<std::string, bool>& preverificationResults() const { return preverified_; }
    bool seedPoolRefreshPending() const { return refreshPending_; }
    const DiscoverySettings& settings() const { return settings_; }
    DiscoveryTimings& timings() { return timings_; }

    // --- steps, exposed for tests ---------------------------------------------------------
    QCoro::Task<std::optional<std::string>> detectNetworkType();
    static bool checkNetworkPermission() { return true; }
    QCoro::Task<std::optional<std::string>> probeCdnTrace();
    QCoro::Task<std::optional<std::string>> resolveShortLink();
    void parseRepositoryUrl(const std::string& url);
    QCoro::Task<std::optional<std::string>> fetchSeedContent();
    bool persistSeedPool(const std::optional<std::string>& content, bool firstParty,
                         bool stampRefresh = false);
    void scheduleSeedPoolRefresh();
    QCoro::Task<> refreshSeedPool();

    QCoro::Task<bool> verifyEndpoint(std::string baseUrl);
    std::vector<SeedCandidate> candidatesFromSeeds(const std::vector<std::string>& labels);
    std::vector<SeedCandidate> fallbackSeedCandidates() const;
    QCoro::Task<std::optional<SeedCandidate>>
    verifyCandidatesInOrder(std::vector<SeedCandidate> candidates);
    QCoro::Task<> preverifyFallbackEndpoints();
    std::optional<SeedCandidate> preverifiedFallback() const;
    QCoro::Task<std::optional<SeedCandidate>> verifyPersistedPool();
    QCoro::Task<> saveEndpoint(std::string seedLabel, std::string baseUrl);

private:
    struct Fetched; // the outcome of one capped GET
    QCoro::Task<Fetched> fetch(std::string url, bool followRedirects = true);
    QCoro::Task<bool> probeCachedEndpointFirst(std::optional<EndpointProbe> probe);
    QCoro::Task<> runPipeline();
    QCoro::Task<> discoverFromSeeds();
    void startPreverification();
    void publish(NetworkStatus status);
    void addProgress(int count = 1);
    void settle(std::optional<std::string> baseUrl, NetworkStatus status);
    std::int64_t nowMs() const;
    // The preferences store, fetched at first need (normally by `prepare`).
    platform::PreferencesStore* store();

    DiscoverySettings settings_;
    Environment env_;
    DiscoveryTimings timings_;
    platform::PreferencesStore* preferences_ = nullptr;

    std::optional<std::string> baseUrl_;
    bool inProgress_ = false;
    bool appOpenCounted_ = false;
    int runCount_ = 0;
    bool firstParty_ = false;
    bool needsDiscovery_ = false;
    std::optional<DiscoveryFailure> lastFailure_;
    std::deque<std::string> logLines_;
    platform::AsyncBroadcast<NetworkStatus> status_;
    platform::AsyncBroadcast<DiscoveryProgressEvent> progress_;
    std::optional<NetworkStatus> lastStatus_;
    std::optional<SeedFileCoordinates> coordinates_;
    std::optional<std::string> redirectUrl_;
    std::optional<std::string> seedContent_;
    std::map<std::string, bool> preverified_;
    std::shared_ptr<platform::OneShot<bool>> preverification_;
    bool refreshPending_ = false;
    platform::TimerHandle refreshTimer_;
    // Set to false when the manager goes; background work checks it after each wait.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::shared_ptr<int> background_ = std::make_shared<int>(0);

    // Starts work that the run does not wait for, counted in `backgroundWork()`.
    template <typename T> void launchBackground(QCoro::Task<T> task) {
        platform::launch(nullptr, countedWork(background_, std::move(task)));
    }
    template <typename T>
    static QCoro::Task<> countedWork(std::shared_ptr<int> count, QCoro::Task<T> task) {
        ++*count;
        struct Release {
            std::shared_ptr<int> count;
            ~Release() { --*count; }
        } release{count};
        co_await std::move(task);
    }
};

} // namespace corvalin::backend
