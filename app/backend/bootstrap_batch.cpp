#include "backend/bootstrap_batch.h"

#include "backend/api_client.h"
#include "backend/no_bootstrap_memory.h"
#include "backend/seed_rules.h"

#include "platform/coroutines.h"
#include <algorithm>
#include <array>

namespace corvalin::backend {

using namespace std::chrono_literals;

namespace {

constexpr const char* kKeySection = "GET /ed25519.pub";
constexpr auto kBatchTimeout = 8s;
constexpr auto kShortKeyCheckTimeout = 4s;

struct Section {
    const char* key;
    const char* name;
};

// The order of the batch's request and of the filling.
constexpr std::array<Section, 7> kSections{{
    {"GET /ed25519.pub", "ed25519_pub"},
    {"POST /user", "user"},
    {"GET /member", "member"},
    {"GET /bonus", "bonus"},
    {"GET /notices/unread-count", "notices_unread"},
    {"POST /public/product", "product"},
    {"GET /public/server", "server"},
}};

const char* sectionName(const std::string& key) {
    for (const auto& section : kSections) {
        if (key == section.key)
            return section.name;
    }
    return "";
}

bool isIntegerEqual(const Json& value, std::int64_t expected) {
    return value.is_number_integer() && value.get<std::int64_t>() == expected;
}

bool hasCodeZero(const Json& body) {
    const auto code = body.find("code");
    return code != body.end() && isIntegerEqual(*code, 0);
}

// A background fill: options that never wait at the gate, retry or report to discovery.
SendOptions backgroundOptions(std::chrono::milliseconds timeout) {
    SendOptions options;
    options.prefetch = true;
    options.timeout = timeout;
    options.maxRetries = 0;
    options.recordFailure = false;
    return options;
}

// Sends one request in the background of the batch and reports whether it got an answer.
QCoro::Task<std::shared_ptr<ResponseCapture>> captured(ApiClient& client, std::string method,
                                                       std::string path, SendOptions options) {
    auto capture = std::make_shared<ResponseCapture>();
    options.capture = capture;
    try {
        co_await client.sendRequest(std::move(path), std::move(method), std::move(options));
    } catch (...) {
        // No base URL or a broken URL: the same as no answer.
    }
    co_return capture;
}

std::vector<std::string> withoutKeySection(const std::vector<std::string>& keys) {
    std::vector<std::string> rest;
    std::copy_if(keys.begin(), keys.end(), std::back_inserter(rest),
                 [](const std::string& key) { return key != kKeySection; });
    return rest;
}

} // namespace

void prefetchSections(ApiClient& client, const std::vector<std::string>& keys,
                      const std::optional<std::string>& token) {
    for (const auto& key : keys) {
        const bool tokenBound = ApiClient::isTokenBoundKey(key);
        if (tokenBound && (!client.token() || client.token() != token))
            continue;
        if (client.lookupCachedResponse(key))
            continue;
        const auto blank = key.find(' ');
        if (blank == std::string::npos)
            continue;
        std::string method = key.substr(0, blank);
        std::string path = key.substr(blank + 1);
        SendOptions options = backgroundOptions(kBatchTimeout);
        options.requiresAuth = tokenBound;
        if (key == "POST /public/product")
            options.body = Json::object();
        // Nobody awaits it: the request fills the key's shared entry for those who need it.
        platform::launch(
            nullptr, client.sendRequest(std::move(path), std::move(method), std::move(options)));
    }
}

QCoro::Task<BootstrapResult> fetchBootstrap(ApiClient& client, NoBootstrapMemory& memory,
                                            bool verify) {
    if (!client.hasEndpoint())
        co_return BootstrapResult{false};
    const std::string endpoint = client.baseUrl();
    const std::optional<std::string> token = client.token();

    std::vector<std::string> wanted;
    for (const auto& section : kSections) {
        const std::string key = section.key;
        if (!token && ApiClient::isTokenBoundKey(key))
            continue;
        if (!verify && key == kKeySection)
            continue;
        wanted.push_back(key);
    }
    bool verified = !verify;
    bool noAnswer = false;
    bool batchOk = false;
    bool remember = false;

    const bool skipped =
        memory.isRemembered(endpoint) || client.failedBatchEndpoints().contains(endpoint);
    if (!skipped) {
        const std::uint64_t generation = client.generation();
        Json names = Json::array();
        for (const auto& key : wanted)
            names.push_back(sectionName(key));
        Json body = Json::object();
        body["sections"] = std::move(names);
        body["product"] = Json::object();
        SendOptions options = backgroundOptions(kBatchTimeout);
        options.body = std::move(body);
        options.sendTokenIfHeld = true;
        std::shared_ptr<ResponseCapture> batch =
            co_await captured(client, "POST", "/bootstrap", std::move(options));

        const Json* sections = nullptr;
        if (batch->status == 200 && batch->body && hasCodeZero(*batch->body)) {
            const auto data = batch->body->find("data");
            if (data != batch->body->end() && data->is_object()) {
                const auto found = data->find("sections");
                if (found != data->end() && found->is_object())
                    sections = &*found;
            }
        }

        if (!batch->status) {
            client.failedBatchEndpoints().insert(endpoint);
            noAnswer = true;
        } else if (sections) {
            std::vector<std::string> unfilled;
            for (const auto& key : wanted) {
                const auto section = sections->find(sectionName(key));
                const bool usable = section != sections->end() && section->is_object() &&
                                    isIntegerEqual(section->value("status", Json()), 200) &&
                                    section->value("body", Json()).is_object();
                const bool sameSession =
                    !ApiClient::isTokenBoundKey(key) ||
                    (client.generation() == generation && client.token() == token);
                if (usable && sameSession) {
                    client.storeSharedEntry(InFlightRequest::fromSection(
                        key, token, client.timers().monotonicNow(), section->at("body")));
                } else if (key != kKeySection) {
                    unfilled.push_back(key);
                }
            }
            prefetchSections(client, unfilled, token);
            if (verify) {
                const auto keySection = sections->find("ed25519_pub");
                // A key reply needs status 200, so only that status is worth reading.
                verified = keySection != sections->end() && keySection->is_object() &&
                           isIntegerEqual(keySection->value("status", Json()), 200) &&
                           isKeyReply(200, keySection->value("body", Json()));
            }
            batchOk = true;
        } else {
            const int status = *batch->status;
            const bool emptySuccess = status == 200 && batch->body && hasCodeZero(*batch->body);
            remember = emptySuccess || status == 404 || status == 405 || status == 501;
        }
    }

    if (verify && !verified) {
        auto check = captured(client, "GET", "/ed25519.pub",
                              backgroundOptions(noAnswer ? kShortKeyCheckTimeout : kBatchTimeout));
        if (!batchOk && !noAnswer)
            prefetchSections(client, withoutKeySection(wanted), token);
        std::shared_ptr<ResponseCapture> key = co_await std::move(check);
        verified = key->status && key->body && isKeyReply(*key->status, *key->body);
        if (verified && noAnswer)
            prefetchSections(client, withoutKeySection(wanted), token);
    } else if (!batchOk) {
        prefetchSections(client, wanted, token);
    }

    if (!verified)
        client.resetResponseCaches();
    else if (remember)
        memory.remember(endpoint);
    co_return BootstrapResult{verified};
}

} // namespace corvalin::backend
