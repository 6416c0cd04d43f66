// The lifecycle source announces only changes, and the sleep watch pauses the app while the
// system sleeps and gives back the state it had before.
#include "platform/app_lifecycle.h"
#include "platform/system_sleep_watch.h"

#include <gtest/gtest.h>

#include <vector>

using corvalin::platform::AppLifecycleSource;
using corvalin::platform::AppLifecycleState;
using corvalin::platform::SystemSleepWatch;

namespace {

struct Recorder {
    explicit Recorder(AppLifecycleSource& source) {
        QObject::connect(&source, &AppLifecycleSource::stateChanged,
                         [this](AppLifecycleState state) { seen.push_back(state); });
    }
    std::vector<AppLifecycleState> seen;
};

TEST(AppLifecycle, SleepPausesAndWakingGivesBackThePreviousState) {
    struct Case {
        AppLifecycleState before;
        std::vector<AppLifecycleState> expected;
    };
    const std::vector<Case> cases = {
        {AppLifecycleState::resumed, {AppLifecycleState::paused, AppLifecycleState::resumed}},
        {AppLifecycleState::hidden,
         {AppLifecycleState::hidden, AppLifecycleState::paused, AppLifecycleState::hidden}},
    };
    for (const auto& c : cases) {
        AppLifecycleSource source;
        Recorder recorder(source);
        source.setState(c.before);
        SystemSleepWatch watch(source);
        watch.onPrepareForSleep(true);
        watch.onPrepareForSleep(true); // a repeated signal changes nothing
        watch.onPrepareForSleep(false);
        watch.onPrepareForSleep(false);
        EXPECT_EQ(recorder.seen, c.expected);
    }
}

} // namespace
