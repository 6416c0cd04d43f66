#include "community/ui/notice_card.h"

#include "community/ui/notice_support_paint.h"

#include "api/time_text.h"
#include "platform/haptics.h"
#include "platform/shown_text.h"
#include "shell/responsive_metrics.h"
#include "shell/ui/icon_glyphs.h"
#include "shell/ui/shared_paint.h"
#include "shell/ui/theme.h"
#include "shop/ui/shop_paint.h"
#include "shop/ui/shop_texts.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>

namespace corvalin::community {
namespace {

using shell::scaleLength;
using shell::withOpacity;
using shop::px;
using shop::qs;

bool use24Hour = false;

QLocale localeOf(const QObject* place) {
    return QLocale(QString::fromStdString(shop::shopTexts(place).localeName()));
}

// The "Unread" chip: the primary colour on a 10 % fill, radius 10.
class UnreadChip : public QLabel {
public:
    UnreadChip(const QString& text, QWidget* parent) : QLabel(text, parent) {
        setTextFormat(Qt::PlainText);
        setFont(shell::sizedFont(this, shell::ResponsiveMetrics::scaledTextSize(9, 1.0), 700));
        setContentsMargins(px(scaleLength(7)), px(scaleLength(2)), px(scaleLength(7)),
                           px(scaleLength(2)));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        const QColor primary = shell::themeOf(this).colors().primary;
        tintText(this, primary);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(primary, 0.10));
        p.drawRoundedRect(QRectF(rect()), scaleLength(10), scaleLength(10));
        p.end();
        QLabel::paintEvent(event);
    }
};

// The content's lines stand 1.45 times the font size apart.
double contentLineStep(const QFont& font) {
    const double size = font.pixelSize() > 0 ? font.pixelSize() : QFontMetricsF(font).height();
    return std::max(QFontMetricsF(font).height(), size * 1.45);
}

} // namespace

bool alwaysUse24HourFormat() {
    return use24Hour;
}

void setAlwaysUse24HourFormat(bool on) {
    use24Hour = on;
}

QString formatNoticeTime(int hour, int minute, const QObject* place) {
    const QTime time(hour, minute);
    if (alwaysUse24HourFormat())
        return time.toString(QStringLiteral("HH:mm"));
    return localeOf(place).toString(time, QLocale::ShortFormat);
}

QString noticeDateLine(const Json& notice, const QObject* place) {
    using namespace std::chrono;
    const auto found = notice.find("created_at");
    const auto parsed = found != notice.end() && found->is_string()
                            ? api::tryParseTime(found->get<std::string>())
                            : std::nullopt;
    const api::ServiceTime time = parsed.value_or(api::ServiceTime{});
    const qint64 seconds =
        duration_cast<std::chrono::seconds>(time.wall.time_since_epoch()).count();
    const QDateTime reading = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    // A time without zone designator is already a local reading and is used as it is.
    const QDateTime shown =
        time.utc ? reading.toLocalTime() : QDateTime(reading.date(), reading.time(), Qt::LocalTime);
    return localeOf(place).toString(shown.date(), QLocale::ShortFormat) + QStringLiteral(" · ") +
           formatNoticeTime(shown.time().hour(), shown.time().minute(), place);
}

NoticeCard::NoticeCard(const Json& notice, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), unread_(!(notice.contains("is_read") && notice["is_read"] == Json(true))),
      onTap_(std::move(onTap)), title_(platform::shownOutsideText(jsonText(notice, "title"))),
      content_(platform::shownOutsideText(jsonText(notice, "content"))),
      date_(noticeDateLine(notice, parent)) {
    const QString id = jsonText(notice, "id");
    setObjectName(QStringLiteral("notice-card-") + id);
    setProperty("title", jsonText(notice, "title"));
    setCursor(Qt::PointingHandCursor);
    shell::followTheme(this);
    titleFont_ = shell::sizedFont(this, shell::scaleFontSize(15), unread_ ? 800 : 600);
    contentFont_ = shell::sizedFont(this, shell::scaleFontSize(14));
    dateFont_ = shell::sizedFont(this, shell::scaleFontSize(11));
    iconFont_ = shell::materialIconFont(shell::scaleIconSize(19));
    if (unread_) {
        chip_ = new UnreadChip(qs(shop::shopTexts(parent).unread()), this);
        chip_->setObjectName(QStringLiteral("notice-unread-") + id);
    }
}

