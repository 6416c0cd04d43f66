#pragma once

// How a scrolling view answers the wheel and the touchpad. Views that set nothing keep the
// toolkit's own scrolling: clamped at the edges, with no overscroll glow or stretch.

class QAbstractScrollArea;

namespace corvalin::shell {

enum class ScrollPhysics {
    toolkit,    // the toolkit's own
    edgeDamped, // drags at an edge count half; momentum that carries past an edge is dropped
};

// Gives the view's vertical scrolling the physics; the view keeps it for its life.
void applyScrollPhysics(QAbstractScrollArea* view, ScrollPhysics physics);

} // namespace corvalin::shell
