#include "shell/ui/kwt_messenger.h"

#include "platform/developer_log.h"
#include "platform/haptics.h"
#include "platform/shown_text.h"
#include "platform/timers.h"
#include "shell/responsive_metrics.h"
#include "shell/tap_debouncer.h"
#include "shell/ui/icon_glyphs.h"
#include "shell/ui/responsive_update.h"
#include "shell/ui/root_navigator_key.h"
#include "shell/ui/scene_painters.h"
#include "shell/ui/shared_paint.h"
#include "shell/ui/theme.h"

#include <QBoxLayout>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>

#include <cmath>

namespace corvalin::shell {

namespace {

platform::Timers*& timersOverride() {
    static platform::Timers* timers = nullptr;
    return timers;
}

struct KindStyle {
    QColor background;
    QColor foreground;
    char32_t glyph;
    platform::HapticFeedback haptic;
};

KindStyle styleOf(KwtMessengerType type, const ThemeColors& colors) {
    switch (type) {
    case KwtMessengerType::success:
        return {brand::kMessageSuccess, Qt::white, glyph::kCheckCircle,
                platform::HapticFeedback::lightImpact};
    case KwtMessengerType::error:
        return {colors.error, colors.onError, glyph::kExclamationCircle,
                platform::HapticFeedback::heavyImpact};
    case KwtMessengerType::warning:
        return {brand::kMessageWarning, Qt::white, glyph::kExclamationTriangle,
                platform::HapticFeedback::mediumImpact};
    case KwtMessengerType::info:
        break;
    }
    return {colors.primary, colors.onPrimary, glyph::kInfoCircle,
            platform::HapticFeedback::lightImpact};
}

// The floating message: icon, text (two lines at most) and the optional action.
class FloatingMessage : public QWidget {
public:
    FloatingMessage(const KwtMessage& message, const KindStyle& style, QWidget* window)
        : QWidget(window), background_(style.background) {
        setObjectName(QStringLiteral("kwt-message"));
        setProperty("messageType", QString::fromUtf8(toText(message.type)));
        updateResponsiveMetrics(window);
        auto* row = new QHBoxLayout(this);
        const int pad = static_cast<int>(std::lround(scaleLength(14)));
        row->setContentsMargins(pad, pad * 3 / 4, pad, pad * 3 / 4);
        row->setSpacing(static_cast<int>(std::lround(scaleLength(12))));
        auto* icon = new QLabel(glyphText(style.glyph), this);
        icon->setObjectName(QStringLiteral("kwt-message-icon"));
        icon->setFont(iconGlyphFont(scaleIconSize(20)));
        paintText(icon, style.foreground);
        row->addWidget(icon, 0, Qt::AlignVCenter);
        // Floating messages carry the service's own messages.
        const QString shown = platform::shownOutsideText(message.text);
        auto* text = new QLabel(shown, this);
        text->setObjectName(QStringLiteral("kwt-message-text"));
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setFont(sizedFont(this, ResponsiveMetrics::bodyFontSize(), 500));
        // At most two lines; longer texts are cut with an ellipsis.
        const QFontMetrics metrics(text->font());
        text->setMaximumHeight(metrics.lineSpacing() * 2);
        text->setText(metrics.elidedText(shown, Qt::ElideRight, 2 * 460));
        paintText(text, style.foreground);
        row->addWidget(text, 1);
        if (message.action) {
            auto* button = new QPushButton(QString::fromStdString(message.action->label), this);
            button->setObjectName(QStringLiteral("kwt-message-action"));
            button->setFlat(true);
            button->setCursor(Qt::PointingHandCursor);
            button->setFont(sizedFont(this, ResponsiveMetrics::smallFontSize(), 600));
            paintText(button, withOpacity(style.foreground, 0.9));
            button->setStyleSheet(
                QStringLiteral("QPushButton { border: none; color: %1; }")
                    .arg(withOpacity(style.foreground, 0.9).name(QColor::HexArgb)));
            auto callback = message.action->callback;
            connect(button, &QPushButton::clicked, this, [callback] {
                if (callback)
                    callback();
            });
            row->addWidget(button, 0, Qt::AlignVCenter);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double radius = scaleLength(12);
        const QRectF box = QRectF(rect()).adjusted(6, 2, -6, -8);
        paintSoftShadow(p, box, radius, withOpacity(Qt::black, 0.18), 12, 3);
        p.setPen(Qt::NoPen);
        p.setBrush(background_);
        p.drawRoundedRect(box, radius, radius);
    }

private:
    static void paintText(QWidget* widget, QColor colour) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::WindowText, colour);
        palette.setColor(QPalette::ButtonText, colour);
        widget->setPalette(palette);
    }

