/*
 * Draws the landing's readiness circles and places them in centred, wrapping lines on a rounded
 * plate. Sizes flow from metrics(): perLine() turns a width into a count, and both
 * heightForWidth() and placeBadges() build on that count, so the height asked for matches the
 * lines laid out. refresh() reads scale and labels again and then places the badges, while a
 * resize just places them. A badge moves one way, from waiting to ready: setDone() records the
 * state, the animation drives readiness_, and painting blends colours by that value.
 */
#include "shell/ui/landing_check_panel.h"

#include "shell/responsive_metrics.h"
#include "shell/tap_debouncer.h"
#include "shell/ui/icon_glyphs.h"
#include "shell/ui/responsive_update.h"
#include "shell/ui/shared_paint.h"
#include "shell/ui/theme.h"
#include "texts/localization_scope.h"

#include <QEasingCurve>
#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace corvalin::shell {
namespace {

constexpr int kChangeMs = 220;

QString qs(std::string_view text) {
    // The size is passed along because a string_view need not end in a null character.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The check's label in the language in force, or its fallback without app texts.
QString checkLabel(const QObject* place, LandingCheckId id) {
    const texts::AppLocalizations* texts = texts::appTexts(place);
    if (texts == nullptr)
        return qs(landingCheck(id).fallbackLabel);
    switch (id) {
    case LandingCheckId::app:
        return qs(texts->appReady());
    case LandingCheckId::account:
        return qs(texts->accountService());
    case LandingCheckId::privacy:
        return qs(texts->publicConfiguration());
    case LandingCheckId::simulation:
        return qs(texts->connectionEngine());
    }
    // Reached for an id the switch does not list, so the function still returns a label.
    return qs(landingCheck(id).fallbackLabel);
}

// The ease-out curve of the change: cubic, control points (0, 0) and (0.58, 1).
QEasingCurve easeOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The two control points are followed by the segment's end, (1, 1), where the curve has to
    // finish for the change to reach its end value.
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

} // namespace

LandingCheckBadge::LandingCheckBadge(const LandingCheck& check, QWidget* parent)
    : QWidget(parent), id_(check.id), icon_(qs(check.icon)) {
    setObjectName(QStringLiteral("landing-check-") + qs(check.key));
    setAccessibleName(qs(check.fallbackLabel));
    setAccessibleDescription(QStringLiteral("waiting"));
    change_ = new QVariantAnimation(this);
    change_->setDuration(kChangeMs);
    change_->setEasingCurve(easeOut());
    change_->setStartValue(0.0);
    change_->setEndValue(1.0);
    connect(change_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        readiness_ = value.toDouble();
        update();
    });
    followTheme(this);
}

void LandingCheckBadge::setDone(bool animate) {
    // A second call must not start the animation again, which would throw a ready badge back to
    // readiness 0.
    if (done_)
        return;
    // The state and the accessible description change at once; readiness_ alone lags behind while
    // the animation runs, so isDone() can be true with readiness() still below 1.
    done_ = true;
    setAccessibleDescription(QStringLiteral("ready"));
    if (animate && animationsEnabled()) {
        change_->start();
        return;
    }
    readiness_ = 1;
    update();
}

void LandingCheckBadge::setLabel(const QString& label) {
    setAccessibleName(label);
    setToolTip(label);
}

void LandingCheckBadge::paintEvent(QPaintEvent*) {
    const SceneColors& scene = themeOf(this).shapes().scene;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double t = readiness_;
    // Half of the 1.5 wide pen falls outside the ellipse, so an inset of 0.75 keeps the stroke
    // within the widget.
    const QRectF circle = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    painter.setPen(
        QPen(mixColors(withOpacity(scene.plateInk, 0.36), withOpacity(scene.ready, 0.48), t), 1.5));
    // The fill grows from fully transparent: at t = 0.5 its opacity is 0.065, at t = 1 it is 0.13.
    painter.setBrush(withOpacity(scene.ready, 0.13 * t));
    painter.drawEllipse(circle);
    painter.setFont(materialIconFont(scaleIconSize(21)));
    painter.setPen(mixColors(withOpacity(scene.plateInk, 0.42), scene.ready, t));
    painter.drawText(rect(), Qt::AlignCenter, icon_);
}

LandingCheckPanel::LandingCheckPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("landing-icon-status"));
    // The id doubles as the array index, and with it the place in the row. The checks must fill
    // every slot, since refresh() and placeBadges() use the pointers without a null test.
    for (const LandingCheck& check : kLandingChecks)
        badges_[static_cast<std::size_t>(check.id)] = new LandingCheckBadge(check, this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    followTheme(this);
    refresh();
}

