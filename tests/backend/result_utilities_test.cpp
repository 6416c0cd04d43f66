/*
 * Covers three small helpers: turning raw error text into a message for the user, putting a time
 * limit on a coroutine, and encoding an id as one URL path segment. The text and encoding checks
 * are plain tables of input and expected output. The time limit is tested on manual timers, so its
 * 29 s and 31 s cases need no real waiting.
 */
#include "backend/api_errors.h"
#include "backend/api_result.h"
#include "backend/path_segment.h"
#include "platform/one_shot.h"
#include "virtual_time.h"

#include <gtest/gtest.h>

namespace backend_test {
namespace {

using namespace corvalin::backend;
using namespace std::chrono_literals;

// The first matching row wins: "404 Unauthorized" gives the login message, not the one for a
// missing resource. Text without a match loses each "Exception:" and its outer blanks, which is
// why "a  b" keeps two spaces inside. A remainder of 100 characters is still shown, one of 150 is
// replaced.
TEST(FriendlyErrorMessage, FollowsTheTableInRowOrder) {
    const std::pair<std::string, std::string> cases[] = {
        {"SocketException: refused",
         "Network connection error. Please check your internet connection."},
        {"TimeoutException after 0:00:30", "Request timed out. Please try again."},
        {"FormatException: bad", "Invalid data format received from server."},
        {"404 Unauthorized", "Authentication failed. Please login again."},
        {"HTTP 403", "You do not have permission to perform this action."},
        {"Not Found", "The requested resource was not found."},
        {"Internal Server Error", "Server error occurred. Please try again later."},
        {"insufficient balance on wallet", "Insufficient balance to complete this transaction."},
        {"Exception:  Bad code  ", "Bad code"},
        {"Exception: a Exception: b", "a  b"},
        {"short text", "short text"},
        {std::string(150, 'x'), "An error occurred. Please try again."},
        {std::string(100, 'x'), std::string(100, 'x')},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(friendlyErrorMessage(input), expected) << input;
    }
}

QCoro::Task<int> valueAfter(corvalin::platform::Timers& timers, std::chrono::seconds delay) {
    co_await corvalin::platform::sleepFor(timers, delay);
    co_return 7;
}

// The co_return is never reached, but it makes this a coroutine, so the exception is kept in the
// task and surfaces when the task is awaited, not at the call.
QCoro::Task<int> failing() {
    throw AppException("Bad code");
    co_return 0;
}

TEST(CallWithTimeout, GivesValueTimeoutOrFriendlyFailure) {
    corvalin::platform::ManualTimers timers;
    std::vector<std::string> shown;
    setErrorMessagePresenter([&](QObject*, const std::string& text) { shown.push_back(text); });
    QObject screen;

    auto ok = runVirtual(callWithTimeout(valueAfter(timers, 29s), &screen, true, timers), timers);
    ASSERT_TRUE(ok && ok->ok);
    EXPECT_EQ(ok->value, 7);

    auto late = runVirtual(callWithTimeout(valueAfter(timers, 31s), &screen, true, timers), timers);
    ASSERT_TRUE(late);
    EXPECT_FALSE(late->ok);
    EXPECT_EQ(late->error, std::optional<std::string>("Request timed out. Please try again."));

    // Without a screen the error is still returned to the caller, but the presenter is not called.
    auto failed = runVirtual(callWithTimeout(failing(), nullptr, true, timers), timers);
    EXPECT_EQ(failed->error, std::optional<std::string>("Bad code"));

    EXPECT_EQ(shown, std::vector<std::string>{"Request timed out. Please try again."})
        << "shown only with a screen that still exists";
    // The presenter refers to the local vector, so it must be removed before the test returns. The
    // 31 s sleep also outlived its time limit and still uses the local timers, hence the loop that
    // follows.
    setErrorMessagePresenter(nullptr);
    while (timers.advanceToNextTimer())
        settle(); // the abandoned call runs to its end
}

// A lone "." or ".." would be read as a step in the path, so its dots are encoded, while a dot
// within a longer id stays. Characters outside ASCII are encoded byte by byte, giving two escapes
// for the two-byte letter.
TEST(EncodePathSegment, KeepsEveryIdToOneSegment) {
    const std::pair<std::string, std::string> cases[] = {
        {"abc-1_2.3", "abc-1_2.3"}, {"a b/c", "a%20b%2Fc"}, {"..", "%2E%2E"}, {".", "%2E"},
        {"x?y#z", "x%3Fy%23z"},     {"\xc3\xa9", "%C3%A9"}, {"", ""},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(encodePathSegment(input), expected);
}

} // namespace
} // namespace backend_test
