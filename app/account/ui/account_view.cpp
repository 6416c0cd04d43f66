/*
 * Builds the account view as a tree of widgets from one AccountDetails value, with no later
 * updates. makeAccountView() puts a fixed header above a scroll area holding the avatar, the name,
 * the details card and the delete action. Label colours and scaled sizes are fixed during
 * construction, while the custom paint methods read the theme each time they draw. A change of
 * data, theme or scale therefore calls for a new view, which the caller makes. User actions leave
 * through the callbacks in AccountViewActions, which the copy buttons and the delete action hold
 * as their own copies.
 */
#include "account/ui/account_view.h"

#include "account/ui/account_pages_parts.h"
#include "account/ui/profile_ui_helpers.h"
#include "platform/haptics.h"
#include "shell/responsive_metrics.h"
#include "shell/ui/buttons.h"
#include "shell/ui/cards.h"
#include "shell/ui/elided_label.h"
#include "shell/ui/icon_glyphs.h"
#include "shell/ui/page_frame.h"
#include "shell/ui/shared_paint.h"
#include "shell/ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvalin::account {

using shell::scaleLength;

namespace {

// fromRgba() keeps the alpha byte, which the QColor constructor taking a QRgb would replace with
// full opacity.
QColor argb(std::uint32_t value) {
    return QColor::fromRgba(value);
}

// The names are drawn as text in the icon font, which turns them into glyphs. With no default
// case, a compiler can warn when a new DetailIcon is left out; a value outside the enum gives an
// empty name.
QString iconName(DetailIcon icon) {
    switch (icon) {
    case DetailIcon::person:
        return QStringLiteral("person");
    case DetailIcon::envelope:
        return QStringLiteral("email");
    case DetailIcon::key:
        return QStringLiteral("key");
    case DetailIcon::calendar:
        return QStringLiteral("calendar_today");
    case DetailIcon::referral:
        return QStringLiteral("card_giftcard");
    case DetailIcon::membership:
        return QStringLiteral("workspace_premium");
    }
    return {};
}

// The card's rows, separated by thin dividers in the outline colour at 10 %.
class DetailsCard : public QWidget {
public:
    // `c`: the colours of the page's theme (the card is made before it joins the page).
    DetailsCard(const AccountDetails& details, const AccountViewActions& actions,
                const shell::ThemeColors& c, QWidget* parent)
        : QWidget(parent) {
        // details, actions and c are used during construction and not stored, so they may be
        // temporary. What the copy buttons need later is copied in makeRow().
        setObjectName(QStringLiteral("account-details-card"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(px(scaleLength(16)), px(scaleLength(8)), px(scaleLength(8)),
                                   px(scaleLength(8)));
        column->setSpacing(0);
        bool first = true;
        for (const AccountDetailRow& row : details.rows) {
            // Dividers go before each row except the first, so three rows get two dividers and an
            // empty list gets none.
            if (!first) {
                auto* divider = new QWidget(this);
                divider->setFixedHeight(1);
                divider->setAutoFillBackground(true);
                QPalette fill = divider->palette();
                fill.setColor(QPalette::Window, shell::withOpacity(c.outline, 0.10));
                divider->setPalette(fill);
                column->addWidget(divider);
            }
            first = false;
            column->addWidget(makeRow(row, actions, c));
        }
    }

protected:
    // The background is drawn here because a plain QWidget has none of this shape. The inset of
    // 0.5 is half the pen's width and keeps the whole border inside the widget.
    void paintEvent(QPaintEvent*) override {
        const auto& theme = shell::themeOf(this);
        const auto& c = theme.colors();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double radius = scaleLength(theme.shapes().radii.card);
        painter.setPen(QPen(shell::withOpacity(c.outline, 0.10), 1));
        painter.setBrush(c.surface);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }

private:
    // Lays out one row as the icon, the label above its value, and a copy button if there is text
    // to copy. The key names the parts: "email" gives "email", "email-value" and "email-copy".
    QWidget* makeRow(const AccountDetailRow& detail, const AccountViewActions& actions,
                     const shell::ThemeColors& c) {
        auto* row = new QWidget(this);
        row->setObjectName(QString::fromStdString(detail.key));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, px(scaleLength(10)), 0, px(scaleLength(10)));
        line->setSpacing(px(scaleLength(12)));
        line->addWidget(new TintedIconBox(iconName(detail.icon), 36, 16, c.primary,
                                          shell::withOpacity(c.primary, 0.10), true, row));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(
            toneLabel(qs(detail.label), 12, 400, shell::withOpacity(c.onSurface, 0.6), row));
        // The label may shorten a long value to fit; the copy button works from copyText instead
        // of what is displayed.
        auto* value = new shell::ElidedLabel(row);
        value->setObjectName(QString::fromStdString(detail.key) + QStringLiteral("-value"));
        value->setText(qs(detail.value));
        value->setPixelSize(shell::scaleFontSize(15));
        value->setWeight(500);
        // A primary tone takes the accent colour, a muted one the text colour at 48 %, and other
        // tones the full text colour.
        const QColor ink = detail.tone == DetailTone::primary ? c.primary
                           : detail.tone == DetailTone::muted
                               ? shell::withOpacity(c.onSurface, 0.48)
                               : c.onSurface;
        value->setColour(ink);
        texts->addWidget(value);
        // The stretch gives the texts the spare width, which pushes the copy button to the right
        // edge.
        line->addLayout(texts, 1);
        if (detail.copyText) {
            auto* copy = new QToolButton(row);
            copy->setObjectName(QString::fromStdString(detail.key) + QStringLiteral("-copy"));
            copy->setAutoRaise(true);
            copy->setCursor(Qt::PointingHandCursor);
            copy->setText(QStringLiteral("content_copy"));
            copy->setFont(shell::materialIconFont(shell::scaleIconSize(18)));
            QPalette ink = copy->palette();
            ink.setColor(QPalette::ButtonText, c.primary);
            copy->setPalette(ink);
            // The lambda owns copies of the callback and both strings, since detail and actions
            // may be gone by the time of a click. actions.copy must be set when a row has
            // copyText, because calling an empty std::function throws. With row as the context
            // object, the connection ends when the row is destroyed.
            connect(copy, &QToolButton::clicked, row,
                    [copyAction = actions.copy, text = *detail.copyText,
                     message = detail.copiedMessage] { copyAction(text, message); });
            line->addWidget(copy);
        }
        return row;
    }
};

// The full-width red action with a border and the trash icon.
class DeleteAction : public QWidget {
public:
    DeleteAction(const QString& label, std::function<void()> onTap, const shell::ThemeColors& c,
                 QWidget* parent)
        : QWidget(parent), onTap_(std::move(onTap)) {
        setObjectName(QStringLiteral("account-delete-action"));
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(px(scaleLength(16)), px(scaleLength(16)), px(scaleLength(16)),
                                px(scaleLength(16)));
        row->setSpacing(px(scaleLength(8)));
        // Equal stretches at both ends keep the icon and the label together in the middle.
        row->addStretch(1);
        QLabel* icon = iconLabel(QStringLiteral("delete_outline"), 20, this);
        setTextColour(icon, c.error);
        row->addWidget(icon);
        row->addWidget(toneLabel(label, 16, 600, c.error, this));
        row->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& c = shell::themeOf(this).colors();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(shell::withOpacity(c.error, 0.30), 1));
        painter.setBrush(shell::withOpacity(c.error, 0.10));
        const double radius = scaleLength(12);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
    // A tap counts on release and within the widget, so pressing and then dragging off cancels it:
    // on a 300 x 50 action, a release at (310, 20) does nothing. An empty onTap_ is allowed and
    // ignored.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (rect().contains(event->position().toPoint()) && onTap_)
            onTap_();
    }

private:
    std::function<void()> onTap_;
};

} // namespace

