#include "backend/no_bootstrap_memory.h"

#include "backend/preference_keys.h"
#include "platform/preferences_store.h"
#include "platform/timers.h"

#include "platform/logging.h"

namespace corvalin::backend {

std::int64_t NoBootstrapMemory::nowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               timers_.wallNow().time_since_epoch())
        .count();
}

bool NoBootstrapMemory::isValid(std::int64_t untilMs, std::int64_t now) const {
    return untilMs > now && untilMs - now <= kLifetime.count();
}

std::map<std::string, std::int64_t> NoBootstrapMemory::load() const {
    std::map<std::string, std::int64_t> memory;
    if (!preferences_)
        return memory;
    const auto text = preferences_->getString(prefs::kBootstrapUnsupported);
    if (!text || text->empty())
        return memory;
    const Json stored = readJson(*text);
    if (!stored.is_object())
        return memory;
    for (const auto& [endpoint, until] : stored.items()) {
        if (until.is_number_integer())
            memory[endpoint] = until.get<std::int64_t>();
    }
    return memory;
}

bool NoBootstrapMemory::isRemembered(const std::string& endpoint) {
    const auto memory = load();
    const auto entry = memory.find(endpoint);
    if (entry == memory.end())
        return false;
    const std::int64_t now = nowMs();
    if (isValid(entry->second, now))
        return true;
    // Only a time after now is compared: a stored time far in the past cannot overflow.
    if (entry->second > now && entry->second - now > kLifetime.count()) {
        platform::log::warn(platform::log::bootstrap(),
                            "Dropping a \"no bootstrap\" memory that ends implausibly far "
                            "in the future");
        forget(endpoint);
    }
    return false;
}

namespace {
void store(platform::PreferencesStore& preferences,
           const std::map<std::string, std::int64_t>& memory) {
    Json object = Json::object();
    for (const auto& [endpoint, until] : memory)
        object[endpoint] = until;
    if (const auto error = preferences.setString(prefs::kBootstrapUnsupported, object.dump()))
        platform::log::warn(platform::log::bootstrap(),
                            "Could not store the \"no bootstrap\" memory: ", *error);
}
} // namespace

void NoBootstrapMemory::remember(const std::string& endpoint) {
    if (!preferences_)
        return;
    auto memory = load();
    const std::int64_t now = nowMs();
    std::erase_if(memory, [&](const auto& entry) { return !isValid(entry.second, now); });
    memory[endpoint] = now + kLifetime.count();
    store(*preferences_, memory);
    platform::log::warn(platform::log::bootstrap(), endpoint,
                        " has no bootstrap route - remembered for 24 h");
}

void NoBootstrapMemory::forget(const std::string& endpoint) {
    if (!preferences_)
        return;
    auto memory = load();
    if (memory.erase(endpoint) == 0)
        return;
    if (memory.empty())
        preferences_->remove(prefs::kBootstrapUnsupported);
    else
        store(*preferences_, memory);
}

} // namespace corvalin::backend
