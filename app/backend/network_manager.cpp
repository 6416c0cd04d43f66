#include "backend/network_manager.h"

#include "backend/preference_keys.h"
#include "backend/seed_rules.h"
#include "platform/coroutines.h"
#include "platform/logging.h"
#include "platform/preferences_store.h"

#include <QDateTime>
#include <QHostInfo>
#include <QTimeZone>
#include <QTimer>
#include <corvalin/outside_text.h>

#include <exception>

namespace corvalin::backend {

namespace {

constexpr std::size_t kMaxLogLines = 500;
constexpr std::int64_t kFirstStartsThreshold = 20;

// The system resolver, bounded by `limit`: true when the host has an address.
QCoro::Task<bool> resolveWithSystem(std::string host, platform::Timers& timers,
                                    std::chrono::milliseconds limit) {
    auto answer = std::make_shared<platform::OneShot<bool>>();
    auto context = std::make_shared<QObject>();
    QHostInfo::lookupHost(QString::fromStdString(host), context.get(),
                          [answer](const QHostInfo& info) {
                              const auto addresses = info.addresses();
                              answer->complete(info.error() == QHostInfo::NoError &&
                                               !addresses.isEmpty() && !addresses.first().isNull());
                          });
    const std::optional<bool> resolved = co_await answer->wait(timers, limit);
    co_return resolved.value_or(false);
}

} // namespace

// The caller's probe, or the key check without one; an error counts as no answer.
static QCoro::Task<bool> askProbe(std::optional<EndpointProbe> probe, std::string url,
                                  NetworkManager* manager, std::string& error) {
    try {
        if (probe && *probe) {
            const bool answered = co_await (*probe)(url);
            co_return answered;
        }
        const bool verified = co_await manager->verifyEndpoint(url);
        co_return verified;
    } catch (const std::exception& e) {
        error = e.what();
        co_return false;
    }
}

std::string toString(NetworkStatus status) {
    switch (status) {
    case NetworkStatus::discovering:
        return "NetworkStatus.discovering";
    case NetworkStatus::connected:
        return "NetworkStatus.connected";
    case NetworkStatus::offline:
        break;
    }
    return "NetworkStatus.offline";
}

std::string toString(DiscoveryStepType step) {
    switch (step) {
    case DiscoveryStepType::detectingNetwork:
        return "DiscoveryStepType.detectingNetwork";
    case DiscoveryStepType::checkingPermission:
        return "DiscoveryStepType.checkingPermission";
    case DiscoveryStepType::testingCloudflare:
        return "DiscoveryStepType.testingCloudflare";
    case DiscoveryStepType::testingBitly:
        return "DiscoveryStepType.testingBitly";
    case DiscoveryStepType::testingGithub:
        break;
    }
    return "DiscoveryStepType.testingGithub";
}

NetworkManager::NetworkManager(DiscoverySettings settings, Environment environment,
                               DiscoveryTimings timings)
    : settings_(std::move(settings)), env_(std::move(environment)), timings_(timings) {
    if (!env_.resolveHost) {
        env_.resolveHost = [timers = env_.timers, this](std::string host) {
            return resolveWithSystem(std::move(host), *timers, timings_.requestLimit);
        };
    }
}

NetworkManager::~NetworkManager() {
    *alive_ = false;
    refreshTimer_.cancel();
    status_.close();
    progress_.close();
}

void NetworkManager::setConnectivity(platform::Connectivity* connectivity) {
    env_.connectivity = connectivity;
}

// --- log, status, failures -------------------------------------------------------------------

void NetworkManager::log(const std::string& text) {
    const auto wall = env_.timers->wallNow();
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(wall.time_since_epoch()).count();
    const QDateTime local =
        QDateTime::fromMSecsSinceEpoch(micros / 1000, QTimeZone::systemTimeZone());
    const std::string stamp = local.toString("yyyy-MM-ddTHH:mm:ss.zzz").toStdString() +
                              QString::number(micros % 1000).rightJustified(3, '0').toStdString();
    // Seed files, redirect addresses and failure texts are outside text: one line each.
    const std::string line = outside::escapeControlCharacters(text);
    logLines_.push_back("[" + stamp + "] " + line);
    while (logLines_.size() > kMaxLogLines)
        logLines_.pop_front();
    platform::log::warn(platform::log::networkManager(), line);
}

void NetworkManager::recordFailure(DiscoveryFailureReason reason, const std::string& detail) {
    lastFailure_ = DiscoveryFailure{reason, detail};
    log("API call failure recorded: " + toString(reason) + " - " + detail);
}

void NetworkManager::publish(NetworkStatus status) {
    lastStatus_ = status;
    status_.add(status);
}

void NetworkManager::addProgress(int count) {
    for (int i = 0; i < count; ++i)
        progress_.add(DiscoveryProgressEvent{});
}

std::int64_t NetworkManager::nowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               env_.timers->wallNow().time_since_epoch())
        .count();
}

