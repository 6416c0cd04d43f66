/*
 * Turns the sign-in state and the membership JSON into one of four cards and keeps the current
 * card in a section widget. membershipView chooses the face and prepares its texts,
 * makeMembershipFace hands them to the matching builder, and MembershipSection swaps the whole
 * card when the supply reports a change. The builders give colours as functions of the theme
 * instead of fixed values, apart from a few constants in the active card. Button callbacks are
 * copied into the buttons, so a card does not depend on the section's copy of the actions.
 */
#include "shop/ui/membership_card.h"

#include "platform/haptics.h"
#include "shell/responsive_metrics.h"
#include "shop/shop_card_rules.h"
#include "shop/shop_supply.h"
#include "shop/ui/shop_paint.h"
#include "shop/ui/shop_texts.h"

#include <QBoxLayout>
#include <QPainter>

namespace corvalin::shop {
namespace {

using shell::ThemeColors;
using shell::withOpacity;

// The thin rounded bar of the share of the period still to run.
class RemainingBar : public QWidget {
public:
    // The value is a share from 0 to 1 and is stored as given; painting limits it. It has no
    // setter because a change of membership builds a new card with a new bar.
    RemainingBar(double value, QWidget* parent) : QWidget(parent), value_(value) {
        setFixedHeight(px(shell::scaleLength(3)) + 0);
        shell::followTheme(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // The colours are read at each paint, so none is stored that could go stale after a theme
        // change.
        const auto& c = shell::themeOf(this).colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Half the height as radius makes both ends full half circles, for the pale track and the
        // fill alike.
        const double r = height() / 2.0;
        p.setBrush(withOpacity(c.primary, 0.1));
        p.drawRoundedRect(QRectF(rect()), r, r);
        // The clamp keeps the fill inside the track: at a width of 300, a value of 0.25 fills 75,
        // 1.4 fills 300 and -0.2 fills nothing.
        const double w = width() * std::clamp(value_, 0.0, 1.0);
        if (w > 0) {
            p.setBrush(c.primary);
            // The fill starts at the reading side. Right to left, a fill of 75 in a width of 300
            // starts at x = 225 and ends at the right edge.
            const bool rtl = layoutDirection() == Qt::RightToLeft;
            p.drawRoundedRect(QRectF(rtl ? width() - w : 0, 0, w, height()), r, r);
        }
    }

private:
    double value_;
};

// A 40 by 40 rounded square holding an icon in `colour` over the colour at `opacity`.
ThemedBox* iconSquare(const QString& icon, ColourOf colour, double opacity, QWidget* parent) {
    const double r = shell::scaleLength(10);
    // The colour function is captured by value because the box calls it after this function has
    // returned. The same function tints the glyph at full strength, so icon and background keep
    // one hue.
    auto* square = new ThemedBox(
        {[colour, opacity](const ThemeColors& c) { return withOpacity(colour(c), opacity); },
         {},
         {},
         1,
         {r, r, r, r}},
        parent);
    const int side = px(shell::scaleLength(40));
    square->setFixedSize(side, side);
    auto* layout = new QVBoxLayout(square);
    // Without margins the glyph's label gets the whole fixed square to itself.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* glyph = iconLabel(icon, square, 22);
    square->tint(glyph, colour);
    layout->addWidget(glyph);
    return square;
}

QWidget* signedOutFace(const MembershipActions& actions, QWidget* parent) {
    const auto& texts = shopTexts(parent);
    const double r = shell::scaleLength(16);
    auto* box = new ThemedBox({[](const ThemeColors& c) { return c.surface; },
                               {},
                               [](const ThemeColors& c) { return withOpacity(c.primary, 0.16); },
                               1,
                               {r, r, r, r}},
                              parent);
    box->setObjectName("shop-membership-signed-out-state");
    auto* column = new QVBoxLayout(box);
    const int pad = px(shell::scaleLength(18));
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(px(shell::scaleLength(14)));
    auto* row = new QHBoxLayout();
    row->setSpacing(px(shell::scaleLength(12)));
    row->addWidget(iconSquare(
        "card_membership", [](const ThemeColors& c) { return c.primary; }, 0.08, box));
    auto* words = new QVBoxLayout();
    auto* title = plainLabel(qs(texts.authenticationRequiredForFullAccess()), box, 15, 600);
    title->setWordWrap(true);
    box->tint(title, [](const ThemeColors& c) { return c.onSurface; });
    auto* subtitle = plainLabel(qs(texts.pleaseLoginToContinue()), box, 13);
    subtitle->setWordWrap(true);
    box->tint(subtitle, [](const ThemeColors& c) { return withOpacity(c.onSurface, 0.58); });
    words->addWidget(title);
    words->addWidget(subtitle);
    // The stretch of 1 gives the texts all the spare width beside the icon, which the word wrap of
    // title and subtitle needs to work with.
    row->addLayout(words, 1);
    column->addLayout(row);
    // The sign-in callback takes no widget, so it can go straight in as the button's handler.
    // Renew and upgrade want the button itself as argument, which exists only after construction,
    // so those are connected afterwards.
    auto* signIn = new ShopButton(
        qs(texts.signIn()), "login", ShopButton::Style::outlined,
        [](const ThemeColors& c) { return c.primary; }, actions.signIn, box);
    signIn->setObjectName("shop-membership-sign-in");
    column->addWidget(signIn);
    return box;
}

// The card for the none face. It offers text only and has no button, hence no actions parameter.
QWidget* emptyFace(QWidget* parent) {
    const auto& texts = shopTexts(parent);
    const double r = shell::scaleLength(16);
    auto* box = new ThemedBox({[](const ThemeColors& c) { return c.surface; },
                               {},
                               [](const ThemeColors& c) { return withOpacity(c.outline, 0.2); },
                               1,
                               {r, r, r, r}},
                              parent);
    box->setObjectName("shop-membership-empty-state");
    auto* column = new QVBoxLayout(box);
    const int pad = px(shell::scaleLength(24));
    column->setContentsMargins(pad, pad, pad, pad);
    auto* text = plainLabel(qs(texts.chooseYourMembershipPackage()), box, 14);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    box->tint(text, [](const ThemeColors& c) { return withOpacity(c.onSurface, 0.5); });
    column->addWidget(text);
    return box;
}

QWidget* expiredFace(const MembershipView& view, const MembershipActions& actions,
                     QWidget* parent) {
    const auto& texts = shopTexts(parent);
    const double r = shell::scaleLength(16);
    auto* box = new ThemedBox({[](const ThemeColors& c) { return c.surface; },
                               {},
                               [](const ThemeColors& c) { return withOpacity(c.error, 0.2); },
                               1,
                               {r, r, r, r}},
                              parent);
    // The active card carries the same object name, so a lookup by this name finds either one; the
    // renew button is what exists only here.
    box->setObjectName("shop-membership-card");
    auto* row = new QHBoxLayout(box);
    const int pad = px(shell::scaleLength(16));
    row->setContentsMargins(pad, pad, pad, pad);
    row->setSpacing(px(shell::scaleLength(12)));
    row->addWidget(iconSquare(
        "warning", [](const ThemeColors& c) { return c.error; }, 0.1, box));
    auto* words = new QVBoxLayout();
    auto* title = plainLabel(QString::fromStdString(view.title), box, 15, 600);
    title->setObjectName("membership-title");
    title->setWordWrap(true);
    box->tint(title, [](const ThemeColors& c) { return c.onSurface; });
    auto* date = plainLabel(QString::fromStdString(view.dateLine), box, 13);
    date->setObjectName("membership-date");
    date->setWordWrap(true);
    box->tint(date, [](const ThemeColors& c) { return withOpacity(c.onSurface, 0.5); });
    words->addWidget(title);
    words->addWidget(date);
    row->addLayout(words, 1);
    auto* renew = new ShopButton(
        qs(texts.renewMembership()), {}, ShopButton::Style::text,
        [](const ThemeColors& c) { return c.primary; }, {}, box);
    renew->setObjectName("renew-membership-button");
    // The button is also the context object of the connection, so the lambda goes away with it and
    // the captured pointer is valid whenever it runs. The callback is copied since `actions` is
    // only a reference. The haptic plays even when no callback is set.
    QObject::connect(renew, &QAbstractButton::clicked, renew, [renew, renew_ = actions.renew] {
        platform::playHaptic(platform::HapticFeedback::lightImpact);
        if (renew_)
            renew_(renew);
    });
    row->addWidget(renew);
    return box;
}

// Serves both the trial and the active face. A trial differs in two places: a border of 1.5 scaled
// instead of 1, and the upgrade button at the end.
QWidget* activeFace(const MembershipView& view, const MembershipActions& actions, QWidget* parent) {
    const auto& texts = shopTexts(parent);
    const bool trial = view.face == MembershipFace::trial;
    const double r = shell::scaleLength(16);
    ThemedBox::Look look;
    // The gradient is made from the rectangle passed in, so its diagonal follows the card's size.
    // The primary share falls from 0.12 at the top left to 0.04 at the bottom right, in both
    // layout directions.
    look.brush = [](const ThemeColors& c, const QRectF& box) {
        QLinearGradient gradient(box.topLeft(), box.bottomRight());
        gradient.setColorAt(0, shell::blendOver(c.primary, 0.12, c.surface));
        gradient.setColorAt(1, shell::blendOver(c.primary, 0.04, c.surface));
        return QBrush(gradient);
    };
    look.border = [](const ThemeColors& c) { return c.outline; };
    look.borderWidth = trial ? shell::scaleLength(1.5) : 1;
    look.radii = {r, r, r, r};
    auto* box = new ThemedBox(look, parent);
    box->setObjectName("shop-membership-card");
    auto* column = new QVBoxLayout(box);
    const int pad = px(shell::scaleLength(18));
    column->setContentsMargins(pad, pad, pad, pad);
    // The column adds no spacing of its own because the gaps differ: 10 above the bar, 8 below it,
    // none between the date and the remaining time, and 10 above the upgrade button.
    column->setSpacing(0);

    auto* row = new QHBoxLayout();
    auto* words = new QVBoxLayout();
    auto* title = plainLabel(QString::fromStdString(view.title), box, 18, 700);
    title->setObjectName("membership-title");
    title->setWordWrap(true);
    box->tint(title, [](const ThemeColors& c) { return c.onSurface; });
    auto* subtitle = plainLabel(QString::fromStdString(view.subtitle), box, 13);
    subtitle->setObjectName("membership-subtitle");
    box->tint(subtitle, [](const ThemeColors& c) { return withOpacity(c.onSurface, 0.6); });
    words->addWidget(title);
    words->addWidget(subtitle);
    row->addLayout(words, 1);
    row->addWidget(iconSquare(
                       QString::fromStdString(view.statusIcon),
                       [](const ThemeColors& c) { return c.primary; }, 0.1, box),
                   0, Qt::AlignTop);
    column->addLayout(row);
    column->addSpacing(px(shell::scaleLength(10)));
    auto* bar = new RemainingBar(view.progress, box);
    bar->setObjectName("membership-progress");
    column->addWidget(bar);
    column->addSpacing(px(shell::scaleLength(8)));
    auto* date = plainLabel(QString::fromStdString(view.dateLine), box, 13);
    date->setObjectName("membership-date");
    box->tint(date, [](const ThemeColors& c) { return withOpacity(c.onSurface, 0.5); });
    column->addWidget(date);
    // An empty text adds no label at all, so no blank line is left under the date.
    if (!view.remaining.empty()) {
        auto* remaining = plainLabel(QString::fromStdString(view.remaining), box, 13, 500);
        remaining->setObjectName("membership-remaining");
        // The tone is copied out because `view` is a local of makeMembershipFace and is gone by
        // the time a later theme change calls the tint function. Capturing `view` by reference
        // would dangle.
        const RemainingTone tone = view.tone;
        box->tint(remaining, [tone](const ThemeColors& c) {
            return tone == RemainingTone::urgent ? c.error
                   : tone == RemainingTone::soon ? argb(0xFFFF9800)
                                                 : c.primary;
        });
        column->addWidget(remaining);
    }
    if (trial) {
        column->addSpacing(px(shell::scaleLength(10)));
        auto* upgrade = new ShopButton(qs(texts.upgradeMembership()), "arrow_circle_up",
                                       ShopButton::Style::gradient, {}, {}, box);
        upgrade->setObjectName("trial-upgrade-button");
        // These two colours are constants, so the upgrade button looks the same in each theme.
        upgrade->setGradient(argb(0xFF2196F3), argb(0xFF00BCD4));
        // Wired like the renew button, with the button as context and argument, but this handler
        // plays no haptic.
        QObject::connect(upgrade, &QAbstractButton::clicked, upgrade,
                         [upgrade, run = actions.upgrade] {
                             if (run)
                                 run(upgrade);
                         });
        column->addWidget(upgrade);
    }
    return box;
}

} // namespace

// The view lives only for this call. The builders copy its strings into labels and its values into
// widgets or lambdas, and a new builder has to do the same.
QWidget* makeMembershipFace(bool signedIn, const std::optional<Json>& membership,
                            const MembershipActions& actions, QWidget* parent) {
    const MembershipView view = membershipView(shopTexts(parent), signedIn, membership);
    switch (view.face) {
    case MembershipFace::signedOut:
        return signedOutFace(actions, parent);
    case MembershipFace::none:
        return emptyFace(parent);
    case MembershipFace::expired:
        return expiredFace(view, actions, parent);
    // Both cases leave the switch for the shared builder below, so the function ends in a return
    // for any value of the enum.
    case MembershipFace::trial:
    case MembershipFace::active:
        break;
    }
    return activeFace(view, actions, parent);
}

MembershipSection::MembershipSection(ShopSupply* supply, MembershipActions actions, QWidget* parent)
    : QWidget(parent), supply_(supply), actions_(std::move(actions)) {
    setObjectName("shop-membership-section");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Once connected, the section also follows a later sign-out, because rebuild asks for the
    // sign-in state again on each change.
    if (supply_ && supply_->isAuthenticated())
        connect(supply_, &ShopSupply::changed, this, &MembershipSection::rebuild);
    // The layout must be installed before this call, since rebuild adds the face through layout().
    rebuild();
}

// Reads everything afresh from the supply. The supply is held by a QPointer, so if it has been
// destroyed this builds the card for a signed-out user without a membership.
void MembershipSection::rebuild() {
    const bool signedIn = supply_ && supply_->isAuthenticated();
    const auto membership = supply_ ? supply_->membership() : std::nullopt;
    if (face_ != nullptr) {
        // Out of the tree at once; deleted later, since a tap inside it may be on the stack.
        face_->hide();
        // Losing its parent also takes the old face out of the layout, so faces do not pile up
        // there. From here on nothing owns it, and the deleteLater that follows is what frees it.
        face_->setParent(nullptr);
        face_->deleteLater();
    }
    face_ = makeMembershipFace(signedIn, membership, actions_, this);
    layout()->addWidget(face_);
}

} // namespace corvalin::shop
