#include "platform/settings.h"

#include "platform/logging.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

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

} // namespace

AppSettings builtInSettings() {
    return AppSettings{};
}

AppSettings applySettingsOverrides(AppSettings base, const Json& overrides, Problems* problems) {
    if (!overrides.is_object()) {
        note(problems, "the settings file does not hold a JSON object");
        return base;
    }
    static const char* const kKnown[] = {
        "apiBase",       "roomId",           "serviceDomain",        "supportAddress",
        "websiteLinks",  "defaultEndpoint",  "seedDomainSuffix",     "fallbackSeedLabels",
        "cdnTraceUrl",   "shortLinkUrl",     "shortLinkServiceName", "rawFileHostBase",
        "cdnMirrorBase", "proxyMirrorBases", "dnsCheckHost",         "cardProviderKey",
        "cardTokenUrl",  "extraCaFile",      "hostMappings"};
    for (const auto& [key, value] : overrides.items()) {
        (void)value;
        if (std::find(std::begin(kKnown), std::end(kKnown), key) == std::end(kKnown)) {
            note(problems, "unknown setting " + key);
        }
    }
    readText(overrides, "apiBase", base.apiBase, problems);
    readText(overrides, "roomId", base.roomId, problems);
    readText(overrides, "serviceDomain", base.serviceDomain, problems);
    readText(overrides, "supportAddress", base.supportAddress, problems);
    readTextMap(overrides, "websiteLinks", base.websiteLinks, problems);
    readText(overrides, "defaultEndpoint", base.defaultEndpoint, problems);
    readText(overrides, "seedDomainSuffix", base.seedDomainSuffix, problems);
    readTextList(overrides, "fallbackSeedLabels", base.fallbackSeedLabels, problems);
    readText(overrides, "cdnTraceUrl", base.cdnTraceUrl, problems);
    readText(overrides, "shortLinkUrl", base.shortLinkUrl, problems);
    readText(overrides, "shortLinkServiceName", base.shortLinkServiceName, problems);
    readText(overrides, "rawFileHostBase", base.rawFileHostBase, problems);
    readText(overrides, "cdnMirrorBase", base.cdnMirrorBase, problems);
    readTextList(overrides, "proxyMirrorBases", base.proxyMirrorBases, problems);
    readText(overrides, "dnsCheckHost", base.dnsCheckHost, problems);
    readText(overrides, "cardProviderKey", base.cardProviderKey, problems);
    readText(overrides, "cardTokenUrl", base.cardTokenUrl, problems);
    readText(overrides, "extraCaFile", base.extraCaFile, problems);
    readTextMap(overrides, "hostMappings", base.hostMappings, problems);
    return base;
}

AppSettings loadSettingsFromEnvironment() {
    AppSettings settings = builtInSettings();
    const char* path = std::getenv("CORVALIN_SETTINGS");
    if (!path || !*path)
        return settings;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        log::warn(log::settings(), "Cannot read the settings file ", path,
                  "; using the built-in settings");
        return settings;
    }
    std::stringstream text;
    text << file.rdbuf();
    const Json overrides = Json::parse(text.str(), nullptr, false);
    if (overrides.is_discarded()) {
        log::warn(log::settings(), "The settings file ", path,
                  " is not valid JSON; using the built-in settings");
        return settings;
    }
    Problems problems;
    settings = applySettingsOverrides(std::move(settings), overrides, &problems);
    for (const auto& problem : problems) {
        log::warn(log::settings(), "Ignored: ", problem);
    }
    return settings;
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
