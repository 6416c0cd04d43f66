/*
 * Builds the invite card, its link rows and the poster card from the referral code, tier, domains
 * and bonuses that the services hold at that moment. The code and tier badge are shown in any
 * case, link rows appear only for a usable code, and the poster exists only while there are reward
 * days. Taps go to the shared ReferralActions object, which copies, shares or saves; the widgets
 * reach it through QPointer because they may outlive it. The poster builder also tells the actions
 * which share card is current, or that there is none, so it changes state outside its own widgets.
 */
#include "community/ui/invite_tab.h"

#include "community/referral_links.h"
#include "community/referral_palette.h"
#include "community/referral_services.h"
#include "community/referral_tiers.h"
#include "community/ui/referral_actions.h"
#include "community/ui/referral_parts.h"
#include "community/ui/share_card.h"
#include "platform/coroutines.h"
#include "platform/haptics.h"
#include "shell/responsive_metrics.h"
#include "shell/ui/shared_paint.h"
#include "texts/app_localizations.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QVBoxLayout>

#include <cmath>

namespace corvalin::community {
namespace {

using shop::argb;
using shop::px;

// Replacing the families keeps the size and weight set by sizedFont. The typewriter hint steers Qt
// to a similar font when neither named family is installed. The spacing is absolute, in pixels
// added between letters, and is not scaled with the screen: 3 for the code, 0 for links.
QFont monospaced(const QWidget* widget, double size, int weight, double spacing) {
    QFont font = shell::sizedFont(widget, shell::scaleFontSize(size), weight);
    font.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    font.setStyleHint(QFont::TypeWriter);
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

// A small icon button in the primary colour.
shop::ShopButton* iconButton(const QString& icon, const char* key, std::function<void()> onTap,
                             QWidget* parent) {
    auto* button =
        new shop::ShopButton({}, icon, shop::ShopButton::Style::text, {}, std::move(onTap), parent);
    button->setObjectName(key);
    button->setDesignHeight(36);
    // The width is fixed so that the buttons take the same space in each row and the text beside
    // them gets the rest.
    button->setFixedWidth(px(shell::scaleLength(40)));
    return button;
}

// Both colours derive from the theme's primary colour through functions instead of stored values,
// so the box holds no colour of one particular theme.
ThemedBox* insetBox(QWidget* parent) {
    ThemedBox::Look look;
    look.fill = [](const shell::ThemeColors& c) { return shell::withOpacity(c.primary, 0.06); };
    look.border = [](const shell::ThemeColors& c) { return shell::withOpacity(c.primary, 0.15); };
    const double r = shell::scaleLength(12);
    look.radii = {r, r, r, r};
    return new ThemedBox(look, parent);
}

QWidget* tierBadge(std::int64_t tier, QWidget* parent) {
    const auto& texts = referralTexts(parent);
    // The raw tier is never used as an index itself; referralTierIndex turns it into a position in
    // the style table first.
    const ReferralTierStyle& style = referralTierStyles()[referralTierIndex(tier)];
    ThemedBox::Look look;
    look.brush = [](const shell::ThemeColors&, const QRectF& box) {
        QLinearGradient gradient(box.topLeft(), box.bottomRight());
        gradient.setColorAt(0, argb(kBrandTeal));
        gradient.setColorAt(1, argb(kBrandGreen));
        return QBrush(gradient);
    };
    // The radius of 40 is half the side of 80 set below, which makes the badge a circle. Change
    // both together.
    const double r = shell::scaleLength(40);
    look.radii = {r, r, r, r};
    auto* badge = new ThemedBox(look, parent);
    badge->setObjectName("referral-tier-badge");
    const int side = px(shell::scaleLength(80));
    badge->setFixedSize(side, side);
    auto* column = new QVBoxLayout(badge);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(0);
    // This stretch and the equal one at the end centre the icon and name vertically as one group.
    column->addStretch(1);
    auto* icon = shop::iconLabel(qtext(referralTierIcon(style.icon)), badge, 28);
    badge->tint(icon, [](const shell::ThemeColors&) { return argb(kWhite); });
    column->addWidget(icon, 0, Qt::AlignCenter);
    auto* name =
        fixedColourLabel(qtext(localizedTierName(texts, style.name)), argb(kWhite), 12, 700, badge);
    name->setObjectName("referral-tier-name");
    name->setAlignment(Qt::AlignCenter);
    column->addWidget(name);
    column->addStretch(1);
    return badge;
}

} // namespace

// Stacks the title and subtitle over a tinted box holding the link and its two buttons. The
// strings are copied into the button callbacks, so the caller's arguments need not live longer
// than the call. The inner object names are the same in every link row, so the caller names the
// returned row to tell rows apart.
QWidget* buildLinkRow(const std::string& code, const std::string& link, const QString& title,
                      const QString& subtitle, ReferralActions& actions, QWidget* parent) {
    auto* row = new ThemedBox({}, parent);
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(shell::scaleLength(4)));
    column->addWidget(themedLabel(row, title, onSurfaceAt(1.0), 14, 600, row));
    auto* sub = themedLabel(row, subtitle, onSurfaceAt(0.55), 12, 400, row);
    sub->setWordWrap(true);
    column->addWidget(sub);

