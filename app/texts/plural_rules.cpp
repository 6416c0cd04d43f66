#include "texts/plural_rules.h"

#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace corvalin::texts {
namespace {

// ICU builds a rule set per language; keep each once for the life of the process.
const icu::PluralRules* rulesFor(const std::string& language) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<icu::PluralRules>> cache;
    std::lock_guard lock(mutex);
    auto found = cache.find(language);
    if (found != cache.end()) {
        return found->second.get();
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::PluralRules> rules(
        icu::PluralRules::forLocale(icu::Locale(language.c_str()), status));
    if (U_FAILURE(status)) {
        rules.reset();
    }
    return cache.emplace(language, std::move(rules)).first->second.get();
}

// The rules look at the absolute value and its last digits (up to a million),
// so a count too large for ICU's 32-bit entry point keeps its last nine digits
// and stays above every small range the rules test.
std::int32_t ruleOperand(std::int64_t count) {
    std::uint64_t magnitude =
        count < 0 ? 0 - static_cast<std::uint64_t>(count) : static_cast<std::uint64_t>(count);
    constexpr std::uint64_t kLimit = 2'000'000'000;
    constexpr std::uint64_t kKeep = 1'000'000'000;
    if (magnitude >= kLimit) {
        magnitude = magnitude % kKeep + kKeep;
    }
    return static_cast<std::int32_t>(magnitude);
}

PluralCategory categoryFromKeyword(const icu::UnicodeString& keyword) {
    std::string name;
    keyword.toUTF8String(name);
    if (name == "zero")
        return PluralCategory::zero;
    if (name == "one")
        return PluralCategory::one;
    if (name == "two")
        return PluralCategory::two;
    if (name == "few")
        return PluralCategory::few;
    if (name == "many")
        return PluralCategory::many;
    return PluralCategory::other;
}

} // namespace

PluralCategory pluralCategoryOf(std::string_view localeName, std::int64_t count) {
    const std::string language(localeName.substr(0, localeName.find_first_of("_-")));
    const icu::PluralRules* rules = rulesFor(language);
    if (rules == nullptr) {
        return PluralCategory::other;
    }
    return categoryFromKeyword(rules->select(ruleOperand(count)));
}

std::string_view pluralCategoryName(PluralCategory category) {
    switch (category) {
    case PluralCategory::zero:
        return "zero";
    case PluralCategory::one:
        return "one";
    case PluralCategory::two:
        return "two";
    case PluralCategory::few:
        return "few";
    case PluralCategory::many:
        return "many";
    case PluralCategory::other:
        break;
    }
    return "other";
}

} // namespace corvalin::texts
