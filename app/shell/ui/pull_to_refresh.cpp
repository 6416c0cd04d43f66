/*
 * Lets a scroll area be pulled down to run an asynchronous refresh. An event filter on the
 * viewport passes presses, moves and releases to model_, which keeps the offset and decides what a
 * release means: start a run, fall back to zero or do nothing. The offset in model_ drives both
 * the child's position and the overlay's painting, so those two are updated after it changes. A
 * run opens to the refreshing offset, awaits onRefresh_, then closes again, and only after closing
 * is the model told that the collapse has finished.
 */
#include "shell/ui/pull_to_refresh.h"

#include "platform/coroutines.h"
#include "shell/responsive_metrics.h"
#include "shell/tap_debouncer.h"
#include "shell/ui/brand_assets.h"
#include "shell/ui/responsive_update.h"
#include "shell/ui/shared_paint.h"
#include "shell/ui/theme.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QScrollBar>
#include <QTouchEvent>
#include <QVariantAnimation>

#include <cmath>
#include <exception>

namespace corvalin::shell {

namespace {
constexpr int kMousePointer = -1; // touch points keep their own ids (0 and up)

// A spin that is missing or stopped counts as 0, so the indicator is drawn unturned when
// animations are off.
double spinValue(const QVariantAnimation* spin) {
    return spin != nullptr && spin->state() == QAbstractAnimation::Running
               ? spin->currentValue().toDouble()
               : 0.0;
}
} // namespace

// Paints the indicator above the content; never takes pointer events.
class PullIndicatorOverlay : public QWidget {
public:
    // As a child of the owner it shares the owner's coordinates, so the pulled gap starts at y = 0
    // here.
    explicit PullIndicatorOverlay(PullToRefresh* owner) : QWidget(owner), owner_(owner) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("pull-to-refresh-indicator"));
        followTheme(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const double offset = owner_->model_.offset();
        if (offset <= 0)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (owner_->indicator_ == PullToRefresh::Indicator::progressArc)
            paintArc(p, offset);
        else
            paintLogo(p, offset);
    }

private:
    void paintArc(QPainter& p, double offset) {
        const auto& colors = themeOf(this).colors();
        const auto& model = owner_->model_;
        const double progress = model.look(0, 0).progress;
        constexpr double kDisc = 40;
        constexpr double kDisplacement = 40;
        // The disc follows the pull down to its displacement, then stays.
        const double centreY = std::min(offset, kDisplacement + kDisc / 2) - kDisc / 2;
        // The disc's lower edge sits at the offset until it has fully come down: offset 30 puts
        // the centre at 10 and the disc from -10 to 30. From offset 60 on, the centre stays at 40
        // and the disc at 20 to 60.
        const QRectF disc(width() / 2.0 - kDisc / 2, centreY - kDisc / 2 + 0, kDisc, kDisc);
        paintSoftShadow(p, disc, kDisc / 2, withOpacity(colors.shadow, 0.25), 4, 1);
        p.setPen(Qt::NoPen);
        p.setBrush(colors.surface);
        p.drawEllipse(disc);
        QPen pen(colors.primary, 2.5);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        const QRectF arc = disc.adjusted(10, 10, -10, -10);
        if (model.refreshing()) {
            const double spin = spinValue(owner_->spinAnimation_);
            // drawArc counts in sixteenths of a degree, anticlockwise, so the minus sign turns the
            // arc clockwise: a spin of 0.25 starts it at -90 degrees. The arc spans three quarters
            // of the ring.
            p.drawArc(arc, static_cast<int>(-spin * 360 * 16), 270 * 16);
        } else {
            p.setOpacity(std::clamp(progress, 0.2, 1.0));
            // Grows clockwise from twelve o'clock: progress 0.5 draws 150 degrees, and progress 1
            // draws 300, which leaves the ring open.
            p.drawArc(arc, 90 * 16, static_cast<int>(-progress * 300 * 16));
        }
    }

