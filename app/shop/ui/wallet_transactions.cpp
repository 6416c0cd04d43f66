/*
 * Builds the visible pieces of the wallet's transaction list from Json: filter pills, rows, the
 * area that holds them, and a detail sheet. The area picks one of three states and, for a list,
 * makes each row with the same clock reading; a tapped row hands its own copy of the transaction
 * to the caller's handler. Wording, icons and tones come from helper functions, so the code here
 * mostly arranges them. Nothing is remembered between calls, so a new filter or new data shows
 * only when the caller builds the widgets again.
 */
#include "shop/ui/wallet_transactions.h"

#include "api/time_text.h"
#include "platform/haptics.h"
#include "shell/responsive_metrics.h"
#include "shell/ui/cards.h"
#include "shell/ui/layout_side_text.h"
#include "shell/ui/loading_spinner.h"
#include "shell/ui/titled_sheet.h"
#include "shop/product_helper.h"
#include "shop/ui/shop_paint.h"
#include "shop/ui/shop_texts.h"

#include <QBoxLayout>
#include <QPointer>

namespace corvalin::shop {
namespace {

using shell::ThemeColors;
using shell::withOpacity;

// The pine texts of the wallet read badly on a dark surface; the mint stands in there.
QColor pineOn(const ThemeColors& c, const shell::WalletColors& wallet) {
    return c.brightness == shell::Brightness::dark ? wallet.mint : wallet.pine;
}

// The look is settled here from `selected` and does not switch afterwards, so a changed filter
// needs new pills. Colours are handed over as functions of the theme colours, while lengths are
// worked out once, at construction.
ThemedBox* filterPill(const QString& label, bool selected, std::function<void()> onTap,
                      QWidget* parent) {
    // A copy, because the colour functions below capture it by value and are called after this
    // function has returned.
    const shell::WalletColors wallet = shell::themeOf(parent).shapes().wallet;
    const double r = shell::scaleLength(20);
    ThemedBox::Look look;
    if (selected) {
        look.fill = [wallet](const ThemeColors&) { return withOpacity(wallet.mint, 0.16); };
        look.border = [wallet](const ThemeColors& c) { return pineOn(c, wallet); };
        look.borderWidth = 1.5;
    } else {
        look.fill = [](const ThemeColors& c) { return c.surface; };
        look.border = [](const ThemeColors& c) { return withOpacity(c.outline, 0.2); };
    }
    look.radii = {r, r, r, r};
    auto* pill = new ThemedBox(std::move(look), parent);
    auto* layout = new QHBoxLayout(pill);
    layout->setContentsMargins(px(shell::scaleLength(16)), px(shell::scaleLength(8)),
                               px(shell::scaleLength(16)), px(shell::scaleLength(8)));
    auto* text = plainLabel(label, pill, 14, selected ? 600 : 400);
    text->setObjectName("filter-pill-label");
    layout->addWidget(text, 0, Qt::AlignCenter);
    if (selected)
        pill->tint(text, [wallet](const ThemeColors& c) { return pineOn(c, wallet); });
    else
        pill->tint(text, [](const ThemeColors& c) { return c.onSurface; });
    // Leaves the state readable from outside through the widget's dynamic properties.
    pill->setProperty("selected", selected);
    pill->setOnTap(std::move(onTap));
    return pill;
}

// Gives a row its object name: an id whose text is "42" becomes "wallet-transaction-42". A
// transaction without an id gets the bare prefix, so several of those would share one name.
QString keyOf(const Json& transaction) {
    const auto found = transaction.find("id");
    return qs("wallet-transaction-" +
              (found == transaction.end() ? std::string() : valueText(*found)));
}

QWidget* detailRow(const char* key, std::string_view label, const std::string& value,
                   QWidget* parent) {
    auto* row = new shell::InfoRow(qs(label), qs(value), nullptr, parent);
    row->setObjectName(key);
    return row;
}

} // namespace

QWidget* makeFilterRow(WalletFilter current, std::function<void(WalletFilter)> onChange,
                       QWidget* parent) {
    const auto& texts = shopTexts(parent);
    auto* row = new QWidget(parent);
    row->setObjectName("wallet-filters");
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(px(shell::scaleLength(8)));
    // The order here is the order of the pills in the row.
    const std::pair<WalletFilter, std::string_view> pills[] = {
        {WalletFilter::all, texts.all()},
        {WalletFilter::credit, texts.income()},
        {WalletFilter::debit, texts.expense()}};
    for (const auto& [filter, label] : pills) {
        // Each pill needs its own copy of the handler and of its filter; `filter = filter` turns
        // the structured binding into a real captured variable.
        auto* pill = filterPill(
            qs(label), filter == current,
            [onChange, filter = filter] {
                // The haptic runs before the handler, which may rebuild the page this pill stands
                // in. Both also run for a tap on the pill that is already selected, so the handler
                // can receive the current filter again.
                platform::playHaptic(platform::HapticFeedback::selectionClick);
                if (onChange)
                    onChange(filter);
            },
            row);
        pill->setObjectName(qs("wallet-filter-" + std::string(walletFilterKey(filter))));
        layout->addWidget(pill);
    }
    // Takes the spare width, so the pills keep their natural size at the start of the row.
    layout->addStretch(1);
    return row;
}

QWidget* makeTransactionRow(const Json& transaction, const Json& products, api::Microseconds now,
                            std::function<void()> onTap, QWidget* parent) {
    const auto& texts = shopTexts(parent);
    // One tone serves the icon, its disc at a tenth of the opacity, and the amount, so the three
    // always agree.
    const QColor tone = argb(transactionColor(transaction));
    const double r = shell::scaleLength(12);
    // No fill, brush or border, just rounded corners: the row shows whatever lies behind it.
    auto* row = new ThemedBox({{}, {}, {}, 1, {r, r, r, r}}, parent);
    row->setObjectName(keyOf(transaction));
    auto* layout = new QHBoxLayout(row);
    const int pad = px(shell::scaleLength(12));
    layout->setContentsMargins(pad, pad, pad, pad);
    layout->setSpacing(px(shell::scaleLength(12)));

    auto* circle = iconDisc(
        qs(transactionIcon(transaction)), 40, 20,
        [tone](const ThemeColors&) { return withOpacity(tone, 0.1); },
        [tone](const ThemeColors&) { return tone; }, row);
    layout->addWidget(circle);

    auto* column = new QVBoxLayout();
    column->setSpacing(px(shell::scaleLength(2)));
    // The start of the line, whatever the script of the text (the times are English in every
    // language).
    const Qt::Alignment start = Qt::AlignLeft | Qt::AlignVCenter;
    auto* description =
        plainLabel(qs(transactionDescription(texts, transaction, products)), row, 15, 500);
    description->setObjectName("transaction-description");
    description->setWordWrap(true);
    description->setAlignment(start);
    shell::alignToLayoutSide(description);
    row->tint(description, [](const ThemeColors& c) { return c.onSurface; });
    column->addWidget(description);
    // A missing key and a JSON null both become nullopt, so relativeTimeText has a single case for
    // "no time" and valueText is not asked for the text of a null.
    const auto created = transaction.find("created_at");
    const std::optional<std::string> createdText =
        created == transaction.end() || created->is_null()
            ? std::nullopt
            : std::optional<std::string>(valueText(*created));
    auto* time = plainLabel(qs(relativeTimeText(createdText, now)), row, 12);
    time->setObjectName("transaction-time");
    time->setAlignment(start);
    shell::alignToLayoutSide(time);
    row->tint(time, [](const ThemeColors& c) { return withOpacity(c.onSurface, 0.6); });
    column->addWidget(time);
    // The stretch gives the text column all the free width: a long description wraps there and the
    // amount beside it keeps its own size.
    layout->addLayout(column, 1);

    auto* amount = plainLabel(qs(signedAmountText(transaction)), row, 15, 700);
    amount->setObjectName("transaction-amount");
    row->tint(amount, [tone](const ThemeColors&) { return tone; });
    layout->addWidget(amount, 0, Qt::AlignVCenter);
    row->setOnTap(std::move(onTap));
    return row;
}

QWidget* makeTransactionArea(bool loading, const Json& transactions, const Json& products,
                             std::function<void(const Json&)> onTap, QWidget* parent) {
    auto* area = new ThemedBox({}, parent);
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(px(shell::scaleLength(4)));
    // Loading wins over the data: the spinner stands alone even when transactions from an earlier
    // load are passed in.
    if (loading) {
        area->setObjectName("wallet-loading");
        layout->setContentsMargins(0, px(shell::scaleLength(32)), 0, 0);
        layout->addWidget(new shell::LoadingSpinner(48, std::nullopt, 3.5, area), 0,
                          Qt::AlignHCenter);
        return area;
    }
    if (transactions.empty()) {
        area->setObjectName("wallet-empty");
        layout->setContentsMargins(0, px(shell::scaleLength(40)), 0, px(shell::scaleLength(40)));
        auto* icon = iconLabel("receipt_long", area, 64);
        area->tint(icon, [](const ThemeColors& c) { return withOpacity(c.onSurface, 0.3); });
        layout->addWidget(icon, 0, Qt::AlignHCenter);
        auto* text = plainLabel(qs(shopTexts(parent).noTransactionsFound()), area, 16);
        text->setObjectName("wallet-empty-text");
        text->setAlignment(Qt::AlignCenter);
        area->tint(text, [](const ThemeColors& c) { return withOpacity(c.onSurface, 0.5); });
        layout->addWidget(text);
        return area;
    }
    area->setObjectName("wallet-transactions");
    // Read once for the whole list, so two transactions of the same moment show the same relative
    // time. The texts stay as they are until the area is built again.
    const api::Microseconds now = api::utcNow().wall;
    for (const Json& transaction : transactions) {
        // The transaction is copied into the handler because the row outlives the `transactions`
        // reference. `onTap` is called without a check here, so it must hold a function.
        layout->addWidget(makeTransactionRow(
            transaction, products, now, [onTap, transaction] { onTap(transaction); }, area));
    }
    return area;
}

// The Json values are taken by value because a coroutine keeps its parameters in its frame;
// references could dangle while the sheet is open and this coroutine is suspended.
QCoro::Task<> showTransactionDetails(QWidget* context, Json transaction, Json products) {
    if (context == nullptr)
        co_return;
    const auto& texts = shopTexts(context);
    // A missing key reads as an empty string, so an incomplete transaction still gets all its
    // rows.
    const auto text = [&transaction](const char* key) {
        const auto found = transaction.find(key);
        return found == transaction.end() ? std::string() : valueText(*found);
    };
    auto* content = new QWidget();
    content->setObjectName("transaction-details");
    auto* column = new QVBoxLayout(content);
    const int side = px(shell::scaleLength(24));
    column->setContentsMargins(side, px(shell::scaleLength(16)), side, px(shell::scaleLength(16)));
    column->setSpacing(px(shell::scaleLength(16)));
    // Type is derived from the "reason" field through transactionTypeLabel, and status is the
    // fixed completed text rather than a field. The creation time is the stored value as text,
    // unlike the relative time in the list row.
    column->addWidget(new shell::SectionCard(
        qs(texts.transactionDetails()),
        {detailRow("transaction-detail-id", texts.transactionId(), text("id"), content),
         detailRow("transaction-detail-type", texts.type(),
                   transactionTypeLabel(texts, text("reason")), content),
         detailRow("transaction-detail-status", texts.status(), std::string(texts.completed()),
                   content),
         detailRow("transaction-detail-created", texts.created(), text("created_at"), content)},
        QStringLiteral("receipt_long"), content));
    // The amount goes through transactionMagnitudeText where the list row uses signedAmountText;
    // the direction is carried by the sheet's colour, chosen below.
    column->addWidget(new shell::SectionCard(
        qs(texts.payment()),
        {detailRow("transaction-detail-amount", texts.amount(),
                   transactionMagnitudeText(transaction), content),
         detailRow("transaction-detail-reason", texts.reason(),
                   transactionDescription(texts, transaction, products), content)},
        QStringLiteral("payments"), content));
    column->addStretch(1);
    // The close action is kept by the sheet and may run when the content is already gone; the
    // QPointer is null by then and the action does nothing.
    QPointer<QWidget> inside(content);
    shell::SheetAction close{qs(texts.close()),
                             [inside] {
                                 if (inside)
                                     shell::closeSheet(inside);
                             },
                             std::nullopt, true, false};
    auto shown = shell::showTitledSheet(content, context, close, "receipt_long",
                                        qs(texts.transactionDetails()),
                                        argb(transactionDetailColor(transaction)));
    // Finishes only when the sheet's own task does, so a caller that awaits this function resumes
    // after that.
    co_await std::move(shown);
}

} // namespace corvalin::shop