    ThemedBox* box = insetBox(row);
    auto* line = new QHBoxLayout(box);
    const int pad = px(shell::scaleLength(8));
    // The end margin is half the pad, by integer division: a pad of 8 gives 4, against 12 on the
    // icon's side.
    line->setContentsMargins(px(shell::scaleLength(12)), pad, pad / 2, pad);
    line->setSpacing(px(shell::scaleLength(8)));
    auto* icon = shop::iconLabel("link", box, 18);
    box->tint(icon, [](const shell::ThemeColors& c) { return c.primary; });
    line->addWidget(icon);
    auto* text = new WrappedText(qtext(link), monospaced(box, 13, 600, 0), referralInk, 2, box);
    text->setObjectName("referral-link-text");
    // A link reads left to right in every language, so the direction is fixed here instead of
    // being inherited from a right-to-left layout.
    text->setLayoutDirection(Qt::LeftToRight);
    line->addWidget(text, 1, Qt::AlignVCenter);
    // The QPointer turns null when the actions object is destroyed, so a late tap does nothing
    // instead of using a dangling reference.
    line->addWidget(iconButton(
        "content_copy", "referral-link-copy",
        [owner = QPointer(&actions), link] {
            if (owner)
                owner->copyLink(link);
        },
        box));
    line->addWidget(iconButton(
        "share", "referral-link-share",
        [owner = QPointer(&actions), code, link] {
            // The haptic comes before the check, so the tap is felt even when the actions object
            // is gone and nothing is shared.
            platform::playHaptic(platform::HapticFeedback::lightImpact);
            if (owner)
                platform::launch(owner, owner->shareText(code, link));
        },
        box));
    column->addWidget(box);
    return row;
}

QWidget* buildInviteCard(const ReferralServices& services, ReferralActions& actions,
                         QWidget* parent) {
    const auto& texts = referralTexts(parent);
    const std::string code = services.referralCode();
    ThemedBox* card = referralCard(parent);
    card->setObjectName("referral-invite-card");
    // The cast is unchecked and needs referralCard to have installed a QVBoxLayout.
    auto* column = static_cast<QVBoxLayout*>(card->layout());
    column->setSpacing(px(shell::scaleLength(16)));

    auto* header = new QHBoxLayout();
    header->setSpacing(px(shell::scaleLength(16)));
    auto* left = new QVBoxLayout();
    left->setSpacing(px(shell::scaleLength(8)));
    left->addWidget(
        themedLabel(card, qtext(texts.yourReferralCode()), onSurfaceAt(1.0), 16, 700, card));
    ThemedBox* codeBox = insetBox(card);
    auto* codeLine = new QHBoxLayout(codeBox);
    const int pad = px(shell::scaleLength(8));
    codeLine->setContentsMargins(px(shell::scaleLength(14)), pad, pad / 2, pad);
    auto* codeText =
        new WrappedText(qtext(code), monospaced(codeBox, 20, 700, 3), referralInk, 1, codeBox);
    codeText->setObjectName("referral-code-text");
    codeLine->addWidget(codeText, 1, Qt::AlignVCenter);
    codeLine->addWidget(iconButton(
        "content_copy", "referral-code-copy",
        [owner = QPointer(&actions), code] {
            if (owner)
                owner->copyCode(code);
        },
        codeBox));
    left->addWidget(codeBox);
    // The stretch of 1 lets the code side take the width that the fixed-size tier badge leaves
    // over.
    header->addLayout(left, 1);
    header->addWidget(tierBadge(services.referralTier(), card), 0, Qt::AlignTop);
    column->addLayout(header);

    // Without a usable code no link is built, and the card ends after the code and badge. The
    // stretch, here and at the normal end, keeps the content at the top when the card is made
    // taller.
    if (!isUsableReferralCode(code)) {
        column->addStretch(1);
        return card;
    }
    // The domains are kept in a named local so that they stay alive while the result of
    // firstReferralDomain is in use.
    const Json domains = services.referralDomains();
    if (const auto domain = firstReferralDomain(domains)) {
        const std::string shortLink = buildReferralPromoLink(code, *domain);
        // The short row is left out both when no domain is found and when the link comes back
        // empty. The web link below is decided on its own, so the card can show two rows, one or
        // none.
        if (!shortLink.empty()) {
            auto* row =
                buildLinkRow(code, shortLink, qtext(texts.blockingResistantReferralShortLink()),
                             qtext(texts.sameReferralLinkSpareDomain()), actions, card);
            row->setObjectName("referral-link-row-short");
            column->addWidget(row);
        }
    }
    const std::string webLink = buildReferralWebLink(code, productWebAddress());
    if (!webLink.empty()) {
        auto* row = buildLinkRow(code, webLink, qtext(texts.yourReferralLink()),
                                 qtext(texts.permanentOfficialWebsiteLink()), actions, card);
        row->setObjectName("referral-link-row-web");
        column->addWidget(row);
    }
    column->addStretch(1);
    return card;
}

// Returns null when there is nothing to offer, so the caller has to check before adding the result
// to a layout.
QWidget* buildPosterCard(const ReferralServices& services, ReferralActions& actions,
                         platform::Timers& timers, QWidget* parent) {
    const double days = referralRewardDays(services.bonuses());
    if (days <= 0) {
        // Clears the registration before leaving, so the actions do not go on holding the share
        // card of an earlier build.
        actions.setShareCard(nullptr);
        return nullptr;
    }
    const auto& texts = referralTexts(parent);
    const std::string code = services.referralCode();
    const std::string link =
        referralPosterLink(code, services.referralDomains(), productWebAddress());
    ThemedBox* card = referralCard(parent);
    card->setObjectName("referral-poster-card");
    auto* column = static_cast<QVBoxLayout*>(card->layout());
    column->setSpacing(px(shell::scaleLength(14)));
    column->addWidget(
        themedLabel(card, qtext(texts.yourReferralPoster()), onSurfaceAt(1.0), 16, 700, card));

    ShareCardContent content;
    content.appName = qtext(texts.appName());
    // The slogan is a literal, not a localized text, so it reads the same in every language.
    content.slogan = QStringLiteral("Rise above borders");
    content.codeLabel = qtext(texts.referralCode());
    content.code = qtext(code);
    content.rewardBefore = qtext(texts.usingCodeForExtra());
    // The fraction is cut off, not rounded: 7.9 days are shown as 7, so the poster never promises
    // more than the reward.
    content.rewardNumber = qtext(texts.countOnly(static_cast<std::int64_t>(std::trunc(days))));
    content.rewardAfter = qtext(texts.daysFree());
    content.link = qtext(link);

    // The frame around the panel on screen: not part of the shared image.
    ThemedBox::Look frameLook;
    frameLook.brush = [](const shell::ThemeColors& c, const QRectF& box) {
        QLinearGradient gradient(box.topLeft(), box.bottomRight());
        gradient.setColorAt(0, shell::withOpacity(argb(kBrandGreen), 0.06));
        gradient.setColorAt(1, shell::withOpacity(c.primary, 0.02));
        return QBrush(gradient);
    };
    frameLook.border = [](const shell::ThemeColors&) {
        return shell::withOpacity(argb(kBrandGreen), 0.2);
    };
    frameLook.borderWidth = 2;
    const double r = shell::scaleLength(16);
    frameLook.radii = {r, r, r, r};
    auto* frame = new ThemedBox(frameLook, card);
    auto* frameLayout = new QVBoxLayout(frame);
    const int inset = px(shell::scaleLength(6));
    frameLayout->setContentsMargins(inset, inset, inset, inset);
    // The content is complete before the card is made from it. The save callback keeps its own
    // copy of the code and goes through the QPointer, as the link buttons do.
    auto* shareCard = new ShareCard(
        content,
        [owner = QPointer(&actions), code] {
            if (owner)
                platform::launch(owner, owner->saveQrImage(code));
        },
        &timers, frame);
    frameLayout->addWidget(shareCard);
    // The inner card is registered, not the frame, which keeps the frame's border and gradient out
    // of the captured image.
    actions.setShareCard(shareCard);
    column->addWidget(frame);

    // An empty look draws no box of its own here; the ThemedBox serves to tint the icon and to
    // make the whole line tappable.
    auto* share = new ThemedBox({}, card);
    share->setObjectName("referral-poster-share");
    auto* shareLine = new QHBoxLayout(share);
    shareLine->setContentsMargins(0, 0, 0, 0);
    shareLine->setSpacing(px(shell::scaleLength(10)));
    auto* icon = shop::iconLabel("share", share, 20);
    share->tint(icon, [](const shell::ThemeColors& c) { return c.primary; });
    shareLine->addWidget(icon, 0, Qt::AlignTop);
    auto* hint = themedLabel(share, qtext(texts.shareQrCodeSocialMedia()), onSurfaceAt(0.75), 13,
                             500, share);
    hint->setWordWrap(true);
    shareLine->addWidget(hint, 1);
    // shareQrImage takes the link first and the code second, the reverse of shareText. Both are
    // strings, so the compiler would not notice a swap.
    share->setOnTap([owner = QPointer(&actions), link, code] {
        platform::playHaptic(platform::HapticFeedback::lightImpact);
        if (owner)
            platform::launch(owner, owner->shareQrImage(link, code));
    });
    column->addWidget(share);
    column->addStretch(1);
    return card;
}

} // namespace corvalin::community
