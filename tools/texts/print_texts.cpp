// Prints texts of the language tables for review.
//
//   corvalin-texts <table>                      every message of the table
//   corvalin-texts <table> <key> [args...]      one message with its arguments
//   corvalin-texts --categories <table> [n...]  ICU's plural category of counts
//   corvalin-texts --regions <table> [code]     region names
#include "texts/app_localizations.h"
#include "texts/plural_rules.h"
#include "texts/region_names.h"

#include <charconv>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace corvalin::texts;

// The spread matters for languages where the last digits choose the form: in Russian 1, 21 and 101
// share a category, while 11 and 111 fall into another.
constexpr std::int64_t kSampleCounts[] = {0, 1, 2, 3, 5, 11, 21, 22, 100, 101, 111};

// Returns the exit status 2 so callers can end with it directly; a failed lookup or a bad message
// argument gives 1 instead.
int usage() {
    std::cerr << "usage: corvalin-texts <table> [<key> [args...]]\n"
                 "       corvalin-texts --categories <table> [count...]\n"
                 "       corvalin-texts --regions <table> [code]\n"
                 "tables:";
    for (std::string_view code : languageTableCodes())
        std::cerr << ' ' << code;
    std::cerr << '\n';
    return 2;
}

std::optional<std::int64_t> parseInteger(std::string_view text) {
    std::int64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed: "12" gives 12, while "12x" stops at the x and is refused.
    // Empty text and values beyond 64 bits are refused through the error code.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The position in messageInfos() is used as the MessageId, so the enum and that list must keep the
// same order.
std::optional<MessageId> findMessage(std::string_view key) {
    const auto infos = messageInfos();
    for (std::size_t i = 0; i < infos.size(); ++i) {
        if (infos[i].key == key)
            return static_cast<MessageId>(i);
    }
    return std::nullopt;
}

// Prints a message with sample arguments: texts as their placeholder, integers as 7.
void printSample(const AppLocalizations& table, MessageId id) {
    const MessageInfo& info = messageInfo(id);
    if (info.kind == MessageKind::plural) {
        // A plural message is sampled once per count, with the count as its single argument, so
        // each form the language has for these numbers can be seen.
        for (std::int64_t count : kSampleCounts) {
            const MessageArgument argument(count);
            std::cout << info.key << '(' << count << ")\t"
                      << table.format(id, std::span(&argument, 1)) << '\n';
        }
        return;
    }
    // The second loop takes views of these strings, so all of them are stored first; a string
    // moved by a growing vector could leave a view pointing at its old characters.
    std::vector<std::string> placeholders;
    std::vector<MessageArgument> args;
    placeholders.reserve(info.parameterCount);
    for (std::size_t i = 0; i < info.parameterCount; ++i) {
        // A parameter named count becomes "{count}". The parentheses select the constructor that
        // repeats one character.
        std::string placeholder(1, '{');
        placeholder.append(info.parameters[i].name).push_back('}');
        placeholders.push_back(std::move(placeholder));
    }
    for (std::size_t i = 0; i < info.parameterCount; ++i) {
        // Both vectors are indexed by parameter, so an integer parameter also has a placeholder,
        // which simply goes unused.
        if (info.parameters[i].type == ParameterType::integer) {
            args.emplace_back(std::int64_t{7});
        } else {
            args.emplace_back(std::string_view(placeholders[i]));
        }
    }
    std::cout << info.key << '\t' << table.format(id, args) << '\n';
}

int printMessage(const AppLocalizations& table, std::string_view key,
                 const std::vector<std::string_view>& given) {
    const auto id = findMessage(key);
    if (!id) {
        std::cerr << "[texts] no message " << key << '\n';
        return 1;
    }
    const MessageInfo& info = messageInfo(*id);
    // A key alone prints the sample form if the message has parameters; a message without any goes
    // on and is formatted with an empty list.
    if (given.empty() && info.parameterCount > 0) {
        printSample(table, *id);
        return 0;
    }
    // The exact match also guards the loop below, which uses the position of each given argument
    // to index info.parameters.
    if (given.size() != info.parameterCount) {
        // The cast makes the count print as a number even if the field has a character-sized type.
        std::cerr << "[texts] " << key << " takes " << int(info.parameterCount) << " arguments:";
        for (std::size_t i = 0; i < info.parameterCount; ++i)
            std::cerr << ' ' << info.parameters[i].name;
        std::cerr << '\n';
        return 1;
    }
    std::vector<MessageArgument> args;
    for (std::size_t i = 0; i < given.size(); ++i) {
        // The declared type decides the reading: "7" stays text for a text parameter and becomes
        // the number 7 otherwise, where "7x" ends with status 1.
        if (info.parameters[i].type == ParameterType::text) {
            args.emplace_back(given[i]);
        } else if (const auto number = parseInteger(given[i])) {
            args.emplace_back(*number);
        } else {
            std::cerr << "[texts] " << info.parameters[i].name << " must be an integer\n";
            return 1;
        }
    }
    std::cout << table.format(*id, args) << '\n';
    return 0;
}

int printCategories(std::string_view code, const std::vector<std::string_view>& given) {
    std::vector<std::int64_t> counts(std::begin(kSampleCounts), std::end(kSampleCounts));
    if (!given.empty()) {
        // Given counts replace the samples rather than add to them. All are parsed before the
        // first line is printed, so one bad count yields the usage text and no partial output.
        counts.clear();
        for (std::string_view text : given) {
            const auto number = parseInteger(text);
            if (!number)
                return usage();
            counts.push_back(*number);
        }
    }
    for (std::int64_t count : counts) {
        std::cout << count << '\t' << pluralCategoryName(pluralCategoryOf(code, count)) << '\n';
    }
    return 0;
}

void printRegion(const RegionName& region) {
    std::cout << region.regionCode << '\t' << region.displayName;
    // The optional names carry a label because either can be absent, and a bare extra column would
    // not tell which one it is.
    if (region.shortName)
        std::cout << "\tshort: " << *region.shortName;
    if (region.variantName)
        std::cout << "\tvariant: " << *region.variantName;
    std::cout << '\n';
}

int printRegions(std::string_view code, const std::vector<std::string_view>& given) {
    // An unknown table code gives a null table and ends in the usage text, which lists the valid
    // codes; an unknown region in a known table is reported separately with status 1.
    const RegionNameTable* table = regionNameTableOf(code);
    if (table == nullptr)
        return usage();
    if (given.empty()) {
        for (const RegionName& region : table->rows())
            printRegion(region);
        return 0;
    }
    const RegionName* region = lookupRegionName(*table, given.front());
    if (region == nullptr) {
        std::cerr << "[texts] no region " << given.front() << " in " << code << '\n';
        return 1;
    }
    printRegion(*region);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // The views point into argv, which stays in place for the whole run, so they can be passed on
    // without copying the text.
    std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.empty())
        return usage();
    std::string_view mode;
    // Removing the option leaves the table code in front for every form: "--categories en 5"
    // becomes mode "--categories", code "en" and rest {"5"}. An empty mode means messages are
    // printed.
    if (args.front().starts_with("--")) {
        mode = args.front();
        args.erase(args.begin());
        if (args.empty())
            return usage();
    }
    const std::string_view code = args.front();
    const std::vector<std::string_view> rest(args.begin() + 1, args.end());
    if (mode == "--categories")
        return printCategories(code, rest);
    if (mode == "--regions")
        return printRegions(code, rest);
    // The known modes have already returned, so a mode left here is an unknown option.
    if (!mode.empty())
        return usage();

    const auto table = AppLocalizations::forTable(code);
    if (!table)
        return usage();
    if (rest.empty()) {
        for (std::size_t i = 0; i < messageInfos().size(); ++i)
            printSample(*table, static_cast<MessageId>(i));
        return 0;
    }
    // The first remaining argument is the key and the others are its message arguments, possibly
    // none.
    return printMessage(*table, rest.front(), {rest.begin() + 1, rest.end()});
}