    QColor background_;
};

} // namespace

QWidget* makeFloatingMessage(const KwtMessage& message, QWidget* parent) {
    return new FloatingMessage(message, styleOf(message.type, themeOf(parent).colors()), parent);
}

KwtMessenger::KwtMessenger(QWidget* window)
    : QObject(window), window_(window),
      board_(timersOverride() != nullptr ? *timersOverride() : platform::systemTimers()) {
    setObjectName(QStringLiteral("kwt-messenger"));
    board_.onChanged = [this] { showCurrent(); };
    window_->installEventFilter(this);
}

KwtMessenger& KwtMessenger::of(QWidget* window) {
    if (auto* existing = window->findChild<KwtMessenger*>(QStringLiteral("kwt-messenger"),
                                                          Qt::FindDirectChildrenOnly))
        return *existing;
    return *new KwtMessenger(window);
}

void KwtMessenger::setTimers(platform::Timers* timers) {
    timersOverride() = timers;
}

QWidget* KwtMessenger::visibleMessage() const {
    return message_;
}

bool KwtMessenger::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Resize)
        placeMessage();
    return QObject::eventFilter(watched, event);
}

void KwtMessenger::showCurrent() {
    // The old message leaves with its exit animation (at once in test mode).
    if (QWidget* old = std::exchange(message_, nullptr)) {
        if (animationsEnabled()) {
            auto* fade = new QGraphicsOpacityEffect(old);
            old->setGraphicsEffect(fade);
            auto* out = new QPropertyAnimation(fade, "opacity", old);
            out->setDuration(150);
            out->setStartValue(1.0);
            out->setEndValue(0.0);
            connect(out, &QPropertyAnimation::finished, old, &QObject::deleteLater);
            out->start();
        } else {
            old->hide();
            old->deleteLater();
        }
    }
    const auto& current = board_.current();
    if (!current)
        return;
    const auto style = styleOf(current->type, themeOf(window_).colors());
    message_ = new FloatingMessage(*current, style, window_);
    placeMessage();
    message_->show();
    message_->raise();
}

void KwtMessenger::placeMessage() {
    if (message_ == nullptr)
        return;
    const int margin = 16;
    const int width = std::min(window_->width() - 2 * margin, 560);
    const int height = message_->heightForWidth(width) > 0 ? message_->heightForWidth(width)
                                                           : message_->sizeHint().height();
    message_->setGeometry((window_->width() - width) / 2, window_->height() - height - margin,
                          width, height);
}

namespace {
QWidget* resolveWindow(QWidget* context) {
    QWidget* place = context != nullptr ? context : RootNavigatorKey::currentContext();
    return place != nullptr ? place->window() : nullptr;
}
} // namespace

void showKwtMessage(QWidget* context, const std::string& text, KwtMessengerType type,
                    std::chrono::milliseconds duration, std::optional<MessageAction> action) {
    QWidget* place = context != nullptr ? context : RootNavigatorKey::currentContext();
    QWidget* window = resolveWindow(context);
    if (window == nullptr) {
        platform::writeDeveloperLog("KwtMessenger",
                                    "No context available to show message: " + text);
        return;
    }
    platform::playHaptic(styleOf(type, themeOf(window).colors()).haptic);
    QPointer<QWidget> mounted(place);
    KwtMessenger::of(window).board().show(KwtMessage{text, type, duration, std::move(action)},
                                          [mounted] { return !mounted.isNull(); });
}

void showSuccessMessage(QWidget* context, const std::string& text) {
    showKwtMessage(context, text, KwtMessengerType::success, message_duration::kDefault);
    QWidget* place = context != nullptr ? context : RootNavigatorKey::currentContext();
    if (QWidget* window = resolveWindow(context)) {
        QPointer<QWidget> mounted(place);
        KwtMessenger::of(window).board().scheduleHide(message_duration::kDefault,
                                                      [mounted] { return !mounted.isNull(); });
    }
}

void showErrorMessage(QWidget* context, const std::string& text) {
    showKwtMessage(context, text, KwtMessengerType::error, message_duration::kDefault);
}

void showWarningMessage(QWidget* context, const std::string& text,
                        std::chrono::milliseconds duration) {
    showKwtMessage(context, text, KwtMessengerType::warning, duration);
}

void showInfoMessage(QWidget* context, const std::string& text, std::chrono::milliseconds duration,
                     std::optional<MessageAction> action) {
    showKwtMessage(context, text, KwtMessengerType::info, duration, std::move(action));
}

} // namespace corvalin::shell
