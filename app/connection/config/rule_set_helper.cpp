#include "connection/config/rule_set_helper.h"

#include "connection/kwt_bridge.h"
#include "platform/atomic_file.h"
#include "platform/engine_bindings.h"
#include "platform/logging.h"
#include "platform/one_shot.h"
#include "platform/preferences_store.h"
#include "platform/qt_http_transport.h"
#include "platform/settings.h"
#include "platform/timers.h"

#include <QUrl>
#include <corvalin/outside_text.h>

#include <iostream>
#include <variant>

namespace corvalin::connection {

namespace {

// A file in the host's rule-set folder, joined with this system's separator; the
// configuration names the same file by "rules/<name>" (`configRuleSetPath`).
std::filesystem::path filePath(const std::string& folder, const std::string& name) {
    return std::filesystem::path(folder) / name;
}

std::unique_ptr<RuleSetEnvironment>& currentEnvironment() {
    static std::unique_ptr<RuleSetEnvironment> environment;
    return environment;
}

// The cache is held by the question as well: an environment replaced meanwhile (tests) does
// not end it under an open question.
QCoro::Task<std::optional<std::string>> folderOf(std::shared_ptr<RuleSetDirCache> cache,
                                                 KwtBridge& bridge) {
    std::optional<std::string> folder = co_await cache->get(bridge);
    co_return folder;
}

RuleSetEnvironment& environment() {
    auto& current = currentEnvironment();
    if (!current)
        current = std::make_unique<RuleSetEnvironment>(RuleSetEnvironment::processDefault());
    return *current;
}

RuleSetUrlMap& currentUrls() {
    static RuleSetUrlMap urls;
    return urls;
}

std::shared_ptr<platform::OneShot<bool>>& seedingRun() {
    static std::shared_ptr<platform::OneShot<bool>> run;
    return run;
}

bool& refreshBusy() {
    static bool busy = false;
    return busy;
}

std::int64_t nowMs() {
    const auto now = environment().clock->wallNow();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
}

bool isRemote(const Json& entry) {
    if (!entry.is_object())
        return false;
    const auto type = entry.find("type");
    return type != entry.end() && *type == "remote";
}

// Entity tags as a field value: one tag is `"opaque"` or `W/"opaque"`. A value that holds
// more than one, as a repeated field arrives joined, counts as repeated.
bool holdsSeveralEntityTags(std::string_view value) {
    int tags = 0;
    std::size_t i = 0;
    auto skipSpaces = [&] {
        while (i < value.size() && (value[i] == ' ' || value[i] == '\t'))
            ++i;
    };
    while (i < value.size()) {
        skipSpaces();
        if (value.substr(i, 2) == "W/")
            i += 2;
        if (i >= value.size() || value[i] != '"')
            return false;
        const auto close = value.find('"', i + 1);
        if (close == std::string_view::npos)
            return false;
        ++tags;
        i = close + 1;
        skipSpaces();
        if (i == value.size())
            break;
        if (value[i] != ',')
            return false;
        ++i;
    }
    return tags > 1;
}

// All values of the response header `name` (lower case).
std::vector<std::string> headerValues(const platform::HttpResponse& response,
                                      std::string_view name) {
    std::vector<std::string> values;
    for (const auto& [field, value] : response.headers) {
        if (field == name)
            values.push_back(value);
    }
    return values;
}

void storeEntityTag(platform::PreferencesStore& store, const std::string& key,
                    const platform::HttpResponse& response) {
    const auto values = headerValues(response, "etag");
    if (values.size() > 1 || (values.size() == 1 && holdsSeveralEntityTags(values.front())))
        return; // ambiguous: keep what is stored
    if (values.empty() || values.front().empty())
        (void)store.remove(key);
    else
        (void)store.setString(key, values.front());
}

// One download; true when the file was replaced.
QCoro::Task<bool> refreshOne(platform::HttpTransport& transport, const std::string& folder,
                             const std::string& name, const std::string& url,
                             platform::PreferencesStore* store) {
    const RuleSetEnvironment& env = environment();
    const QUrl parsed(QString::fromStdString(url), QUrl::TolerantMode);
    if (!parsed.isValid() || parsed.scheme().compare("https", Qt::CaseInsensitive) != 0 ||
        parsed.host().isEmpty()) {
        co_return false; // only https is ever requested
    }
    const std::string etagKey = std::string(rule_set_keys::kEtagPrefix) + name;
    platform::HttpRequest request;
    request.method = "GET";
    request.url = parsed;
    if (store) {
        const auto etag = store->getString(etagKey);
        if (etag && !etag->empty())
            request.headers.emplace_back("if-none-match", *etag);
    }
    request.headTimeout = env.headTimeout;
    request.maxBodyBytes = env.maxDownloadBytes;
    auto monitor = std::make_shared<platform::ExchangeMonitor>();
    platform::HttpOutcome outcome = co_await transport.send(std::move(request), monitor);
    const auto* response = std::get_if<platform::HttpResponse>(&outcome);
    // 304: the file is current. Anything but 200, or a body that is no rule set (an error
    // page, a truncated file), leaves the file and its entity tag as they are.
    if (!response || response->status != 200 || !isBinaryRuleSet(response->body))
        co_return false;
    if (const auto error =
            platform::replaceFileThrough(filePath(folder, name), ".new", response->body)) {
        platform::log::warn(platform::log::ruleSets(), name, " not replaced: ", *error);
        co_return false;
    }
    if (store)
        storeEntityTag(*store, etagKey, *response);
    co_return true;
}

} // namespace

RuleSetEnvironment RuleSetEnvironment::processDefault(KwtBridge* bridge) {
    RuleSetEnvironment env;
    if (bridge != nullptr) {
        auto cache = std::make_shared<RuleSetDirCache>();
        env.ruleSetFolder = [cache, bridge] { return folderOf(cache, *bridge); };
    } else {
        env.ruleSetFolder = []() -> QCoro::Task<std::optional<std::string>> {
            co_return std::nullopt;
        };
    }
    env.assetsFolder = [] { return platform::engineAssetsPath(); };
    env.preferences = [] { return &platform::PreferencesStore::shared(); };
    env.transport = [](std::chrono::milliseconds connectTimeout) {
        auto options = platform::QtHttpTransportOptions::fromSettings(platform::appSettings());
        options.connectTimeout = connectTimeout;
        return std::unique_ptr<platform::HttpTransport>(
            std::make_unique<platform::QtHttpTransport>(std::move(options)));
    };
    env.clock = &platform::systemTimers();
    return env;
}

void installRuleSetEnvironment(RuleSetEnvironment environment) {
    currentEnvironment() = std::make_unique<RuleSetEnvironment>(std::move(environment));
}

ScopedRuleSetEnvironment::ScopedRuleSetEnvironment(RuleSetEnvironment environment)
    : previous_(std::exchange(currentEnvironment(),
                              std::make_unique<RuleSetEnvironment>(std::move(environment)))) {}

ScopedRuleSetEnvironment::~ScopedRuleSetEnvironment() {
    currentEnvironment() = std::move(previous_);
}

const RuleSetUrlMap& RuleSetHelper::currentRuleSetUrls() {
    return currentUrls();
}

void RuleSetHelper::setCurrentRuleSetUrls(RuleSetUrlMap urls) {
    currentUrls() = std::move(urls);
}

QCoro::Task<> RuleSetHelper::storeRuleSetUrls(RuleSetUrlMap urls) {
    if (urls.empty())
        co_return; // the previous configuration's URLs stay
    try {
        platform::PreferencesStore* store = environment().preferences();
        const std::string text = urls.toJson().dump();
        // Every prepared start stores the map; the same map again costs no file write.
        if (store && store->getString(rule_set_keys::kUrls) != text)
            (void)store->setString(rule_set_keys::kUrls, text);
    } catch (const std::exception&) {
        // Storing is best effort: the next prepared start stores the map again.
    }
}

QCoro::Task<RuleSetUrlMap> RuleSetHelper::loadRuleSetUrls() {
    RuleSetUrlMap urls;
    try {
        platform::PreferencesStore* store = environment().preferences();
        const auto text = store ? store->getString(rule_set_keys::kUrls) : std::nullopt;
        if (text && !text->empty()) {
            const Json json = readJson(*text);
            if (auto parsed = RuleSetUrlMap::fromJson(json))
                urls = std::move(*parsed);
        }
    } catch (const std::exception&) {
        urls = RuleSetUrlMap();
    }
    co_return urls;
}

QCoro::Task<> RuleSetHelper::seedRuleSetFiles(std::filesystem::path folder,
                                              std::vector<std::string> names) {
    const auto assets = environment().assetsFolder();
    for (const auto& name : names) {
        try {
            const auto path = folder / name;
            if (isUsableRuleSetFile(path) || !assets)
                continue;
            const auto seed = platform::readWholeFile(*assets / "rules" / name);
            if (!seed || seed->empty())
                continue;
            if (const auto error = platform::replaceFileThrough(path, ".seed", *seed))
                platform::log::warn(platform::log::ruleSets(), name, " not seeded: ", *error);
        } catch (const std::exception& error) {
            platform::log::warn(platform::log::ruleSets(), name, " not seeded: ", error.what());
        }
    }
    co_return;
}

QCoro::Task<> RuleSetHelper::seedRuleSetsOnce(std::filesystem::path folder,
                                              std::vector<std::string> names) {
    if (auto running = seedingRun()) {
        co_await running->wait();
        co_return;
    }
    auto run = std::make_shared<platform::OneShot<bool>>();
    seedingRun() = run;
    try {
        co_await seedRuleSetFiles(std::move(folder), std::move(names));
    } catch (...) {
        seedingRun().reset();
        run->complete(false);
        throw;
    }
    seedingRun().reset();
    run->complete(true);
}

QCoro::Task<Json> RuleSetHelper::rewriteRuleSets(Json document) {
    try {
        const auto route = document.find("route");
        if (route == document.end() || !route->is_object())
            co_return document;
        const auto ruleSets = route->find("rule_set");
        if (ruleSets == route->end() || !ruleSets->is_array() || ruleSets->empty())
            co_return document;
        std::optional<std::string> folder = co_await environment().ruleSetFolder();
        if (!folder)
            co_return document;

        // The document may only be looked up again after the waits: it is this coroutine's own.
        std::vector<std::string> names;
        for (const Json& entry : document["route"]["rule_set"]) {
            if (!isRemote(entry))
                continue;
            if (auto name = ruleSetFileName(entry))
                names.push_back(std::move(*name));
        }
        if (names.empty())
            co_return document;
        co_await seedRuleSetsOnce(*folder, names);

        for (Json& entry : document["route"]["rule_set"]) {
            if (!isRemote(entry))
                continue;
            const auto name = ruleSetFileName(entry);
            if (!name || !isUsableRuleSetFile(filePath(*folder, *name)))
                continue; // the tunnel library downloads it itself
            entry["type"] = "local";
            entry["path"] = configRuleSetPath(*name);
            entry.erase("url");
            entry.erase("download_detour");
            entry.erase("update_interval");
        }
    } catch (const std::exception& error) {
        // The debug console line of this failure is fixed text without a component bracket.
        std::cerr << "RuleSetHelper.rewriteRuleSets failed: "
                  << outside::escapeControlCharacters(error.what()) << std::endl;
    }
    co_return document;
}

QCoro::Task<int> RuleSetHelper::refreshRuleSets(RuleSetUrlMap urls) {
    RuleSetEnvironment& env = environment();
    std::optional<std::string> folder = co_await env.ruleSetFolder();
    if (!folder)
        co_return 0;

    platform::PreferencesStore* store = env.preferences();
    const std::int64_t now = nowMs();
    if (store) {
        const auto last = store->getInt(rule_set_keys::kLastRefreshMs);
        if (!last && store->contains(rule_set_keys::kLastRefreshMs)) {
            store = nullptr; // not an integer: go on without the store
        } else if (last && *last > 0 && *last <= now && now - *last < env.refreshInterval.count()) {
            co_return 0;
        }
    }

    auto transport = env.transport(env.connectTimeout);
    int replaced = 0;
    for (const auto& [name, url] : urls.entries()) {
        try {
            const bool done = co_await refreshOne(*transport, *folder, name, url, store);
            if (done)
                ++replaced;
        } catch (const std::exception& error) {
            platform::log::warn(platform::log::ruleSets(), name, " not refreshed: ", error.what());
        }
    }
    transport->close();
    transport.reset();
    if (store)
        (void)store->setInt(rule_set_keys::kLastRefreshMs, nowMs());
    co_return replaced;
}

QCoro::Task<int> RuleSetHelper::refreshRuleSetsOnce(RuleSetUrlMap urls) {
    if (urls.empty()) {
        urls = co_await loadRuleSetUrls();
        if (urls.empty())
            co_return 0;
    }
    if (refreshBusy())
        co_return 0;
    refreshBusy() = true;
    int replaced = 0;
    try {
        replaced = co_await refreshRuleSets(std::move(urls));
    } catch (...) {
        refreshBusy() = false;
        throw;
    }
    refreshBusy() = false;
    co_return replaced;
}

QCoro::Task<> RuleSetHelper::refreshCurrentRuleSets() {
    try {
        co_await refreshRuleSetsOnce(currentUrls());
    } catch (...) {
        // The refresh is a background chore; the next tunnel run tries again.
    }
}

} // namespace corvalin::connection
