#pragma once

// The window title by the user's UI language. The locale environment is mapped onto a
// primary-language / sub-language id (low 10 bits / the bits above), and the title rule
// tells simplified from traditional Chinese by that id.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvalin::host::platform {

using LanguageId = std::uint16_t;

inline constexpr LanguageId kPrimaryChinese = 0x04;
inline constexpr LanguageId kSubChineseSimplified = 0x02;
inline constexpr LanguageId kSubChineseSingapore = 0x04;

inline constexpr LanguageId makeLanguageId(LanguageId primary, LanguageId sub) {
    return static_cast<LanguageId>((sub << 10) | primary);
}

// Reads one environment variable; none when it is unset.
using EnvironmentReader = std::function<std::optional<std::string>(const char* name)>;

// The process environment.
EnvironmentReader processEnvironment();

// The locale name that decides the UI language, the way message catalogues pick it:
// LC_ALL, LC_MESSAGES, LANG (first one set and not empty) give the locale; when that is not
// "C"/"POSIX", the first entry of LANGUAGE takes precedence. "C" when nothing is set.
std::string uiLocaleName(const EnvironmentReader& environment);

// Maps a locale name ("zh_CN.UTF-8", "zh-Hant-TW", "en_US@euro") onto a language id.
// Chinese gets its region's sub-language (a script subtag decides when there is no region);
// English is 0x0409; any other language, and "C"/"POSIX", the neutral id 0.
LanguageId languageIdForLocale(std::string_view locale);

// "柯瓦林" for Chinese in simplified script (China, Singapore), "柯瓦霖" for any other
// Chinese, "Corvalin" for every other language.
std::string titleForLanguage(LanguageId id);

// The title for the environment of this process.
std::string windowTitleFromEnvironment(const EnvironmentReader& environment);

} // namespace corvalin::host::platform
