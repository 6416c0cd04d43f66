/*
 * Supplies the widgets the account pages are put together from, and the hooks through which a flow
 * acts on its page. The painted widgets store their own flags and read the colours from the theme
 * above them at paint time, so they can be built before they have their final parent.
 * TransitionPane places its view by hand from one progress value between 0 and 1, which its
 * animation drives. WidgetScreenHooks passes the flow's requests on to that pane, the code cells,
 * the router and the messages, and copes with a missing pane, input or router.
 */
#include "account/ui/account_page_parts.h"

#include "platform/haptics.h"
#include "shell/router.h"
#include "shell/tap_debouncer.h"
#include "shell/ui/brand_logo.h"
#include "shell/ui/buttons.h"
#include "shell/ui/code_input.h"
#include "shell/ui/kwt_messenger.h"
#include "shell/ui/scroll_physics.h"
#include "shell/ui/shared_paint.h"
#include "shell/ui/shell_nav_button.h"
#include "shell/ui/theme.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace corvalin::account {
namespace {

// The ease-out curve cubic (0, 0, 0.58, 1) and the slide's cubic (0.215, 0.61, 0.355, 1).
QEasingCurve bezier(double x1, double y1, double x2, double y2) {
    // The curve runs from (0, 0) to (1, 1) and the arguments are its two control points, so
    // progress 0 and 1 map to themselves and a transition starts and ends exactly in place.
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

} // namespace

// --- AccountPage --------------------------------------------------------------------------

AccountPage::AccountPage(std::function<void()> onBack, QWidget* parent) : QWidget(parent) {
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("account-scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // The account pages' column halves drags at its ends and does not fling past them.
    shell::applyScrollPhysics(scroll, shell::ScrollPhysics::edgeDamped);
    auto* canvas = new QWidget;
    canvas->setAutoFillBackground(false);
    auto* centring = new QHBoxLayout(canvas);
    // The top margin of 56 keeps the content clear of the back button, which floats over the page
    // at (16, 16).
    centring->setContentsMargins(24, 56, 24, 24);
    auto* content = new QWidget(canvas);
    content->setMaximumWidth(kAccountColumnMaxWidth);
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    centring->addStretch(1);
    centring->addWidget(content, 100);
    centring->addStretch(1);
    scroll->setWidget(canvas);
    // The scroll area fills its widget's background unless told not to after taking it; the
    // page's gradient shows through.
    canvas->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    // Belongs to no layout: resizeEvent() places it, and raise() keeps it above the scroll area,
    // which covers the whole page.
    auto* back = new shell::RoundBackButton(std::move(onBack), this);
    back->setObjectName(QStringLiteral("account-back"));
    back_ = back;
    back_->raise();
    shell::followTheme(this);
}

void AccountPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    back_->move(16, 16);
    back_->resize(back_->sizeHint());
    back_->raise();
}

void AccountPage::setDanger(bool danger) {
    danger_ = danger;
    update();
}

void AccountPage::paintEvent(QPaintEvent*) {
    const auto& theme = shell::themeOf(this);
    const auto& c = theme.colors();
    QPainter painter(this);
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    if (danger_) {
        const auto& stops = theme.shapes().deletion;
        const auto& tones = theme.isDark() ? stops.dark : stops.light;
        // A solid base first, so that any translucency in the tones mixes with black or white and
        // not with whatever lies behind the page.
        painter.fillRect(rect(), theme.isDark() ? Qt::black : Qt::white);
        // Puts the three tones at 0, 0.5 and 1, so both the dark and the light table need at least
        // three entries.
        for (int i = 0; i < 3; ++i)
            gradient.setColorAt(i * 0.5, tones[i]);
        painter.fillRect(rect(), gradient);
        return;
    }
    // A faint primary tint at the top left fades to the plain background halfway and into a faint
    // secondary tint at the bottom right.
    gradient.setColorAt(0, shell::blendOver(c.primary, theme.isDark() ? 0.10 : 0.06, c.background));
    gradient.setColorAt(0.5, c.background);
    gradient.setColorAt(1,
                        shell::blendOver(c.secondary, theme.isDark() ? 0.10 : 0.08, c.background));
    painter.fillRect(rect(), gradient);
}

namespace {

// A plain-text label in the on-surface colour at an opacity (or the primary colour), taken
// from the theme above it at paint time, so it follows theme changes and its later parent.
class ToneLabel : public QLabel {
public:
    ToneLabel(QWidget* parent, double opacity, bool primary)
        : QLabel(parent), opacity_(opacity), primary_(primary) {
        shell::followTheme(this);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        const auto& c = shell::themeOf(this).colors();
        const QColor ink = primary_ ? c.primary : shell::withOpacity(c.onSurface, opacity_);
        // Setting a palette asks for another paint, so it is done only when the colour differs;
        // otherwise each paint would cause the next.
        if (palette().color(QPalette::WindowText) != ink) {
            QPalette tone = palette();
            tone.setColor(QPalette::WindowText, ink);
            setPalette(tone);
        }
        QLabel::paintEvent(event);
    }

private:
    double opacity_;
    bool primary_;
};

} // namespace

// The length is passed along because a string_view need not end in a null character.
QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The child is moved out of any earlier parent; the new row owns it from here on and deletes it
// with itself.
QWidget* centredRow(QWidget* child, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    child->setParent(row);
    layout->addWidget(child);
    layout->addStretch(1);
    return row;
}

// The form must not have a layout yet, as this installs one. The caller gets the column back to
// add its fields below the logo, title and subtitle, and the two labels to set their texts.
FormOpening makeFormOpening(QWidget* form) {
    FormOpening opening;
    opening.column = new QVBoxLayout(form);
    opening.column->setContentsMargins(0, 0, 0, 0);
    opening.column->setSpacing(12);
    opening.column->addWidget(centredRow(new shell::BrandLogo(120, nullptr, 12), form));
    opening.title = makeTextLabel(form, 26, 700, 1.0);
    opening.subtitle = makeTextLabel(form, 15, 400, 0.6);
    opening.column->addWidget(opening.title);
    opening.column->addWidget(opening.subtitle);
    return opening;
}

// The opacity counts only for the on-surface colour; with `primary` set it is ignored. The label
// is plain text, so markup in a translated or server text is shown as it stands.
QLabel* makeTextLabel(QWidget* parent, double pixelSize, int weight, double opacity,
                      Qt::Alignment alignment, bool primary) {
    auto* label = new ToneLabel(parent, opacity, primary);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(alignment);
    label->setFont(shell::sizedFont(label, pixelSize, weight));
    return label;
}

// --- NoticeBox ------------------------------------------------------------------------------

NoticeBox::NoticeBox(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    icon_ = new QLabel(this);
    icon_->setFont(shell::shellIconFont(18));
    icon_->setAlignment(Qt::AlignTop);
    row->addWidget(icon_);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(shell::sizedFont(title_, 14, 700));
    title_->hide();
    texts->addWidget(title_);
    text_ = makeTextLabel(this, 13, 400, 0.85, Qt::AlignLeft | Qt::AlignVCenter);
    texts->addWidget(text_);
    row->addLayout(texts, 1);
    shell::followTheme(this);
}

// An empty title hides its label, so the box closes up around the text. The icon is set by name,
// and the label's icon font draws it.
void NoticeBox::setNotice(bool warning, const QString& text, const QString& title) {
    warning_ = warning;
    icon_->setText(warning ? QStringLiteral("warning") : QStringLiteral("info"));
    text_->setText(text);
    title_->setText(title);
    title_->setVisible(!title.isEmpty());
    update();
}

void NoticeBox::paintEvent(QPaintEvent*) {
    const auto& c = shell::themeOf(this).colors();
    const QColor tone = warning_ ? c.error : c.primary;
    // The icon and title are ordinary labels, so they get their tone here, where both the theme
    // and the kind of notice are known. The text below is a tone label and colours itself.
    for (QLabel* label : {icon_, title_}) {
        QPalette ink = label->palette();
        ink.setColor(QPalette::WindowText, tone);
        label->setPalette(ink);
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(shell::withOpacity(tone, warning_ ? 0.10 : 0.08));
    painter.setPen(QPen(shell::withOpacity(tone, 0.3), 1));
    // Half a pixel inwards keeps the 1-wide outline inside the widget: a width of 200 is drawn
    // from 0.5 to 199.5.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

// --- GradientBadge ----------------------------------------------------------------------------

GradientBadge::GradientBadge(QWidget* parent) : QWidget(parent) {
    setFixedSize(96, 96);
    shell::followTheme(this);
}

void GradientBadge::setIcon(const QString& icon) {
    icon_ = icon;
    update();
}

void GradientBadge::setDanger(bool danger) {
    danger_ = danger;
    update();
}

void GradientBadge::paintEvent(QPaintEvent*) {
    const auto& c = shell::themeOf(this).colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // In the 96 by 96 widget this leaves 8 at each side, 4 above and 12 below, which gives the
    // shadow of the normal look room to show.
    const QRectF circle(8, 4, 80, 80);
    if (danger_) {
        painter.setBrush(shell::withOpacity(c.error, 0.10));
        painter.setPen(QPen(shell::withOpacity(c.error, 0.30), 2));
        // The pen of 2 is centred on the path, so moving in by 1 keeps the ring within the circle.
        painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
        painter.setPen(c.error);
        painter.setFont(shell::shellIconFont(40));
        painter.drawText(circle, Qt::AlignCenter, icon_);
        return;
    }
    shell::paintSoftShadow(painter, circle, 40, shell::withOpacity(c.primary, 0.3), 12, 4);
    QLinearGradient fill(circle.topLeft(), circle.topRight());
    fill.setColorAt(0, c.primary);
    fill.setColorAt(1, c.secondary);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(circle);
    painter.setPen(Qt::white);
    painter.setFont(shell::shellIconFont(38));
    painter.drawText(circle, Qt::AlignCenter, icon_);
}

// --- StepDots ---------------------------------------------------------------------------------

StepDots::StepDots(QWidget* parent) : QWidget(parent) {
    setFixedSize(44, 8);
    shell::followTheme(this);
}

void StepDots::setStep(int step) {
    step_ = step;
    update();
}

// The current dot is 24 wide, the other 8, with 4 between them. At step 0 the second dot starts at
// 28 and is pale; at step 1 it starts at 12, and both are in the primary colour because the first
// step is done.
void StepDots::paintEvent(QPaintEvent*) {
    const auto& c = shell::themeOf(this).colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    double x = 0;
    for (int index = 0; index < 2; ++index) {
        const double width = index == step_ ? 24 : 8;
        painter.setBrush(index <= step_ ? c.primary : shell::withOpacity(c.mutedText, 0.3));
        painter.drawRoundedRect(QRectF(x, 0, width, 8), 4, 4);
        x += width + 4;
    }
}

// --- LinkButton -------------------------------------------------------------------------------

LinkButton::LinkButton(std::function<void()> onTap, bool underline, QWidget* parent)
    : QAbstractButton(parent), underline_(underline) {
    setCursor(Qt::PointingHandCursor);
    QFont bold = shell::sizedFont(this, 14, underline ? 600 : 700);
    bold.setUnderline(underline);
    setFont(bold);
    // Called without a check, so the callback must not be empty.
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
    shell::followTheme(this);
}

void LinkButton::setMuted(bool muted) {
    muted_ = muted;
    update();
}

void LinkButton::setDanger(bool danger) {
    danger_ = danger;
    update();
}

void LinkButton::setOutlined(bool outlined) {
    outlined_ = outlined;
    // Raising the minimum also makes the layout ask for the size again, and sizeHint() depends on
    // the flag set above.
    setMinimumHeight(outlined ? 48 : 0);
    update();
}

QSize LinkButton::sizeHint() const {
    const QFontMetrics metrics(font());
    // A text 100 wide gives 108 for a plain link, at least 32 high, and 132 by 48 for an outlined
    // one.
    return QSize(metrics.horizontalAdvance(text()) + (outlined_ ? 32 : 8),
                 outlined_ ? 48 : std::max(32, metrics.height() + 8));
}

void LinkButton::paintEvent(QPaintEvent*) {
    const auto& c = shell::themeOf(this).colors();
    QPainter painter(this);
    if (outlined_) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(shell::withOpacity(c.primary, 0.3), 1.5));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 12, 12);
    }
    painter.setFont(font());
    // Muted wins over danger when both are set.
    painter.setPen(muted_ ? shell::withOpacity(c.onSurface, 0.5) : danger_ ? c.error : c.primary);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

// --- TransitionPane ---------------------------------------------------------------------------

TransitionPane::TransitionPane(QWidget* view, int durationMs, bool slide, QWidget* parent)
    : QWidget(parent), view_(view), slide_(slide) {
    // The pane owns the view but gives it no layout; apply() sets its geometry directly.
    view_->setParent(this);
    animation_ = new QVariantAnimation(this);
    animation_->setDuration(durationMs);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    connect(animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { apply(value.toDouble()); });
    connect(animation_, &QVariantAnimation::finished, this, [this] {
        // Applies the exact end value for the direction, so the view rests fully in or fully out
        // whatever the last step was.
        apply(animation_->direction() == QAbstractAnimation::Forward ? 1.0 : 0.0);
        // The callback is taken out before it runs, so it may start another transition with a
        // callback of its own without that one being lost.
        if (auto done = std::exchange(done_, nullptr))
            done();
    });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void TransitionPane::playForward() {
    // Forgets the callback of an unfinished backward run, which would otherwise be called when
    // this forward run ends.
    done_ = nullptr;
    if (!shell::animationsEnabled()) {
        apply(1.0);
        return;
    }
    animation_->stop();
    animation_->setDirection(QAbstractAnimation::Forward);
    animation_->setCurrentTime(0);
    // Done by hand because moving the time does not emit a value that has not changed; the view
    // must be at its start before the first step.
    apply(0.0);
    animation_->start();
}

// `done` must be callable. With animations off it runs before this method returns; otherwise the
// finished handler runs it once the view is fully out, so callers must cope with both.
void TransitionPane::playBackward(std::function<void()> done) {
    if (!shell::animationsEnabled()) {
        apply(0.0);
        done();
        return;
    }
    done_ = std::move(done);
    animation_->stop();
    animation_->setDirection(QAbstractAnimation::Backward);
    animation_->setCurrentTime(static_cast<int>(progress_ * animation_->duration()));
    animation_->start();
}

void TransitionPane::settle() {
    animation_->stop();
    apply(1.0);
}

// The one place that sets opacity and position, so animation steps, jumps and resizes agree. A
// sliding view 400 wide starts 400 to the right, just outside the pane; one that does not slide
// starts lower by a fifth of the height, 100 for a height of 500. Both end at shift 0.
void TransitionPane::apply(double progress) {
    progress_ = progress;
    static const QEasingCurve fade = bezier(0, 0, 0.58, 1);
    static const QEasingCurve move = bezier(0.215, 0.61, 0.355, 1);
    const double opacity = fade.valueForProgress(progress);
    if (opacity >= 1.0) {
        // Removes and deletes the effect once the view is opaque, since a widget with an effect is
        // drawn through an extra buffer even at full opacity.
        view_->setGraphicsEffect(nullptr);
    } else {
        // The effect is reused between steps; setting a new one each time would delete and replace
        // it on every frame.
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view_->graphicsEffect());
        if (effect == nullptr) {
            effect = new QGraphicsOpacityEffect(view_);
            view_->setGraphicsEffect(effect);
        }
        effect->setOpacity(opacity);
    }
    const int shift =
        slide_ ? static_cast<int>((1.0 - move.valueForProgress(progress)) * width())
               : static_cast<int>((1.0 - move.valueForProgress(progress)) * 0.2 * height());
    view_->setGeometry(slide_ ? rect().translated(shift, 0) : rect().translated(0, shift));
}

// With no layout on the pane, the view's wishes have to be passed up by hand.
QSize TransitionPane::sizeHint() const {
    return view_->sizeHint();
}

QSize TransitionPane::minimumSizeHint() const {
    return view_->minimumSizeHint();
}

int TransitionPane::heightForWidth(int width) const {
    return view_->hasHeightForWidth() ? view_->heightForWidth(width) : view_->sizeHint().height();
}

void TransitionPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The shift depends on the width or height, so the geometry is worked out again at the present
    // progress, even in the middle of a transition.
    apply(progress_);
}

