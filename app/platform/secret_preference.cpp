#include "platform/secret_preference.h"

#include "platform/preferences_store.h"
#include "platform/secret_protector.h"

namespace corvalin::platform {

std::optional<std::string> readSecretPreference(const PreferencesStore& preferences,
                                                SecretProtector& protector,
                                                const std::string& key) {
    auto stored = preferences.getString(key);
    if (!stored || stored->empty())
        return std::nullopt;
    if (!SecretProtector::isProtectedForm(*stored))
        return stored;
    return protector.open(*stored);
}

std::optional<std::string> writeSecretPreference(PreferencesStore& preferences,
                                                 SecretProtector& protector, const std::string& key,
                                                 const std::string& secret) {
    const auto sealed = protector.protect(secret);
    if (!sealed) {
        preferences.remove(key);
        return "no key to protect the secret; it is kept in memory only";
    }
    return preferences.setString(key, *sealed);
}

} // namespace corvalin::platform
