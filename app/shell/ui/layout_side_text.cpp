#include "shell/ui/layout_side_text.h"

#include <QEvent>
#include <QLabel>
#include <QVariant>

namespace corvalin::shell {

namespace {

// Lives as the label's child; re-resolves the side whenever the label is about to be shown
// or its direction changes (a live language switch, or being placed in a right-to-left page
// after it was made).
class LayoutSideKeeper : public QObject {
public:
    explicit LayoutSideKeeper(QLabel* label) : QObject(label), label_(label) {
        logical_ = label->alignment();
        apply();
        label->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == label_) {
            switch (event->type()) {
            case QEvent::Polish:
            case QEvent::Show:
            case QEvent::LayoutDirectionChange:
                apply();
                break;
            default:
                break;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void apply() {
        // An alignment the owner set since the last pass is the new logical one.
        if (label_->alignment() != applied_)
            logical_ = label_->alignment();
        applied_ = layoutSideAlignment(logical_, label_->layoutDirection());
        if (label_->alignment() != applied_)
            label_->setAlignment(applied_);
    }

    QLabel* label_;
    Qt::Alignment logical_;
    Qt::Alignment applied_;
};

} // namespace

Qt::Alignment layoutSideAlignment(Qt::Alignment logical, Qt::LayoutDirection direction) {
    const Qt::Alignment horizontal = logical & Qt::AlignHorizontal_Mask;
    if ((logical & Qt::AlignAbsolute) || (horizontal & (Qt::AlignHCenter | Qt::AlignJustify)))
        return logical;
    const bool trailing = horizontal & Qt::AlignTrailing;
    const bool right = trailing != (direction == Qt::RightToLeft);
    return (logical & ~Qt::AlignHorizontal_Mask) | Qt::AlignAbsolute |
           (right ? Qt::AlignRight : Qt::AlignLeft);
}

void alignToLayoutSide(QLabel* label) {
    static constexpr const char* kKept = "corvalinLayoutSideKept";
    if (label == nullptr || label->property(kKept).toBool())
        return;
    label->setProperty(kKept, true);
    new LayoutSideKeeper(label);
}

} // namespace corvalin::shell
