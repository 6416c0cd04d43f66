/*
 * Builds the top block of a profile page in two forms: a membership card with quick links, or a
 * sign-in tile for a guest. Data flows one way: membershipCardData reads the services into plain
 * values, makeMembershipArea turns them into widgets, and taps leave through the ProfileNavigation
 * callbacks. The widgets keep no link to the services, so a change in the account shows only once
 * the block is built again. The card, its id row and the link tiles share one small class driven
 * by a tap and a paint callback, while the sign-in tile has state of its own, an animated value
 * that its painting reads.
 */
#include "account/ui/membership_card.h"

#include "account/profile_rules.h"
#include "account/profile_services.h"
#include "account/ui/profile_ui_helpers.h"
#include "account/ui/settings_entry.h"
#include "platform/haptics.h"
#include "shell/responsive_metrics.h"
#include "shell/tap_debouncer.h"
#include "shell/ui/cards.h"
#include "shell/ui/loading_spinner.h"
#include "shell/ui/page_layouts.h"
#include "shell/ui/responsive_update.h"
#include "shell/ui/shared_paint.h"
#include "shell/ui/theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace corvalin::account {

using shell::scaleLength;

namespace {

// A widget whose paint is a callback and whose release runs a tap (after a light haptic).
class TapArea : public QWidget {
public:
    // Either callback may be empty: the card passes no tap and so keeps the normal cursor, and the
    // id row passes no paint and shows just its children.
    TapArea(std::function<void()> onTap, std::function<void(QPainter&, QWidget&)> paint,
            QWidget* parent)
        : QWidget(parent), onTap_(std::move(onTap)), paint_(std::move(paint)) {
        if (onTap_)
            setCursor(Qt::PointingHandCursor);
        shell::followTheme(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // Calling an empty std::function throws, so a widget without a paint callback has to leave
        // before the call.
        if (!paint_)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paint_(p, *this);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Qt sends the release to the widget that took the press even when the pointer has left
        // it, so the position test lets a user cancel a tap by sliding away.
        if (!onTap_ || event->button() != Qt::LeftButton ||
            !rect().contains(event->position().toPoint()))
            return;
        platform::playHaptic(platform::HapticFeedback::lightImpact);
        onTap_();
    }

private:
    std::function<void()> onTap_;
    std::function<void(QPainter&, QWidget&)> paint_;
};

// fromRgba keeps the top byte as alpha, where the QColor constructor that takes a QRgb would
// ignore it and give an opaque colour.
QColor argb(std::uint32_t value) {
    return QColor::fromRgba(value);
}

// The card's header: the name and the account-information button, in a row from 420 units
// (times the text scale) wide, else one under the other.
class CardHeader : public QWidget {
public:
    CardHeader(const QString& name, std::function<void()> onAccount, QWidget* parent)
        : QWidget(parent) {
        layout_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
        layout_->setContentsMargins(0, 0, 0, 0);
        layout_->setSpacing(px(scaleLength(8)));
        name_ = plainLabel(name, this, "profile-name");
        name_->setFont(shell::sizedFont(this, shell::scaleFontSize(22), 700));
        name_->setWordWrap(true);
        layout_->addWidget(name_, 1);
        auto* button = new QToolButton(this);
        button->setObjectName(QStringLiteral("profile-account-info-button"));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setAutoRaise(true);
        button->setText(qs(profileTexts(parent).accountInformation()));
        button->setCursor(Qt::PointingHandCursor);
        // The callback is copied into the connection because the argument ends with the
        // constructor. It is run unchecked, so it must hold a function.
        QObject::connect(button, &QToolButton::clicked, this, [onAccount] {
            platform::playHaptic(platform::HapticFeedback::lightImpact);
            onAccount();
        });
        // The name has stretch 1 and takes the spare width of the row. The alignment keeps the
        // button at its own width when the layout turns into a column.
        layout_->addWidget(button, 0, Qt::AlignLeading);
        shell::followTheme(this);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // The limit grows with the text: at a scale of 1.5 the row needs 630, so a header 500 wide
        // puts the button below the name. Setting the direction it already has does nothing, so
        // this can run at each resize.
        const bool row = width() >= 420 * shell::ResponsiveMetrics::textScale();
        layout_->setDirection(row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    }
    void paintEvent(QPaintEvent*) override {
        // The colour is looked up at paint time and not in the constructor, so a repaint after a
        // theme change is enough to recolour the name.
        setTextColour(name_, shell::themeOf(this).colors().onSurface);
    }

private:
    QBoxLayout* layout_;
    QLabel* name_;
};

// The strings, the padding and the spacing are taken once, here, while the background looks up its
// colours again at each paint.
QWidget* makeCard(const MembershipCardData& data, const ProfileNavigation& navigation,
                  QWidget* parent) {
    auto* card = new TapArea(
        {},
        [](QPainter& p, QWidget& w) {
            const auto& colors = shell::themeOf(&w).colors();
            const double r = scaleLength(12);
            p.setPen(QPen(shell::withOpacity(colors.outline, 0.12), 1));
            p.setBrush(shell::blendOver(colors.primary, 0.055, colors.surface));
            // The 1 wide pen lies half inside and half outside the path, so the rectangle is
            // pulled in by 0.5 to keep the whole border within the widget.
            p.drawRoundedRect(QRectF(w.rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
        },
        parent);
    card->setObjectName(QStringLiteral("profile-membership-card"));
    auto* column = new QVBoxLayout(card);
    const int pad = px(scaleLength(18));
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(px(scaleLength(8)));
    // The lambda holds its own copy of open, as navigation is a reference that may be gone by the
    // time of the tap.
    column->addWidget(new CardHeader(
        data.name, [open = navigation.open] { open("/user"); }, card));

    auto* identity = plainLabel(data.identityLine, card, "profile-identity-line");
    identity->setFont(shell::sizedFont(card, shell::scaleFontSize(12)));
    identity->setWordWrap(true);
    column->addWidget(identity);

    // The id line: the masked id and a copy icon; a tap anywhere copies the full id.
    auto* idRow =
        new TapArea([copy = navigation.copyId, full = data.fullId] { copy(full); }, {}, card);
    idRow->setObjectName(QStringLiteral("profile-uid-row"));
    auto* idLayout = new QHBoxLayout(idRow);
    idLayout->setContentsMargins(0, 0, 0, 0);
    idLayout->setSpacing(px(scaleLength(6)));
    // Only the masked form goes into the label. The full id is held as a separate copy in the
    // row's tap callback.
    auto* idText = plainLabel(qs(profileTexts(parent).uid()) + QStringLiteral(": ") + data.maskedId,
                              idRow, "profile-uid-text");
    idText->setFont(shell::sizedFont(card, shell::scaleFontSize(12)));
    idLayout->addWidget(idText, 1);
    idLayout->addWidget(iconLabel(QStringLiteral("content_copy"), 15, idRow));
    column->addWidget(idRow);

    // The choice is made once, at build: when a label arrives later, the card has to be built
    // again to swap the spinner for the badge. The alignment keeps either one at its own size at
    // the start of the line.
    if (data.badgeLabel) {
        auto* badge = new MembershipBadge(*data.badgeLabel, card);
        column->addWidget(badge, 0, Qt::AlignLeading);
    } else {
        auto* spinner = new shell::LoadingSpinner(scaleLength(18), std::nullopt, 2, card);
        spinner->setObjectName(QStringLiteral("profile-membership-spinner"));
        column->addWidget(spinner, 0, Qt::AlignLeading);
    }
    auto* registered = plainLabel(data.registrationLine, card, "profile-registered-line");
    registered->setFont(shell::sizedFont(card, shell::scaleFontSize(12)));
    column->addWidget(registered);
    // Takes up the spare height when the card is made taller than its content, so the lines stay
    // together at the top.
    column->addStretch();
    return card;
}

// key serves both as the tile's object name and as the mark by which makeMembershipArea finds the
// devices link. key and route are bare pointers, so they must point to text that outlives the
// tiles, such as string literals.
struct QuickLink {
    const char* key;
    QString icon;
    QString title;
    const char* route;
    QColor colour;
};

QWidget* makeQuickLinkTile(const QuickLink& link, const QString& subtitle,
                           const ProfileNavigation& navigation, QWidget* parent) {
    // This colour goes to the icon and the subtitle and is fixed when the tile is built, while the
    // tile's background reads the theme at each paint.
    const QColor colour = link.colour;
    // The tap callback takes copies of open and of the route pointer, because link belongs to a
    // temporary list that ends with the caller's loop.
    auto* tile =
        new TapArea([open = navigation.open, route = link.route] { open(route); },
                    [](QPainter& p, QWidget& w) {
                        const auto& colors = shell::themeOf(&w).colors();
                        const double r = scaleLength(12);
                        p.setPen(QPen(shell::withOpacity(colors.outline, 0.12), 1));
                        p.setBrush(colors.surface);
                        p.drawRoundedRect(QRectF(w.rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
                    },
                    parent);
    tile->setObjectName(QString::fromLatin1(link.key));
    auto* column = new QVBoxLayout(tile);
    const int pad = px(scaleLength(12));
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(px(scaleLength(6)));
    // This layout starts without a parent; addLayout below hands it to the column.
    auto* top = new QHBoxLayout();
    auto* icon = iconLabel(link.icon, 16, tile);
    icon->setFixedSize(px(scaleLength(26)), px(scaleLength(26)));
    // A label does not fill its background by default, so without this the Window colour set below
    // would not show.
    icon->setAutoFillBackground(true);
    QPalette palette = icon->palette();
    palette.setColor(QPalette::Window, shell::withOpacity(colour, 0.14));
    palette.setColor(QPalette::WindowText, colour);
    icon->setPalette(palette);
    top->addWidget(icon);
    top->addStretch();
    top->addWidget(makeEntryChevron(tile));
    column->addLayout(top);
    auto* title = plainLabel(link.title, tile, "quick-link-title");
    title->setFont(shell::sizedFont(tile, shell::scaleFontSize(14), 700));
    title->setWordWrap(true);
    column->addWidget(title);
    auto* sub = plainLabel(subtitle, tile, "quick-link-subtitle");
    sub->setFont(shell::sizedFont(tile, shell::scaleFontSize(12)));
    sub->setWordWrap(true);
    setTextColour(sub, colour);
    column->addWidget(sub);
    column->addStretch();
    return tile;
}

// The order here is the order on screen: row by row in the signed-in grid, and along the single
// row of a visitor. signedOut changes just the icon of the orders link; keys and routes stay the
// same.
std::vector<QuickLink> quickLinks(const QObject* place, bool signedOut) {
    const auto& t = profileTexts(place);
    const auto& colors = shell::themeOf(place).colors();
    return {
        {"profile-wallet-entry", QStringLiteral("account_balance_wallet"), qs(t.wallet()),
         "/wallet", colors.primary},
        {"profile-orders-entry",
         signedOut ? QStringLiteral("confirmation_number") : QStringLiteral("receipt_long"),
         qs(t.order()), "/order", colors.secondary},
        {"profile-devices-entry", QStringLiteral("devices"), qs(t.devices()), "/device",
         colors.success},
        {"profile-referral-entry", QStringLiteral("group_add"), qs(t.referral()), "/referral",
         colors.warning},
    };
}

} // namespace

// Takes a snapshot: each value is copied or turned into text, so the result can be used without
// going back to services.
MembershipCardData membershipCardData(const ProfileServices& services, const QObject* place) {
    const auto& t = profileTexts(place);
    MembershipCardData data;
    const bool guest = services.isGuest();
    data.name = guest ? qs(t.guest()) : QString::fromStdString(services.displayName());
    const bool hasUsername = services.hasUsername();
    QString value;
    // For a guest neither username nor email is read; a fixed text stands in for the value.
    if (guest) {
        value = qs(t.notAvailable());
    } else {
        // An empty username counts as none, so the value falls back to the email. Without an email
        // it is empty and the line ends after the colon.
        const auto username = services.username();
        if (username && !username->empty())
            value = QString::fromStdString(*username);
        else
            value = QString::fromStdString(services.email().value_or(""));
    }
    data.identityLine = qs(hasUsername ? t.username() : t.email()) + QStringLiteral(": ") + value;
    data.fullId = services.accountKey();
    // The mask is made from the key that the copy action hands out, so fullId has to be set first.
    data.maskedId = QString::fromStdString(maskUserId(data.fullId));
    // When the helper returns no label, badgeLabel stays unset, and makeCard takes that as the
    // sign to show a spinner.
    if (const auto label =
            membershipStatusLabel(services.membership(), services.membershipLoading()))
        data.badgeLabel = QString::fromStdString(*label);
    data.registrationLine =
        qs(t.registered()) + QStringLiteral(": ") +
        QString::fromStdString(registrationDateText(services.registrationDate()));
    data.deviceCount = services.deviceCount();
    return data;
}

QWidget* makeMembershipArea(const MembershipCardData& data, const ProfileNavigation& navigation,
                            QWidget* parent) {
    auto* area = new QWidget(parent);
    area->setObjectName(QStringLiteral("profile-membership-area"));
    QWidget* card = makeCard(data, navigation, area);

    auto* links = new QWidget(area);
    links->setObjectName(QStringLiteral("profile-quick-links"));
    auto* grid = new QGridLayout(links);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(px(scaleLength(12)));
    const QString common = qs(profileTexts(parent).viewDetails());
    int index = 0;
    // The temporary list lives until the loop ends, so the reference link stays valid in each
    // turn.
    for (const QuickLink& link : quickLinks(parent, false)) {
        QString subtitle = common;
        // The string_view makes this compare characters, where two plain pointers would compare
        // addresses. A count of 3 shows as "3", while 0 leaves the common text in place.
        if (std::string_view(link.key) == "profile-devices-entry" && data.deviceCount > 0)
            subtitle = QString::number(data.deviceCount);
        // Two columns: indices 0 to 3 land at (0,0), (0,1), (1,0) and (1,1).
        grid->addWidget(makeQuickLinkTile(link, subtitle, navigation, links), index / 2, index % 2);
        ++index;
    }
    // Equal stretch shares spare height evenly between the two rows. A fifth link would open a
    // third row, which has no stretch set here.
    grid->setRowStretch(0, 1);
    grid->setRowStretch(1, 1);
    new shell::TwoPaneLayout(card, links, 6, 4, 760, area);
    return area;
}

QWidget* makeSignedOutLinks(const ProfileNavigation& navigation, QWidget* parent) {
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("profile-signed-out-links"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(scaleLength(12)));
    column->addWidget(
        new shell::SectionHeader(qs(profileTexts(parent).accountInformation()), section));
    auto* row = new QHBoxLayout();
    row->setSpacing(px(scaleLength(12)));
    const QString common = qs(profileTexts(parent).viewDetails());
    // No account data is passed in, so there is no device count to show and the tiles share one
    // subtitle. Stretch 1 for each gives them equal shares of the width.
    for (const QuickLink& link : quickLinks(parent, true))
        row->addWidget(makeQuickLinkTile(link, common, navigation, section), 1);
    column->addLayout(row);
    return section;
}

MembershipBadge::MembershipBadge(const QString& label, QWidget* parent)
    : QWidget(parent), label_(label) {
    setObjectName(QStringLiteral("profile-membership-badge"));
    // sizeHint measures with the widget's font and the painter starts with that same font, so the
    // size has to be set here and not in paintEvent alone.
    setFont(shell::sizedFont(this, shell::scaleFontSize(10), 700));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize MembershipBadge::sizeHint() const {
    // Capitals are measured because capitals are painted; the label as given could be narrower and
    // its text would be cut. The padding comes to 10 scaled units at each side and 4 above and
    // below.
    const QSize text = fontMetrics().size(Qt::TextSingleLine, label_.toUpper());
    return {text.width() + px(scaleLength(20)), text.height() + px(scaleLength(8))};
}

void MembershipBadge::paintEvent(QPaintEvent*) {
    // The lookup uses the label as given, while only the drawn text is turned into capitals.
    const BadgeGradient gradient = membershipBadgeColors(label_.toStdString());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(rect().topLeft(), rect().topRight());
    fill.setColorAt(0, argb(gradient.from));
    fill.setColorAt(1, argb(gradient.to));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    // Half the height is the largest radius that fits. At scale 1 a badge 20 high gets min(24, 10)
    // = 10, which makes its ends fully round.
    const double r = std::min(scaleLength(24), height() / 2.0);
    p.drawRoundedRect(QRectF(rect()), r, r);
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, label_.toUpper());
}

namespace {

// This margin is added to the padding in the constructor and taken off the painted tile in
// paintEvent. Both must use the same value, or the content would sit off its place inside the
// outline.
constexpr int kGlowMargin = 10;

// 16 short arcs turning around the avatar, in the brand's blues and teals.
void paintLoginGuideRing(QPainter& p, const QRectF& box, double v) {
    static const std::uint32_t kColours[6] = {0xFF0B3D91, 0xFF062763, 0xFF1269E8,
                                              0xFF55BDF6, 0xFF79D7CC, 0xFFA7E8DE};
    // At scale 1 the avatar box is 56 wide, so the radius is 28 - 4 = 24. The disc that paintEvent
    // draws is 48 wide, so the arcs run along its rim.
    const double radius = box.width() / 2 - 4;
    const QRectF circle(box.center().x() - radius, box.center().y() - radius, 2 * radius,
                        2 * radius);
    for (int j = 0; j < 16; ++j) {
        // Angles are in radians. Sixteen steps of 0.39 make 6.24, just short of the full circle of
        // 6.28, so the arcs are spread almost evenly. v adds one whole turn as it goes from 0 to
        // 1.
        const double start = j * 0.39 + v * 2 * 3.14159;
        const double phase = j / 16.0 + v;
        QColor colour = argb(kColours[j % 6]);
        // Taking the fraction of the phase wraps it, so opacity stays from 0.7 to just under 1.
        // Arc 8 at v = 0.75 has phase 1.25, fraction 0.25 and opacity 0.775.
        colour.setAlphaF(static_cast<float>(0.7 + 0.3 * (phase - std::floor(phase))));
        QPen pen(colour, 2.5);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        // Qt counts sixteenths of a degree, counter-clockwise.
        const double toSixteenths = 180.0 / 3.14159265358979 * 16;
        // Both angles are negated so that a growing v turns the ring clockwise. Each arc covers
        // 0.15 of its 0.39 step, about 8.6 degrees, and the rest is the gap to the next.
        p.drawArc(circle, static_cast<int>(-start * toSixteenths),
                  static_cast<int>(-0.15 * toSixteenths));
    }
}

} // namespace

GuestTile::GuestTile(bool showLoginGuide, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("profile-sign-in-tile"));
    shell::updateResponsiveMetrics(this);
    const auto& t = profileTexts(parent);
    auto* row = new QHBoxLayout(this);
    // Room around the tile for the guide's glow.
    const int pad = px(scaleLength(16)) + kGlowMargin;
    row->setContentsMargins(pad, pad, pad, pad);
    row->setSpacing(px(scaleLength(14)));
    // avatar_ holds just the icon and reserves the space. The disc and the ring are painted by the
    // tile itself, and as a parent paints before its children, they lie beneath the icon.
    avatar_ = new QWidget(this);
    avatar_->setFixedSize(px(scaleLength(56)), px(scaleLength(56)));
    auto* avatarLayout = new QHBoxLayout(avatar_);
    avatarLayout->setContentsMargins(0, 0, 0, 0);
    avatarLayout->addWidget(iconLabel(QStringLiteral("person"), 24, avatar_));
    row->addWidget(avatar_);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(px(scaleLength(2)));
    auto* title = plainLabel(qs(t.guest()), this, "profile-guest-title");
    title->setFont(shell::sizedFont(this, shell::scaleFontSize(16), 600));
    texts->addWidget(title);
    auto* hint = plainLabel(qs(t.pleaseLoginToContinue()), this, "profile-sign-in-hint");
    hint->setFont(shell::sizedFont(this, shell::scaleFontSize(13)));
    texts->addWidget(hint);
    row->addLayout(texts, 1);
    row->addWidget(makeEntryChevron(this));
    setCursor(Qt::PointingHandCursor);

    guide_ = new QVariantAnimation(this);
    guide_->setStartValue(0.0);
    guide_->setEndValue(1.0);
    guide_->setDuration(1200);
    guide_->setEasingCurve(QEasingCurve::InOutCubic);
    // Painting reads guideValue_ and not the animation, which is why setGuide can also set the
    // value by hand.
    connect(guide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        guideValue_ = value.toDouble();
        update();
    });
    // Back and forth: each run ends by turning round.
    connect(guide_, &QVariantAnimation::finished, this, [this] {
        // setGuide clears the flag before it stops the animation, so a finished signal that comes
        // after that cannot start another run.
        if (!guideRunning_)
            return;
        // An animation started backward begins at its end value, so the value goes on from 1 down
        // to 0 without a jump.
        guide_->setDirection(guide_->direction() == QAbstractAnimation::Forward
                                 ? QAbstractAnimation::Backward
                                 : QAbstractAnimation::Forward);
        guide_->start();
    });
    shell::followTheme(this);
    // Comes last because setGuide uses guide_ and relies on the connections above. With false it
    // returns at once, as guideRunning_ starts out false.
    setGuide(showLoginGuide);
}

void GuestTile::setGuide(bool on) {
    // A repeated call with true must not restart the pulse from 0 in the middle of a run.
    if (on == guideRunning_)
        return;
    guideRunning_ = on;
    if (!on) {
        guide_->stop();
        guideValue_ = 0;
    } else if (shell::animationsEnabled()) {
        // The guide may have been stopped on its way back; without this reset the next start would
        // begin at 1 and fade out.
        guide_->setDirection(QAbstractAnimation::Forward);
        guide_->start();
    } else {
        // The animation is not started here, so no tick will ever set the value. Left at 0, the
        // glow and the border would be fully transparent.
        guideValue_ = 1;
    }
    // With the guide off or standing still no tick follows, so the repaint has to be asked for
    // here.
    update();
}

void GuestTile::paintEvent(QPaintEvent*) {
    const auto& colors = shell::themeOf(this).colors();
    // findChildren looks at all depths, so labels inside other children are coloured too. The hint
    // is told apart by its object name, which must match the one given in the constructor.
    for (auto* label : findChildren<QLabel*>())
        setTextColour(label, label->objectName() == "profile-sign-in-hint"
                                 ? shell::withOpacity(colors.onSurface, 0.6)
                                 : colors.onSurface);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double r = scaleLength(12);
    const QRectF tile =
        QRectF(rect()).adjusted(kGlowMargin, kGlowMargin, -kGlowMargin, -kGlowMargin);
    // The glow is painted before the tile, which then covers its inner part. A guideValue_ of 0.5
    // gives the glow an opacity of 0.15 and the border 0.25.
    if (guideRunning_) {
        shell::paintSoftShadow(p, tile, r, shell::withOpacity(colors.primary, 0.3 * guideValue_),
                               20, 0);
    }
    p.setBrush(colors.surface);
    p.setPen(guideRunning_ ? QPen(shell::withOpacity(colors.primary, 0.5 * guideValue_), 2)
                           : QPen(shell::withOpacity(colors.outline, 0.2), 1));
    p.drawRoundedRect(tile, r, r);
    // geometry() is given in the tile's own coordinates, the same as the painter's, so the disc
    // and ring follow the avatar wherever the layout puts it, also when mirrored for
    // right-to-left.
    const QRectF box(avatar_->geometry());
    const double avatarSize = scaleLength(48);
    p.setPen(Qt::NoPen);
    p.setBrush(shell::withOpacity(colors.primary, 0.12));
    p.drawEllipse(box.center(), avatarSize / 2, avatarSize / 2);
    if (guideRunning_)
        paintLoginGuideRing(p, box, guideValue_);
}

void GuestTile::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    platform::playHaptic(platform::HapticFeedback::lightImpact);
    // The guide stops before the callback runs, so code called from onTap_ already sees
    // guideRunning() as false. The stop and the haptic happen even when no callback was given.
    setGuide(false);
    if (onTap_)
        onTap_();
}

} // namespace corvalin::account
