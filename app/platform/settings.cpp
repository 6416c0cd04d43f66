#include "platform/settings.h"

#include "platform/logging.h"

#include "platform/local_file.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <variant>

namespace corvalin::platform {

namespace {

using Problems = std::vector<std::string>;

void note(Problems* problems, const std::string& text) {
    if (problems)
        problems->push_back(text);
}

void readText(const Json& from, const char* name, std::optional<std::string>& into,
              Problems* problems) {
    const auto it = from.find(name);
    if (it == from.end())
        return;
    if (it->is_null()) {
        into.reset();
    } else if (it->is_string() && !it->get<std::string>().empty()) {
        into = it->get<std::string>();
    } else if (it->is_string()) {
        into.reset();
    } else {
        note(problems, std::string(name) + " is not a text");
    }
}

void readTextList(const Json& from, const char* name, std::vector<std::string>& into,
                  Problems* problems) {
    const auto it = from.find(name);
    if (it == from.end())
        return;
    std::vector<std::string> values;
    if (it->is_array()) {
        for (const auto& item : *it) {
            if (!item.is_string()) {
                note(problems, std::string(name) + " holds a value that is not a text");
                return;
            }
            values.push_back(item.get<std::string>());
        }
        into = std::move(values);
    } else {
        note(problems, std::string(name) + " is not a list of texts");
    }
}

void readTextMap(const Json& from, const char* name, std::map<std::string, std::string>& into,
                 Problems* problems) {
    const auto it = from.find(name);
    if (it == from.end())
        return;
    std::map<std::string, std::string> values;
    if (it->is_object()) {
        for (const auto& [key, value] : it->items()) {
            if (!value.is_string()) {
                note(problems, std::string(name) + "." + key + " is not a text");
                return;
            }
            values[key] = value.get<std::string>();
        }
        into = std::move(values);
    } else {
        note(problems, std::string(name) + " is not an object of texts");
    }
}

std::optional<AppSettings>& installedSettings() {
    static std::optional<AppSettings> settings;
    return settings;
}

using TextMember = std::optional<std::string> AppSettings::*;
using ListMember = std::vector<std::string> AppSettings::*;
using MapMember = std::map<std::string, std::string> AppSettings::*;

// Every setting once: its name in the file, its member, and whether it is an address the
// client connects to (which must then be https: the client may send its bearer token there).
struct SettingField {
    const char* name;
    std::variant<TextMember, ListMember, MapMember> member;
    bool isAddress = false;
};

const SettingField kSettingFields[] = {
    {"apiBase", &AppSettings::apiBase, true},
    {"roomId", &AppSettings::roomId},
    {"serviceDomain", &AppSettings::serviceDomain},
    {"supportAddress", &AppSettings::supportAddress},
    {"websiteLinks", &AppSettings::websiteLinks},
    {"defaultEndpoint", &AppSettings::defaultEndpoint},
    {"seedDomainSuffix", &AppSettings::seedDomainSuffix},
    {"fallbackSeedLabels", &AppSettings::fallbackSeedLabels},
    {"cdnTraceUrl", &AppSettings::cdnTraceUrl, true},
    {"shortLinkUrl", &AppSettings::shortLinkUrl, true},
    {"shortLinkServiceName", &AppSettings::shortLinkServiceName},
    {"rawFileHostBase", &AppSettings::rawFileHostBase, true},
    {"cdnMirrorBase", &AppSettings::cdnMirrorBase, true},
    {"proxyMirrorBases", &AppSettings::proxyMirrorBases, true},
    {"dnsCheckHost", &AppSettings::dnsCheckHost},
    {"cardProviderKey", &AppSettings::cardProviderKey},
    {"cardTokenUrl", &AppSettings::cardTokenUrl, true},
    {"promoCode", &AppSettings::promoCode},
    {"extraCaFile", &AppSettings::extraCaFile},
    {"hostMappings", &AppSettings::hostMappings},
};

bool isHttpsAddress(const std::string& text) {
    constexpr std::string_view kScheme = "https://";
    if (text.size() <= kScheme.size())
        return false;
    for (std::size_t i = 0; i < kScheme.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != kScheme[i])
            return false;
    }
    return true;
}

// An address setting keeps its previous value when the new one is not https.
void readAddress(const Json& from, const SettingField& field, AppSettings& into,
                 Problems* problems) {
    const auto it = from.find(field.name);
    if (it == from.end())
        return;
    if (const auto* text = std::get_if<TextMember>(&field.member)) {
        if (it->is_string() && !it->get<std::string>().empty() &&
            !isHttpsAddress(it->get<std::string>())) {
            note(problems, std::string(field.name) + " is not an https address");
            return;
        }
        readText(from, field.name, into.*(*text), problems);
    } else if (const auto* list = std::get_if<ListMember>(&field.member)) {
        std::vector<std::string> values = into.*(*list);
        readTextList(from, field.name, values, problems);
        if (std::any_of(values.begin(), values.end(),
                        [](const std::string& v) { return !isHttpsAddress(v); })) {
            note(problems, std::string(field.name) + " holds an address that is not https");
            return;
        }
        into.*(*list) = std::move(values);
    }
}

} // namespace

AppSettings builtInSettings() {
    return AppSettings{};
}

AppSettings applySettingsOverrides(AppSettings base, const Json& overrides, Problems* problems) {
    if (!overrides.is_object()) {
        note(problems, "the settings file does not hold a JSON object");
        return base;
    }
    for (const auto& [key, value] : overrides.items()) {
        (void)value;
        const bool known = std::any_of(std::begin(kSettingFields), std::end(kSettingFields),
                                       [&key](const SettingField& f) { return key == f.name; });
        if (!known)
            note(problems, "unknown setting " + key);
    }
    for (const SettingField& field : kSettingFields) {
        if (field.isAddress) {
            readAddress(overrides, field, base, problems);
        } else if (const auto* text = std::get_if<TextMember>(&field.member)) {
            readText(overrides, field.name, base.*(*text), problems);
        } else if (const auto* list = std::get_if<ListMember>(&field.member)) {
            readTextList(overrides, field.name, base.*(*list), problems);
        } else if (const auto* map = std::get_if<MapMember>(&field.member)) {
            readTextMap(overrides, field.name, base.*(*map), problems);
        }
    }
    return base;
}

AppSettings loadSettingsFile(const std::string& path) {
    AppSettings settings = builtInSettings();
    const LocalFileRead file = readLocalFile(path, {kMaxSettingsFileBytes});
    if (!file.content) {
        log::warn(log::settings(), "The settings file ", path, " ",
                  describeProblem(file.problem, kMaxSettingsFileBytes),
                  "; using the built-in settings");
        return settings;
    }
    const Json overrides = readJson(*file.content);
    if (overrides.is_discarded()) {
        log::warn(log::settings(), "The settings file ", path,
                  " is not valid JSON or nests too deeply; using the built-in settings");
        return settings;
    }
    Problems problems;
    settings = applySettingsOverrides(std::move(settings), overrides, &problems);
    for (const auto& problem : problems) {
        log::warn(log::settings(), "Ignored: ", problem);
    }
    return settings;
}

AppSettings loadSettingsFromEnvironment() {
    const char* path = std::getenv("CORVALIN_SETTINGS");
    if (!path || !*path)
        return builtInSettings();
    return loadSettingsFile(path);
}

const AppSettings& appSettings() {
    auto& settings = installedSettings();
    if (!settings)
        settings = loadSettingsFromEnvironment();
    return *settings;
}

void setAppSettingsForTesting(AppSettings settings) {
    installedSettings() = std::move(settings);
}

} // namespace corvalin::platform