    void paintLogo(QPainter& p, double offset) {
        const auto& colors = themeOf(this).colors();
        const bool dark = themeOf(this).isDark();
        const QRectF strip(0, 0, width(), offset);
        // Keeps the glows inside the gap that the pull has opened, since the overlay also lies
        // above the content.
        p.setClipRect(strip);
        QLinearGradient background(strip.topLeft(), strip.bottomLeft());
        background.setColorAt(0, dark ? blendOver(colors.primary, 0.18, colors.background)
                                      : blendOver(colors.primaryContainer, 0.6, colors.background));
        background.setColorAt(1, colors.background);
        p.fillRect(strip, background);

        // Brings the metrics up to date before the scaled lengths below are taken.
        updateResponsiveMetrics(this);
        const double spin = spinValue(owner_->spinAnimation_);
        const double logoSize = scaleLength(44);
        const auto look = owner_->model_.look(scaleLength(56), spin);
        if (!look.showLogo)
            return;
        const QColor tertiary = colors.secondary; // the theme has no tertiary colour
        const QColor glow = mixColors(
            colors.primary, look.glowTowardsTertiary ? tertiary : colors.secondary, look.glowBlend);
        // The caption takes a gap of 8 and a line of 16. Logo and caption are centred as one
        // block: at offset 120 the logo's centre is at 48 with the caption and at 60 without.
        const double textBlock = look.showText ? 8 + 16 : 0;
        const QPointF centre(width() / 2.0, (offset - textBlock) / 2);
        // Glow shadows, as soft radial fills around the logo's circle.
        const auto glowAt = [&](QColor colour, double opacity, QPointF shift, double blur,
                                double spread) {
            const double radius = logoSize / 2 + spread + blur / 2;
            QRadialGradient g(centre + shift, radius);
            // The colour keeps its full strength out to the logo's edge and fades only beyond it.
            // For a logo of 44 with spread 2 and blur 28, the radius is 22 + 2 + 14 = 38 and the
            // fade starts at 22 / 38, about 0.58.
            g.setColorAt((logoSize / 2) / radius, withOpacity(colour, opacity));
            g.setColorAt(1, withOpacity(colour, 0));
            p.setPen(Qt::NoPen);
            p.setBrush(g);
            p.drawEllipse(centre + shift, radius, radius);
        };
        glowAt(glow, look.glowOpacity, {}, look.glowBlur, look.glowSpread);
        if (look.secondGlow)
            glowAt(colors.secondary, look.progress * 0.35, {-6, 3}, 28, 2);
        if (look.thirdGlow)
            glowAt(tertiary, look.progress * 0.3, {6, -3}, 24, 2);

        // The turn, scale, opacity and round clip are for the logo alone; restore brings back the
        // strip's clip and upright coordinates for the caption.
        p.save();
        p.translate(centre);
        // The model's angle is in radians, while QPainter takes degrees.
        p.rotate(look.rotation * 180 / M_PI);
        p.scale(look.scale, look.scale);
        p.setOpacity(look.opacity);
        QPainterPath circle;
        circle.addEllipse(QPointF(0, 0), logoSize / 2, logoSize / 2);
        p.setClipPath(circle);
        const QImage logo = brandAssetImage(owner_->logoAsset_, QSize(256, 256));
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(-logoSize / 2, -logoSize / 2, logoSize, logoSize), logo);
        p.restore();

        if (!look.showText)
            return;
        const QColor muted = dark ? withOpacity(Qt::white, 0.7) : withOpacity(Qt::black, 0.54);
        p.setOpacity(look.textOpacity);
        p.setPen(look.textInGlowColour ? glow : muted);
        p.setFont(sizedFont(this, 12, 600));
        const QRectF textBox(0, centre.y() + logoSize / 2 + 8, width(), 16);
        p.drawText(textBox, Qt::AlignHCenter | Qt::AlignTop,
                   QString::fromUtf8(look.text.data(), static_cast<qsizetype>(look.text.size())));
    }

    PullToRefresh* owner_;
};

