/*
 * Turns referral figures into themed cards for the rewards page. Only buildTierProgress reads the
 * services: it gathers their tier data into a TierInputs, has tierProgress do the calculation, and
 * hands each result to a card builder. The card builders format and lay out the values they are
 * given and keep no state between calls. Colours are passed as functions of the theme, so fixed
 * ones, such as a tier's colour or the green of a reached target, are wrapped in lambdas that
 * ignore their argument.
 */
#include "community/ui/rewards_tab.h"

#include "community/referral_palette.h"
#include "community/referral_services.h"
#include "community/referral_tiers.h"
#include "community/ui/referral_parts.h"
#include "shell/responsive_metrics.h"
#include "shell/ui/shared_paint.h"
#include "texts/app_localizations.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace corvalin::community {
namespace {

using shop::argb;
using shop::px;

// One of the level card's three figures: a small faint icon, the figure and its label.
QWidget* figure(ThemedBox* card, const QString& icon, const QString& value,
                std::optional<QColor> valueColour, const QString& label, const char* key) {
    // The cell is a plain widget, while the texts and the icon are registered with the card, which
    // is what supplies their theme colours.
    auto* cell = new QWidget(card);
    auto* layout = new QVBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(px(shell::scaleLength(2)));
    auto* glyph = shop::iconLabel(icon, cell, 16);
    card->tint(glyph, onSurfaceAt(0.4));
    layout->addWidget(glyph, 0, Qt::AlignCenter);
    // A given colour stays fixed whatever the theme; without one the number takes the surface text
    // colour at full strength. Only the new-this-month figure passes a colour.
    QLabel* number = valueColour ? fixedColourLabel(value, *valueColour, 16, 700, cell)
                                 : themedLabel(card, value, onSurfaceAt(1.0), 16, 700, cell);
    number->setObjectName(key);
    number->setAlignment(Qt::AlignCenter);
    layout->addWidget(number);
    auto* caption = themedLabel(card, label, onSurfaceAt(0.6), 11, 400, cell);
    caption->setAlignment(Qt::AlignCenter);
    layout->addWidget(caption);
    return cell;
}

// The member or commission box of the next-tier card.
QWidget* progressBox(ThemedBox* card, const QString& label, const QString& value, bool reached,
                     ColourOf unreachedValue, double fraction, ColourOf bar, const char* key) {
    // Once the target is reached, the fill, border, label and value all go green and a check icon
    // appears. The bar is the exception: its colour comes from the caller in both states, so a
    // caller that wants it to change has to choose it before the call.
    const QColor green = argb(kEarnedGreen);
    ThemedBox::Look look;
    if (reached) {
        look.fill = [green](const shell::ThemeColors&) { return shell::withOpacity(green, 0.1); };
        look.border = [green](const shell::ThemeColors&) { return shell::withOpacity(green, 0.3); };
    } else {
        // An unreached box gets only a faint fill; the border is left at the default of the look.
        look.fill = [](const shell::ThemeColors& c) { return shell::withOpacity(c.primary, 0.05); };
    }
    const double r = shell::scaleLength(12);
    look.radii = {r, r, r, r};
    auto* box = new ThemedBox(look, card);
    box->setObjectName(key);
    auto* column = new QVBoxLayout(box);
    const int pad = px(shell::scaleLength(12));
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(px(shell::scaleLength(8)));
    auto* line = new QHBoxLayout();
    line->setSpacing(px(shell::scaleLength(6)));
    if (reached) {
        auto* check = shop::iconLabel("check_circle", box, 18);
        check->setObjectName("progress-reached");
        box->tint(check, [green](const shell::ThemeColors&) { return green; });
        line->addWidget(check);
    }
    // The label takes all the spare width, which pushes the value to the far end of the line. Both
    // branches of the choice must be a ColourOf, because a lambda and the result of onSurfaceAt
    // need a common type.
    line->addWidget(themedLabel(box, label,
                                reached
                                    ? ColourOf([green](const shell::ThemeColors&) { return green; })
                                    : onSurfaceAt(0.7),
                                13, 600, box),
                    1);
    auto* figureLabel = themedLabel(
        box, value,
        reached ? ColourOf([green](const shell::ThemeColors&) { return green; }) : unreachedValue,
        14, 700, box);
    figureLabel->setObjectName("progress-value");
    line->addWidget(figureLabel);
    column->addLayout(line);
    // The fraction is passed on unchanged and isn't compared with the reached flag here, so the
    // two have to agree in the data that comes in.
    auto* strip = new ProgressStrip(
        fraction, [](const shell::ThemeColors& c) { return shell::withOpacity(c.primary, 0.1); },
        std::move(bar), box);
    strip->setObjectName("progress-bar");
    column->addWidget(strip);
    return box;
}

// Two lines with equal stretch share the width left by the word, which keeps it in the middle at
// any card width.
QWidget* orSeparator(ThemedBox* card) {
    auto* row = new QWidget(card);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // Makes a new box on each call, since one widget can't stand at two places in a layout. The
    // line is simply the box's fill at a height of one pixel.
    auto line = [card, row] {
        ThemedBox::Look look;
        look.fill = [](const shell::ThemeColors& c) { return shell::withOpacity(c.primary, 0.2); };
        auto* l = new ThemedBox(look, row);
        l->setFixedHeight(1);
        return l;
    };
    layout->addWidget(line(), 1);
    layout->addWidget(themedLabel(card, QStringLiteral("OR"), onSurfaceAt(0.5), 12, 700, row));
    layout->addWidget(line(), 1);
    return row;
}

} // namespace

