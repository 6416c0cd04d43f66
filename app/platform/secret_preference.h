#pragma once

#include <optional>
#include <string>

namespace corvalin::platform {

class PreferencesStore;
class SecretProtector;

// A secret kept under a preference key only in the protector's form, bound to that key's name
// (the bearer token, the tunnel configuration). Reading accepts a plain value stored before
// the protected form existed (it is protected at the next write) and a value of the earlier
// protected form, which it seals anew under the name at once; a protected value this key
// cannot open under this name, or an empty one, reads as absent.
std::optional<std::string> readSecretPreference(PreferencesStore& preferences,
                                                SecretProtector& protector, const std::string& key);
// Stores the secret protected. Without a key to protect it, the key is removed instead (the
// secret then lives in memory only) and the error text is returned.
std::optional<std::string> writeSecretPreference(PreferencesStore& preferences,
                                                 SecretProtector& protector, const std::string& key,
                                                 const std::string& secret);

} // namespace corvalin::platform
