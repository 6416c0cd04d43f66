#include "backend/locale_tag.h"

#include <map>
#include <string_view>

namespace corvalin::backend {

namespace {

// Deprecated language subtags and their preferred values (IANA language subtag registry).
const std::map<std::string_view, std::string_view>& deprecatedLanguages() {
    static const std::map<std::string_view, std::string_view> table = {
        {"in", "id"},   {"iw", "he"},   {"ji", "yi"},   {"jw", "jv"},   {"mo", "ro"},
        {"aam", "aas"}, {"adp", "dz"},  {"aue", "ktz"}, {"ayx", "nun"}, {"bgm", "bcg"},
        {"bjd", "drl"}, {"ccq", "rki"}, {"cjr", "mom"}, {"cka", "cmr"}, {"cmk", "xch"},
        {"coy", "pij"}, {"cqu", "quh"}, {"drh", "khk"}, {"drw", "prs"}, {"gav", "dev"},
        {"gfx", "vaj"}, {"ggn", "gvr"}, {"gti", "nyc"}, {"guv", "duz"}, {"hrr", "jal"},
        {"ibi", "opa"}, {"ilw", "gal"}, {"jeg", "oyb"}, {"kgc", "tdf"}, {"kgh", "kml"},
        {"koj", "kwv"}, {"krm", "bmf"}, {"ktr", "dtp"}, {"kvs", "gdj"}, {"kwq", "yam"},
        {"kxe", "tvd"}, {"kzj", "dtp"}, {"kzt", "dtp"}, {"lii", "raq"}, {"lmm", "rmx"},
        {"meg", "cir"}, {"mst", "mry"}, {"mwj", "vaj"}, {"myt", "mry"}, {"nad", "xny"},
        {"ncp", "kdz"}, {"nnx", "ngv"}, {"nts", "pij"}, {"oun", "vaj"}, {"pcr", "adx"},
        {"pmc", "huw"}, {"pmu", "phr"}, {"ppa", "bfy"}, {"ppr", "lcq"}, {"pry", "prt"},
        {"puz", "pub"}, {"sca", "hle"}, {"skk", "oyb"}, {"tdu", "dtp"}, {"thc", "tpo"},
        {"thx", "oyb"}, {"tie", "ras"}, {"tkk", "twm"}, {"tlw", "weo"}, {"tmp", "tyj"},
        {"tne", "kak"}, {"tnf", "prs"}, {"tsf", "taj"}, {"uok", "ema"}, {"xba", "cax"},
        {"xia", "acn"}, {"xkh", "waw"}, {"xsj", "suj"}, {"ybd", "rki"}, {"yma", "lrr"},
        {"ymt", "mtm"}, {"yos", "zom"}, {"yuu", "yug"},
    };
    return table;
}

const std::map<std::string_view, std::string_view>& deprecatedRegions() {
    static const std::map<std::string_view, std::string_view> table = {
        {"BU", "MM"}, {"DD", "DE"}, {"FX", "FR"}, {"TP", "TL"}, {"YD", "YE"}, {"ZR", "CD"},
    };
    return table;
}

std::string preferred(const std::string& code,
                      const std::map<std::string_view, std::string_view>& table) {
    const auto it = table.find(code);
    return it == table.end() ? code : std::string(it->second);
}

} // namespace

LocaleId parseLocaleTag(const std::string& tag) {
    const auto separator = tag.find('_');
    LocaleId locale;
    locale.languageCode = preferred(tag.substr(0, separator), deprecatedLanguages());
    if (separator != std::string::npos) {
        const auto rest = tag.substr(separator + 1);
        locale.countryCode = preferred(rest.substr(0, rest.find('_')), deprecatedRegions());
    }
    return locale;
}

std::string localeTag(const LocaleId& locale) {
    const LocaleId current = parseLocaleTag(
        locale.countryCode ? locale.languageCode + "_" + *locale.countryCode : locale.languageCode);
    return current.countryCode ? current.languageCode + "_" + *current.countryCode
                               : current.languageCode;
}

} // namespace corvalin::backend
