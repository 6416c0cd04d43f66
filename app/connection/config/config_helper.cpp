#include "connection/config/config_helper.h"

#include "connection/config/config_document.h"
#include "connection/config/config_edits.h"

namespace corvalin::connection {

namespace {

template <typename Edit> std::string editText(const std::string& encodedConfig, Edit edit) {
    auto document = decodeConfigDocument(encodedConfig);
    if (!document || !edit(*document))
        return encodedConfig;
    return encodeConfigDocument(*document);
}

} // namespace

std::string ConfigHelper::setProxyDefault(const std::string& encodedConfig,
                                          const std::optional<std::string>& chosenTag) {
    return editText(encodedConfig, [&chosenTag](Json& document) {
        return applyProxyDefault(document, chosenTag);
    });
}

std::string ConfigHelper::disableCacheFile(const std::string& encodedConfig) {
    return editText(encodedConfig, applyCacheFileOff);
}

} // namespace corvalin::connection
