#pragma once

// JSON text nested `depth` objects deep where every object gets a second member after its deep
// one. An ordered object copies its members when it grows, and each copy recurses through the
// whole depth: this is the text that exhausted the stack of a reader without a nesting bound
// (40,000 levels are under 500 KB, below every size cap of the app's files).

#include <string>

namespace testing_support {

inline std::string deeplyNestedJson(int depth = 40'000) {
    std::string text;
    text.reserve(static_cast<std::size_t>(depth) * 12 + 1);
    for (int i = 0; i < depth; ++i)
        text += "{\"a\":";
    text += '1';
    for (int i = 0; i < depth; ++i)
        text += ",\"b\":1}";
    return text;
}

} // namespace testing_support
