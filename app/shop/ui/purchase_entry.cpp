#include "shop/ui/purchase_entry.h"

#include "platform/coroutines.h"
#include "shell/router.h"
#include "shell/tap_debouncer.h"
#include "shell/ui/kwt_messenger.h"
#include "shop/product_helper.h"
#include "shop/shop_supply.h"
#include "shop/ui/checkout_stand_in.h"
#include "shop/ui/guest_purchase_sheet.h"
#include "shop/ui/shop_texts.h"

namespace corvalin::shop {
namespace {

QCoro::Task<> pushAndWait(QWidget* context, std::string location) {
    // The shop stays under the pushed page; its answer is not needed here, only its return.
    co_await shell::pushForResult(context, std::move(location));
}

} // namespace

PurchaseSeams defaultPurchaseSeams() {
    PurchaseSeams seams;
    seams.askGuestToRegister = askGuestToRegister;
    seams.pushAndWait = pushAndWait;
    seams.openCheckout = openCheckoutStandIn;
    return seams;
}

PurchaseSeams& purchaseSeams() {
    static PurchaseSeams seams = defaultPurchaseSeams();
    return seams;
}

QCoro::Task<bool> purchaseProduct(QWidget* screen, QPointer<ShopSupply> supply, Json product,
                                  int quantity) {
    platform::OwnerGuard guard(screen);
    const std::string id =
        product.is_object() ? valueText(product.value("id", Json())) : std::string();
    if (!shell::allowTap("purchase_membership_" + id, std::chrono::seconds(1)))
        co_return false;
    if (!supply)
        co_return false;
    if (!supply->isAuthenticated()) {
        shell::showInfoMessage(screen, std::string(shopTexts(screen).loginFirstPurchasePackages()));
        co_return false;
    }
    if (supply->isGuest()) {
        auto question = guard(purchaseSeams().askGuestToRegister(screen));
        const bool create = co_await std::move(question);
        if (!create)
            co_return false;
        co_await guard(purchaseSeams().pushAndWait(screen, "/register?from=purchase"));
        if (!supply || supply->isGuest())
            co_return false;
    }
    Json chosen = product.is_object() ? product : Json::object();
    chosen["quantity"] = quantity;
    const std::int64_t units = quantity;
    StartCheckout start = [units](QWidget* context, Json item, double unitPrice,
                                  double walletBalance) {
        return purchaseSeams().openCheckout(
            context, makeCheckoutOptions(item, unitPrice, walletBalance, units));
    };
    QPointer<ShopSupply> refresher = supply;
    auto onSuccess = [refresher, screen] {
        if (refresher)
            platform::launch(screen, refresher->refreshMembership());
    };
    co_return co_await runCheckout(screen, supply, onSuccess, start, std::move(chosen));
}

QCoro::Task<bool> runCheckout(QWidget* screen, QPointer<ShopSupply> supply,
                              std::function<void()> onSuccess, StartCheckout start, Json product) {
    platform::OwnerGuard guard(screen);
    try {
        const double unitPrice = unitPriceOf(product);
        const double wallet = supply ? double(supply->availableBalance()) : 0.0;
        auto checkout = guard(start(screen, product, unitPrice, wallet));
        const std::optional<Json> result = co_await std::move(checkout);
        if (!result || !result->is_object() || result->value("success", Json()) != Json(true))
            co_return false;
        // Each refresh reports its own failure; none stops the others.
        for (auto step :
             {&ShopSupply::refreshMembership, &ShopSupply::loadOrders, &ShopSupply::loadWallet}) {
            if (!supply)
                break;
            try {
                auto refresh = (supply.data()->*step)();
                co_await std::move(refresh);
            } catch (const platform::OwnerGone&) {
                throw;
            } catch (...) {
            }
        }
        co_await guard;
        if (onSuccess)
            onSuccess();
        shell::showSuccessMessage(screen, "Purchase successful");
        if (result->value("cashback_credited", Json()) == Json(true))
            shell::pushTo(screen, "/wallet");
        co_return true;
    } catch (const platform::OwnerGone&) {
        throw;
    } catch (...) {
    }
    co_await guard;
    shell::showErrorMessage(screen, "Purchase failed");
    co_return false;
}

} // namespace corvalin::shop
