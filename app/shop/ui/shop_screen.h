#pragma once

// The shop page at "/shop": the membership, the one-time plans and the bonus offers, and the
// entry into the purchase road. It decides when to ask for fresh data (ShopLoader) and shows
// what the supply holds; only the membership section follows the supply's changes, the rest
// is rebuilt after the shop's own loads.

#include "platform/json.h"
#include "shop/shop_loader.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace corvalin::shop {

class CollapsibleSection;
class ShopSupply;

class ShopScreen : public QWidget {
public:
    // `timers`: the clock of the load rules (the system's when none).
    explicit ShopScreen(QWidget* parent = nullptr, const platform::Timers* timers = nullptr);
    ~ShopScreen() override;

    QCoro::Task<> loadShopData(bool force = false);
    QCoro::Task<> reloadBonuses();
    QCoro::Task<> onPullToRefresh();
    void onResume();
    void onRouteChanged(const std::string& location);

    void openPlanPicker(Json product);
    void openRenewPicker();
    void upgradeTrial();
    void onProductCardTap(const Json& card);
    void onBonusCardTap(const Json& offer);

    ShopSupply* supply() const { return supply_; }
    const ShopLoader& loader() const { return loader_; }
    bool built() const { return built_; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void build();
    // Drops the built page and builds it again (a new language).
    void rebuild();
    void onFirstFrame();
    // Builds the sections again when what they show changed since they were last built.
    void rebuildSections();
    // What the two sections show, as one value: the product cards, the offers, the loading
    // flags and the sign-in state (compared to skip rebuilding an unchanged page after a load).
    Json sectionsShown() const;
    // The sections' contents for what `shown_` holds.
    QWidget* productContent();
    QWidget* bonusContent();
    void openHighestPriced(const char* tapKey);

    ShopLoader loader_;
    QPointer<ShopSupply> supply_;
    std::unique_ptr<ShopSupply> ownSupply_;
    bool built_ = false;
    bool productsExpanded_ = true;
    bool bonusesExpanded_ = false;
    CollapsibleSection* products_ = nullptr;
    CollapsibleSection* bonuses_ = nullptr;
    std::optional<Json> shown_;
};

} // namespace corvalin::shop
