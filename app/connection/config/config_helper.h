#pragma once

#include "platform/json.h"

#include <QCoroTask>

#include <optional>
#include <string>

namespace corvalin::connection {

// The edits of the encoded configuration text. None fails to its caller: on any failure (a text
// that does not decode, a document of the wrong shape) it gives its input text unchanged;
// otherwise it gives the re-encoded, normalised text, even where nothing changed.
class ConfigHelper {
public:
    ConfigHelper() = delete;

    // The user's zone (or "auto") as the default of the "Proxy" selector.
    static std::string setProxyDefault(const std::string& encodedConfig,
                                       const std::optional<std::string>& chosenTag);
    // Turns the tunnel's cache file off, where the configuration has one.
    static std::string disableCacheFile(const std::string& encodedConfig);

    struct PrepareOptions {
        // The retry after a failed start turns the cache file off first (`disableCacheFile`).
        bool disableCacheFile = false;
    };

    // The text to start the tunnel with: the zone default of "Proxy" (`setProxyDefault`), the
    // node selector's member order (`connectReordering`), then local rule-set files
    // (`rewriteConfigRuleSets`). Each step that does not apply passes its input on; at worst
    // the result is the input text. The document is decoded once and encoded once, which
    // gives the same text as the three steps one after another.
    static QCoro::Task<std::string> prepareConfig(std::string encodedConfig,
                                                  std::optional<std::string> chosenTag,
                                                  PrepareOptions options);
    static QCoro::Task<std::string> prepareConfig(std::string encodedConfig,
                                                  std::optional<std::string> chosenTag);

    // Makes the document's rule-set URLs the current ones (and stores them), then points every
    // remote rule set whose local file is usable at that file. On any failure it writes one
    // line "ConfigHelper: local rule-set rewrite skipped: ..." and gives its input unchanged.
    static QCoro::Task<std::string> rewriteConfigRuleSets(std::string encodedConfig);

private:
    static QCoro::Task<std::string> rewriteDocumentRuleSets(Json document, std::string inputText);
};

} // namespace corvalin::connection
