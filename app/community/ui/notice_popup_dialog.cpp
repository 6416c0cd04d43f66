#include "community/ui/notice_popup_dialog.h"

#include "community/ui/notice_support_paint.h"

#include "community/ui/notice_card.h"
#include "community/ui/notice_overlay.h"
#include "platform/haptics.h"
#include "platform/shown_text.h"
#include "shell/responsive_metrics.h"
#include "shell/ui/icon_glyphs.h"
#include "shell/ui/responsive_update.h"
#include "shell/ui/route_pops.h"
#include "shell/ui/shared_paint.h"
#include "shell/ui/theme.h"
#include "shop/ui/shop_paint.h"
#include "shop/ui/shop_texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvalin::community {
namespace {

using shell::scaleLength;
using shell::withOpacity;
using shop::px;
using shop::qs;

// A thin line in the outline colour at `opacity`.
class Divider : public QWidget {
public:
    Divider(double opacity, QWidget* parent) : QWidget(parent), opacity_(opacity) {
        setFixedHeight(1);
        shell::followTheme(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(),
                                withOpacity(shell::themeOf(this).colors().outline, opacity_));
    }

private:
    double opacity_;
};

// A label whose colour is the on-surface colour at `opacity`, kept on theme changes.
class TintedLabel : public QLabel {
public:
    TintedLabel(const QString& text, double size, int weight, double opacity, QWidget* parent)
        : QLabel(parent), opacity_(opacity) {
        setTextFormat(Qt::PlainText);
        setText(text);
        setWordWrap(true);
        setFont(shell::sizedFont(this, shell::scaleFontSize(size), weight));
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        const QColor wanted = withOpacity(shell::themeOf(this).colors().onSurface, opacity_);
        if (palette().color(QPalette::WindowText) != wanted) {
            QPalette p = palette();
            p.setColor(QPalette::WindowText, wanted);
            setPalette(p);
        }
        QLabel::paintEvent(event);
    }

private:
    double opacity_;
};

QWidget* popupItem(const Json& notice, QWidget* parent) {
    auto* item = new QWidget(parent);
    item->setObjectName(QStringLiteral("notice-popup-item-") + jsonText(notice, "id"));
    auto* column = new QVBoxLayout(item);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(
        new TintedLabel(platform::shownOutsideText(jsonText(notice, "title")), 15, 800, 1.0, item));
    column->addSpacing(px(scaleLength(7)));
    auto* content = new TintedLabel(platform::shownOutsideText(jsonText(notice, "content")), 14,
                                    400, 0.78, item);
    content->setObjectName(QStringLiteral("notice-popup-content"));
    column->addWidget(content);
    column->addSpacing(px(scaleLength(10)));
    column->addWidget(new TintedLabel(noticeDateLine(notice, parent), 11, 500, 0.42, item));
    return item;
}

} // namespace

NoticePopupDialog::NoticePopupDialog(const Json& notices, std::int64_t moreCount,
                                     std::function<void()> onOpenAll, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("notice-popup-dialog"));
    shell::updateResponsiveMetrics(this);
    const auto& t = shop::shopTexts(this);
    auto* column = new QVBoxLayout(this);
    const int pad = px(scaleLength(20));
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(px(scaleLength(12)));

    auto* header = new QHBoxLayout();
    header->setSpacing(px(scaleLength(10)));
    auto* icon = shop::iconLabel(QStringLiteral("campaign"), this, 24);
    icon->setObjectName(QStringLiteral("notice-popup-icon"));
    header->addWidget(icon);
    auto* title = new TintedLabel(qs(t.notice()), 22, 800, 1.0, this);
    title->setWordWrap(false);
    header->addWidget(title, 1);
    auto* closeIcon = new QToolButton(this);
    closeIcon->setObjectName(QStringLiteral("notice-popup-close-icon"));
    closeIcon->setAutoRaise(true);
    closeIcon->setToolTip(qs(t.close()));
    closeIcon->setFont(shell::materialIconFont(shell::scaleIconSize(22)));
    closeIcon->setText(QStringLiteral("close"));
    connect(closeIcon, &QToolButton::clicked, this, [this] { shell::popDialog(this); });
    header->addWidget(closeIcon);
    column->addLayout(header);
    column->addWidget(new Divider(0.16, this));

    auto* list = new QScrollArea(this);
    list->setObjectName(QStringLiteral("notice-popup-list"));
    list->setFrameShape(QFrame::NoFrame);
    list->setWidgetResizable(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* items = new QWidget(list);
    // The list shows the dialog's own surface through it.
    QPalette clear = list->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    clear.setColor(QPalette::Base, Qt::transparent);
    list->setPalette(clear);
    items->setPalette(clear);
    items->setAutoFillBackground(false);
    list->viewport()->setAutoFillBackground(false);
    auto* itemColumn = new QVBoxLayout(items);
    itemColumn->setContentsMargins(0, 0, 0, 0);
    itemColumn->setSpacing(px(scaleLength(12)));
    bool first = true;
    for (const Json& notice : notices) {
        if (!first)
            itemColumn->addWidget(new Divider(0.12, items));
        first = false;
        itemColumn->addWidget(popupItem(notice, items));
    }
    list->setWidget(items);
    list->setMinimumHeight(std::min(items->sizeHint().height(), px(scaleLength(320))));
    column->addWidget(list, 1);

    if (moreCount > 0) {
        auto* more = new TintedLabel(qs(t.moreUnreadInInbox(moreCount)), 12, 500, 0.55, this);
        more->setObjectName(QStringLiteral("notice-popup-more-unread"));
        column->addWidget(more);
    }

    auto* actions = new QHBoxLayout();
    actions->addStretch();
    QPointer<QWidget> self(this);
    auto* viewAll = new shop::ShopButton(
        qs(t.viewAll()), {}, shop::ShopButton::Style::text, {},
        [self, onOpenAll] {
            platform::playHaptic(platform::HapticFeedback::selectionClick);
            if (self)
                shell::popDialog(self);
            if (onOpenAll)
                onOpenAll();
        },
        this);
    viewAll->setObjectName(QStringLiteral("notice-popup-view-all"));
    actions->addWidget(viewAll);
    actions->addSpacing(px(scaleLength(8)));
    auto* close = new shop::ShopButton(
        qs(t.close()), {}, shop::ShopButton::Style::filled, {},
        [self] {
            if (self)
                shell::popDialog(self);
        },
        this);
    close->setObjectName(QStringLiteral("notice-popup-close-button"));
    actions->addWidget(close);
    column->addLayout(actions);
    shell::followTheme(this);
}

std::shared_ptr<platform::OneShot<bool>> openNoticePopup(QWidget* context, const Json& notices,
                                                         std::int64_t moreCount,
                                                         std::function<void()> onOpenAll) {
    QWidget* window = overlayWindowOf(context);
    if (window == nullptr)
        return nullptr;
    auto* overlay = new OverlayDialog(OverlayDialog::Placement::centredCard, window);
    overlay->setObjectName(QStringLiteral("notice-popup-overlay"));
    overlay->setCardLimits(480, 0.75);
    auto* layout = new QVBoxLayout(overlay->panel());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(
        new NoticePopupDialog(notices, moreCount, std::move(onOpenAll), overlay->panel()));
    // The pop-up's callers wait for a plain "closed", also when it goes with its window.
    auto closed = std::make_shared<platform::OneShot<bool>>();
    QObject::connect(overlay, &QObject::destroyed, [closed] { closed->complete(true); });
    QObject::connect(overlay, &QDialog::finished, [closed] { closed->complete(true); });
    overlay->openOverlay();
    return closed;
}

} // namespace corvalin::community
