#include "platform/secret_preference.h"

#include "platform/preferences_store.h"
#include "platform/secret_protector.h"

namespace corvalin::platform {

std::optional<std::string> readSecretPreference(PreferencesStore& preferences,
                                                SecretProtector& protector,
                                                const std::string& key) {
    auto stored = preferences.getString(key);
    if (!stored || stored->empty())
        return std::nullopt;
    if (!SecretProtector::isProtectedForm(*stored))
        return stored;
    auto secret = protector.open(*stored, key);
    if (secret && SecretProtector::isEarlierForm(*stored)) {
        if (const auto sealed = protector.protect(*secret, key))
            preferences.setString(key, *sealed);
    }
    return secret;
}

std::optional<std::string> writeSecretPreference(PreferencesStore& preferences,
                                                 SecretProtector& protector, const std::string& key,
                                                 const std::string& secret) {
    const auto sealed = protector.protect(secret, key);
    if (!sealed) {
        preferences.remove(key);
        return "no key to protect the secret; it is kept in memory only";
    }
    return preferences.setString(key, *sealed);
}

} // namespace corvalin::platform
