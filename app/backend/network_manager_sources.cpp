// Steps 1 to 5 of a discovery run and the persisted seed pool.

#include "backend/network_manager.h"
#include "backend/network_manager_fetch.h"
#include "backend/preference_keys.h"
#include "backend/response_body.h"
#include "backend/seed_rules.h"
#include "platform/connectivity.h"
#include "platform/coroutines.h"
#include "platform/preferences_store.h"

#include <QUrl>

#include <cstdio>

namespace corvalin::backend {

namespace {

const SeedFileCoordinates kDefaultCoordinates{"haldrenmossvik", "assets", "master",
                                              "api/endpoint.txt"};

std::string connectionName(const std::string& kind) {
    if (kind == "wifi")
        return "WiFi";
    if (kind == "ethernet")
        return "Ethernet";
    if (kind == "mobile")
        return "Mobile Data";
    if (kind == "vpn")
        return "VPN";
    if (kind == "bluetooth")
        return "Bluetooth";
    if (kind == "satellite")
        return "Satellite";
    return "Other";
}

bool complete(const SeedFileCoordinates& c) {
    return !c.org.empty() && !c.repo.empty() && !c.branch.empty() && !c.file.empty();
}

std::string withoutTrailingSlash(std::string base) {
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}

struct SeedSource {
    std::string name;
    std::string url;
};

} // namespace

QCoro::Task<NetworkManager::Fetched> NetworkManager::fetch(std::string url, bool followRedirects) {
    const QUrl target(QString::fromStdString(url), QUrl::StrictMode);
    if (!target.isValid() || target.scheme() != "https" || target.host().isEmpty())
        co_return Fetched{std::nullopt, "Invalid or insecure URL"};
    platform::HttpRequest request{"GET", target, {}, std::nullopt};
    request.followRedirects = followRedirects;
    request.maxBodyBytes = kDiscoveryBodyLimit;
    auto monitor = std::make_shared<platform::ExchangeMonitor>();
    auto exchange = env_.pool->current()->send(std::move(request), monitor);
    const auto limit = timings_.requestLimit;
    std::optional<platform::HttpOutcome> outcome = co_await exchange->wait(*env_.timers, limit);
    if (!outcome) {
        if (monitor->abort)
            monitor->abort();
        co_return Fetched{std::nullopt, "TimeoutException after " + std::to_string(limit.count()) +
                                            " ms: Future not completed"};
    }
    if (auto* failure = std::get_if<platform::TransportFailure>(&*outcome))
        co_return Fetched{std::nullopt, failure->text};
    auto response = std::get<platform::HttpResponse>(std::move(*outcome));
    if (response.body.size() > kDiscoveryBodyLimit) {
        co_return Fetched{std::nullopt, "Response body exceeds " +
                                            std::to_string(kDiscoveryBodyLimit) + " bytes"};
    }
    co_return Fetched{std::move(response), {}};
}

// --- step 1 -----------------------------------------------------------------------------------

// The plug-in's kinds, or none when it could not tell.
static QCoro::Task<std::optional<platform::ConnectionKinds>>
askConnectivity(platform::Connectivity* connectivity) {
    try {
        platform::ConnectionKinds kinds = co_await connectivity->checkConnectivity();
        co_return kinds;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

static QCoro::Task<bool> askResolver(std::function<QCoro::Task<bool>(std::string)> resolve,
                                     std::string host) {
    try {
        const bool resolved = co_await resolve(std::move(host));
        co_return resolved;
    } catch (const std::exception&) {
        co_return false;
    }
}

QCoro::Task<std::optional<std::string>> NetworkManager::detectNetworkType() {
    auto alive = alive_;
    if (env_.connectivity) {
        const std::optional<platform::ConnectionKinds> kinds =
            co_await askConnectivity(env_.connectivity);
        if (!*alive)
            co_return std::nullopt;
        if (kinds) {
            if (kinds->empty() || std::find(kinds->begin(), kinds->end(), "none") != kinds->end())
                co_return std::nullopt;
            co_return connectionName(kinds->front());
        }
    }
    // Without an answer from the plug-in: can a well-known name be resolved?
    if (!settings_.dnsCheckHost || settings_.dnsCheckHost->empty())
        co_return std::string("Unchecked");
    const bool resolved = co_await askResolver(env_.resolveHost, *settings_.dnsCheckHost);
    if (!resolved)
        co_return std::nullopt;
    co_return std::string("Connected");
}

// --- step 3 -----------------------------------------------------------------------------------

QCoro::Task<std::optional<std::string>> NetworkManager::probeCdnTrace() {
    if (!settings_.cdnTraceUrl)
        co_return std::nullopt;
    const Fetched fetched = co_await fetch(*settings_.cdnTraceUrl);
    if (!fetched.response || fetched.response->status != 200)
        co_return std::nullopt;
    try {
        co_return describeCdnTrace(
            decodeBodyText(fetched.response->contentType, fetched.response->body));
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

// --- step 4 -----------------------------------------------------------------------------------

QCoro::Task<std::optional<std::string>> NetworkManager::resolveShortLink() {
    if (!settings_.shortLinkUrl)
        co_return std::nullopt;
    auto alive = alive_;
    const Fetched fetched = co_await fetch(*settings_.shortLinkUrl, false);
    if (!*alive)
        co_return std::nullopt;
    if (!fetched.response) {
        log("[Step 4/7] ERROR: " + fetched.error);
        co_return std::nullopt;
    }
    std::optional<std::string> location = fetched.response->location;
    log("[Step 4/7] Raw redirect URL: " + location.value_or("null"));
    if (location && !location->empty()) {
        // Only an https address is followed: anything else counts as no redirect.
        const QUrl target(QString::fromStdString(*location), QUrl::StrictMode);
        if (!target.isValid() || target.scheme() != "https" || target.host().isEmpty()) {
            log("[Step 4/7] Ignoring a redirect that is not an https address");
            location.reset();
        }
    }
    redirectUrl_ = location;
    if (!location || location->empty())
        co_return std::nullopt;
    parseRepositoryUrl(*location);
    co_return location;
}

void NetworkManager::parseRepositoryUrl(const std::string& url) {
    const QUrl parsed(QString::fromStdString(url));
    const QUrl rawHost(QString::fromStdString(settings_.rawFileHostBase.value_or("")));
    if (!parsed.isValid()) {
        log("[Step 4/7] Failed to parse GitHub URL: " + parsed.errorString().toStdString());
        return;
    }
    QStringList segments = parsed.path().split('/', Qt::SkipEmptyParts);
    // The raw-file host may live under a path prefix (the local stand-in's does not).
    const QStringList prefix = rawHost.path().split('/', Qt::SkipEmptyParts);
    const bool sameHost = !rawHost.host().isEmpty() &&
                          parsed.host().compare(rawHost.host(), Qt::CaseInsensitive) == 0 &&
                          segments.mid(0, prefix.size()) == prefix;
    segments = segments.mid(prefix.size());
    if (sameHost && segments.size() >= 4) {
        SeedFileCoordinates c = coordinates_.value_or(SeedFileCoordinates{});
        c.org = segments[0].toStdString();
        c.repo = segments[1].toStdString();
        if (segments.size() >= 5 && segments[2] == "refs" && segments[3] == "heads") {
            c.branch = segments[4].toStdString();
            c.file = segments.mid(5).join('/').toStdString();
        } else {
            c.branch = segments[2].toStdString();
            c.file = segments.mid(3).join('/').toStdString();
        }
        coordinates_ = c;
    }
    const auto c = coordinates_.value_or(SeedFileCoordinates{});
    log("[Step 4/7] Parsed GitHub URL:");
    log("[Step 4/7]   Org: " + c.org);
    log("[Step 4/7]   Repo: " + c.repo);
    log("[Step 4/7]   Branch: " + c.branch);
    log("[Step 4/7]   File: " + c.file);
}

// --- step 5 -----------------------------------------------------------------------------------

QCoro::Task<std::optional<std::string>> NetworkManager::fetchSeedContent() {
    auto alive = alive_;
    if (!coordinates_ || !complete(*coordinates_)) {
        log("[Step 5/7] No coordinates from " + settings_.shortLinkServiceName +
            ", using compiled-in GitHub coordinates");
        coordinates_ = kDefaultCoordinates;
    }
    const SeedFileCoordinates& c = *coordinates_;
    std::vector<SeedSource> sources;
    std::vector<bool> firstPartySource;
    std::optional<std::string> rawFileUrl;
    if (settings_.rawFileHostBase)
        rawFileUrl = withoutTrailingSlash(*settings_.rawFileHostBase) + "/" + c.org + "/" + c.repo +
                     "/" + c.branch + "/" + c.file;
    if (redirectUrl_) {
        sources.push_back({"GitHub Raw (" + settings_.shortLinkServiceName + ")", *redirectUrl_});
        firstPartySource.push_back(true);
    } else if (rawFileUrl) {
        sources.push_back({"GitHub Raw (compiled-in)", *rawFileUrl});
        firstPartySource.push_back(true);
    }
    if (settings_.cdnMirrorBase) {
        sources.push_back({"jsDelivr", withoutTrailingSlash(*settings_.cdnMirrorBase) + "/gh/" +
                                           c.org + "/" + c.repo + "@" + c.branch + "/" + c.file});
        firstPartySource.push_back(true);
    }
    if (rawFileUrl) {
        for (std::size_t i = 0; i < settings_.proxyMirrorBases.size(); ++i) {
            const auto& base = settings_.proxyMirrorBases[i];
            sources.push_back(
                {proxyMirrorName(i, base), withoutTrailingSlash(base) + "/" + *rawFileUrl});
            firstPartySource.push_back(false);
        }
    }
    if (sources.empty())
        co_return std::nullopt;

    struct Race {
        explicit Race(std::size_t n) : choice(n) {}
        SeedSourceChoice choice;
        platform::TimerHandle grace;
        std::shared_ptr<platform::OneShot<bool>> decided =
            std::make_shared<platform::OneShot<bool>>();
    };
    auto race = std::make_shared<Race>(sources.size());
    auto react = [this, race](SeedSourceChoice::Step step) {
        if (step == SeedSourceChoice::Step::startGrace) {
            race->grace = env_.timers->schedule(timings_.seedGrace, [race] {
                if (race->choice.graceElapsed() == SeedSourceChoice::Step::decided)
                    race->decided->complete(true);
            });
        } else if (step == SeedSourceChoice::Step::decided) {
            race->grace.cancel();
            race->decided->complete(true);
        }
    };
    auto runSource = [](NetworkManager* self, std::shared_ptr<bool> alive, SeedSource source,
                        std::size_t index, std::shared_ptr<Race> race,
                        std::function<void(SeedSourceChoice::Step)> react) -> QCoro::Task<> {
        const Fetched fetched = co_await self->fetch(source.url);
        if (!*alive)
            co_return;
        std::optional<std::string> content;
        if (!fetched.response) {
            self->log("[Step 5/7] FAILED [" + source.name + "] - Error: " + fetched.error);
        } else {
            const auto& response = *fetched.response;
            std::optional<std::string> text;
            if (response.status == 200) {
                try {
                    text = decodeBodyText(response.contentType, response.body);
                } catch (const std::exception&) {
                    text.reset();
                }
            }
            if (text && looksLikeSeedPool(*text)) {
                // Blanks around the whole text go; the lines inside stay as they came.
                const auto first = text->find_first_not_of(" \t\r\n");
                const auto last = text->find_last_not_of(" \t\r\n");
                content = text->substr(first, last - first + 1);
            } else {
                self->log("[Step 5/7] FAILED [" + source.name +
                          "] - Status: " + std::to_string(response.status) +
                          (response.status == 200 ? " (body is not a seed pool)" : ""));
            }
        }
        react(race->choice.finish(index, std::move(content)));
    };
    for (std::size_t i = 0; i < sources.size(); ++i) {
        log("[Step 5/7] Trying [" + sources[i].name + "]: " + sources[i].url);
        launchBackground(runSource(this, alive, sources[i], i, race, react));
    }
    co_await race->decided->wait();
    if (!*alive)
        co_return std::nullopt;
    const auto winner = race->choice.winner();
    if (!winner)
        co_return std::nullopt;
    seedContent_ = race->choice.content(*winner);
    firstParty_ = firstPartySource[*winner];
    log("[Step 5/7] SUCCESS via [" + sources[*winner].name + "]");
    co_return sources[*winner].name;
}

// --- the persisted pool -----------------------------------------------------------------------

bool NetworkManager::persistSeedPool(const std::optional<std::string>& content, bool firstParty,
                                     bool stampRefresh) {
    try {
        if (stampRefresh && store())
            store()->setInt(prefs::kSeedPoolRefreshedAt, nowMs());
        if (!content || !looksLikeSeedPool(*content))
            return false;
        if (!firstParty) {
            log("[Seed pool] Third-party mirror body - used for this run only");
            return false;
        }
        const auto filtered = filterEndpointList(*content);
        if (!filtered || !store())
            return false;
        if (const auto error = store()->setString(prefs::kSeedPoolCache, *filtered)) {
            log("[Seed pool] Could not persist the pool: " + *error);
            return false;
        }
        return true;
    } catch (const std::exception& error) {
        log(std::string("[Seed pool] Could not persist the pool: ") + error.what());
        return false;
    }
}

void NetworkManager::scheduleSeedPoolRefresh() {
    if (refreshPending_)
        return;
    const std::int64_t last =
        store() ? store()->getInt(prefs::kSeedPoolRefreshedAt).value_or(0) : 0;
    // Only a stamp after the epoch is aged: a damaged one far in the past cannot overflow.
    const std::int64_t age = last > 0 ? nowMs() - last : -1;
    if (age >= 0 && age < timings_.poolRefreshInterval.count()) {
        char hours[32];
        std::snprintf(hours, sizeof hours, "%.1f", static_cast<double>(age) / 3'600'000.0);
        log(std::string("[Seed pool] Last refresh ") + hours + " h ago - not due");
        return;
    }
    refreshPending_ = true;
    auto alive = alive_;
    refreshTimer_ = env_.timers->schedule(timings_.poolRefreshDelay, [this, alive] {
        if (!*alive)
            return;
        refreshPending_ = false;
        launchBackground(refreshSeedPool());
    });
}

QCoro::Task<> NetworkManager::refreshSeedPool() {
    auto alive = alive_;
    if (inProgress_)
        co_return;
    try {
        if (store())
            store()->setInt(prefs::kSeedPoolRefreshedAt, nowMs());
        log("[Seed pool] Background refresh (at most once per 24 h)...");
        co_await resolveShortLink();
        if (!*alive || inProgress_)
            co_return;
        const std::optional<std::string> source = co_await fetchSeedContent();
        if (!*alive)
            co_return;
        if (!source) {
            log("[Seed pool] No source answered - keeping the previous copy");
            co_return;
        }
        if (persistSeedPool(seedContent_, firstParty_))
            log("[Seed pool] Refreshed via [" + *source + "]");
        else
            log("[Seed pool] Fetched via [" + *source +
                "] - not persisted (third-party mirror, or no valid seed)");
    } catch (const std::exception& error) {
        if (*alive)
            log(std::string("[Seed pool] Background refresh error: ") + error.what());
    }
}

} // namespace corvalin::backend
