#include "connection/config/config_helper.h"

#include "connection/config/config_document.h"
#include "connection/config/config_edits.h"
#include "connection/config/connect_reordering.h"
#include "connection/config/rule_set_helper.h"

#include <corvalin/outside_text.h>
#include <iostream>

namespace corvalin::connection {

namespace {

// This debug console line is fixed text without a component bracket.
void logRewriteSkipped(const std::string& reason) {
    std::cerr << "ConfigHelper: local rule-set rewrite skipped: "
              << outside::escapeControlCharacters(reason) << std::endl;
}

constexpr const char* kUndecodable = "the configuration text does not decode";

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

QCoro::Task<std::string> ConfigHelper::prepareConfig(std::string encodedConfig,
                                                     std::optional<std::string> chosenTag) {
    std::string prepared =
        co_await prepareConfig(std::move(encodedConfig), std::move(chosenTag), PrepareOptions{});
    co_return prepared;
}

QCoro::Task<std::string> ConfigHelper::prepareConfig(std::string encodedConfig,
                                                     std::optional<std::string> chosenTag,
                                                     PrepareOptions options) {
    std::optional<Json> document = decodeConfigDocument(encodedConfig);
    if (!document) {
        // Every edit gives this text back. The node selector still decides on it, so that its
        // "unparseable" line shows on the connect path; the rule-set rewrite says why it skips.
        if (const ReorderForConnect reorder = connectReordering())
            encodedConfig = co_await reorder(std::move(encodedConfig), chosenTag);
        std::string prepared = co_await rewriteConfigRuleSets(std::move(encodedConfig));
        co_return prepared;
    }
    // An edit that does not apply leaves the document as it was, just as its text form gives
    // its input back.
    if (options.disableCacheFile)
        applyCacheFileOff(*document);
    applyProxyDefault(*document, chosenTag);

    // A copy: the installed reordering may be replaced while this one runs.
    if (const ReorderForConnect reorder = connectReordering()) {
        const std::string before = encodeConfigDocument(*document);
        std::string reordered = co_await reorder(before, chosenTag);
        if (reordered != before) {
            document = decodeConfigDocument(reordered);
            if (!document) {
                logRewriteSkipped(kUndecodable);
                co_return reordered;
            }
            encodedConfig = std::move(reordered);
        }
    }
    std::string prepared =
        co_await rewriteDocumentRuleSets(std::move(*document), std::move(encodedConfig));
    co_return prepared;
}

QCoro::Task<std::string> ConfigHelper::rewriteConfigRuleSets(std::string encodedConfig) {
    std::optional<Json> document = decodeConfigDocument(encodedConfig);
    if (!document) {
        logRewriteSkipped(kUndecodable);
        co_return encodedConfig;
    }
    std::string rewritten =
        co_await rewriteDocumentRuleSets(std::move(*document), std::move(encodedConfig));
    co_return rewritten;
}

QCoro::Task<std::string> ConfigHelper::rewriteDocumentRuleSets(Json document,
                                                               std::string inputText) {
    try {
        RuleSetUrlMap urls = collectRuleSetUrls(document);
        RuleSetHelper::setCurrentRuleSetUrls(urls);
        // Storing is not waited for.
        RuleSetHelper::storeRuleSetUrls(std::move(urls));
        Json rewritten = co_await RuleSetHelper::rewriteRuleSets(std::move(document));
        co_return encodeConfigDocument(rewritten);
    } catch (const std::exception& error) {
        logRewriteSkipped(error.what());
    }
    co_return inputText;
}

} // namespace corvalin::connection
