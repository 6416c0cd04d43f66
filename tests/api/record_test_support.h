#pragma once

#include "api/json_reading.h"
#include "api/service_clock.h"
#include "api/time_text.h"
#include "backend/api_errors.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace record_tests {

using corvalin::Json;

// Every record test runs at one fixed instant: 2025-03-10T12:00:00Z.
inline corvalin::api::Microseconds fixedNow() {
    return corvalin::api::parseTimeStrict("2025-03-10T12:00:00Z").wall;
}

// Holds the record clock at fixedNow() while it lives.
class FixedRecordClock {
public:
    FixedRecordClock() {
        timers_.setWall(std::chrono::system_clock::time_point(fixedNow().time_since_epoch()));
    }

private:
    corvalin::platform::ManualTimers timers_;
    corvalin::api::ScopedRecordClock scope_{timers_};
};

class FixedClockTest : public ::testing::Test {
protected:
    FixedRecordClock clock_;
};

inline std::vector<std::string> keysOf(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items())
        keys.push_back(item.key());
    return keys;
}

inline std::string nowUtcText() {
    return corvalin::api::writeTime(corvalin::api::utcNow());
}
inline std::string nowLocalText() {
    return corvalin::api::writeTime(corvalin::api::localNow());
}

// A case that must fail: which exception kind it raises.
enum class Failure { none, decode, format };

template <typename Decode> Failure failureOf(Decode&& decode) {
    try {
        decode();
    } catch (const corvalin::backend::FormatException&) {
        return Failure::format;
    } catch (const corvalin::backend::AppException&) {
        return Failure::decode;
    }
    return Failure::none;
}

// One row of a record table: an input object, and either the exact written form (a function,
// since it may name "now") or the failure the decode must raise.
struct RoundTrip {
    std::string name;
    std::string input;
    std::function<std::string()> written; // empty when the decode must fail
    Failure failure = Failure::none;
};

inline std::string caseName(const ::testing::TestParamInfo<RoundTrip>& info) {
    return info.param.name;
}

inline std::function<std::string()> exactly(std::string text) {
    return [text] { return text; };
}

template <typename Record> void expectRoundTrip(const RoundTrip& c) {
    const Json input = Json::parse(c.input);
    if (!c.written) {
        EXPECT_EQ(failureOf([&] { Record::fromJson(input); }), c.failure) << c.input;
        return;
    }
    EXPECT_EQ(Record::fromJson(input).toJson().dump(), c.written()) << c.input;
}

} // namespace record_tests
