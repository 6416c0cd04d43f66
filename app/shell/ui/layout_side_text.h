#pragma once

// A plain-text label takes the side it is aligned to from its own text: a name written in
// Latin letters ("Alipay") sits at the left even in a right-to-left window, away from its
// icon and the Arabic lines under it. These helpers pin such a label to the side its layout
// starts from instead, and keep it there when the direction changes while it is shown.

#include <Qt>

class QLabel;

namespace corvalin::shell {

// The label's alignment, read as leading (left) or trailing (right) in the layout's
// direction, becomes the absolute side that layout direction gives; centred, justified and
// already absolute alignments are kept. Later alignments set by the owner are read the same way.
void alignToLayoutSide(QLabel* label);

// The absolute alignment `logical` resolves to in `direction` (pure, for the rule's tests).
Qt::Alignment layoutSideAlignment(Qt::Alignment logical, Qt::LayoutDirection direction);

} // namespace corvalin::shell