NoticeCard::Geometry NoticeCard::measure(int width) const {
    Geometry g;
    const double pad = scaleLength(16);
    g.tile = scaleLength(38);
    g.textLeft = pad + g.tile + scaleLength(12);
    const double chipWidth = chip_ != nullptr ? chip_->sizeHint().width() + scaleLength(8) : 0;
    g.textWidth = std::max(40.0, width - g.textLeft - pad);
    const QRectF title =
        QFontMetricsF(titleFont_)
            .boundingRect(QRectF(0, 0, std::max(20.0, g.textWidth - chipWidth), 1e6),
                          Qt::TextWordWrap, title_);
    const QRectF content =
        QFontMetricsF(contentFont_)
            .boundingRect(QRectF(0, 0, g.textWidth, 1e6), Qt::TextWordWrap, content_);
    g.titleHeight =
        std::max(title.height(), chip_ != nullptr ? double(chip_->sizeHint().height()) : 0.0);
    const double lines =
        std::max(1.0, std::round(content.height() / QFontMetricsF(contentFont_).lineSpacing()));
    g.contentHeight = lines * contentLineStep(contentFont_);
    g.dateHeight = QFontMetricsF(dateFont_).height();
    g.total = pad + g.titleHeight + scaleLength(7) + g.contentHeight + scaleLength(10) +
              g.dateHeight + pad;
    g.total = std::max(g.total, pad * 2 + g.tile);
    return g;
}

int NoticeCard::heightForWidth(int width) const {
    return static_cast<int>(std::ceil(measure(width).total));
}

QSize NoticeCard::sizeHint() const {
    return {600, heightForWidth(600)};
}

void NoticeCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (chip_ != nullptr) {
        const QSize hint = chip_->sizeHint();
        // At the end of the title row: the right edge, or the left one right to left.
        const int x =
            isRightToLeft() ? px(scaleLength(16)) : width() - px(scaleLength(16)) - hint.width();
        chip_->setGeometry(x, px(scaleLength(16)), hint.width(), hint.height());
    }
}

void NoticeCard::paintEvent(QPaintEvent*) {
    const auto& c = shell::themeOf(this).colors();
    const Geometry g = measure(width());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setLayoutDirection(layoutDirection());
    // Right to left the tile stands at the right and the texts end at the left.
    const bool rtl = isRightToLeft();
    const auto place = [&](const QRectF& box) {
        return rtl ? QRectF(width() - box.right(), box.top(), box.width(), box.height()) : box;
    };
    const int leading = Qt::AlignLeading; // the painter follows the layout direction
    const double r = scaleLength(16);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(withOpacity(c.surface, unread_ ? 0.92 : 0.70));
    p.setPen(QPen(unread_ ? withOpacity(c.primary, 0.28) : withOpacity(c.outline, 0.12), 1));
    p.drawRoundedRect(box, r, r);

    const double pad = scaleLength(16);
    const QRectF tile = place(QRectF(pad, pad, g.tile, g.tile));
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(c.primary, unread_ ? 0.12 : 0.07));
    p.drawRoundedRect(tile, scaleLength(12), scaleLength(12));
    p.setFont(iconFont_);
    p.setPen(withOpacity(c.primary, unread_ ? 0.95 : 0.60));
    p.drawText(tile, Qt::AlignCenter,
               unread_ ? QStringLiteral("notifications") : QStringLiteral("notifications_none"));

    const double chipWidth = chip_ != nullptr ? chip_->width() + scaleLength(8) : 0;
    double y = pad;
    p.setFont(titleFont_);
    p.setPen(c.onSurface);
    const QRectF titleBox(g.textLeft, y, g.textWidth - chipWidth, g.titleHeight);
    p.drawText(place(titleBox), Qt::TextWordWrap | leading, title_);
    y += g.titleHeight + scaleLength(7);
    p.setFont(contentFont_);
    p.setPen(withOpacity(c.onSurface, unread_ ? 0.78 : 0.62));
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WordWrap);
    wrap.setTextDirection(layoutDirection());
    wrap.setAlignment(rtl ? Qt::AlignRight : Qt::AlignLeft);
    // Lines 1.45 apart.
    QTextLayout layout(content_, contentFont_);
    layout.setTextOption(wrap);
    layout.beginLayout();
    const double lineStep = contentLineStep(contentFont_);
    double lineY = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(g.textWidth);
        line.setPosition(QPointF(0, lineY));
        lineY += lineStep;
    }
    layout.endLayout();
    layout.draw(&p, place(QRectF(g.textLeft, y, g.textWidth, 1)).topLeft());
    y += g.contentHeight + scaleLength(10);
    p.setFont(dateFont_);
    p.setPen(withOpacity(c.onSurface, 0.42));
    p.drawText(place(QRectF(g.textLeft, y, g.textWidth, g.dateHeight)), leading, date_);
}

void NoticeCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    platform::playHaptic(platform::HapticFeedback::lightImpact);
    if (onTap_)
        onTap_();
}

} // namespace corvalin::community
