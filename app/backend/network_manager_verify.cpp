// Steps 6 and 7 of a discovery run: candidates from the seed list, the built-in fallback
// seeds and the persisted pool, verified at the same time and chosen in list order.

#include "backend/network_manager.h"
#include "backend/network_manager_fetch.h"
#include "backend/preference_keys.h"
#include "backend/response_body.h"
#include "backend/seed_rules.h"
#include "platform/coroutines.h"
#include "platform/preferences_store.h"

#include <algorithm>

namespace corvalin::backend {

namespace {

std::string joined(const std::vector<std::string>& texts, const std::string& separator) {
    std::string out;
    for (const auto& text : texts) {
        if (!out.empty())
            out += separator;
        out += text;
    }
    return out;
}

} // namespace

QCoro::Task<bool> NetworkManager::verifyEndpoint(std::string baseUrl) {
    try {
        const Fetched fetched = co_await fetch(baseUrl + "/ed25519.pub");
        if (!fetched.response || fetched.response->status != 200)
            co_return false;
        const std::string text =
            decodeBodyText(fetched.response->contentType, fetched.response->body);
        const Json body = readJson(text);
        if (body.is_discarded())
            co_return false;
        co_return isKeyReply(fetched.response->status, body);
    } catch (const std::exception&) {
        co_return false;
    }
}

std::vector<SeedCandidate>
NetworkManager::candidatesFromSeeds(const std::vector<std::string>& labels) {
    std::vector<SeedCandidate> candidates;
    const std::string suffix = settings_.seedDomainSuffix.value_or("");
    for (const auto& label : labels) {
        if (auto url = endpointFromSeed(label, suffix))
            candidates.push_back({label, std::move(*url)});
        else
            log("[Step 6/7] Skipping undecodable seed");
    }
    return candidates;
}

std::vector<SeedCandidate> NetworkManager::fallbackSeedCandidates() const {
    std::vector<SeedCandidate> candidates;
    const std::string suffix = settings_.seedDomainSuffix.value_or("");
    for (const auto& label : settings_.fallbackSeedLabels) {
        if (auto url = endpointFromSeed(label, suffix))
            candidates.push_back({label, std::move(*url)});
    }
    return candidates;
}

QCoro::Task<std::optional<SeedCandidate>>
NetworkManager::verifyCandidatesInOrder(std::vector<SeedCandidate> candidates) {
    if (candidates.empty())
        co_return std::nullopt;
    auto alive = alive_;
    struct Choice {
        explicit Choice(std::size_t n) : choice(n) {}
        OrderedChoice choice;
        std::shared_ptr<platform::OneShot<bool>> decided =
            std::make_shared<platform::OneShot<bool>>();
    };
    auto state = std::make_shared<Choice>(candidates.size());
    auto verifyOne = [](NetworkManager* self, std::shared_ptr<bool> alive, SeedCandidate candidate,
                        std::size_t index, std::shared_ptr<Choice> state) -> QCoro::Task<> {
        const bool verified = co_await self->verifyEndpoint(candidate.baseUrl);
        if (!*alive)
            co_return;
        self->log("[Step 7/7] " + candidate.seedLabel + " -> " +
                  (verified ? "verified" : "failed"));
        if (state->choice.record(index, verified))
            state->decided->complete(true);
    };
    for (std::size_t i = 0; i < candidates.size(); ++i)
        launchBackground(verifyOne(this, alive, candidates[i], i, state));
    co_await state->decided->wait();
    if (!*alive)
        co_return std::nullopt;
    const auto winner = state->choice.winner();
    if (!winner)
        co_return std::nullopt;
    co_return candidates[*winner];
}

void NetworkManager::startPreverification() {
    auto shot = std::make_shared<platform::OneShot<bool>>();
    preverification_ = shot;
    auto run = [](NetworkManager* self, std::shared_ptr<bool> alive,
                  std::shared_ptr<platform::OneShot<bool>> shot) -> QCoro::Task<> {
        co_await self->preverifyFallbackEndpoints();
        if (*alive)
            shot->complete(true);
    };
    launchBackground(run(this, alive_, shot));
}

QCoro::Task<> NetworkManager::preverifyFallbackEndpoints() {
    auto alive = alive_;
    const int run = runCount_;
    try {
        const auto candidates = fallbackSeedCandidates();
        if (candidates.empty()) {
            log("[Fallback] Could not decode any fallback endpoint");
            co_return;
        }
        log("[Fallback] Pre-verifying " + std::to_string(candidates.size()) +
            " fallback endpoint(s) in background...");
        struct All {
            std::vector<std::optional<bool>> results;
            std::size_t left = 0;
            std::shared_ptr<platform::OneShot<bool>> done =
                std::make_shared<platform::OneShot<bool>>();
        };
        auto all = std::make_shared<All>();
        all->results.resize(candidates.size());
        all->left = candidates.size();
        auto verifyOne = [](NetworkManager* self, std::string url, std::size_t index,
                            std::shared_ptr<All> all) -> QCoro::Task<> {
            const bool verified = co_await self->verifyEndpoint(std::move(url));
            all->results[index] = verified;
            if (--all->left == 0)
                all->done->complete(true);
        };
        for (std::size_t i = 0; i < candidates.size(); ++i)
            launchBackground(verifyOne(this, candidates[i].baseUrl, i, all));
        co_await all->done->wait();
        // Results belong to the run that asked for them.
        if (!*alive || run != runCount_)
            co_return;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            const bool verified = all->results[i].value_or(false);
            preverified_[candidates[i].seedLabel] = verified;
            log("[Fallback] " + candidates[i].seedLabel + " pre-verification " +
                (verified ? "SUCCESS" : "FAILED"));
        }
    } catch (const std::exception& error) {
        if (*alive)
            log(std::string("[Fallback] Pre-verification error: ") + error.what());
    }
}

