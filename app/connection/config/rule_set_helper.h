#pragma once

#include "connection/config/rule_set_files.h"
#include "platform/http_transport.h"
#include "platform/json.h"

#include <QCoroTask>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvalin::platform {
class PreferencesStore;
class Timers;
} // namespace corvalin::platform

namespace corvalin::connection {

class KwtBridge;

// Preference keys of the rule-set files; like the node selector's, they carry no app prefix.
namespace rule_set_keys {
inline constexpr const char* kUrls = "ruleset_urls_json";
inline constexpr const char* kLastRefreshMs = "ruleset_last_refresh_ms";
inline constexpr const char* kEtagPrefix = "ruleset_etag_";
} // namespace rule_set_keys

// What the rule-set files reach outside themselves; the process default uses the host's
// rule-set folder (asked of the app's bridge), the app's assets, the shared preferences store,
// the real HTTP transport and the system clock. The app installs it when it makes its bridge
// (`installRuleSetEnvironment`); tests install their own with `ScopedRuleSetEnvironment`.
struct RuleSetEnvironment {
    // The host's rule-set folder; none when the host cannot give one.
    std::function<QCoro::Task<std::optional<std::string>>()> ruleSetFolder;
    // The folder of the app's assets ("assets/rules/<name>" is `<folder>/rules/<name>`); none
    // when the app has no assets.
    std::function<std::optional<std::filesystem::path>()> assetsFolder;
    // The preferences store; null when it cannot be opened.
    std::function<platform::PreferencesStore*()> preferences;
    // A fresh HTTP client with the given connect time-out.
    std::function<std::unique_ptr<platform::HttpTransport>(std::chrono::milliseconds)> transport;
    platform::Timers* clock = nullptr;

    std::chrono::milliseconds connectTimeout{std::chrono::seconds(15)};
    std::chrono::milliseconds headTimeout{std::chrono::seconds(30)};
    std::chrono::milliseconds refreshInterval{std::chrono::hours(24)};
    // A larger download fails that file and leaves the old one in place.
    std::size_t maxDownloadBytes = std::size_t{64} * 1024 * 1024;

    // The host's folder is asked of `bridge` once and then kept; without a bridge there is
    // no folder.
    static RuleSetEnvironment processDefault(KwtBridge* bridge = nullptr);
};

// Makes `environment` the process's own from now on (the app, once its bridge exists).
void installRuleSetEnvironment(RuleSetEnvironment environment);

// Replaces the process's rule-set environment for the life of this object (tests).
class ScopedRuleSetEnvironment {
public:
    explicit ScopedRuleSetEnvironment(RuleSetEnvironment environment);
    ~ScopedRuleSetEnvironment();
    ScopedRuleSetEnvironment(const ScopedRuleSetEnvironment&) = delete;
    ScopedRuleSetEnvironment& operator=(const ScopedRuleSetEnvironment&) = delete;

private:
    std::unique_ptr<RuleSetEnvironment> previous_;
};

// Turns the configuration's remote rule sets into local files, so a start never waits for
// downloads through a tunnel that is not up yet: missing files are seeded from the app's
// assets before a start, and the files are refreshed from their URLs at most once a day,
// with conditional requests, once a tunnel run has lasted a while. Files are only ever
// replaced whole, by renaming a completely written file over them. Everything runs on the
// app's event loop; nothing here fails to its caller.
class RuleSetHelper {
public:
    RuleSetHelper() = delete;

    // Seeds the files the document's remote rule sets need and points every remote entry
    // whose file is usable at it ("type" "local", "path" "rules/<name>", "url",
    // "download_detour" and "update_interval" removed). Other entries stay as they are.
    static QCoro::Task<Json> rewriteRuleSets(Json document);

    // The URL map of the last prepared configuration (empty until the first one).
    static const RuleSetUrlMap& currentRuleSetUrls();
    static void setCurrentRuleSetUrls(RuleSetUrlMap urls);
    // Stores a non-empty map as the URL map of later runs; an empty one stores nothing.
    static QCoro::Task<> storeRuleSetUrls(RuleSetUrlMap urls);
    static QCoro::Task<RuleSetUrlMap> loadRuleSetUrls();

    // Refreshes the files of the current map (the stored one when it is empty); never fails.
    static QCoro::Task<> refreshCurrentRuleSets();
    // One refresh at a time: a call while one runs gives 0 at once. An empty map falls back
    // to the stored one. Gives the number of files replaced.
    static QCoro::Task<int> refreshRuleSetsOnce(RuleSetUrlMap urls);
    static QCoro::Task<int> refreshRuleSets(RuleSetUrlMap urls);

    // Seeding runs one at a time: a call while one runs waits for that run (its own names
    // are not seeded by it).
    static QCoro::Task<> seedRuleSetsOnce(std::filesystem::path folder,
                                          std::vector<std::string> names);
    static QCoro::Task<> seedRuleSetFiles(std::filesystem::path folder,
                                          std::vector<std::string> names);
};

} // namespace corvalin::connection
