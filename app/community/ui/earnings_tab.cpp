/*
 * Builds the two cards of the earnings view as plain widget trees: a gradient card with one money
 * figure for the chosen period, and a list of earned commissions under a count. Each builder reads
 * what it needs from the services once, turns it into text and connects nothing to later data
 * changes, so a card is a snapshot and has to be built again to show new figures. A period choice
 * leaves through the onPeriod callback; the card does not switch its own figure. The widgets hang
 * from the given parent, and Qt deletes them with it.
 */
#include "community/ui/earnings_tab.h"

#include "community/referral_palette.h"
#include "community/referral_ranking.h"
#include "community/referral_services.h"
#include "community/ui/referral_parts.h"
#include "shell/responsive_metrics.h"
#include "shell/ui/shared_paint.h"
#include "texts/app_localizations.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QVBoxLayout>

namespace corvalin::community {
namespace {

using shop::argb;
using shop::px;

// Each entry pairs a translated label with its untranslated key as item data, so the callback
// receives "month" or "year" in every language.
QWidget* periodChooser(const texts::AppLocalizations& texts, const std::string& period,
                       std::function<void(std::string)> onPeriod, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setObjectName("referral-earnings-period");
    for (const char* key : {"month", "year"})
        box->addItem(qtext(referralPeriodLabel(texts, key)), QString::fromLatin1(key));
    // The indexes follow the key order of the loop above, so a new key there must be matched here.
    // Any period other than "year" selects the first entry. This runs before the connect below, so
    // the preselection does not call onPeriod.
    box->setCurrentIndex(period == "year" ? 1 : 0);
    box->setFont(shell::sizedFont(box, shell::scaleFontSize(13), 600));
    // A translucent white chip on the card's gradient.
    box->setStyleSheet(QStringLiteral("QComboBox { color: white; background: rgba(255,255,255,56);"
                                      " border: none; border-radius: %1px; padding: 4px 10px; }"
                                      "QComboBox::drop-down { border: none; width: 16px; }")
                           .arg(px(shell::scaleLength(8))));
    // The box is also the context object, which ends the connection when the box is deleted. An
    // empty onPeriod is allowed and skipped, since calling an empty std::function throws.
    QObject::connect(box, &QComboBox::currentIndexChanged, box, [box, onPeriod](int) {
        if (onPeriod)
            onPeriod(box->currentData().toString().toStdString());
    });
    return box;
}

} // namespace

QWidget* buildEarningsCard(const ReferralServices& services, const std::string& period,
                           std::function<void(std::string)> onPeriod, QWidget* parent) {
    const auto& texts = referralTexts(parent);
    ThemedBox::Look look;
    // The gradient is made from the rectangle passed in, so it runs corner to corner at any card
    // size. It ignores the theme colours, which is why the labels on it use a fixed white.
    look.brush = [](const shell::ThemeColors&, const QRectF& box) {
        QLinearGradient gradient(box.topLeft(), box.bottomRight());
        gradient.setColorAt(0, argb(referralLevelColor(3)));
        gradient.setColorAt(1, argb(referralLevelColor(2)));
        return QBrush(gradient);
    };
    const double r = shell::scaleLength(16);
    look.radii = {r, r, r, r};
    auto* card = new ThemedBox(look, parent);
    card->setObjectName("referral-earnings-card");
    auto* column = new QVBoxLayout(card);
    const int pad = px(shell::scaleLength(20));
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(px(shell::scaleLength(8)));
    const QColor white = argb(kWhite);

    auto* top = new QHBoxLayout();
    // The stretch of 1 gives the title the spare width and leaves the chooser at its natural size
    // at the end of the line.
    top->addWidget(fixedColourLabel(qtext(texts.totalEarnings()), white, 14, 600, card), 1);
    top->addWidget(periodChooser(texts, period, std::move(onPeriod), card));
    column->addLayout(top);

    // The text is made once and used for both the large figure and the small repeat below, so the
    // two cannot disagree.
    const QString figure =
        moneyText(static_cast<double>(earningsFigure(services.commissionStats(), period)));
    auto* big = fixedColourLabel(figure, white, 36, 700, card);
    big->setObjectName("referral-earnings-figure");
    column->addWidget(big);

    auto* bottom = new QHBoxLayout();
    bottom->addStretch(1);
    auto* label = fixedColourLabel(
        qtext(period == "month" ? texts.thisMonth() : texts.totalEarnings()), white, 12, 500, card);
    label->setObjectName("referral-earnings-label");
    bottom->addWidget(label);
    bottom->addSpacing(px(shell::scaleLength(8)));
    auto* again = fixedColourLabel(figure, white, 14, 700, card);
    again->setObjectName("referral-earnings-repeat");
    bottom->addWidget(again);
    column->addLayout(bottom);
    return card;
}

QWidget* buildCommissionHistory(const ReferralServices& services, QWidget* parent) {
    const auto& texts = referralTexts(parent);
    ThemedBox* card = referralCard(parent);
    card->setObjectName("referral-commission-history");
    // The cast is unchecked: it relies on referralCard installing a QVBoxLayout on the card it
    // returns.
    auto* column = static_cast<QVBoxLayout*>(card->layout());

    auto* header = new QHBoxLayout();
    header->addWidget(themedLabel(
                          card, qtext(texts.earningsHistory()),
                          [](const shell::ThemeColors& c) { return c.onSurface; }, 16, 700, card),
                      1);
    const Json& history = services.commissionHistory();
    // History that is not a JSON array counts as 0. The pill shows the size of the raw history,
    // while the rows come from commissionRows, so the two numbers need not match.
    const std::size_t total = history.is_array() ? history.size() : 0;
    const QColor green = argb(kEarnedGreen);
    auto* count =
        chipLabel(QString::number(total), green, shell::withOpacity(green, 0.12), 12, 12, card);
    count->setObjectName("referral-history-count");
    header->addWidget(count);
    column->addLayout(header);

    const auto rows = commissionRows(texts, history);
    // The header with its count is already in the column here, so an empty history still shows the
    // title above the centred message.
    if (rows.empty()) {
        auto* empty = themedLabel(
            card, qtext(texts.noTransactionsFound()),
            [](const shell::ThemeColors& c) { return shell::withOpacity(c.onSurface, 0.5); }, 14,
            400, card);
        empty->setObjectName("referral-history-empty");
        empty->setAlignment(Qt::AlignCenter);
        column->addWidget(empty);
        return card;
    }
    int index = 0;
    for (const CommissionRow& row : rows) {
        auto* line = new QWidget(card);
        // Rows are numbered from 0, so the first is "referral-commission-row-0". The names inside
        // a row repeat in each one, so a lookup by name has to start from the row.
        line->setObjectName(QStringLiteral("referral-commission-row-%1").arg(index++));
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(px(shell::scaleLength(12)));
        auto* badge = tintedCircle(qtext(row.levelLabel), false, argb(row.color), 40, line);
        badge->setObjectName("commission-level");
        layout->addWidget(badge);
        auto* texts2 = new QVBoxLayout();
        texts2->setSpacing(px(shell::scaleLength(2)));
        // The line is a plain QWidget, so the card is passed as the themed box while the line
        // becomes the label's parent.
        texts2->addWidget(themedLabel(
            card, qtext(texts.commissionEarned()),
            [](const shell::ThemeColors& c) { return c.onSurface; }, 14, 600, line));
        auto* date = themedLabel(
            card, qtext(row.dateText),
            [](const shell::ThemeColors& c) { return shell::withOpacity(c.onSurface, 0.5); }, 12,
            400, line);
        date->setObjectName("commission-date");
        texts2->addWidget(date);
        layout->addLayout(texts2, 1);
        auto* amount =
            fixedColourLabel(QStringLiteral("+") + moneyText(static_cast<double>(row.amountCents)),
                             green, 14, 700, line);
        amount->setObjectName("commission-amount");
        layout->addWidget(amount);
        column->addWidget(line);
    }
    return card;
}

} // namespace corvalin::community
