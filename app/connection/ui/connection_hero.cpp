/*
 * Draws the round connection button and the small latency badge. setInputs maps the status to a
 * visual state and starts what the change needs: a pose switch, a label cross-fade, the breathing
 * pulse. These animations store a progress or a scale and ask for a repaint; paintEvent reads the
 * values and draws the ring, directly during a transition and from a cached picture otherwise. The
 * label is a child widget that paintLabel positions and styles during the paint. Clicks inside the
 * ring and the activation keys both end in tap.
 */
#include "connection/ui/connection_hero.h"

#include "shell/responsive_metrics.h"
#include "shell/tap_debouncer.h"
#include "shell/ui/brand_assets.h"
#include "shell/ui/icon_glyphs.h"
#include "shell/ui/scene_painters.h"
#include "shell/ui/shared_paint.h"
#include "shell/ui/theme.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVariantAnimation>

namespace corvalin::connection {
namespace {

using shell::withOpacity;

constexpr int kPulseMs = 1050;
constexpr int kPoseInMs = 480;
constexpr int kPoseOutMs = 340;
constexpr int kLabelFadeMs = 260;
// Measured as a change in the ring's width. A 300 px ring changes by 0.026 * 300 = 7.8 px over one
// sweep of the pulse, so those 1050 ms need about 22 repaints.
constexpr double kVisibleStepPx = 0.35;

// The three colours run from the ring's top left through its middle to the bottom right.
// Disconnected leaves the switch and uses the return at the end, which also covers a value outside
// the enum.
std::array<QColor, 3> ringGradient(const shell::ConnectionColors& c, ConnectionVisualState s) {
    switch (s) {
    case ConnectionVisualState::connecting:
        return {c.skyBlue, c.lightSky, c.brandBlue};
    case ConnectionVisualState::connected:
        return {c.mint, c.connectedGreen, c.brandBlue};
    case ConnectionVisualState::disconnecting:
        return {c.deepBlue, c.brandBlue, c.paleBlue};
    case ConnectionVisualState::disconnected:
        break;
    }
    return {c.paleBlue, c.brandBlue, c.deepBlue};
}

// The label border's and the fallback icon's colour.
QColor stateColourOf(const shell::ConnectionColors& c, ConnectionVisualState s) {
    switch (s) {
    case ConnectionVisualState::connecting:
        return c.skyBlue;
    case ConnectionVisualState::connected:
        return c.connectedGreen;
    default:
        return c.deepBlue;
    }
}

// The state's name is part of the file name, so renaming a state means renaming its picture; when
// no picture loads, paintPose draws an icon instead.
QString posePath(ConnectionVisualState s) {
    return QStringLiteral("assets/corvalin/pose_%1.png")
        .arg(QString::fromUtf8(visualStateName(s).data(),
                               static_cast<int>(visualStateName(s).size())));
}

} // namespace

ConnectionHero::ConnectionHero(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("connection-hero"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("connection-hero-label"));
    label_->setTextFormat(Qt::PlainText);
    label_->setAlignment(Qt::AlignCenter);
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    pulse_ = std::make_unique<QVariantAnimation>();
    // The start value is also the resting scale that startPulse sets, so a pulse begins without a
    // jump.
    pulse_->setStartValue(0.987);
    pulse_->setEndValue(1.013);
    pulse_->setDuration(kPulseMs);
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment({0.42, 0}, {0.58, 1}, {1, 1});
    pulse_->setEasingCurve(curve);
    connect(pulse_.get(), &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        scale_ = v.toDouble();
        // The breath is a few pixels wide: a new frame only once the ring's edge has moved
        // visibly, not on every animation tick.
        if (std::abs(scale_ - paintedScale_) * ringRect().width() >= kVisibleStepPx)
            update();
    });
    // A natural end flips the direction and starts again; started backwards, the animation runs
    // from 1.013 to 0.987, so the turn is smooth. Stopping the pulse by hand does not come here.
    connect(pulse_.get(), &QVariantAnimation::finished, this, [this] {
        // Forwards and backwards without end while the state asks for it.
        if (!heroPulses(state_))
            return;
        pulse_->setDirection(pulse_->direction() == QAbstractAnimation::Forward
                                 ? QAbstractAnimation::Backward
                                 : QAbstractAnimation::Forward);
        pulse_->start();
    });
    shell::followTheme(this);
    // The empty inputs give the label and the state their starting values. Clearing the flag
    // afterwards makes the caller's first inputs count as the first, so they show without a
    // transition.
    setInputs({});
    hasInputs_ = false;
}

