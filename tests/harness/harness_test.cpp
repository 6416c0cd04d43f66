// Checks the test helpers themselves: coroutines run to completion, waits end, widgets are found.
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTimer>

#include <qcorotimer.h>

using namespace testing_support;

namespace {
QCoro::Task<int> answerLater() {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(10);
    co_await timer;
    co_return 42;
}
} // namespace

TEST(Harness, RunsACoroutineToItsResult) {
    EXPECT_EQ(runTask(answerLater()), std::optional<int>(42));
}

TEST(Harness, WaitForSeesALaterCondition) {
    bool fired = false;
    QTimer::singleShot(20, [&] { fired = true; });
    EXPECT_TRUE(waitFor([&] { return fired; }, 2s));
    EXPECT_FALSE(waitFor([] { return false; }, 30ms));
}

TEST(Harness, FindsWidgetsByObjectName) {
    QWidget root;
    auto* label = new QLabel("x", &root);
    label->setObjectName("greeting");
    EXPECT_EQ(findByName<QLabel>(&root, "greeting"), label);
    EXPECT_EQ(findByName<QLabel>(&root, "missing"), nullptr);
}
