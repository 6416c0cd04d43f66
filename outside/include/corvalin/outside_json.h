#pragma once

// The one way JSON text from outside the program becomes a value: service answers, the
// settings and preferences files, cached values, request bodies and the files the stand-ins
// read. The nesting of arrays and objects is measured on the raw text before anything is
// built: nlohmann's ordered object copies its members as it grows, and that copy recurses
// once per level, so a small text nested a hundred thousand levels deep would exhaust the
// stack inside the parser, before any check on the built value could run.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string_view>

namespace corvalin::outside {

// As deep as the engine's channel values may nest.
inline constexpr std::size_t kMaxJsonNesting = 256;

// True when arrays and objects in `text` nest deeper than `limit`. Brackets inside texts do
// not count; the text need not be valid JSON (the parser judges that afterwards).
inline bool jsonNestsDeeperThan(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i; // the escaped character cannot end the text
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

enum class JsonFault { none, malformed, tooDeep };

template <typename JsonType> struct JsonReading {
    JsonType value = JsonType(JsonType::value_t::discarded); // discarded unless fault is none
    JsonFault fault = JsonFault::none;
};

// The value of `text`, or a discarded value and the reason: malformed JSON, or nesting deeper
// than `maxNesting` (refused before parsing). Never throws for bad input.
template <typename JsonType>
JsonReading<JsonType> readJsonText(std::string_view text,
                                   std::size_t maxNesting = kMaxJsonNesting) {
    JsonReading<JsonType> reading;
    if (jsonNestsDeeperThan(text, maxNesting)) {
        reading.fault = JsonFault::tooDeep;
        return reading;
    }
    reading.value = JsonType::parse(text, nullptr, /*allow_exceptions=*/false);
    if (reading.value.is_discarded())
        reading.fault = JsonFault::malformed;
    return reading;
}

// The value of `text`; a discarded value (`is_discarded()`) for malformed or too deeply
// nested text.
template <typename JsonType>
JsonType readJson(std::string_view text, std::size_t maxNesting = kMaxJsonNesting) {
    return readJsonText<JsonType>(text, maxNesting).value;
}

} // namespace corvalin::outside
