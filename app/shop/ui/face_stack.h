#pragma once

#include <QPointer>
#include <QWidget>

class QGridLayout;

namespace corvalin::shop {

// Faces laid one over the other, one shown at a time. A switch hides one face and shows the
// other, which repaint their area once, in the next frame. (A QStackedWidget turns its own
// updates off and on around a switch, which repaints the whole stack and then every widget on
// it apart: the face was drawn twice in one frame.)
class FaceStack : public QWidget {
    Q_OBJECT
public:
    explicit FaceStack(QWidget* parent);

    // The first face added is shown; later ones wait hidden.
    void addFace(QWidget* face);
    void setCurrentFace(QWidget* face);
    QWidget* currentFace() const { return current_.data(); }

private:
    QGridLayout* grid_;
    QPointer<QWidget> current_;
};

} // namespace corvalin::shop
