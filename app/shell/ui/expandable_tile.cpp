#include "shell/ui/expandable_tile.h"

#include "shell/responsive_metrics.h"
#include "shell/tap_debouncer.h"
#include "shell/ui/icon_glyphs.h"
#include "shell/ui/ink_ripple.h"
#include "shell/ui/layout_side_text.h"
#include "shell/ui/responsive_update.h"
#include "shell/ui/shared_paint.h"
#include "shell/ui/theme.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace corvalin::shell {

namespace {
int px(double value) {
    return static_cast<int>(std::lround(value));
}

// The chevron-down glyph, turned by half a turn as the tile opens.
class Chevron : public QWidget {
public:
    Chevron(const double* openness, QWidget* parent) : QWidget(parent), openness_(openness) {
        const int side = px(scaleIconSize(15)) + 4;
        setFixedSize(side, side);
        setObjectName(QStringLiteral("expandable-tile-chevron"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(width() / 2.0, height() / 2.0);
        p.rotate(180 * *openness_);
        p.translate(-width() / 2.0, -height() / 2.0);
        p.setPen(withOpacity(themeOf(this).colors().onSurface, 0.5));
        p.setFont(iconGlyphFont(scaleIconSize(15)));
        p.drawText(rect(), Qt::AlignCenter, glyphText(glyph::kChevronDown));
    }

private:
    const double* openness_;
};

// The icon: bare, or in a tinted square badge.
class TileIcon : public QWidget {
public:
    TileIcon(const QString& icon, bool badge, const bool* expanded, QWidget* parent)
        : QWidget(parent), icon_(icon), badge_(badge), expanded_(expanded) {
        const int side = badge ? px(scaleLength(34)) : px(scaleIconSize(15)) + 2;
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& colors = themeOf(this).colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (badge_) {
            const double r = scaleLength(10);
            p.setBrush(withOpacity(colors.primary, 0.1));
            p.setPen(QPen(withOpacity(colors.secondary, 0.28), 1));
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
            p.setPen(colors.primary);
            p.setFont(materialIconFont(scaleIconSize(16)));
        } else {
            p.setPen(*expanded_ ? colors.primary : withOpacity(colors.onSurface, 0.6));
            p.setFont(materialIconFont(scaleIconSize(15)));
        }
        p.drawText(rect(), Qt::AlignCenter, icon_);
    }

private:
    QString icon_;
    bool badge_;
    const bool* expanded_;
};
} // namespace

ExpandableTile::ExpandableTile(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), expanded_(options_.expanded),
      openness_(expanded_ ? 1 : 0) {
    setObjectName(QStringLiteral("expandable-tile"));
    setCursor(Qt::PointingHandCursor);
    updateResponsiveMetrics(this);
    new InkRipple(this, [this] {
        const double r = scaleLength(14);
        QPainterPath outline;
        outline.addRoundedRect(QRectF(rect()), r, r);
        return outline;
    });
    auto* column = new QVBoxLayout(this);
    const int pad = px(scaleLength(16));
    column->setContentsMargins(pad, pad, pad, pad);
    // Spacing only shows between visible items, so a closed tile has none below its header.
    column->setSpacing(px(scaleLength(12)));
    header_ = new QWidget(this);
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(px(scaleLength(12)));
    iconView_ = new TileIcon(options_.icon, options_.badge, &expanded_, header_);
    if (options_.badge && !options_.badgeKey.isEmpty())
        iconView_->setObjectName(options_.badgeKey);
    row->addWidget(iconView_);
    auto* title = new QLabel(header_);
    title->setObjectName(QStringLiteral("expandable-tile-title"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(sizedFont(this, scaleFontSize(15), 500));
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title->setText(options_.title);
    title->setToolTip(options_.title);
    alignToLayoutSide(title); // device names are mostly Latin
    row->addWidget(title, 1);
    chevron_ = new Chevron(&openness_, header_);
    row->addWidget(chevron_);
    if (options_.trailing != nullptr) {
        options_.trailing->setParent(header_);
        row->addWidget(options_.trailing);
    }
    column->addWidget(header_);
    if (options_.content != nullptr) {
        options_.content->setParent(this);
        column->addWidget(options_.content);
    }
    animation_ = new QVariantAnimation(this);
    animation_->setDuration(200);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        openness_ = v.toDouble();
        if (options_.content != nullptr)
            options_.content->setMaximumHeight(
                px(openness_ * options_.content->sizeHint().height()));
        chevron_->update();
        update();
    });
    connect(animation_, &QVariantAnimation::finished, this, [this] { applyState(false); });
    applyState(false);
    followTheme(this);
}

bool ExpandableTile::showsChevron() const {
    return !(expanded_ && options_.trailing != nullptr);
}

void ExpandableTile::setExpanded(bool expanded) {
    if (expanded == expanded_)
        return;
    expanded_ = expanded;
    applyState(animationsEnabled());
}

void ExpandableTile::applyState(bool animate) {
    chevron_->setVisible(showsChevron());
    if (options_.trailing != nullptr)
        options_.trailing->setVisible(!showsChevron());
    if (options_.content != nullptr)
        options_.content->setVisible(expanded_ || (animate && openness_ > 0));
    if (animate) {
        animation_->stop();
        animation_->setStartValue(openness_);
        animation_->setEndValue(expanded_ ? 1.0 : 0.0);
        if (options_.content != nullptr)
            options_.content->setVisible(true);
        animation_->start();
        return;
    }
    if (animation_->state() == QAbstractAnimation::Running)
        return;
    openness_ = expanded_ ? 1 : 0;
    if (options_.content != nullptr) {
        options_.content->setMaximumHeight(QWIDGETSIZE_MAX);
        options_.content->setVisible(expanded_);
    }
    iconView_->update();
    update();
}

void ExpandableTile::paintEvent(QPaintEvent*) {
    const auto& colors = themeOf(this).colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double r = scaleLength(14);
    const QColor border =
        mixColors(withOpacity(colors.outline, 0.1), withOpacity(colors.primary, 0.3), openness_);
    p.setBrush(colors.surface);
    p.setPen(QPen(border, 1));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
}

void ExpandableTile::mouseReleaseEvent(QMouseEvent* event) {
    // The whole tile is tappable; no haptic.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        options_.onTap) {
        options_.onTap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace corvalin::shell