void NetworkManager::settle(std::optional<std::string> baseUrl, NetworkStatus status) {
    if (baseUrl)
        baseUrl_ = std::move(baseUrl);
    needsDiscovery_ = status != NetworkStatus::connected;
    if (status == NetworkStatus::connected)
        lastFailure_.reset();
    publish(status);
}

// --- preparation ------------------------------------------------------------------------------

platform::PreferencesStore* NetworkManager::store() {
    if (!preferences_ && env_.preferences)
        preferences_ = &env_.preferences();
    return preferences_;
}

QCoro::Task<> NetworkManager::prepare() {
    store();
    loadInitialEndpoint();
    co_return;
}

void NetworkManager::loadInitialEndpoint() {
    const auto configured = validateApiEndpoint(settings_.configuredEndpoint);
    if (configured.rejection)
        log(*configured.rejection);
    if (configured.url) {
        baseUrl_ = configured.url;
        needsDiscovery_ = false;
        publish(NetworkStatus::connected);
        return;
    }
    if (configured.rejection) {
        baseUrl_.reset();
        needsDiscovery_ = true;
        publish(NetworkStatus::offline);
        return;
    }
    if (!store())
        return;
    const auto label = store()->getString(prefs::kApiEndpointEncoded);
    if (!label || label->empty())
        return;
    if (auto url = endpointFromSeed(*label, settings_.seedDomainSuffix.value_or(""))) {
        baseUrl_ = std::move(url);
        publish(NetworkStatus::connected);
    }
}

// --- the run ----------------------------------------------------------------------------------

