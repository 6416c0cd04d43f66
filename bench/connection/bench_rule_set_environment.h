#pragma once

// The rule-set environment of a benchmark: a rules folder below a root of its own,
// preferences in memory on disk there, no network and a manual clock.

#include "connection/config/rule_set_helper.h"
#include "platform/preferences_store.h"
#include "platform/timers.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

class BenchRuleSetEnvironment {
public:
    explicit BenchRuleSetEnvironment(const std::filesystem::path& root) : rules_(root / "rules") {
        std::filesystem::create_directories(rules_);
        preferences_ = std::make_unique<corvalin::platform::PreferencesStore>(root / "prefs.json");
        corvalin::connection::RuleSetEnvironment env;
        env.ruleSetFolder = [folder =
                                 rules_.string()]() -> QCoro::Task<std::optional<std::string>> {
            std::optional<std::string> answer = folder;
            co_return answer;
        };
        env.assetsFolder = []() -> std::optional<std::filesystem::path> { return std::nullopt; };
        env.preferences = [this] { return preferences_.get(); };
        env.transport = [](std::chrono::milliseconds) {
            return std::unique_ptr<corvalin::platform::HttpTransport>();
        };
        env.clock = &clock_;
        scope_ = std::make_unique<corvalin::connection::ScopedRuleSetEnvironment>(std::move(env));
    }

    const std::filesystem::path& rulesFolder() const { return rules_; }

private:
    std::filesystem::path rules_;
    corvalin::platform::ManualTimers clock_;
    std::unique_ptr<corvalin::platform::PreferencesStore> preferences_;
    std::unique_ptr<corvalin::connection::ScopedRuleSetEnvironment> scope_;
};
