#include "backend/stored_user.h"

#include "backend/preference_keys.h"
#include "platform/secret_protector.h"

namespace corvalin::backend {

namespace {
constexpr const char* kConfigMember = "encoded_config";
// The sealed configuration is bound to where it lives: this member of the stored user.
const std::string kSealedName = std::string(prefs::kCurrentUser) + "#" + kConfigMember;
} // namespace

std::string storedUserText(const Json& user, platform::SecretProtector& secrets) {
    Json stored = user;
    if (stored.is_object()) {
        const auto config = stored.find(kConfigMember);
        if (config != stored.end() && config->is_string()) {
            const std::string plain = config->get<std::string>();
            if (auto sealed = secrets.protect(plain, kSealedName))
                *config = std::move(*sealed);
            else
                stored.erase(kConfigMember);
        }
    }
    return stored.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<Json> userFromStoredText(const std::string& text,
                                       platform::SecretProtector& secrets) {
    Json user = readJson(text);
    if (!user.is_object())
        return std::nullopt;
    const auto config = user.find(kConfigMember);
    if (config != user.end() && config->is_string()) {
        const std::string value = config->get<std::string>();
        if (platform::SecretProtector::isProtectedForm(value)) {
            if (auto plain = secrets.open(value, kSealedName))
                *config = std::move(*plain);
            else
                user.erase(kConfigMember);
        }
    }
    return user;
}

} // namespace corvalin::backend
