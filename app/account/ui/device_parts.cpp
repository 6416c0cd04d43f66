/*
 * Turns device data into ready widgets for the devices page. The builders take colours from the
 * theme of the widget they are given, convert the entry's standard strings to Qt strings and
 * return the finished widget; they keep no state between calls. Taps leave through the callbacks
 * passed in, so copying a serial or opening the sheet is left to the caller. The list card and the
 * summary card are created under `parent`, while the detail content is returned without one.
 */
#include "account/ui/device_parts.h"

#include "account/ui/account_pages_parts.h"
#include "account/ui/painted_list_card.h"
#include "account/ui/profile_ui_helpers.h"
#include "shell/responsive_metrics.h"
#include "shell/ui/elided_label.h"
#include "shell/ui/icon_glyphs.h"
#include "shell/ui/shared_paint.h"
#include "shell/ui/theme.h"
#include "texts/app_localizations.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvalin::account {

using shell::scaleLength;

// `genericMobile` leaves the switch and shares the last return, which also catches a value outside
// the enumeration. There is no `default`, so compilers that check enum switches can point out a
// new kind that has no case.
QString deviceIconName(DeviceIcon icon) {
    switch (icon) {
    case DeviceIcon::phone:
        return QStringLiteral("phone_iphone");
    case DeviceIcon::android:
        return QStringLiteral("android");
    case DeviceIcon::laptop:
        return QStringLiteral("laptop_mac");
    case DeviceIcon::desktopMonitor:
        return QStringLiteral("desktop_windows");
    case DeviceIcon::genericMobile:
        break;
    }
    return QStringLiteral("smartphone");
}

namespace {

// The summary's soft card: the primary colour from 8 % to 2 % with its shadow at 10 %.
class SummaryCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& c = shell::themeOf(this).colors();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double radius = scaleLength(16);
        // Painting is clipped to the widget, so the box is drawn smaller to leave the shadow a
        // margin, deeper at the bottom. A widget of 300 by 100 gives a box at (2, 2) that is 296
        // wide and 94 high.
        const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -4);
        // The shadow goes first, so that the card's fill covers the part of it that lies under the
        // box.
        shell::paintSoftShadow(painter, box, radius, shell::withOpacity(c.primary, 0.10), 12, 2);
        // The gradient runs corner to corner, so its angle follows the card's proportions.
        QLinearGradient fill(box.topLeft(), box.bottomRight());
        fill.setColorAt(0, shell::blendOver(c.primary, 0.08, c.surface));
        fill.setColorAt(1, shell::blendOver(c.primary, 0.02, c.surface));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(box, radius, radius);
    }
};

} // namespace

QWidget* makeDeviceSummaryCard(std::size_t count, std::int64_t limit,
                               const texts::AppLocalizations& t, QWidget* parent) {
    const auto& c = shell::themeOf(parent).colors();
    auto* card = new SummaryCard(parent);
    card->setObjectName(QStringLiteral("devices-summary"));
    auto* row = new QHBoxLayout(card);
    const int pad = px(scaleLength(18));
    row->setContentsMargins(pad, pad, pad, pad);
    row->setSpacing(px(scaleLength(16)));
    row->addWidget(new TintedIconBox(QStringLiteral("smartphone"), 52, 28, c.primary,
                                     shell::withOpacity(c.primary, 0.12), false, card));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(toneLabel(QString::fromStdString(deviceCountText(count, limit)), 24, 700,
                               c.primary, card, "devices-count"));
    texts->addWidget(
        toneLabel(qs(t.totalDevices()), 13, 400, shell::withOpacity(c.onSurface, 0.6), card));
    // The stretch of 1 gives the texts all the width the icon box leaves, which keeps both next to
    // each other at the left.
    row->addLayout(texts, 1);
    return card;
}

// --- the card ---------------------------------------------------------------------------------

