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

// The tables hold no pointers: every text of a table lies in one block of characters and the
// records below are offsets into it and into the table's arrays. The tables therefore need no
// relocation when the program loads and stay shared, clean pages until a text is read.

// A fixed piece of text (a range of the table's characters), or (argument >= 0) the slot of
// that argument.
struct Piece {
    std::uint32_t offset;
    std::uint32_t length;
    std::int32_t argument;
};

// A run of the table's pieces; absent when it has none.
struct Form {
    std::uint32_t first;
    std::uint32_t count;
    bool present() const { return count != 0; }
};

// Forms of a plural message besides "other", in the order zero, one, two, few, many.
inline constexpr std::size_t kExtraPluralForms = 5;

struct MessageEntry {
    Form other;
    // The first of kExtraPluralForms forms in the table's plural forms, or -1 for a message
    // without plural forms.
    std::int32_t plural;
};

struct TableData {
    std::string_view code;
    const char* text;
    std::span<const Piece> pieces;
    std::span<const MessageEntry> entries;
    std::span<const Form> pluralForms;

    std::span<const Piece> piecesOf(const Form& form) const {
        return pieces.subspan(form.first, form.count);
    }
    std::string_view literalOf(const Piece& piece) const {
        return {text + piece.offset, piece.length};
    }
    // The extra forms of a plural message, or null.
    const Form* extraFormsOf(const MessageEntry& entry) const {
        return entry.plural < 0 ? nullptr : &pluralForms[static_cast<std::size_t>(entry.plural)];
    }
    bool showsArgument(const Form& form) const;
};

extern const MessageInfo kMessageInfos[kMessageCount];
extern const TableData* const kLanguageTables[kLanguageTableCount];
extern const std::string_view kLanguageTableCodes[kLanguageTableCount];

} // namespace detail
} // namespace corvalin::texts
