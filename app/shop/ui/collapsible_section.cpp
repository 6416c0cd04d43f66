#include "shop/ui/collapsible_section.h"

#include "platform/haptics.h"
#include "shell/responsive_metrics.h"
#include "shop/ui/shop_paint.h"

#include <QVBoxLayout>

namespace corvalin::shop {

CollapsibleSection::CollapsibleSection(const QString& title, bool open,
                                       std::function<void(bool)> onToggle, QWidget* parent)
    : QWidget(parent), open_(open), onToggle_(std::move(onToggle)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const double r = shell::scaleLength(12);
    auto* header = new ThemedBox({{}, {}, {}, 1, {r, r, r, r}}, this);
    header->setObjectName("section-toggle");
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(px(shell::scaleLength(4)), px(shell::scaleLength(6)),
                            px(shell::scaleLength(4)), px(shell::scaleLength(6)));
    auto* label = plainLabel(title, header, 18, 700);
    label->setObjectName("section-title");
    header->tint(label, [](const shell::ThemeColors& c) { return c.onSurface; });
    row->addWidget(label, 1);
    arrow_ = iconLabel({}, header, 24);
    header->tint(arrow_,
                 [](const shell::ThemeColors& c) { return shell::withOpacity(c.onSurface, 0.6); });
    row->addWidget(arrow_);
    header->setOnTap([this] {
        platform::playHaptic(platform::HapticFeedback::selectionClick);
        toggle();
    });
    column->addWidget(header);
    body_ = new QVBoxLayout();
    body_->setContentsMargins(0, px(shell::scaleLength(12)), 0, 0);
    column->addLayout(body_);
    arrow_->setText(open_ ? "expand_less" : "expand_more");
}

void CollapsibleSection::setContent(QWidget* content) {
    if (content_ != nullptr) {
        content_->hide();
        content_->setParent(nullptr);
        content_->deleteLater();
    }
    content_ = content;
    body_->addWidget(content_);
    content_->setVisible(open_);
    body_->setContentsMargins(0, open_ ? px(shell::scaleLength(12)) : 0, 0, 0);
}

void CollapsibleSection::toggle() {
    open_ = !open_;
    arrow_->setText(open_ ? "expand_less" : "expand_more");
    if (content_ != nullptr)
        content_->setVisible(open_);
    body_->setContentsMargins(0, open_ ? px(shell::scaleLength(12)) : 0, 0, 0);
    if (onToggle_)
        onToggle_(open_);
}

} // namespace corvalin::shop
