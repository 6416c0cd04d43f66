#include "community/ui/share_sheet.h"

#include "community/referral_links.h"
#include "community/referral_palette.h"
#include "community/referral_services.h"
#include "community/share_flow.h"
#include "community/ui/referral_parts.h"
#include "platform/coroutines.h"
#include "platform/haptics.h"
#include "shell/responsive_metrics.h"
#include "shell/ui/kwt_messenger.h"
#include "shell/ui/responsive_update.h"
#include "shell/ui/shared_paint.h"
#include "shell/ui/titled_sheet.h"
#include "texts/app_localizations.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace corvalin::community {
namespace {

using shop::argb;
using shop::px;

ThemedBox::Look tileLook(bool selected) {
    const QColor accent = argb(kShareAccent);
    ThemedBox::Look look;
    const double r = shell::scaleLength(14);
    look.radii = {r, r, r, r};
    if (selected) {
        look.fill = [accent](const shell::ThemeColors&) {
            return shell::withOpacity(accent, 0.08);
        };
        look.border = [accent](const shell::ThemeColors&) { return accent; };
        look.borderWidth = 2;
    } else {
        look.fill = [](const shell::ThemeColors& c) { return c.surface; };
        look.border = [](const shell::ThemeColors& c) { return c.outline; };
        look.borderWidth = 1;
    }
    return look;
}

} // namespace

ShareSheetTiles::ShareSheetTiles(const texts::AppLocalizations& texts, QWidget* parent)
    : QWidget(parent) {
    setObjectName("share-sheet");
    auto* column = new QVBoxLayout(this);
    const int side = px(shell::scaleLength(20));
    column->setContentsMargins(side, px(shell::scaleLength(8)), side, px(shell::scaleLength(8)));
    column->setSpacing(px(shell::scaleLength(10)));
    const auto& targets = shareTargets();
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const int index = static_cast<int>(i);
        auto* tile = new ThemedBox(tileLook(index == selected_), this);
        tile->setObjectName(QStringLiteral("share-target-%1").arg(index));
        auto* line = new QHBoxLayout(tile);
        const int pad = px(shell::scaleLength(12));
        line->setContentsMargins(pad, pad, pad, pad);
        line->setSpacing(px(shell::scaleLength(14)));
        line->addWidget(
            tintedCircle(qtext(targets[i].icon), true, argb(targets[i].color), 40, tile));
        line->addWidget(themedLabel(
                            tile, qtext(shareTargetName(texts, index)),
                            [](const shell::ThemeColors& c) { return c.onSurface; }, 15, 500, tile),
                        1);
        auto* check = shop::iconLabel("check_circle", tile, 22);
        check->setObjectName("share-target-check");
        tile->tint(check, [](const shell::ThemeColors&) { return argb(kShareAccent); });
        line->addWidget(check);
        tile->setOnTap([this, index] {
            platform::playHaptic(platform::HapticFeedback::selectionClick);
            select(index);
        });
        tiles_.push_back(tile);
        checks_.push_back(check);
        column->addWidget(tile);
    }
    column->addStretch(1);
    restyle();
}

void ShareSheetTiles::select(int target) {
    if (target < 0 || target >= static_cast<int>(tiles_.size()))
        return;
    selected_ = target;
    restyle();
}

void ShareSheetTiles::restyle() {
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        const bool selected = static_cast<int>(i) == selected_;
        static_cast<ThemedBox*>(tiles_[i])->setLook(tileLook(selected));
        checks_[i]->setVisible(selected);
    }
}

void openShareSheet(QWidget* context, Json offer) {
    if (context == nullptr)
        return;
    shell::updateResponsiveMetrics(context);
    const auto& texts = referralTexts(context);
    QPointer<ReferralServices> services = findReferralServices(context);
    auto* tiles = new ShareSheetTiles(texts);
    QPointer<ShareSheetTiles> sheet(tiles);

    shell::SheetAction share;
    share.label = qtext(texts.share());
    share.primary = true;
    share.color = argb(kShareAccent);
    share.onPressed = [sheet, services, offer] {
        if (!sheet)
            return;
        platform::playHaptic(platform::HapticFeedback::lightImpact);
        ShareSheetHooks hooks;
        hooks.mounted = [sheet] { return sheet && sheet->isVisible(); };
        hooks.closeSheet = [sheet] {
            if (sheet)
                shell::closeSheet(sheet);
        };
        // The sheet has closed by the time these show: the app-wide messenger shows them.
        hooks.showError = [](const std::string& text) { shell::showErrorMessage(nullptr, text); };
        hooks.showSuccess = [](const std::string& text) {
            shell::showSuccessMessage(nullptr, text);
        };
        platform::launch(qApp, shareToTarget(services, referralTexts(sheet), offer,
                                             sheet->selectedTarget(), std::move(hooks),
                                             productWebAddress()));
    };
    platform::launch(qApp,
                     [](QCoro::Task<QVariant> shown) -> QCoro::Task<> {
                         co_await std::move(shown);
                     }(shell::showTitledSheet(tiles, context, share, "share",
                                                     qtext(texts.shareVia()), argb(kShareAccent))));
}

} // namespace corvalin::community