LandingCheckPanel::Metrics LandingCheckPanel::metrics() const {
    const ScaledInsets plate = ResponsiveMetrics::scaledPaddingSymmetric(18, 14);
    const ScaledInsets outside = ResponsiveMetrics::scaledPaddingSymmetric(24, 0);
    // The values are positional and must follow the field order of Metrics. The one margin, taken
    // from the left inset, serves both sides.
    return Metrics{static_cast<int>(std::lround(scaleLength(42))),
                   static_cast<int>(std::lround(scaleLength(12))),
                   static_cast<int>(std::lround(scaleLength(10))),
                   static_cast<int>(std::lround(plate.left)),
                   static_cast<int>(std::lround(plate.right)),
                   static_cast<int>(std::lround(plate.top)),
                   static_cast<int>(std::lround(plate.bottom)),
                   static_cast<int>(std::lround(outside.left)),
                   scaleLength(28)};
}

int LandingCheckPanel::perLine(int width) const {
    const Metrics m = metrics();
    // n circles need n * circle + (n - 1) * gap, so n is at most (inner + gap) / (circle + gap).
    // With unscaled lengths a width of 240 leaves 240 - 48 - 36 = 156, and 168 / 54 gives 3.
    const int inner = width - 2 * m.margin - m.padLeft - m.padRight;
    const int fit = (inner + m.gap) / (m.circle + m.gap);
    // The lower bound of 1 also covers widths too small for the padding, where the quotient can be
    // zero or negative; callers divide by this result.
    return std::clamp(fit, 1, static_cast<int>(badges_.size()));
}

int LandingCheckPanel::heightForWidth(int width) const {
    const Metrics m = metrics();
    const int count = static_cast<int>(badges_.size());
    // Division rounded up: four checks at three per line give (4 + 3 - 1) / 3 = 2 lines, and
    // unscaled a height of 28 + 84 + 10 = 122.
    const int lines = (count + perLine(width) - 1) / perLine(width);
    return m.padTop + m.padBottom + lines * m.circle + (lines - 1) * m.lineGap;
}

QSize LandingCheckPanel::sizeHint() const {
    const Metrics m = metrics();
    const int count = static_cast<int>(badges_.size());
    const int width =
        2 * m.margin + m.padLeft + m.padRight + count * m.circle + (count - 1) * m.gap;
    return {width, heightForWidth(width)};
}

QSize LandingCheckPanel::minimumSizeHint() const {
    const Metrics m = metrics();
    // Room for a single circle per line, the narrowest form; the height then allows for all checks
    // stacked.
    const int width = 2 * m.margin + m.padLeft + m.padRight + m.circle;
    return {width, heightForWidth(width)};
}

void LandingCheckPanel::refresh() {
    // Comes before metrics(), so that the circles are sized and placed from the updated scale.
    updateResponsiveMetrics(this);
    const Metrics m = metrics();
    for (LandingCheckBadge* badge : badges_) {
        badge->setFixedSize(m.circle, m.circle);
        badge->setLabel(checkLabel(this, badge->id()));
    }
    updateGeometry();
    // Placed directly as well, because a new label, direction or scale need not change the panel's
    // size and so may bring no resize event.
    placeBadges();
}

void LandingCheckPanel::placeBadges() {
    const Metrics m = metrics();
    const int count = static_cast<int>(badges_.size());
    const int each = perLine(width());
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    for (int index = 0; index < count; ++index) {
        const int line = index / each;
        // The last line may be shorter and is centred by its own count: with three per line, the
        // fourth check stands alone in the middle.
        const int onLine = std::min(each, count - line * each);
        const int lineWidth = onLine * m.circle + (onLine - 1) * m.gap;
        const int left = (width() - lineWidth) / 2;
        // Right to left mirrors the slots within a line, so on a line of three the first check
        // takes slot 2; the order of the lines stays.
        int slot = index % each;
        if (rightToLeft)
            slot = onLine - 1 - slot;
        badges_[static_cast<std::size_t>(index)]->move(left + slot * (m.circle + m.gap),
                                                       m.padTop + line * (m.circle + m.lineGap));
    }
}

void LandingCheckPanel::paintEvent(QPaintEvent*) {
    const SceneColors& scene = themeOf(this).shapes().scene;
    const Metrics m = metrics();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF plate = QRectF(rect()).adjusted(m.margin + 0.5, 0.5, -m.margin - 0.5, -0.5);
    painter.setPen(QPen(withOpacity(scene.plateInk, 0.30), 1));
    painter.setBrush(withOpacity(scene.statusPlate, 0.72));
    // Capped at half the height, so a low plate ends in half circles.
    const double radius = std::min(m.radius, plate.height() / 2);
    painter.drawRoundedRect(plate, radius, radius);
}

void LandingCheckPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeBadges();
}

void LandingCheckPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange)
        refresh();
}

} // namespace corvalin::shell