QCoro::Task<> NetworkManager::discoverEndpoint(std::optional<EndpointProbe> probe) {
    if (inProgress_) {
        log("Discovery already in progress, skipping");
        co_return;
    }
    auto alive = alive_;
    clearLog();
    log("========== Starting Endpoint Discovery ==========");
    inProgress_ = true;
    ++runCount_;
    if (runCount_ > 1) {
        log("Re-run of discovery in a live process - dropping pooled connections");
        env_.pool->reset();
    }
    store();
    preverified_.clear();
    preverification_.reset();
    lastFailure_.reset();
    publish(NetworkStatus::discovering);

    // An explicitly configured endpoint is the only one tried.
    const auto configured = validateApiEndpoint(settings_.configuredEndpoint);
    if (configured.rejection)
        log(*configured.rejection);
    if (configured.url) {
        log("Using explicitly configured Corvalin API endpoint");
        addProgress();
        const bool verified = co_await verifyEndpoint(*configured.url);
        if (!*alive)
            co_return;
        if (verified) {
            baseUrl_ = configured.url;
            settle(std::nullopt, NetworkStatus::connected);
        } else {
            baseUrl_.reset();
            lastFailure_ = DiscoveryFailure{DiscoveryFailureReason::serverUnreachable,
                                            "Configured Corvalin API endpoint is unreachable"};
            settle(std::nullopt, NetworkStatus::offline);
        }
        addProgress();
        inProgress_ = false;
        co_return;
    }
    if (configured.rejection) {
        baseUrl_.reset();
        lastFailure_ = DiscoveryFailure{DiscoveryFailureReason::serverUnreachable,
                                        "Configured Corvalin API endpoint is invalid or insecure"};
        addProgress();
        settle(std::nullopt, NetworkStatus::offline);
        inProgress_ = false;
        co_return;
    }

    // The cached endpoint is asked while the open count is written.
    std::shared_ptr<platform::OneShot<bool>> cachedProbe;
    if (baseUrl_) {
        cachedProbe = std::make_shared<platform::OneShot<bool>>();
        auto runProbe = [](NetworkManager* self, std::shared_ptr<bool> alive,
                           std::optional<EndpointProbe> probe,
                           std::shared_ptr<platform::OneShot<bool>> shot) -> QCoro::Task<> {
            const bool answered = co_await self->probeCachedEndpointFirst(std::move(probe));
            if (*alive)
                shot->complete(answered);
        };
        launchBackground(runProbe(this, alive_, std::move(probe), cachedProbe));
    }

    std::int64_t openCount = store() ? store()->getInt(prefs::kAppOpenCount).value_or(0) : 0;
    if (!appOpenCounted_) {
        appOpenCounted_ = true;
        ++openCount;
        if (store())
            store()->setInt(prefs::kAppOpenCount, openCount);
    }
    log("App open count: " + std::to_string(openCount) +
        " (bypass threshold: " + std::to_string(kFirstStartsThreshold) + ")");

    bool cachedProbeFailed = false;
    if (cachedProbe) {
        const std::optional<bool> answered = co_await cachedProbe->wait();
        if (!*alive)
            co_return;
        if (answered.value_or(false)) {
            inProgress_ = false;
            log("========== Discovery Complete (Cached endpoint first) ==========");
            co_return;
        }
        cachedProbeFailed = true;
    }

    if (openCount < kFirstStartsThreshold && settings_.defaultEndpoint &&
        !settings_.defaultEndpoint->empty()) {
        const std::string initial = *settings_.defaultEndpoint;
        log("Bypassing endpoint discovery for first-time user experience");
        log("Using initial endpoint: " + initial);
        addProgress(2);
        const bool verified = co_await verifyEndpoint(initial);
        if (!*alive)
            co_return;
        if (verified) {
            if (cachedProbeFailed) {
                log("Cached endpoint failed its probe and the initial endpoint verified - "
                    "forgetting the persisted endpoint");
                if (store())
                    store()->remove(prefs::kApiEndpointEncoded);
            }
            baseUrl_ = initial;
            settle(std::nullopt, NetworkStatus::connected);
            inProgress_ = false;
            log("========== Discovery Bypassed (Initial Endpoint Verified) ==========");
            co_return;
        }
        log("Initial endpoint verification FAILED, falling through to full discovery");
    }

    if (!preverification_)
        startPreverification();

    try {
        co_await runPipeline();
    } catch (const std::exception& error) {
        if (!*alive)
            co_return;
        log(std::string("ERROR - Discovery failed with exception: ") + error.what());
        needsDiscovery_ = !baseUrl_;
        if (!baseUrl_ && !lastFailure_)
            lastFailure_ = DiscoveryFailure{DiscoveryFailureReason::unknown, error.what()};
        publish(baseUrl_ ? NetworkStatus::connected : NetworkStatus::offline);
    }
    if (!*alive)
        co_return;
    inProgress_ = false;
    log("========== Discovery Process Ended ==========");
}

QCoro::Task<bool> NetworkManager::probeCachedEndpointFirst(std::optional<EndpointProbe> probe) {
    auto alive = alive_;
    const std::string url = *baseUrl_;
    log("[Cached-first] Asking the cached endpoint before any signpost: " + url);
    addProgress();
    auto slow = env_.timers->schedule(timings_.slowProbe, [this, alive] {
        if (!*alive || preverification_)
            return;
        log("[Cached-first] Cached endpoint is slow, pre-verifying the fallback list in parallel");
        startPreverification();
    });
    std::string probeError;
    const bool answered = co_await askProbe(std::move(probe), url, this, probeError);
    slow.cancel();
    if (*alive && !probeError.empty())
        log("[Cached-first] Probe error: " + probeError);
    if (!*alive)
        co_return false;
    if (!answered) {
        log("[Cached-first] Cached endpoint did not answer - running the full discovery pipeline");
        addProgress();
        lastFailure_.reset();
        co_return false;
    }
    log("[Cached-first] SUCCESS - cached endpoint answered the start-up request");
    addProgress(5 + 2);
    settle(std::nullopt, NetworkStatus::connected);
    scheduleSeedPoolRefresh();
    co_return true;
}

