// The rating sheet's state: the stored rating, one send at a time, the refusal and the
// success that closes the sheet, and a sheet closed while the request runs.
#include "community/rating_state.h"

#include "community/notice_support_scripted.h"
#include "shell/user_messages.h"
#include "test_helpers.h"
#include "texts/app_localizations.h"

#include <gtest/gtest.h>

using namespace corvalin;
using namespace corvalin::community;
using testing_support::waitFor;

namespace {

// Checks the rating sheet's state object against a scripted port, with user messages collected in
// a vector instead of being displayed. A test sets the port's answer, runs loadRating() or
// submitStars() to its end through run(), and then reads the state and the messages. To look at a
// request that is still under way, it puts a one-shot into port.hold, starts the task without
// waiting and completes the one-shot later.
class RatingStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        shell::setUserMessageSink(
            [this](const shell::UserMessage& message) { messages.push_back(message.text); });
    }
    // The sink captures this fixture, so it must not stay installed once the fixture is gone.
    void TearDown() override { shell::setUserMessageSink({}); }
    // A failed assertion here returns from this helper only; the test body carries on.
    void run(QCoro::Task<> task) { ASSERT_TRUE(testing_support::runVoidTask(std::move(task))); }

    std::unique_ptr<texts::AppLocalizations> en = texts::AppLocalizations::forTable("en");
    ScriptedNoticeSupportPort port;
    QObject sheet;
    std::vector<std::string> messages;
};

} // namespace

TEST_F(RatingStateTest, ShowsTheStoredRatingOrNone) {
    // The second round has no stored rating, which must read as 0 stars and not as an error.
    for (const auto stored : {std::optional<std::int64_t>(4), std::optional<std::int64_t>()}) {
        port.storedStars = stored;
        RatingState state(&port, *en, &sheet);
        // The state counts as loading from construction, before loadRating() is called.
        EXPECT_TRUE(state.loading());
        run(state.loadRating());
        EXPECT_FALSE(state.loading());
        EXPECT_EQ(state.stars(), stored.value_or(0));
    }
    // A load that throws ends like one without a rating: loading stops and the stars stay at 0,
    // with no exception reaching the caller.
    port.ratingThrows = true;
    RatingState failing(&port, *en, &sheet);
    run(failing.loadRating());
    EXPECT_FALSE(failing.loading());
    EXPECT_EQ(failing.stars(), 0);
}

TEST_F(RatingStateTest, ARefusalKeepsTheChoiceAndAnotherStarRetries) {
    RatingState state(&port, *en, &sheet);
    int closes = 0;
    QObject::connect(&state, &RatingState::closeRequested, [&] { ++closes; });
    port.ratingAnswer = false;
    // Holds the first send open, so the state can be examined between the choice and the answer.
    port.hold = std::make_shared<platform::OneShot<bool>>();
    auto first = testing_support::startVoidTask(state.submitStars(3));
    EXPECT_EQ(state.stars(), 3) << "the chosen stars fill at once";
    EXPECT_TRUE(state.submitting());
    // The second call finishes at once without reaching the port, and it leaves the stars at 3
    // instead of changing them to 5.
    run(state.submitStars(5));
    EXPECT_EQ(port.callCount("submitRating(5)"), 0) << "one rating at a time";
    port.hold->complete(true);
    ASSERT_TRUE(waitFor([&] { return first->done; }));
    EXPECT_EQ(state.stars(), 3);
    EXPECT_FALSE(state.submitting());
    EXPECT_EQ(messages.back(), "Failed to submit rating. Please try again.");

    port.ratingAnswer = true;
    run(state.submitStars(5));
    EXPECT_EQ(port.storedStars, 5);
    // One close in total: the refused send did not ask the sheet to close, only the accepted one
    // did.
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(messages.back(), "Thanks for your rating!");
}

TEST_F(RatingStateTest, ASheetClosedDuringTheRequestShowsNothing) {
    auto state = std::make_unique<RatingState>(&port, *en, &sheet);
    port.hold = std::make_shared<platform::OneShot<bool>>();
    auto pending = testing_support::startVoidTask(state->submitStars(2));
    // Destroys the state while its coroutine is suspended. The sheet object is still alive, so the
    // coroutine has to notice that the state itself is gone before it touches a member or posts a
    // message.
    state.reset();
    port.hold->complete(true);
    // The task must still finish; an abandoned coroutine would leave the wait to fail.
    ASSERT_TRUE(waitFor([&] { return pending->done; }));
    EXPECT_TRUE(messages.empty());
}
