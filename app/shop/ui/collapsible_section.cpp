#include "shop/ui/collapsible_section.h"

#include "platform/haptics.h"
#include "shell/responsive_metrics.h"
#include "shell/tap_debouncer.h"
#include "shell/ui/icon_glyphs.h"
#include "shop/ui/shop_paint.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace corvalin::shop {

namespace {

constexpr int kToggleMs = 200;

// The header's down arrow, turned by half a turn as the section opens.
class SectionArrow : public QWidget {
public:
    SectionArrow(const double* openness, QWidget* parent) : QWidget(parent), openness_(openness) {
        const int side = px(shell::scaleIconSize(24));
        setFixedSize(side, side);
        setObjectName("section-arrow");
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(width() / 2.0, height() / 2.0);
        p.rotate(180 * *openness_);
        p.translate(-width() / 2.0, -height() / 2.0);
        p.setPen(palette().color(QPalette::WindowText));
        p.setFont(shell::materialIconFont(shell::scaleIconSize(24)));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("expand_more"));
    }

private:
    const double* openness_;
};

} // namespace

CollapsibleSection::CollapsibleSection(const QString& title, bool open,
                                       std::function<void(bool)> onToggle, QWidget* parent)
    : QWidget(parent), open_(open), onToggle_(std::move(onToggle)), openness_(open ? 1 : 0) {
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
    arrow_ = new SectionArrow(&openness_, header);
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
    opening_ = new QVariantAnimation(this);
    opening_->setDuration(kToggleMs);
    opening_->setEasingCurve(QEasingCurve::InOutCubic);
    connect(opening_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { showOpenness(value.toDouble()); });
    connect(opening_, &QVariantAnimation::finished, this, [this] { settle(); });
}

void CollapsibleSection::setContent(QWidget* content) {
    if (content_ != nullptr) {
        content_->hide();
        content_->setParent(nullptr);
        content_->deleteLater();
    }
    content_ = content;
    body_->addWidget(content_);
    fade_ = nullptr;
    opening_->stop();
    settle();
}

void CollapsibleSection::showOpenness(double openness) {
    openness_ = openness;
    arrow_->update();
    if (content_ == nullptr)
        return;
    if (fade_ == nullptr) {
        fade_ = new QGraphicsOpacityEffect(content_);
        content_->setGraphicsEffect(fade_); // owned by the content from here on
    }
    fade_->setOpacity(openness);
    content_->setVisible(true);
    content_->setMaximumHeight(px(openness * content_->sizeHint().height()));
}

void CollapsibleSection::settle() {
    openness_ = open_ ? 1 : 0;
    arrow_->update();
    body_->setContentsMargins(0, open_ ? px(shell::scaleLength(12)) : 0, 0, 0);
    if (content_ == nullptr)
        return;
    // Drawing through an effect costs every frame: the settled content goes without it.
    content_->setGraphicsEffect(nullptr);
    fade_ = nullptr;
    content_->setMaximumHeight(QWIDGETSIZE_MAX);
    content_->setVisible(open_);
}

void CollapsibleSection::toggle() {
    open_ = !open_;
    opening_->stop();
    if (shell::animationsEnabled() && content_ != nullptr) {
        // The gap opens with the content and closes after it.
        if (open_)
            body_->setContentsMargins(0, px(shell::scaleLength(12)), 0, 0);
        opening_->setStartValue(openness_);
        opening_->setEndValue(open_ ? 1.0 : 0.0);
        opening_->start();
    } else {
        settle();
    }
    if (onToggle_)
        onToggle_(open_);
}

} // namespace corvalin::shop
