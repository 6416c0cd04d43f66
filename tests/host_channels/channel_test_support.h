#pragma once

#include <engine/codec.h>
#include <engine/value.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// Readable comparison of method results in test expectations.
inline std::string describe(const engine::MethodResult& result) {
    if (result.isSuccess())
        return "success " + engine::toDebugString(result.value());
    if (result.isError()) {
        const engine::MethodError& error = result.errorInfo();
        return "error " + error.code + " \"" + error.message + "\" " +
               engine::toDebugString(error.details);
    }
    return "not implemented";
}

inline testing::AssertionResult sameResult(const engine::MethodResult& actual,
                                           const engine::MethodResult& expected) {
    if (describe(actual) == describe(expected))
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "got " << describe(actual) << ", expected " << describe(expected);
}

namespace engine {
inline void PrintTo(const Value& value, std::ostream* out) {
    *out << toDebugString(value);
}
} // namespace engine