PullToRefresh::PullToRefresh(QAbstractScrollArea* child, std::function<QCoro::Task<>()> onRefresh,
                             QString logoAsset, Indicator indicator, QWidget* parent)
    : QWidget(parent), child_(child), onRefresh_(std::move(onRefresh)),
      logoAsset_(std::move(logoAsset)), indicator_(indicator) {
    setObjectName(QStringLiteral("pull-to-refresh"));
    // This widget now owns the scroll area. The overlay is created later and so lies above it.
    child_->setParent(this);
    // Pointer events of a scroll area arrive at its viewport, so the filter goes there and not on
    // the area itself.
    child_->viewport()->installEventFilter(this);
    child_->viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
    connect(child_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { model_.scrolled(value); });
    overlay_ = new PullIndicatorOverlay(this);

    offsetAnimation_ = new QVariantAnimation(this);
    offsetAnimation_->setDuration(pull_refresh::kOffsetAnimationMs);
    // The animation runs over a fraction from 0 to 1, and the handler maps it to the current start
    // and target, so one object serves every distance. From 80 to 0, an eased value of 0.5 gives
    // offset 40.
    offsetAnimation_->setStartValue(0.0);
    offsetAnimation_->setEndValue(1.0);
    connect(offsetAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        setOffset(animationStart_ +
                  easeOutCubic(v.toDouble()) * (animationTarget_ - animationStart_));
    });
    // Stopping the animation midway does not emit finished, so callbacks wait until an animation
    // reaches its end.
    connect(offsetAnimation_, &QVariantAnimation::finished, this, [this] { finishAnimations(); });

    spinAnimation_ = new QVariantAnimation(this);
    spinAnimation_->setDuration(pull_refresh::kSpinMs);
    spinAnimation_->setStartValue(0.0);
    spinAnimation_->setEndValue(1.0);
    // Loops without end until resetAfterRefresh stops it.
    spinAnimation_->setLoopCount(-1);
    connect(spinAnimation_, &QVariantAnimation::valueChanged, overlay_,
            [this] { overlay_->update(); });
}

PullToRefresh::~PullToRefresh() = default;

void PullToRefresh::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeChild();
    overlay_->setGeometry(rect());
    overlay_->raise();
}

// With the logo indicator the content moves down with the pull, so 37.6 shifts it by 38; the
// progress arc lies over content that stays in place. The child keeps its full height, so its
// lower part is cut off while shifted.
void PullToRefresh::placeChild() {
    const int shift =
        indicator_ == Indicator::logo ? static_cast<int>(std::lround(model_.offset())) : 0;
    child_->setGeometry(0, shift, width(), height());
}

void PullToRefresh::setOffset(double offset) {
    model_.setOffset(offset);
    placeChild();
    overlay_->update();
}