// --- WidgetScreenHooks ------------------------------------------------------------------------

void WidgetScreenHooks::setCodeInput(shell::CodeInput* input) {
    code_ = input;
}

void WidgetScreenHooks::showError(const std::string& text) {
    shell::showErrorMessage(page_, text);
}

void WidgetScreenHooks::showSuccess(const std::string& text) {
    shell::showSuccessMessage(page_, text);
}

void WidgetScreenHooks::showInfo(const std::string& text) {
    shell::showInfoMessage(page_, text);
}

void WidgetScreenHooks::go(std::string_view location) {
    // On the next turn: the flow that asked finishes (and shows its message) first, and the
    // page that the navigation replaces is not destroyed under it.
    QPointer<shell::Router> router = shell::findRouter(page_);
    if (router.isNull())
        return;
    // The location is copied into a string because the text behind the view may be gone by the
    // next turn. With the router as context, the timer's call is dropped if the router is
    // destroyed first.
    QTimer::singleShot(0, router.data(), [router, target = std::string(location)] {
        if (!router.isNull())
            router->go(target);
    });
}

bool WidgetScreenHooks::canPop() const {
    // Without a router above the page there is nothing to go back to, and the answer is false.
    const shell::Router* router = shell::findRouter(page_);
    return router != nullptr && router->canPop();
}

void WidgetScreenHooks::pop(std::optional<bool> result) {
    // At once: the page is released on a later turn, and whoever pushed it resumes then.
    if (shell::Router* router = shell::findRouter(page_))
        router->pop(result);
}

void WidgetScreenHooks::haptic() {
    platform::playHaptic(platform::HapticFeedback::selectionClick);
}

std::string WidgetScreenHooks::code() const {
    // Gives an empty code when there is no code input, so a flow can ask on any of its views.
    return code_.isNull() ? std::string() : code_->codeText();
}

void WidgetScreenHooks::clearCode() {
    if (!code_.isNull())
        code_->clear();
}

void WidgetScreenHooks::focusCode() {
    if (!code_.isNull())
        code_->focusFirst();
}

void WidgetScreenHooks::playForward() {
    if (!pane_.isNull())
        pane_->playForward();
}

void WidgetScreenHooks::playBackward(std::function<void()> done) {
    // Without a pane there is nothing to animate, but the callback still runs, so a flow waiting
    // for it carries on.
    if (pane_.isNull()) {
        done();
        return;
    }
    pane_->playBackward(std::move(done));
}

} // namespace corvalin::account