// --- AccountAvatar -----------------------------------------------------------------------------

AccountAvatar::AccountAvatar(const AccountDetails& details, QWidget* parent)
    : QWidget(parent), letter_(qs(details.avatarLetter)), guest_(details.guest),
      active_(details.membershipActive), star_(details.starBadge) {
    setObjectName(QStringLiteral("account-avatar"));
    // The size is taken once from the scale in force now; a later change of scale needs a new
    // avatar.
    setFixedSize(sizeHint());
}

QSize AccountAvatar::sizeHint() const {
    // Room for the shadow under the circle.
    const int side = px(scaleLength(100));
    // At scale 1 this is 124 x 128 for a circle of 100. paintEvent() centres the circle across, 12
    // from either side, and starts it 8 from the top, which leaves 20 below. Changing these sums
    // also affects the spacing under the avatar in makeAccountView().
    return {side + px(scaleLength(24)), side + px(scaleLength(28))};
}

void AccountAvatar::paintEvent(QPaintEvent*) {
    const auto& c = shell::themeOf(this).colors();
    // The result is dereferenced unchecked, so the rules must have a style under both "active" and
    // "expired".
    const MembershipCardStyle& set = *membershipCardStyle(active_ ? "active" : "expired");
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = scaleLength(100);
    const QRectF circle((width() - side) / 2, scaleLength(8), side, side);
    shell::paintSoftShadow(painter, circle, side / 2, argb(set.shadowColor), 16, 4);
    const double ring = 3;
    painter.setPen(QPen(argb(set.borderColor), ring));
    painter.setBrush(shell::blendOver(c.primary, 0.12, c.surface));
    // A pen is centred on its path, so moving the ellipse in by half the ring, 1.5, puts the
    // ring's outer edge on the circle.
    painter.drawEllipse(circle.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2));
    painter.setPen(c.primary);
    // A guest gets the person icon, and letter_ is not used.
    if (guest_) {
        painter.setFont(shell::materialIconFont(shell::scaleIconSize(48)));
        painter.drawText(circle, Qt::AlignCenter, QStringLiteral("person"));
    } else {
        painter.setFont(shell::sizedFont(this, shell::scaleFontSize(40), 700));
        painter.drawText(circle, Qt::AlignCenter, letter_);
    }
    // star_ is a separate flag of the details and is not worked out from active_, which here just
    // selects the colours.
    if (!star_)
        return;
    const double badge = scaleLength(28);
    // The badge sits in the lower right corner of the circle's bounding square. At scale 1 the
    // square runs from (12, 8) to (112, 108), so the badge runs from (84, 80) to (112, 108).
    const QRectF star(circle.right() - badge, circle.bottom() - badge, badge, badge);
    // An outline in the surface colour sets the badge apart from the ring it overlaps.
    painter.setPen(QPen(c.surface, 3));
    painter.setBrush(argb(set.primary));
    painter.drawEllipse(star);
    painter.setPen(Qt::white);
    painter.setFont(shell::materialIconFont(shell::scaleIconSize(14)));
    painter.drawText(star, Qt::AlignCenter, QStringLiteral("star"));
}