std::optional<SeedCandidate> NetworkManager::preverifiedFallback() const {
    for (const auto& candidate : fallbackSeedCandidates()) {
        const auto found = preverified_.find(candidate.seedLabel);
        if (found != preverified_.end() && found->second)
            return candidate;
    }
    return std::nullopt;
}

QCoro::Task<> NetworkManager::saveEndpoint(std::string seedLabel, std::string baseUrl) {
    if (store())
        store()->setString(prefs::kApiEndpointEncoded, seedLabel);
    baseUrl_ = std::move(baseUrl);
    co_return;
}

QCoro::Task<std::optional<SeedCandidate>> NetworkManager::verifyPersistedPool() {
    // The pool stands in only when no seed list was fetched in this process.
    if (seedContent_ || !store())
        co_return std::nullopt;
    const auto stored = store()->getString(prefs::kSeedPoolCache);
    const auto filtered = filterEndpointList(stored.value_or(""));
    if (!filtered)
        co_return std::nullopt;
    std::vector<std::string> lines;
    for (auto& line : splitTrimmedLines(*filtered)) {
        if (std::find(settings_.fallbackSeedLabels.begin(), settings_.fallbackSeedLabels.end(),
                      line) == settings_.fallbackSeedLabels.end())
            lines.push_back(std::move(line));
    }
    std::reverse(lines.begin(), lines.end());
    if (lines.empty())
        co_return std::nullopt;
    log("[Step 6/7] Last resort: " + std::to_string(lines.size()) +
        " seed(s) from the persisted pool");
    addProgress();
    std::optional<SeedCandidate> winner =
        co_await verifyCandidatesInOrder(candidatesFromSeeds(lines));
    co_return winner;
}

