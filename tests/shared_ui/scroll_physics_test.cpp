// The edge-damped scrolling of a view: wheel and touchpad drags at an edge count half, and
// the momentum that would carry past an edge is dropped.

#include "shell/ui/scroll_lists.h"
#include "shell/ui/scroll_physics.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

using namespace corvalin::shell;

struct EdgeDampedView : ::testing::Test {
    QWidget page;
    ScrollColumn* view = nullptr;

    EdgeDampedView() {
        auto* tall = new QWidget();
        tall->setMinimumHeight(2000);
        view = new ScrollColumn({tall}, {}, &page);
        (new QVBoxLayout(&page))->addWidget(view);
        page.resize(300, 300);
        page.show();
        QApplication::processEvents();
        applyScrollPhysics(view, ScrollPhysics::edgeDamped);
    }
    QScrollBar& bar() { return *view->verticalScrollBar(); }
    void wheel(int pixels, Qt::ScrollPhase phase) {
        const QPointF at(10, 10);
        QWheelEvent event(at, view->viewport()->mapToGlobal(at), QPoint(0, pixels),
                          QPoint(0, pixels * 3), Qt::NoButton, Qt::NoModifier, phase, false);
        QApplication::sendEvent(view->viewport(), &event);
    }
};

TEST_F(EdgeDampedView, DragsCountHalfAtTheEdgesAndWholeBetweenThem) {
    const int max = bar().maximum();
    ASSERT_GT(max, 1000);
    struct Case {
        int start;
        int pixels; // positive: the content follows the fingers down, towards the top
        int expected;
    };
    const Case cases[] = {
        {0, -40, 20},        // off the top edge: half
        {500, -40, 540},     // between the edges: whole
        {500, 40, 460},      //
        {max, 40, max - 20}, // off the bottom edge: half
        {0, 40, 0},          // into the edge: the view stays clamped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        bar().setValue(c.start);
        wheel(c.pixels, Qt::ScrollUpdate);
        EXPECT_EQ(bar().value(), c.expected);
    }
}

TEST_F(EdgeDampedView, MomentumIsDroppedAtAnEdgeAndTheToolkitsPhysicsEndTheDamping) {
    bar().setValue(bar().maximum());
    wheel(-40, Qt::ScrollMomentum);
    EXPECT_EQ(bar().value(), bar().maximum());
    bar().setValue(500);
    wheel(-40, Qt::ScrollMomentum); // between the edges the toolkit carries it on
    EXPECT_GT(bar().value(), 500);

    applyScrollPhysics(view, ScrollPhysics::toolkit);
    bar().setValue(0);
    wheel(-40, Qt::ScrollUpdate);
    EXPECT_GT(bar().value(), 20);
}

} // namespace