bool PullToRefresh::eventFilter(QObject* watched, QEvent* event) {
    if (watched != child_->viewport())
        return QWidget::eventFilter(watched, event);
    // Scroll start: the pointer goes down where the content is now.
    const auto down = [this](int pointer, double y) {
        model_.scrolled(child_->verticalScrollBar()->value());
        model_.pointerDown(pointer, y);
    };
    // pointerMove changes the offset in the model itself, so only the placing and repainting that
    // setOffset would do are left. They are skipped when the model reports no change.
    const auto move = [this](int pointer, double y) {
        if (model_.pointerMove(pointer, y)) {
            placeChild();
            overlay_->update();
        }
    };
    const auto up = [this](int pointer) {
        switch (model_.pointerUp(pointer)) {
        case PullRefreshModel::Release::refresh:
            startRunFromRelease();
            break;
        case PullRefreshModel::Release::collapse:
            animatePullOffset(0);
            break;
        case PullRefreshModel::Release::nothing:
            break;
        }
    };
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton)
            down(kMousePointer, mouse->globalPosition().y());
        break;
    }
    case QEvent::MouseMove: {
        // Global positions are used because the viewport itself may move with the pull: if the
        // pointer goes down 40 and the content follows by 20, the local position changes by only
        // 20.
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A move event carries no single button, so the held buttons are tested.
        if (mouse->buttons() & Qt::LeftButton)
            move(kMousePointer, mouse->globalPosition().y());
        break;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            up(kMousePointer);
        break;
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        // One event can carry several fingers in different states. Each is passed on under its own
        // id, and the model decides which one it follows.
        for (const auto& point : static_cast<QTouchEvent*>(event)->points()) {
            const int id = point.id();
            if (point.state() == QEventPoint::Pressed)
                down(id, point.globalPosition().y());
            else if (point.state() == QEventPoint::Updated)
                move(id, point.globalPosition().y());
            else if (point.state() == QEventPoint::Released)
                up(id);
        }
        // The value is false either way: the filter only watches, and the viewport still receives
        // the touch.
        return event->type() == QEvent::TouchBegin ? (event->accept(), false) : false;
    case QEvent::TouchCancel:
        // A cancelled touch never starts a refresh; it only closes an open pull. The check comes
        // first because there may be no tracked pointer to read.
        if (model_.trackedPointer() && model_.pointerCancel(*model_.trackedPointer()))
            animatePullOffset(0);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// Moves the offset to the target from wherever it is now. A callback is queued, not tied to this
// movement: if another call interrupts it, the callback runs when the later movement ends.
void PullToRefresh::animatePullOffset(double target, std::function<void()> done) {
    if (done)
        animationDone_.push_back(std::move(done));
    // Without animations the target is reached at once, and the callbacks run before this call
    // returns.
    if (!animationsEnabled()) {
        offsetAnimation_->stop();
        setOffset(target);
        finishAnimations();
        return;
    }
    offsetAnimation_->stop();
    // Read after the stop, so a change of direction does not jump: a collapse interrupted at 30
    // goes on from 30.
    animationStart_ = model_.offset();
    animationTarget_ = target;
    offsetAnimation_->start();
}

void PullToRefresh::showPullAt(double offset) {
    setOffset(offset);
}

void PullToRefresh::finishAnimations() {
    // The list is taken out before the calls, because a callback may start another movement and
    // queue its own callback, which would otherwise alter the list during the loop.
    auto done = std::exchange(animationDone_, {});
    for (auto& callback : done)
        callback();
}

void PullToRefresh::resetAfterRefresh(std::function<void()> done) {
    spinAnimation_->stop();
    spinAnimation_->setCurrentTime(0);
    // An earlier callback in the same batch may delete the widget, so the callback checks before
    // it touches any member.
    QPointer<PullToRefresh> self(this);
    animatePullOffset(0, [self, done = std::move(done)] {
        if (!self)
            return;
        // Told only when the gap has closed, so the model stays in its refresh state while the
        // indicator travels back.
        self->model_.collapseFinished();
        self->overlay_->update();
        if (done)
            done();
    });
}

QCoro::Task<> PullToRefresh::runPullRefresh() {
    // Taken before the first suspension: the widget can be destroyed during the await, after which
    // self is the only valid way to reach it.
    QPointer<PullToRefresh> self(this);
    model_.startRefresh();
    // Not waited for: the refresh starts while the gap is still moving to its resting offset.
    animatePullOffset(pull_refresh::kRefreshingOffset);
    if (animationsEnabled())
        spinAnimation_->start();
    std::exception_ptr failure;
    try {
        if (onRefresh_) {
            // Held in a local variable so that the task lives until the await has ended.
            auto refresh = onRefresh_();
            co_await refresh;
        }
    } catch (...) {
        // Kept rather than passed on at once, so that the indicator closes after a failure just as
        // after a success.
        failure = std::current_exception();
    }
    if (!self)
        co_return; // the page is gone: nothing to reset
    self->resetAfterRefresh({});
    // The failure reaches the awaiting caller once the reset has begun; with animations on, the
    // gap may still be closing.
    if (failure)
        std::rethrow_exception(failure);
}

void PullToRefresh::startRunFromRelease() {
    // Nobody awaits a run started by a release: its failure is logged after the reset.
    platform::launch(this, runPullRefresh());
}

} // namespace corvalin::shell
