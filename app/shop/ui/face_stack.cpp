#include "shop/ui/face_stack.h"

#include <QGridLayout>

namespace corvalin::shop {

FaceStack::FaceStack(QWidget* parent) : QWidget(parent), grid_(new QGridLayout(this)) {
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(0);
}

void FaceStack::addFace(QWidget* face) {
    // Hidden before it joins, so adding it paints nothing.
    if (current_)
        face->hide();
    grid_->addWidget(face, 0, 0);
    if (!current_)
        setCurrentFace(face);
}

void FaceStack::setCurrentFace(QWidget* face) {
    if (face == current_ || face->parentWidget() != this)
        return;
    // Focus inside the face that goes would otherwise be moved along the chain by its hide.
    const bool hadFocus = current_ && current_->isAncestorOf(focusWidget());
    if (current_)
        current_->hide();
    current_ = face;
    face->show();
    if (hadFocus)
        face->setFocus();
}

} // namespace corvalin::shop