QWidget* makeDeviceCard(const DeviceEntry& device, const texts::AppLocalizations& t,
                        std::function<void()> onTap, QWidget* parent) {
    const auto& c = shell::themeOf(parent).colors();
    const QString label = QString::fromStdString(platformLabel(device.system, t));
    ListCardContent content;
    content.icon = deviceIconName(deviceIcon(device.system));
    content.iconInk = c.primary;
    content.iconFill = shell::withOpacity(c.primary, 0.10);
    content.title = QString::fromStdString(device.name);
    // The current device differs in just these two fields; for the others, badge and border keep
    // the defaults of `ListCardContent`.
    if (device.current) {
        content.badge = qs(t.current());
        content.border = shell::withOpacity(c.primary, 0.30);
    }
    content.subtitle = label;
    content.caption = label;
    // Content and callback are moved into the card, so neither may be used after this line.
    auto* card = new PaintedListCard(std::move(content), std::move(onTap), parent);
    card->setObjectName(QStringLiteral("device-card"));
    return card;
}

// --- the detail sheet --------------------------------------------------------------------------

QWidget* makeDeviceDetails(const DeviceEntry& device, const texts::AppLocalizations& t,
                           std::function<void()> onCopy, const QWidget* place) {
    // Created without a parent: the caller must put it into a parent or delete it. `place` serves
    // for the theme alone and is never made the owner.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("device-details"));
    const auto& c = shell::themeOf(place).colors();
    auto* column = new QVBoxLayout(content);
    const int pad = px(scaleLength(20));
    column->setContentsMargins(pad, px(scaleLength(8)), pad, px(scaleLength(8)));
    column->setSpacing(px(scaleLength(20)));

    auto* serial = new QWidget;
    auto* serialRow = new QHBoxLayout(serial);
    serialRow->setContentsMargins(0, 0, 0, 0);
    serialRow->setSpacing(px(scaleLength(4)));
    auto* masked = new shell::ElidedLabel(serial);
    masked->setObjectName(QStringLiteral("device-serial"));
    // The label receives the masked form only. The full serial does not enter these widgets; the
    // code behind `onCopy` has to hold it.
    masked->setText(QString::fromStdString(maskSerial(device.serial)));
    // The font comes before size and weight, because setting a whole font later would replace
    // those two. The system's fixed-pitch font gives the serial's characters equal width.
    masked->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    masked->setPixelSize(shell::scaleFontSize(14));
    masked->setWeight(500);
    serialRow->addWidget(masked, 1, Qt::AlignRight);
    auto* copy = new QToolButton(serial);
    copy->setObjectName(QStringLiteral("device-serial-copy"));
    copy->setAutoRaise(true);
    copy->setCursor(Qt::PointingHandCursor);
    // The Material icon font draws this word as a single glyph through a ligature; in an ordinary
    // font the button would show the word itself.
    copy->setText(QStringLiteral("content_copy"));
    copy->setFont(shell::materialIconFont(shell::scaleIconSize(16)));
    QPalette ink = copy->palette();
    // `ButtonText` is the palette role for the button's text, and the icon is text here, so this
    // colours the glyph.
    ink.setColor(QPalette::ButtonText, c.primary);
    copy->setPalette(ink);
    // The button is also the connection's context, so the callback is released together with it.
    // `onCopy` must not be empty, since it is called without a check.
    QObject::connect(copy, &QToolButton::clicked, copy, [onCopy = std::move(onCopy)] { onCopy(); });
    serialRow->addWidget(copy);

    // The serial's row gets an empty value string and the widget built above in its place; the
    // other two rows show plain strings.
    column->addWidget(makeSheetSection(
        qs(t.deviceInformation()),
        {makeSheetRow(qs(t.name()), QString::fromStdString(device.name), nullptr),
         makeSheetRow(qs(t.systemLabel()), QString::fromStdString(platformLabel(device.system, t)),
                      nullptr),
         makeSheetRow(qs(t.serialNumber()), QString(), nullptr, serial)},
        content));
    column->addWidget(
        makeSheetSection(qs(t.activityHistory()),
                         {makeSheetRow(qs(t.created()), QString::fromStdString(device.createdAt),
                                       nullptr, nullptr, "device-created"),
                          makeSheetRow(qs(t.updated()), QString::fromStdString(device.updatedAt),
                                       nullptr, nullptr, "device-updated")},
                         content));
    // Takes up spare height below the sections, so they stay at the top of a tall sheet.
    column->addStretch(1);
    return content;
}

} // namespace corvalin::account
