#include "connection/config/config_edits.h"

#include "connection/config/config_document.h"

namespace corvalin::connection {

bool applyProxyDefault(Json& document, const std::optional<std::string>& chosenTag) {
    const std::string tag = chosenTag && !chosenTag->empty() ? *chosenTag : config_tags::kAuto;
    const auto outbounds = document.find("outbounds");
    if (outbounds == document.end())
        return true;
    if (!outbounds->is_array())
        return false;
    for (Json& entry : *outbounds) {
        if (!entry.is_object())
            return false;
        const auto entryTag = entry.find("tag");
        const auto entryType = entry.find("type");
        if (entryTag != entry.end() && *entryTag == config_tags::kProxy &&
            entryType != entry.end() && *entryType == "selector") {
            entry["default"] = tag;
            return true;
        }
    }
    return true;
}

bool applyCacheFileOff(Json& document) {
    const auto experimental = document.find("experimental");
    if (experimental == document.end() || experimental->is_null())
        return true;
    if (!experimental->is_object())
        return false;
    const auto cacheFile = experimental->find("cache_file");
    if (cacheFile == experimental->end() || cacheFile->is_null())
        return true;
    if (!cacheFile->is_object())
        return false;
    (*cacheFile)["enabled"] = false;
    return true;
}

} // namespace corvalin::connection
