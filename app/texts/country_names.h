#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace corvalin::texts {

class RegionNameTable;

// The service names a server's country in English ("Germany", "UK", "de");
// these turn such a name into its code, its flag and its name in the app's
// language.

// The map from upper-case country name to its two-letter code (256 names).
const std::unordered_map<std::string_view, std::string_view>& countryCodeTable();
// The 249 ISO 3166-1 alpha-2 codes of that table.
const std::unordered_set<std::string_view>& knownCountryCodes();

// Trimmed of white space and upper-cased; "UK" gives "GB"; a name of the table gives its code,
// anything else itself (so "de" gives "DE").
std::string countryCodeOf(std::string_view name);

// The regional-indicator pair of the code ("Japan" -> U+1F1EF U+1F1F5), or the
// white flag when the code is not two ASCII capitals.
std::string countryFlagEmoji(std::string_view name);

// The language part of a locale tag: trimmed, "_" read as "-", lower case, up to
// the first "-" ("zh-Hant-TW" -> "zh").
std::string languageOf(std::string_view localeTag);

// The region-name table of one of the 26 language codes ("zh" is Traditional
// Chinese), or none.
const RegionNameTable* regionNameTableFor(std::string_view languageCode);

// The country's name in the language of the tag ("-" or "_" between parts).
// Chinese tags with "hans", or zh-SG / zh-CN / zh-MY, read Simplified names,
// other Chinese tags Traditional; a language without a table reads English.
// HK and MO show their short form. A name whose code is not an ISO code, or
// that no table names, comes back exactly as given.
std::string localizedCountryName(std::string_view name, std::string_view localeTag);

} // namespace corvalin::texts