// --- the view ----------------------------------------------------------------------------------

QWidget* makeAccountView(const AccountDetails& details, const QString& title,
                         const QString& sectionTitle, const QString& deleteLabel,
                         const AccountViewActions& actions, QWidget* parent) {
    // The theme comes from parent, because the new widgets are not yet in the tree. The parent
    // must therefore already be in place when the view is made.
    const auto& c = shell::themeOf(parent).colors();
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("account-view"));
    auto* page = new QVBoxLayout(body);
    const int side = px(scaleLength(16));
    // With no bottom margin, the scrolled content runs to the lower edge of the page.
    page->setContentsMargins(side, side, side, 0);
    page->setSpacing(px(scaleLength(12)));

    auto* header = new QWidget(body);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(px(scaleLength(12)));
    auto* back = new shell::RoundBackButton(actions.back, header);
    back->setObjectName(QStringLiteral("account-back"));
    headerRow->addWidget(back);
    QLabel* heading = toneLabel(title, 20, 600, c.onSurface, header, "account-title");
    headerRow->addWidget(heading, 1);
    // The header is added to the page and not to the scroll area, so the back button stays in view
    // while the details scroll.
    page->addWidget(header);

    auto* scroll = new QScrollArea(body);
    scroll->setObjectName(QStringLiteral("account-scroll"));
    // Keeps canvas as wide as the viewport, which the centring below depends on as there is no
    // horizontal scroll bar.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* canvas = new QWidget;
    canvas->setAutoFillBackground(false);
    auto* centring = new QHBoxLayout(canvas);
    centring->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget(canvas);
    content->setMaximumWidth(px(scaleLength(640)));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, px(scaleLength(8)), 0, 0);
    column->setSpacing(0);

    auto* avatarRow = new QHBoxLayout;
    avatarRow->addStretch(1);
    avatarRow->addWidget(new AccountAvatar(details, content));
    avatarRow->addStretch(1);
    column->addLayout(avatarRow);
    // The avatar widget already has 20 of room under its circle. Taking that off gives 16 - 20 =
    // -4 at scale 1, so that the gap of 16 is counted from the circle and not from the widget's
    // edge.
    column->addSpacing(px(scaleLength(16) - scaleLength(20)));
    QLabel* name =
        toneLabel(qs(details.displayName), 22, 700, c.onSurface, content, "account-display-name");
    name->setAlignment(Qt::AlignHCenter);
    column->addWidget(name);
    column->addSpacing(px(scaleLength(24)));
    column->addWidget(new shell::SectionHeader(sectionTitle, content));
    column->addSpacing(px(scaleLength(10)));
    column->addWidget(new DetailsCard(details, actions, c, content));
    column->addSpacing(px(scaleLength(32)));
    column->addWidget(new DeleteAction(deleteLabel, actions.deleteAction, c, content));
    column->addSpacing(px(scaleLength(24)));
    // Takes up the spare height when the viewport is taller than the content, so the rows stay at
    // the top.
    column->addStretch(1);

    centring->addStretch(1);
    // The weight of 100 against 1 on either side gives the content nearly all the width until it
    // meets its maximum. At scale 1, a canvas 1000 wide leaves it at 640 with 180 on each side.
    centring->addWidget(content, 100);
    centring->addStretch(1);
    scroll->setWidget(canvas);
    // The scroll area paints its widget's background unless told not to.
    canvas->setAutoFillBackground(false);
    page->addWidget(scroll, 1);
    // body was made without a parent and is handed to the frame here. The caller gets the frame
    // and is the one to remove it when it makes the next view.
    return new shell::PageFrame(body, std::nullopt, parent);
}

} // namespace corvalin::account
