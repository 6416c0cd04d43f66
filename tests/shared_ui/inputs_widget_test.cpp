/*
 * Sends real Qt key, clipboard and mouse events to the code input and the pull-to-refresh widget,
 * then compares widget state with the model behind it. The code test types into whichever cell the
 * model has focused. The pull tests use drag to press and move, then release themselves, which
 * decides between refreshing and collapsing. The refresh action is a coroutine, so the tests cover
 * success, failure and a widget destroyed while it is suspended.
 */
#include "platform/one_shot.h"
#include "shell/ui/code_input.h"
#include "shell/ui/pull_to_refresh.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

#include <stdexcept>

namespace corvalin::shell {
namespace {

using namespace std::chrono_literals;

TEST(CodeInputWidget, TypingPastingAndClearingThroughTheCells) {
    std::vector<std::string> completed;
    std::vector<std::string> changed;
    CodeInput input({[&](const std::string& c) { completed.push_back(c); },
                     [&](const std::string& c) { changed.push_back(c); }, std::nullopt, false});
    input.resize(420, 80);
    input.show();
    QApplication::setActiveWindow(&input);
    input.focusFirst();
    // The target cell is looked up again for each key, since every accepted digit moves focus on.
    // The letter goes to cell 2 and is dropped there.
    for (const char key : {'1', '2', 'a'})
        QTest::keyClick(input.cell(input.model().focused()), key);
    EXPECT_EQ(input.codeText(), "12") << "letters never reach a cell";
    EXPECT_EQ(input.cell(1)->text(), QStringLiteral("2"));
    QApplication::clipboard()->setText(QStringLiteral("98-76 54"));
    // Pasting into cell 2 replaces the typed 1 and 2 as well, because the six digits left after
    // removing separators fill the code from its first cell.
    QTest::keySequence(input.cell(2), QKeySequence::Paste);
    EXPECT_EQ(input.codeText(), "987654");
    EXPECT_EQ(completed, std::vector<std::string>{"987654"});
    EXPECT_EQ(changed.back(), "987654");
    input.clear();
    EXPECT_EQ(input.codeText(), "");
    // The model is already empty here; this checks that the line edits followed it.
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(input.cell(i)->text().isEmpty());
    EXPECT_EQ(input.model().focused(), 0);
}

// Drags the mouse down inside the scroll area's viewport by `travel` past the engagement.
void drag(PullToRefresh& pull, int travel) {
    // The press at y 5 and the first move to y 17 engage the drag, and the second move adds the
    // travel from there. Both moves name the left button as held, as a real drag would. No release
    // is sent, so the caller can inspect the pulled state.
    QWidget* viewport = pull.child()->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(50, 5));
    QMouseEvent engage(QEvent::MouseMove, QPointF(50, 17), viewport->mapToGlobal(QPointF(50, 17)),
                       Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &engage);
    const QPointF end(50, 17 + travel);
    QMouseEvent pullMove(QEvent::MouseMove, end, viewport->mapToGlobal(end), Qt::NoButton,
                         Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &pullMove);
}

TEST(PullToRefreshWidget, ReleaseAboveTheThresholdRefreshesAndFailureResetsToo) {
    for (const bool fails : {false, true}) {
        int runs = 0;
        auto* area = new QScrollArea();
        area->setWidget(new QWidget());
        PullToRefresh pull(
            area,
            [&]() -> QCoro::Task<> {
                ++runs;
                // The exception is thrown inside the coroutine, so it travels through the task
                // rather than out of the mouse release. The offset and the refreshing flag must
                // still be reset.
                if (fails)
                    throw std::runtime_error("offline");
                co_return;
            },
            QStringLiteral("assets/logo.png"));
        pull.resize(400, 600);
        pull.show();
        drag(pull, 300);
        // A travel of 300 leaves an offset of 150, not 300, and that is far enough to refresh.
        EXPECT_DOUBLE_EQ(pull.model().offset(), 150);
        EXPECT_EQ(area->geometry().top(), 150) << "the content moves down with the pull";
        // The release point matches where the drag ended, 17 + 300, so it adds no further
        // movement.
        QTest::mouseRelease(area->viewport(), Qt::LeftButton, {}, QPoint(50, 317));
        // Lets queued work from the refresh finish before the reset is checked.
        QApplication::processEvents();
        EXPECT_EQ(runs, 1);
        EXPECT_FALSE(pull.model().refreshing()) << (fails ? "failure" : "success");
        EXPECT_DOUBLE_EQ(pull.model().offset(), 0);
        EXPECT_EQ(area->geometry().top(), 0);
    }
}

TEST(PullToRefreshWidget, ReleaseBelowTheThresholdCollapsesWithoutRefreshing) {
    int runs = 0;
    auto* area = new QScrollArea();
    PullToRefresh pull(
        area,
        [&]() -> QCoro::Task<> {
            ++runs;
            co_return;
        },
        QStringLiteral("assets/logo.png"));
    pull.resize(400, 600);
    pull.show();
    drag(pull, 200);
    // Painting is forced while the content is still pulled down, as the release would collapse the
    // strip. Only the presence of an image is checked.
    const QImage strip = pull.grab().toImage();
    EXPECT_FALSE(strip.isNull());
    QTest::mouseRelease(area->viewport(), Qt::LeftButton, {}, QPoint(50, 217));
    EXPECT_EQ(runs, 0);
    EXPECT_DOUBLE_EQ(pull.model().offset(), 0);
}

TEST(PullToRefreshWidget, LeavingDuringARefreshTouchesNothing) {
    auto pull = std::make_unique<PullToRefresh>(
        new QScrollArea(),
        []() -> QCoro::Task<> { co_await platform::sleepFor(platform::systemTimers(), 20ms); },
        QStringLiteral("assets/logo.png"));
    pull->resize(400, 600);
    pull->show();
    // The task runs up to its first suspension before returning, so refreshing is already true on
    // the next line. Keeping the task lets the test ask about it after the widget is gone.
    auto run = pull->runPullRefresh();
    EXPECT_TRUE(pull->model().refreshing());
    pull.reset();
    // The wait of 60 ms outlasts the 20 ms sleep, so the coroutine resumes with the widget already
    // destroyed.
    QTest::qWait(60); // the refresh ends after its page is gone
    EXPECT_TRUE(run.isReady());
}

} // namespace
} // namespace corvalin::shell
