#include "community/ui/notice_card.h"

#include "api/time_text.h"
#include "platform/haptics.h"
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
#include <QVBoxLayout>

#include <chrono>

namespace corvalin::community {
namespace {

using shell::scaleLength;
using shell::withOpacity;
using shop::px;
using shop::qs;

bool use24Hour = false;

QString jsonText(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? qs(found->get<std::string>()) : QString();
}

QLocale localeOf(const QObject* place) {
    return QLocale(QString::fromStdString(shop::shopTexts(place).localeName()));
}

void setColour(QWidget* widget, QColor colour) {
    QPalette palette = widget->palette();
    if (palette.color(QPalette::WindowText) == colour)
        return;
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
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
        setColour(this, primary);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(primary, 0.10));
        p.drawRoundedRect(QRectF(rect()), scaleLength(10), scaleLength(10));
        p.end();
        QLabel::paintEvent(event);
    }
};

// The 38 x 38 icon tile behind the bell.
class BellTile : public QLabel {
public:
    BellTile(bool unread, QWidget* parent) : QLabel(parent), unread_(unread) {
        setTextFormat(Qt::PlainText);
        setText(unread ? QStringLiteral("notifications") : QStringLiteral("notifications_none"));
        setFont(shell::materialIconFont(shell::scaleIconSize(19)));
        setAlignment(Qt::AlignCenter);
        setFixedSize(px(scaleLength(38)), px(scaleLength(38)));
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        const QColor primary = shell::themeOf(this).colors().primary;
        setColour(this, withOpacity(primary, unread_ ? 0.95 : 0.60));
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(primary, unread_ ? 0.12 : 0.07));
        p.drawRoundedRect(QRectF(rect()), scaleLength(12), scaleLength(12));
        p.end();
        QLabel::paintEvent(event);
    }

private:
    bool unread_;
};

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
      onTap_(std::move(onTap)) {
    const QString id = jsonText(notice, "id");
    setObjectName(QStringLiteral("notice-card-") + id);
    setCursor(Qt::PointingHandCursor);
    shell::followTheme(this);
    auto* row = new QHBoxLayout(this);
    const int pad = px(scaleLength(16));
    row->setContentsMargins(pad, pad, pad, pad);
    row->setSpacing(px(scaleLength(12)));
    bell_ = new BellTile(unread_, this);
    row->addWidget(bell_, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout();
    column->setSpacing(0);
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(px(scaleLength(8)));
    title_ = shop::plainLabel(jsonText(notice, "title"), this, 15, unread_ ? 800 : 600);
    title_->setObjectName(QStringLiteral("notice-title"));
    title_->setWordWrap(true);
    titleRow->addWidget(title_, 1);
    if (unread_) {
        auto* chip = new UnreadChip(qs(shop::shopTexts(parent).unread()), this);
        chip->setObjectName(QStringLiteral("notice-unread-") + id);
        titleRow->addWidget(chip, 0, Qt::AlignTop);
    }
    column->addLayout(titleRow);
    column->addSpacing(px(scaleLength(7)));
    content_ = shop::plainLabel(jsonText(notice, "content"), this, 14);
    content_->setObjectName(QStringLiteral("notice-content"));
    content_->setWordWrap(true);
    column->addWidget(content_);
    column->addSpacing(px(scaleLength(10)));
    date_ = shop::plainLabel(noticeDateLine(notice, parent), this, 11);
    date_->setObjectName(QStringLiteral("notice-date"));
    column->addWidget(date_);
    row->addLayout(column, 1);
}

int NoticeCard::heightForWidth(int width) const {
    return layout()->heightForWidth(width);
}

void NoticeCard::paintEvent(QPaintEvent*) {
    const auto& c = shell::themeOf(this).colors();
    setColour(title_, c.onSurface);
    setColour(content_, withOpacity(c.onSurface, unread_ ? 0.78 : 0.62));
    setColour(date_, withOpacity(c.onSurface, 0.42));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double r = scaleLength(16);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(withOpacity(c.surface, unread_ ? 0.92 : 0.70));
    p.setPen(QPen(unread_ ? withOpacity(c.primary, 0.28) : withOpacity(c.outline, 0.12), 1));
    p.drawRoundedRect(box, r, r);
}

void NoticeCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    platform::playHaptic(platform::HapticFeedback::lightImpact);
    if (onTap_)
        onTap_();
}

} // namespace corvalin::community