QCoro::Task<> NetworkManager::discoverFromSeeds() {
    auto alive = alive_;
    // Primary: the fetched seed list, its last line first.
    std::string primaryError;
    try {
        if (!seedContent_) {
            log("[Step 6/7] No content from GitHub, trying fallback...");
            primaryError = "Exception: No content from GitHub";
        } else {
            auto lines = splitTrimmedLines(*seedContent_);
            std::reverse(lines.begin(), lines.end());
            if (lines.empty()) {
                log("[Step 6/7] FAILED - No seeds in GitHub content");
                primaryError = "Exception: No seeds in GitHub content";
            } else {
                log("[Step 6/7] " + std::to_string(lines.size()) +
                    " candidate seed(s) from GitHub content");
                log("[Step 7/7] Verifying " + std::to_string(lines.size()) +
                    " candidate(s) concurrently...");
                addProgress();
                const std::optional<SeedCandidate> winner =
                    co_await verifyCandidatesInOrder(candidatesFromSeeds(lines));
                if (!*alive)
                    co_return;
                if (winner) {
                    log("[Step 7/7] SUCCESS - Endpoint verified");
                    co_await saveEndpoint(winner->seedLabel, winner->baseUrl);
                    log("[Step 7/7] Endpoint saved to cache");
                    addProgress(2);
                    settle(std::nullopt, NetworkStatus::connected);
                    log("========== Discovery Complete (Primary) ==========");
                    co_return;
                }
                log("[Step 7/7] FAILED - No listed endpoint verified");
                primaryError = "Exception: Endpoint verification failed";
            }
        }
    } catch (const std::exception& error) {
        primaryError = error.what();
    }
    if (!*alive)
        co_return;

    // Fallback: the built-in seeds, pre-verified in the background when possible.
    log("[Step 6/7] Primary endpoint failed: " + primaryError);
    log("[Step 6/7] Trying compiled-in fallback endpoints...");
    log("[Step 6/7] Fallback seeds (priority order): " +
        joined(settings_.fallbackSeedLabels, ", "));
    if (auto pending = preverification_) {
        co_await pending->wait();
        if (!*alive)
            co_return;
    }
    std::optional<SeedCandidate> fallback = preverifiedFallback();
    if (!fallback) {
        log("[Step 6/7] No pre-verified fallback, verifying the list again...");
        addProgress();
        std::optional<SeedCandidate> verified =
            co_await verifyCandidatesInOrder(fallbackSeedCandidates());
        if (!*alive)
            co_return;
        fallback = std::move(verified);
    } else {
        log("[Step 6/7] Using pre-verified fallback " + fallback->seedLabel +
            " (no additional network call)");
        addProgress();
    }
    if (fallback) {
        co_await saveEndpoint(fallback->seedLabel, fallback->baseUrl);
        log("[Step 7/7] SUCCESS - Fallback endpoint " + fallback->seedLabel + " saved to cache");
        addProgress(2);
        settle(std::nullopt, NetworkStatus::connected);
        log("========== Discovery Complete (Fallback) ==========");
        co_return;
    }

    // Last resort: the persisted pool, only when no seed list came in this process.
    log("[Step 7/7] FAILED - No fallback endpoint verified");
    const std::optional<SeedCandidate> pooled = co_await verifyPersistedPool();
    if (!*alive)
        co_return;
    if (pooled) {
        co_await saveEndpoint(pooled->seedLabel, pooled->baseUrl);
        log("[Step 7/7] SUCCESS - Persisted-pool endpoint " + pooled->seedLabel +
            " saved to cache");
        addProgress(2);
        settle(std::nullopt, NetworkStatus::connected);
        log("========== Discovery Complete (Persisted pool) ==========");
        co_return;
    }

    log("[Step 6/7] FAILED - All endpoints failed");
    log("[Step 7/7] FAILED - No valid endpoint found");
    addProgress(2);
    needsDiscovery_ = true;
    if (!lastFailure_)
        lastFailure_ = DiscoveryFailure{DiscoveryFailureReason::serverUnreachable,
                                        "API server verification failed"};
    publish(NetworkStatus::offline);
    log("========== Discovery Complete (FAILED) - Reason: " + toString(*lastFailure_) +
        " ==========");
}

} // namespace corvalin::backend
