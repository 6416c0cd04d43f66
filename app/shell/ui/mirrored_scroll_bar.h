#pragma once

// A vertical scroll bar that, in a right-to-left page, is drawn as the mirror image of its
// left-to-right look. The toolkit's style draws the groove's edge line on the bar's left in
// either direction: on the right of a page that line faces the content, but on the left it
// lands on the outer edge of a sheet as a stray line. Mirrored, the bar sits at the left as it
// does at the right.

#include <QScrollBar>

namespace corvalin::shell {

class MirroredScrollBar : public QScrollBar {
public:
    explicit MirroredScrollBar(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace corvalin::shell