QCoro::Task<> NetworkManager::runPipeline() {
    auto alive = alive_;
    log("[Step 1/7] Detecting network connection type...");
    addProgress();
    const std::optional<std::string> networkType = co_await detectNetworkType();
    if (!*alive)
        co_return;
    if (!networkType) {
        log("[Step 1/7] FAILED - No network connection detected");
        lastFailure_ = DiscoveryFailure{DiscoveryFailureReason::noNetwork, std::nullopt};
        needsDiscovery_ = true;
        publish(NetworkStatus::offline);
        addProgress();
        co_return;
    }
    log("[Step 1/7] SUCCESS - Network type: " + *networkType);
    addProgress();

    log("[Step 2/7] Checking network permission...");
    addProgress();
    if (checkNetworkPermission())
        log("[Step 2/7] SUCCESS - Permission granted");
    addProgress();

    bool cdnFailed = false;
    if (settings_.cdnTraceUrl) {
        log("[Step 3/7] Testing Cloudflare CDN connectivity...");
        log("[Step 3/7] URL: " + *settings_.cdnTraceUrl);
        addProgress();
        const std::optional<std::string> location = co_await probeCdnTrace();
        if (!*alive)
            co_return;
        cdnFailed = !location;
        log(location ? "[Step 3/7] SUCCESS - Location: " + *location
                     : std::string("[Step 3/7] FAILED - Could not reach Cloudflare"));
        addProgress();
    }

    bool shortLinkFailed = false;
    const std::string& service = settings_.shortLinkServiceName;
    if (settings_.shortLinkUrl) {
        log("[Step 4/7] Testing " + service + " and getting redirect URL...");
        log("[Step 4/7] URL: " + *settings_.shortLinkUrl);
        addProgress();
        const std::optional<std::string> redirect = co_await resolveShortLink();
        if (!*alive)
            co_return;
        shortLinkFailed = !redirect;
        if (redirect) {
            log("[Step 4/7] SUCCESS - Redirect URL: " + *redirect);
            const auto c = coordinates_.value_or(SeedFileCoordinates{});
            log("[Step 4/7] Parsed - Org: " + c.org + ", Repo: " + c.repo +
                ", Branch: " + c.branch + ", File: " + c.file);
        } else {
            log("[Step 4/7] FAILED - Could not get redirect from " + service);
        }
        addProgress();
    }

    log("[Step 5/7] Testing GitHub content access...");
    addProgress();
    const std::optional<std::string> source = co_await fetchSeedContent();
    if (!*alive)
        co_return;
    const bool seedsFailed = !source;
    if (source) {
        const auto length = QString::fromStdString(*seedContent_).size();
        log("[Step 5/7] SUCCESS - Content fetched via: " + *source);
        log("[Step 5/7] Content length: " + std::to_string(length) + " bytes");
        log("[Step 5/7] Content: " + *seedContent_);
        // Written on the next turn of the event loop, while step 7 waits on the network.
        QTimer::singleShot(0, [this, alive, content = seedContent_, first = firstParty_] {
            if (*alive)
                persistSeedPool(content, first, true);
        });
    } else {
        log("[Step 5/7] FAILED - Could not fetch from any GitHub source");
    }
    addProgress();

    if (cdnFailed) {
        lastFailure_ = DiscoveryFailure{DiscoveryFailureReason::cloudflareBlocked,
                                        "Cloudflare CDN unreachable"};
    } else if (shortLinkFailed) {
        lastFailure_ =
            DiscoveryFailure{DiscoveryFailureReason::bitlyBlocked, service + " unreachable"};
    } else if (seedsFailed) {
        lastFailure_ =
            DiscoveryFailure{DiscoveryFailureReason::githubBlocked, "GitHub/CDN unreachable"};
    }

    if (baseUrl_) {
        const std::string cached = *baseUrl_;
        log("[Step 6/7] Verifying cached endpoint: " + cached);
        const bool verified = co_await verifyEndpoint(cached);
        if (!*alive)
            co_return;
        if (!verified) {
            log("[Step 6/7] Cached endpoint FAILED verification - dropping it and re-discovering");
            baseUrl_.reset();
            if (store())
                store()->remove(prefs::kApiEndpointEncoded);
        }
    }
    if (baseUrl_) {
        log("[Step 6/7] Using cached endpoint: " + *baseUrl_);
        log("[Step 7/7] SUCCESS - Cached endpoint verified");
        settle(std::nullopt, NetworkStatus::connected);
        log("========== Discovery Complete (Cached) ==========");
        co_return;
    }
    log("[Step 6/7] Discovering API endpoint...");
    co_await discoverFromSeeds();
}

} // namespace corvalin::backend
