#pragma once

// The constant data behind the message catalog, as the build generates it from
// the language tables. Screens use AppLocalizations and never this header.

#include "texts/message_ids.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace corvalin::texts {

enum class ParameterType : std::uint8_t { integer, text };
enum class MessageKind : std::uint8_t { plain, builder, plural };

// One argument of a message: an integer (printed in ASCII digits) or a text
// (inserted unchanged).
class MessageArgument {
public:
    MessageArgument(std::int64_t value) : value_(value) {}
    MessageArgument(std::string_view value) : value_(value) {}
    const std::variant<std::int64_t, std::string_view>& value() const { return value_; }

private:
    std::variant<std::int64_t, std::string_view> value_;
};

struct ParameterInfo {
    std::string_view name;
    ParameterType type;
};

// What a message is, for callers that pick messages by key at run time.
struct MessageInfo {
    std::string_view key;
    MessageKind kind;
    std::uint8_t parameterCount;
    std::array<ParameterInfo, 3> parameters;
};

std::span<const MessageInfo> messageInfos();
const MessageInfo& messageInfo(MessageId id);

// The 27 table codes in the order the delegate compares languages ("ar" ... "zh").
inline constexpr std::size_t kLanguageTableCount = 27;
std::span<const std::string_view> languageTableCodes();

namespace detail {

// A fixed piece of text, or (argument >= 0) the slot of that argument.
struct Piece {
    std::string_view literal;
    int argument;
};

struct Form {
    std::span<const Piece> pieces;
    bool present() const { return !pieces.empty(); }
    bool showsArgument() const;
};

// Forms of a plural message besides "other", in the order zero, one, two, few, many.
inline constexpr std::size_t kExtraPluralForms = 5;

struct MessageEntry {
    Form other;
    const Form* plural; // kExtraPluralForms forms, or null for a message without plural forms
};

struct TableData {
    std::string_view code;
    std::span<const MessageEntry> entries;
};

extern const MessageInfo kMessageInfos[kMessageCount];
extern const TableData* const kLanguageTables[kLanguageTableCount];
extern const std::string_view kLanguageTableCodes[kLanguageTableCount];

} // namespace detail
} // namespace corvalin::texts
