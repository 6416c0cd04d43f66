#include "shop/ui/share_bonus.h"

#include "community/ui/share_sheet.h"
#include "platform/coroutines.h"
#include "platform/haptics.h"
#include "shell/responsive_metrics.h"
#include "shell/ui/cards.h"
#include "shell/ui/titled_sheet.h"
#include "shop/shop_card_rules.h"
#include "shop/shop_loader.h"
#include "shop/shop_supply.h"
#include "shop/ui/shop_paint.h"
#include "shop/ui/shop_sheets.h"
#include "shop/ui/shop_texts.h"

#include <QApplication>
#include <QVBoxLayout>

namespace corvalin::shop {
ShareSheetOpener& shareSheetOpener() {
    static ShareSheetOpener opener = [](QWidget* context, QPointer<ShopSupply>, Json offer) {
        community::openShareSheet(context, std::move(offer));
    };
    return opener;
}

void showShareBonusDetails(QWidget* context, QPointer<ShopSupply> supply, Json offer) {
    const auto& texts = shopTexts(context);
    const BonusCardModel model = bonusCardModel(texts, offer);
    const QColor accent = argb(model.accent);
    auto* content = new QWidget();
    content->setObjectName("share-bonus-details");
    auto* column = new QVBoxLayout(content);
    const int side = px(shell::scaleLength(20));
    column->setContentsMargins(side, side / 2, side, side / 2);
    column->setSpacing(px(shell::scaleLength(20)));
    column->addWidget(new shell::SectionCard(
        qs(texts.packageDetails()),
        {new shell::InfoRow(qs(texts.price()), qs(texts.freeBadge())),
         new shell::InfoRow(qs(texts.duration()),
                            QString::fromStdString(bonusDurationText(texts, model.days)))},
        "info", content));
    std::vector<QWidget*> lines;
    for (const std::string& line : packageFeatureTexts(texts)) {
        auto* row = new ThemedBox({});
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, px(shell::scaleLength(8)));
        auto* check = iconLabel("check", row, 18);
        row->tint(check, [accent](const shell::ThemeColors&) { return accent; });
        auto* text = plainLabel(QString::fromStdString(line), row, 14);
        text->setWordWrap(true);
        row->tint(text, [](const shell::ThemeColors& c) { return c.onSurface; });
        layout->addWidget(check);
        layout->addWidget(text, 1);
        lines.push_back(row);
    }
    column->addWidget(new shell::SectionCard(qs(texts.features()), lines, "check_circle", content));
    column->addStretch(1);

    QPointer<QWidget> place(context);
    shell::SheetAction share;
    share.label = qs(texts.share());
    share.primary = true;
    share.color = accent;
    share.onPressed = [content, place, supply, offer] {
        platform::playHaptic(platform::HapticFeedback::lightImpact);
        closeSheetWith(content, QVariant());
        if (place && shareSheetOpener())
            shareSheetOpener()(place, supply, offer);
    };
    platform::launch(
        context,
        [](QCoro::Task<QVariant> shown) -> QCoro::Task<> {
            co_await std::move(shown);
        }(shell::showTitledSheet(scrollingSheetContent(content), context, share, "share",
                                        QString::fromStdString(model.title), accent)));
}

} // namespace corvalin::shop
