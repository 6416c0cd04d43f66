/*
 * Builds the downline card as a table made of nested layouts: a tinted header, then one line per
 * ranked member, or a placeholder when there are none. The services' raw downline data goes
 * through rankDownline, which settles the order, and the position in its result becomes the rank
 * shown. Header and member rows are separate layouts, so their columns line up only because both
 * use the same rank cell, side margins and stretch factors. The card is a snapshot and does not
 * follow later changes of the data.
 */
#include "community/ui/network_tab.h"

#include "community/referral_palette.h"
#include "community/referral_ranking.h"
#include "community/referral_services.h"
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

// The rank column, 32 wide.
QWidget* rankCell(QWidget* content, QWidget* parent) {
    // The header's "#" and the rank badges both go through this cell. Its fixed width makes the
    // remaining columns start at the same place in every line.
    auto* cell = new QWidget(parent);
    cell->setFixedWidth(px(shell::scaleLength(32)));
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content, 0, Qt::AlignLeft | Qt::AlignVCenter);
    return cell;
}

QWidget* divider(QWidget* parent) {
    ThemedBox::Look look;
    look.fill = [](const shell::ThemeColors& c) { return c.divider; };
    auto* line = new ThemedBox(look, parent);
    // The height is one pixel and is not scaled, so the line stays thin on large screens.
    line->setFixedHeight(1);
    return line;
}

// The row is a plain QWidget, so the card is passed in as the ThemedBox that colours the icon and
// the count.
QWidget* memberRow(const RankedMember& member, int rank, ThemedBox* card) {
    auto* row = new QWidget(card);
    // Names count from 1 like the rank itself, so the first row is "referral-downline-row-1".
    row->setObjectName(QStringLiteral("referral-downline-row-%1").arg(rank));
    auto* layout = new QHBoxLayout(row);
    const int v = px(shell::scaleLength(10));
    layout->setContentsMargins(px(shell::scaleLength(12)), v, px(shell::scaleLength(12)), v);
    auto* badge = tintedCircle(QString::number(rank), false, argb(member.color), 24, row);
    badge->setObjectName("downline-rank");
    layout->addWidget(rankCell(badge, row));

    auto* middle = new QHBoxLayout();
    middle->setSpacing(px(shell::scaleLength(4)));
    // Equal stretches on both sides keep the icon and count together in the middle of the column,
    // under the centred header text.
    middle->addStretch(1);
    auto* person = shop::iconLabel("person", row, 16);
    card->tint(person, onSurfaceAt(0.4));
    middle->addWidget(person);
    auto* count = themedLabel(
        card, QString::number(member.count),
        [](const shell::ThemeColors& c) { return c.onSurface; }, 14, 600, row);
    count->setObjectName("downline-count");
    middle->addWidget(count);
    middle->addStretch(1);
    // This column and the commission column both stretch by 2, as in the header, so they share the
    // width left by the rank cell equally. A change to one factor has to be made in both places.
    layout->addLayout(middle, 2);

    auto* commission = fixedColourLabel(moneyText(static_cast<double>(member.commissionCents)),
                                        argb(kEarnedGreen), 14, 700, row);
    commission->setObjectName("downline-commission");
    commission->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(commission, 2);
    return row;
}

} // namespace

QWidget* buildDownlineList(const ReferralServices& services, QWidget* parent) {
    const auto& texts = referralTexts(parent);
    ThemedBox* card = referralCard(parent);
    card->setObjectName("referral-downline-list");
    auto* column = static_cast<QVBoxLayout*>(card->layout());
    // With no margins on the card, the header's tint reaches the edges. The header and rows bring
    // their own side margins of 12 instead.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    ThemedBox::Look headerLook;
    headerLook.fill = [](const shell::ThemeColors& c) {
        return shell::withOpacity(c.primary, 0.06);
    };
    const double r = shell::scaleLength(16);
    // Two corners are left square, so the header meets the first row in a straight edge.
    headerLook.radii = {r, r, 0, 0};
    auto* header = new ThemedBox(headerLook, card);
    header->setObjectName("referral-downline-header");
    auto* headerRow = new QHBoxLayout(header);
    const int v = px(shell::scaleLength(12));
    headerRow->setContentsMargins(px(shell::scaleLength(12)), v, px(shell::scaleLength(12)), v);
    const ColourOf text = [](const shell::ThemeColors& c) { return c.onSurface; };
    headerRow->addWidget(
        rankCell(themedLabel(header, QStringLiteral("#"), text, 13, 700, header), header));
    auto* referrals = themedLabel(header, qtext(texts.referrals()), text, 13, 600, header);
    referrals->setAlignment(Qt::AlignCenter);
    headerRow->addWidget(referrals, 2);
    auto* commission = themedLabel(header, qtext(texts.commission()), text, 13, 600, header);
    commission->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    headerRow->addWidget(commission, 2);
    column->addWidget(header);

    const auto ranked = rankDownline(services.downlineData());
    // The header is already in place, so an empty downline still shows the column titles above the
    // icon and dash.
    if (ranked.empty()) {
        auto* empty = new QWidget(card);
        empty->setObjectName("referral-downline-empty");
        auto* layout = new QVBoxLayout(empty);
        const int space = px(shell::scaleLength(24));
        layout->setContentsMargins(0, space, 0, space);
        layout->setSpacing(px(shell::scaleLength(8)));
        auto* icon = shop::iconLabel("groups", empty, 32);
        card->tint(icon, onSurfaceAt(0.4));
        layout->addWidget(icon, 0, Qt::AlignCenter);
        auto* dash = themedLabel(card, QStringLiteral("-"), onSurfaceAt(0.4), 14, 400, empty);
        dash->setAlignment(Qt::AlignCenter);
        layout->addWidget(dash, 0, Qt::AlignCenter);
        column->addWidget(empty);
        return card;
    }
    for (std::size_t i = 0; i < ranked.size(); ++i) {
        // The rank is the index plus one, so members with equal commission still get different,
        // consecutive numbers.
        column->addWidget(memberRow(ranked[i], static_cast<int>(i) + 1, card));
        // A divider goes only between rows: three members give three rows and two dividers, with
        // none below the last.
        if (i + 1 < ranked.size())
            column->addWidget(divider(card));
    }
    return card;
}

} // namespace corvalin::community