// The percent is a whole number that is printed as it stands: 10 shows "10%" in the chip, and the
// same 10 is put into the body sentence, so the two can't differ.
QWidget* buildCommissionRateCard(std::int64_t percent, QWidget* parent) {
    const auto& texts = referralTexts(parent);
    ThemedBox* card = referralCard(parent);
    card->setObjectName("referral-rate-card");
    auto* row = new QHBoxLayout();
    row->setSpacing(px(shell::scaleLength(14)));
    ThemedBox::Look squareLook;
    squareLook.fill = [](const shell::ThemeColors& c) {
        return shell::withOpacity(c.primary, 0.12);
    };
    const double r = shell::scaleLength(12);
    squareLook.radii = {r, r, r, r};
    auto* square = new ThemedBox(squareLook, card);
    const int side = px(shell::scaleLength(48));
    square->setFixedSize(side, side);
    auto* squareLayout = new QHBoxLayout(square);
    squareLayout->setContentsMargins(0, 0, 0, 0);
    auto* icon = shop::iconLabel("celebration", square, 26);
    square->tint(icon, [](const shell::ThemeColors& c) { return c.primary; });
    squareLayout->addWidget(icon);
    // Aligned to the top so that the square stays beside the title when the body text wraps onto
    // more lines.
    row->addWidget(square, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout();
    column->setSpacing(px(shell::scaleLength(6)));
    auto* titleLine = new QHBoxLayout();
    // The stretch on the title keeps the percent chip at the end of the line, at its own width.
    titleLine->addWidget(
        themedLabel(card, qtext(texts.firstPaymentBonus()), onSurfaceAt(1.0), 16, 700, card), 1);
    ThemedBox::Look chipLook;
    chipLook.fill = [](const shell::ThemeColors& c) { return c.primary; };
    const double cr = shell::scaleLength(8);
    chipLook.radii = {cr, cr, cr, cr};
    auto* chip = new ThemedBox(chipLook, card);
    auto* chipLayout = new QHBoxLayout(chip);
    chipLayout->setContentsMargins(px(shell::scaleLength(10)), px(shell::scaleLength(4)),
                                   px(shell::scaleLength(10)), px(shell::scaleLength(4)));
    auto* chipText = themedLabel(
        chip, QString::number(percent) + "%",
        [](const shell::ThemeColors& c) { return c.onPrimary; }, 14, 700, chip);
    chipText->setObjectName("referral-rate-percent");
    chipLayout->addWidget(chipText);
    titleLine->addWidget(chip);
    column->addLayout(titleLine);
    auto* body =
        themedLabel(card, qtext(texts.earnUpToPercent(percent)), onSurfaceAt(0.75), 13, 400, card);
    body->setWordWrap(true);
    column->addWidget(body);
    row->addLayout(column, 1);
    // The cast is unchecked and relies on referralCard giving its card a QVBoxLayout. The level
    // and next-tier cards rely on the same thing, so a different layout type there would break all
    // three.
    static_cast<QVBoxLayout*>(card->layout())->addLayout(row);
    return card;
}

// The position counts from 0 in the list of levels and isn't the level's own number. It picks the
// border and forms the object name, so the first card is "referral-level-card-0".
QWidget* buildLevelCard(std::size_t position, const ReferralLevelEntry& level, QWidget* parent) {
    const auto& texts = referralTexts(parent);
    const QColor colour = argb(level.color);
    // The first card stands out with a border of width 2 in the level's own colour at 30 %; the
    // later ones get width 1 in the primary colour at 10 %. Each lambda has its own type, so both
    // are wrapped in ColourOf for the conditional to compile.
    ColourOf border = position == 0 ? ColourOf([colour](const shell::ThemeColors&) {
        return shell::withOpacity(colour, 0.3);
    })
                                    : ColourOf([](const shell::ThemeColors& c) {
                                          return shell::withOpacity(c.primary, 0.1);
                                      });
    ThemedBox* card = referralCard(parent, std::move(border), position == 0 ? 2 : 1);
    card->setObjectName(QStringLiteral("referral-level-card-%1").arg(position));
    auto* column = static_cast<QVBoxLayout*>(card->layout());
    column->setSpacing(px(shell::scaleLength(16)));

    auto* top = new QHBoxLayout();
    top->setSpacing(px(shell::scaleLength(12)));
    top->addWidget(tintedCircle(qtext(level.icon), true, colour, 40, card));
    auto* name = themedLabel(card, qtext(level.name), onSurfaceAt(1.0), 15, 700, card);
    name->setObjectName("level-name");
    top->addWidget(name, 1);
    // The rate goes through ratePercentText, unlike the first-payment card, which prints its whole
    // percent directly.
    auto* rate = chipLabel(qtext(ratePercentText(level.commissionRate)), colour,
                           shell::withOpacity(colour, 0.1), 20, 13, card);
    rate->setObjectName("level-rate");
    top->addWidget(rate);
    column->addLayout(top);

    // The three figures have equal stretch, so they form even columns however long the numbers
    // are.
    auto* figures = new QHBoxLayout();
    figures->addWidget(figure(card, "people", QString::number(level.members), std::nullopt,
                              qtext(texts.members()), "level-members"),
                       1);
    // The plus sign is always put in front, so a month without new members shows "+0".
    figures->addWidget(figure(card, "person_add", "+" + QString::number(level.newThisMonth),
                              argb(kEarnedGreen), qtext(texts.newThisMonth()), "level-new"),
                       1);
    figures->addWidget(figure(card, "attach_money", moneyText(level.commissionCents), std::nullopt,
                              qtext(texts.commission()), "level-commission"),
                       1);
    column->addLayout(figures);
    return card;
}

// Shows the progress that has already been calculated: the texts, the fractions and the reached
// flags are separate fields of `next`, and none is derived from another here.
QWidget* buildNextTierCard(const NextTierProgress& next, QWidget* parent) {
    const auto& texts = referralTexts(parent);
    // The index is used without a check, so it must be a valid position in the style list. The
    // style gives the colour and the icon, while the name shown comes from `next`.
    const ReferralTierStyle& style = referralTierStyles()[next.styleIndex];
    const QColor tier = argb(style.color);
    ThemedBox* card = referralCard(
        parent, [tier](const shell::ThemeColors&) { return shell::withOpacity(tier, 0.3); });
    card->setObjectName("referral-next-tier-card");
    auto* column = static_cast<QVBoxLayout*>(card->layout());
    column->setSpacing(px(shell::scaleLength(12)));

    auto* top = new QHBoxLayout();
    top->setSpacing(px(shell::scaleLength(12)));
    top->addWidget(tintedCircle(qtext(referralTierIcon(style.icon)), true, tier, 44, card));
    auto* names = new QVBoxLayout();
    names->setSpacing(px(shell::scaleLength(2)));
    auto* name = fixedColourLabel(qtext(next.name), tier, 16, 700, card);
    name->setObjectName("next-tier-name");
    names->addWidget(name);
    // The hint may wrap, and the names column has the stretch, so a long translation makes the
    // card taller instead of wider.
    auto* hint = themedLabel(card, qtext(texts.upgradeTierUnlockMoreReferral()), onSurfaceAt(0.5),
                             12, 400, card);
    hint->setWordWrap(true);
    names->addWidget(hint);
    top->addLayout(names, 1);
    column->addLayout(top);
    column->addSpacing(px(shell::scaleLength(8)));

    const QColor green = argb(kEarnedGreen);
    // With 30 members of 50 the box reads "30 / 50" with the value in the tier's colour and the
    // bar in that colour at 70 %. When memberReached is set, the bar is switched to green here, to
    // match what progressBox does to the rest of the box.
    column->addWidget(progressBox(
        card, qtext(texts.totalMembers()),
        QString::number(next.totalMembers) + " / " + QString::number(next.memberTarget),
        next.memberReached, [tier](const shell::ThemeColors&) { return tier; }, next.memberFraction,
        next.memberReached
            ? ColourOf([green](const shell::ThemeColors&) { return green; })
            : ColourOf([tier](const shell::ThemeColors&) { return shell::withOpacity(tier, 0.7); }),
        "referral-next-tier-members"));
    column->addWidget(orSeparator(card));
    const QColor darkGreen = argb(kEarnedGreenDark);
    // This bar is green in both states, so reaching the target shows in the box, the check icon
    // and the texts. The value only moves from the darker green to the normal one.
    column->addWidget(progressBox(
        card, qtext(texts.commission()),
        moneyText(static_cast<double>(next.totalEarned)) + " / " + moneyText(next.commissionTarget),
        next.commissionReached, [darkGreen](const shell::ThemeColors&) { return darkGreen; },
        next.commissionFraction, [green](const shell::ThemeColors&) { return green; },
        "referral-next-tier-commission"));
    return card;
}

// The widgets come back in display order, the levels first and the next tier last. They are given
// `parent` but aren't put into a layout here; that is left to the caller, who should keep the
// order.
std::vector<QWidget*> buildTierProgress(const ReferralServices& services, QWidget* parent) {
    const auto& texts = referralTexts(parent);
    TierInputs inputs;
    inputs.tier = services.referralTier();
    inputs.tiers = services.referralTiers();
    inputs.tierCount = services.referralTierCount();
    inputs.countsByLevel = services.downlineCountsByLevel();
    inputs.countsInPeriod = services.downlineCountsInPeriod();
    inputs.commissionStats = services.commissionStats();
    const TierProgress progress = tierProgress(texts, inputs);
    std::vector<QWidget*> parts;
    // Without tiers the result is a single padded text, and the early return keeps level and
    // next-tier cards from appearing beside it.
    if (progress.noTiers) {
        auto* holder = new ThemedBox({}, parent);
        holder->setObjectName("referral-tiers-empty");
        auto* layout = new QVBoxLayout(holder);
        const int space = px(shell::scaleLength(32));
        layout->setContentsMargins(space, space, space, space);
        auto* text = themedLabel(holder, qtext(texts.serverReturnedEmptyResponse()),
                                 onSurfaceAt(0.6), 14, 400, holder);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        layout->addWidget(text);
        parts.push_back(holder);
        return parts;
    }
    // The loop index becomes the card's position, so the order of progress.levels decides which
    // level gets the strong border.
    for (std::size_t i = 0; i < progress.levels.size(); ++i)
        parts.push_back(buildLevelCard(i, progress.levels[i], parent));
    // When `next` is empty no card is added, so the list then ends with the last level.
    if (progress.next)
        parts.push_back(buildNextTierCard(*progress.next, parent));
    return parts;
}

} // namespace corvalin::community