ConnectionHero::~ConnectionHero() = default;

void ConnectionHero::setInputs(HeroInputs inputs) {
    const bool restart = inputs.busy != inputs_.busy || inputs.status != inputs_.status ||
                         !pulse_ || pulse_->state() == QAbstractAnimation::Stopped;
    const ConnectionVisualState before = state_;
    const std::string labelBefore = inputs_.label;
    // The first inputs appear as they are; later changes switch over.
    const bool first = !hasInputs_;
    hasInputs_ = true;
    inputs_ = std::move(inputs);
    state_ = heroStateFromStatus(inputs_.status, inputs_.busy);
    if (state_ != before && !first) {
        previousState_ = before;
        startTransition(poseSwitch_, kPoseInMs);
    }
    if ((state_ != before || inputs_.label != labelBefore) && !first) {
        // Taken from the widget before setText replaces it: this is the text as last shown, cut
        // short if it was too long, and that is what has to fade out.
        previousLabel_ = label_->text();
        startTransition(labelFade_, kLabelFadeMs);
    }
    const QString label = QString::fromStdString(inputs_.label);
    label_->setText(label);
    setProperty("visualState", QString::fromUtf8(visualStateName(state_)));
    setAccessibleName(label + QStringLiteral(". ") + QString::fromStdString(inputs_.subtitle));
    setEnabled(true);
    setCursor(inputs_.canToggle ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (restart)
        startPulse();
    update();
}

void ConnectionHero::startTransition(Transition& transition, int milliseconds) {
    if (!shell::animationsEnabled()) {
        transition.progress = 1;
        return;
    }
    if (!transition.animation) {
        transition.animation = std::make_unique<QVariantAnimation>();
        transition.animation->setStartValue(0.0);
        transition.animation->setEndValue(1.0);
        // The lambda keeps a reference to the transition, so it must be a member that outlives its
        // animation, as poseSwitch_ and labelFade_ are.
        connect(transition.animation.get(), &QVariantAnimation::valueChanged, this,
                [this, &transition](const QVariant& v) {
                    transition.progress = v.toDouble();
                    update();
                });
    }
    // start() does nothing on a running animation, so it is stopped first; a change in mid-switch
    // begins again from 0.
    transition.animation->stop();
    transition.animation->setDuration(milliseconds);
    transition.progress = 0;
    transition.animation->start();
}

bool ConnectionHero::poseSwitching() const {
    return poseSwitch_.progress < 1;
}

bool ConnectionHero::labelFading() const {
    return labelFade_.progress < 1;
}

bool ConnectionHero::pulsing() const {
    return pulse_->state() == QAbstractAnimation::Running;
}

void ConnectionHero::startPulse() {
    if (heroPulses(state_) && shell::animationsEnabled()) {
        // A pulse already running keeps its place when one pulsing state follows another. A
        // stopped one may have been going backwards, so the direction is set anew.
        if (pulse_->state() != QAbstractAnimation::Running) {
            pulse_->setDirection(QAbstractAnimation::Forward);
            pulse_->start();
        }
        return;
    }
    pulse_->stop();
    scale_ = 0.987;
}

QColor ConnectionHero::stateColour() const {
    return stateColourOf(shell::themeOf(this).shapes().connection, state_);
}

void ConnectionHero::tap() {
    if (!inputs_.canToggle || !inputs_.onTap)
        return;
    // A copy: the action usually changes what the hero shows, which replaces the inputs.
    const auto action = inputs_.onTap;
    action();
}

QRectF ConnectionHero::ringRect() const {
    const double side = heroRingSize(width(), height());
    return {(width() - side) / 2.0, (height() - side) / 2.0, side, side};
}

// Only the current state's picture is kept, by state and decoded size. The outgoing pose of a
// switch is fetched without touching it, otherwise the two would replace each other frame after
// frame.
QImage ConnectionHero::poseFor(ConnectionVisualState state, int side) {
    const int decode = poseCacheSize(side, side, devicePixelRatioF()).value_or(side);
    if (state != state_)
        return shell::brandAssetImage(posePath(state), QSize(decode, decode));
    if (poseImage_.isNull() || poseState_ != state_ || poseSide_ != decode) {
        poseImage_ = shell::brandAssetImage(posePath(state_), QSize(decode, decode));
        poseState_ = state_;
        poseSide_ = decode;
    }
    return poseImage_;
}

void ConnectionHero::paintPose(QPainter& p, const QRectF& poseBox) {
    const int side = static_cast<int>(std::min(poseBox.width(), poseBox.height()));
    // The picture fades in while it grows from 0.94 to its size; the one it replaces fades
    // out faster (340 of the 480 ms).
    auto draw = [&](ConnectionVisualState state, double opacity, double scale) {
        if (opacity <= 0)
            return;
        p.save();
        p.setOpacity(opacity);
        p.translate(poseBox.center());
        p.scale(scale, scale);
        p.translate(-poseBox.center());
        const QImage picture = poseFor(state, side);
        if (!picture.isNull()) {
            QSizeF drawn = picture.size().scaled(poseBox.size().toSize(), Qt::KeepAspectRatio);
            p.drawImage(
                QRectF(poseBox.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn),
                picture);
        } else {
            p.setFont(shell::materialIconFont(shell::scaleIconSize(76)));
            p.setPen(stateColourOf(shell::themeOf(this).shapes().connection, state));
            p.drawText(poseBox, Qt::AlignCenter,
                       state == ConnectionVisualState::connected ? QStringLiteral("verified")
                                                                 : QStringLiteral("shield"));
        }
        p.restore();
    };
    const double t = poseSwitch_.progress;
    if (t < 1) {
        QEasingCurve out(QEasingCurve::BezierSpline);
        out.addCubicBezierSegment({0.55, 0.055}, {0.675, 0.19}, {1, 1});
        // `t` runs over 480 ms, so the old pose's own progress is t * 480 / 340, capped at 1: at t
        // = 0.5, 240 ms in, it is about 0.71, and from about t = 0.71 the old pose is gone.
        draw(previousState_, 1 - out.valueForProgress(std::min(1.0, t * kPoseInMs / kPoseOutMs)),
             1);
    }
    QEasingCurve in(QEasingCurve::BezierSpline);
    in.addCubicBezierSegment({0.175, 0.885}, {0.32, 1.275}, {1, 1});
    // The curve overshoots 1 before settling, which is why the opacity is clamped while the scale
    // is not: at grow = 1.05 the pose is briefly drawn at 0.94 + 0.063 = 1.003 times its size.
    const double grow = t < 1 ? in.valueForProgress(t) : 1;
    draw(state_, std::clamp(grow, 0.0, 1.0), 0.94 + 0.06 * grow);
}

void ConnectionHero::paintEvent(QPaintEvent*) {
    const auto& theme = shell::themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF ring = ringRect();
    if (ring.width() <= 0)
        return;
    p.save();
    // Remembered for the pulse handler, which measures the next visible step from what was really
    // painted.
    paintedScale_ = scale_;
    p.translate(ring.center());
    p.scale(scale_, scale_);
    p.translate(-ring.center());
    if (poseSwitching() || labelFading()) {
        paintRing(p, ring);
    } else {
        // At rest the picture only changes with the state, the size or the theme; while the
        // ring breathes, only its scale does, so it is drawn once and scaled.
        const LayerKey key{size(), state_, theme.isDark(), devicePixelRatioF(),
                           theme.colors().surface.rgba()};
        // The key has to name whatever paintRing's result depends on, or an old picture stays on
        // screen. The label text is absent because paintLabel handles it afterwards.
        if (layer_.isNull() || !(layerKey_ == key)) {
            // Sized in device pixels so it stays sharp: a 300 px wide widget at ratio 2 gets 600
            // pixels, and the ratio set next lets the painting go on in widget coordinates.
            layer_ = QPixmap(size() * devicePixelRatioF());
            layer_.setDevicePixelRatio(devicePixelRatioF());
            layer_.fill(Qt::transparent);
            QPainter layer(&layer_);
            layer.setRenderHint(QPainter::Antialiasing);
            layer.setRenderHint(QPainter::SmoothPixmapTransform);
            paintRing(layer, ring);
            layerKey_ = key;
        }
        p.drawPixmap(QPointF(0, 0), layer_);
    }
    p.restore();
    // The scaling has been undone by now, so the text stays still while the ring and the pill
    // breathe.
    paintLabel(p, ring);
}

void ConnectionHero::paintRing(QPainter& p, const QRectF& ring) {
    const auto& theme = shell::themeOf(this);
    const auto& c = theme.shapes().connection;
    const double s = ring.width();
    // Shadow and, when connected, the glow.
    const QColor shadow = withOpacity(c.deepBlue, theme.isDark() ? 0.42 : 0.16);
    // Six faint ellipses imitate a blur, each with a sixth of the alpha. At length scale 1 they
    // reach from 15 px outside the ring (i = 6) down to 2.5 px (i = 1), so they overlap and darken
    // towards it; the 12 px shift moves the shadow down.
    for (int i = 6; i >= 1; --i) {
        QColor layer = shadow;
        layer.setAlphaF(shadow.alphaF() / 6.0);
        const double grow = shell::scaleLength(30) * i / 12.0;
        p.setPen(Qt::NoPen);
        p.setBrush(layer);
        p.drawEllipse(ring.adjusted(-grow, -grow + shell::scaleLength(12), grow,
                                    grow + shell::scaleLength(12)));
    }
    if (state_ == ConnectionVisualState::connected) {
        // With a 300 px ring at length scale 1 the radius is 150 + 38 = 188, and the stop at 0.8
        // falls at about 150, the ring's edge. The glow therefore fades from the edge outwards;
        // the ring painted next covers the inside.
        QRadialGradient glow(ring.center(), s / 2 + shell::scaleLength(38));
        glow.setColorAt(0.8, withOpacity(c.skyBlue, 0.25));
        glow.setColorAt(1.0, withOpacity(c.skyBlue, 0.0));
        p.setBrush(glow);
        p.drawEllipse(ring.center(), s / 2 + shell::scaleLength(38),
                      s / 2 + shell::scaleLength(38));
    }
    const auto colours = ringGradient(c, state_);
    QLinearGradient gradient(ring.topLeft(), ring.bottomRight());
    gradient.setColorAt(0, colours[0]);
    gradient.setColorAt(0.5, colours[1]);
    gradient.setColorAt(1, colours[2]);
    p.setBrush(gradient);
    p.drawEllipse(ring);

    const double pad = shell::scaleLength(5);
    const QRectF inner = ring.adjusted(pad, pad, -pad, -pad);
    QPainterPath clip;
    clip.addEllipse(inner);
    p.save();
    // Scene and pose are cut to the inner circle so they do not spill over the coloured rim;
    // restore() lifts the clip before the pill is drawn.
    p.setClipPath(clip);
    p.setBrush(theme.colors().surface);
    p.drawEllipse(inner);
    p.translate(inner.topLeft());
    shell::paintConnectionScene(p, inner.size(), theme.isDark());
    p.translate(-inner.topLeft());
    paintPose(p, inner.adjusted(12, 7, -12, -30));
    p.restore();

    // The label pill.
    const QRectF pill(inner.left() + 0.17 * s - pad, inner.bottom() - 0.055 * s - 0.13 * s,
                      s - 2 * 0.17 * s, 0.13 * s);
    // The pill spans 0.17 to 0.83 of the ring's width. paintLabel repeats the same sums to place
    // the text, so a change to one must be made in the other.
    p.setBrush(theme.isDark() ? withOpacity(c.pillDark, 0.86) : withOpacity(c.white, 0.82));
    p.setPen(QPen(withOpacity(stateColour(), 0.35), 1));
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
}

void ConnectionHero::paintLabel(QPainter& p, const QRectF& ring) {
    const auto& theme = shell::themeOf(this);
    const double s = ring.width();
    const double pad = shell::scaleLength(5);
    const QRectF inner = ring.adjusted(pad, pad, -pad, -pad);
    const QRectF pill(inner.left() + 0.17 * s - pad, inner.bottom() - 0.055 * s - 0.13 * s,
                      s - 2 * 0.17 * s, 0.13 * s);
    // Set only on a change: each set makes the label lay itself out and paint again.
    QFont font = label_->font();
    // The text is limited to 60% of the pill's height: a 200 px ring has a 26 px pill and so at
    // most 15 px text, however large the text scale is.
    font.setPixelSize(static_cast<int>(
        std::min(shell::ResponsiveMetrics::scaledTextSize(18, 1.1), pill.height() * 0.6)));
    font.setWeight(QFont::ExtraBold);
    if (label_->font() != font)
        label_->setFont(font);
    const QColor ink =
        theme.isDark() ? theme.shapes().connection.white : theme.shapes().connection.deepBlue;
    if (label_->palette().color(QPalette::WindowText) != ink) {
        QPalette palette = label_->palette();
        palette.setColor(QPalette::WindowText, ink);
        label_->setPalette(palette);
    }
    const QRect labelRect = pill.adjusted(0.045 * s, 0, -0.045 * s, 0).toRect();
    if (label_->geometry() != labelRect)
        label_->setGeometry(labelRect);
    // Cut from the full label, not from the text now shown, so a wider ring brings the missing
    // letters back.
    const QString elided = label_->fontMetrics().elidedText(QString::fromStdString(inputs_.label),
                                                            Qt::ElideRight, labelRect.width());
    if (label_->text() != elided)
        label_->setText(elided);
    // The cross-fade: the old text fades out where the new one fades in.
    const double fade = labelFade_.progress;
    if (fade < 1 && !previousLabel_.isEmpty()) {
        p.save();
        p.setOpacity(1 - fade);
        p.setFont(font);
        p.setPen(ink);
        p.drawText(labelRect, Qt::AlignCenter, previousLabel_);
        p.restore();
    }
    // The label paints itself as a child widget, so its fade needs an effect on that widget; the
    // painter's opacity above reaches only the old text. Once the fade is over, the effect is
    // taken off, which also deletes it.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(label_->graphicsEffect());
    if (fade < 1) {
        if (effect == nullptr) {
            effect = new QGraphicsOpacityEffect(label_);
            label_->setGraphicsEffect(effect);
        }
        effect->setOpacity(fade);
    } else if (effect != nullptr) {
        label_->setGraphicsEffect(nullptr);
    }
}

// The hit area is the ring without its breathing scale; a release in the widget's corners does
// nothing.
void ConnectionHero::mouseReleaseEvent(QMouseEvent* event) {
    QPainterPath circle;
    circle.addEllipse(ringRect());
    if (event->button() == Qt::LeftButton && circle.contains(event->position()))
        tap();
}

void ConnectionHero::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter) {
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

LatencyBadge::LatencyBadge(std::optional<CountryProbeProgress> progress, QWidget* parent)
    : QWidget(parent), progress_(progress) {
    setObjectName(QStringLiteral("latency-badge"));
    shell::followTheme(this);
}

void LatencyBadge::setProgress(std::optional<CountryProbeProgress> progress) {
    if (progress == progress_)
        return;
    progress_ = progress;
    // The size hint depends on the text and on the waiting look, so the layout has to ask again.
    updateGeometry();
    update();
}

QString LatencyBadge::text() const {
    return QString::fromStdString(latencyText(progress_));
}

QSize LatencyBadge::sizeHint() const {
    if (appearance() == LatencyAppearance::waiting)
        return {static_cast<int>(shell::scaleLength(12)), static_cast<int>(shell::scaleLength(12))};
    QFont font = this->font();
    font.setWeight(QFont::DemiBold);
    // The extra 4 is the gap that paintEvent leaves between icon and text. The width matches its
    // layout: at scale 1 it is 8 + 14 + 4 + text + 8, the two 8s being the 16 below.
    const int textWidth = text().isEmpty() ? 0 : QFontMetrics(font).horizontalAdvance(text()) + 4;
    return {static_cast<int>(shell::scaleLength(16) + shell::scaleIconSize(14)) + textWidth,
            std::max(QFontMetrics(font).height(), 14) + static_cast<int>(shell::scaleLength(8))};
}

void LatencyBadge::paintEvent(QPaintEvent*) {
    const auto& theme = shell::themeOf(this);
    const auto& c = theme.shapes().connection;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto look = appearance();
    if (look == LatencyAppearance::waiting) {
        const double side = std::min(width(), height());
        p.setPen(QPen(withOpacity(theme.colors().outline, 0.6), 2));
        // Angles are in sixteenths of a degree: from 12 o'clock, 270 degrees clockwise to 9
        // o'clock, which leaves a quarter open. The 1 px inset keeps the 2 px line inside the
        // widget.
        p.drawArc(QRectF(1, 1, side - 2, side - 2), 90 * 16, -270 * 16);
        return;
    }
    const QColor colour = look == LatencyAppearance::fast ? c.good : c.bad;
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(colour, 0.1));
    const double r = shell::scaleLength(6);
    p.drawRoundedRect(QRectF(rect()), r, r);
    const double icon = shell::scaleIconSize(14);
    const double x = shell::scaleLength(8);
    p.setPen(colour);
    p.setFont(shell::materialIconFont(icon));
    const QString glyph =
        look == LatencyAppearance::unreachable ? QStringLiteral("signal_cellular_off")
        : look == LatencyAppearance::slow      ? QStringLiteral("signal_cellular_alt_1_bar")
                                               : QStringLiteral("signal_cellular_alt");
    // The icon font turns the whole name into one glyph, so the name has to match the font's
    // spelling.
    p.drawText(QRectF(x, 0, icon, height()), Qt::AlignCenter, glyph);
    if (!text().isEmpty()) {
        QFont font = this->font();
        font.setWeight(QFont::DemiBold);
        p.setFont(font);
        p.drawText(QRectF(x + icon + 4, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft,
                   text());
    }
}

} // namespace corvalin::connection
