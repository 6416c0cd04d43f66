#pragma once

// The referral screen at "/referral": the invitation material, the commission rates and
// levels of the user's tier with the progress towards the next one, the downline ranking and
// the earnings with the commission history, on four tabs that each load their data on their
// first visit. It holds no data of its own: every build reads the referral services.

#include "community/referral_services.h"
#include "platform/timers.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <array>
#include <string>

class QScrollArea;
class QStackedWidget;
class QVariantAnimation;

namespace corvalin::community {

class ReferralActions;
class ReferralSections;
class ReferralTabBar;

class ReferralScreen : public QWidget {
public:
    // `timers`: the clock of the long press and the gallery names (the system's when none).
    explicit ReferralScreen(QWidget* parent = nullptr, platform::Timers* timers = nullptr);
    ~ReferralScreen() override;

    QCoro::Task<> loadSection(int index, bool forceRefresh = false);
    // The header's refresh button and the pull on a tab: every tab loads again, the current
    // one at once and with force.
    QCoro::Task<> refresh();
    // A tap on a tab: shows it and loads its data on its first visit.
    void selectTab(int index);
    int currentTab() const { return current_; }
    const std::string& earningsPeriod() const { return period_; }
    void setEarningsPeriod(std::string period);

    ReferralServices* services() const { return services_; }
    ReferralSections* sections() const { return sections_; }
    ReferralActions* actions() const { return actions_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void build();
    void clear();
    void onTabChanged();
    void scheduleRebuild();
    void rebuildContent();
    void rebuildTab(int index);
    QWidget* buildTabContent(int index);
    bool invitePanesSideBySide() const;
    void startEntrance();

    platform::Timers& timers_;
    QPointer<ReferralServices> services_;
    ReferralSections* sections_ = nullptr;
    ReferralActions* actions_ = nullptr;
    QWidget* page_ = nullptr;
    ReferralTabBar* tabBar_ = nullptr;
    QStackedWidget* content_ = nullptr; // the spinner, or the tab pages
    QStackedWidget* tabs_ = nullptr;
    std::array<QScrollArea*, 4> scrolls_{};
    std::array<bool, 4> dirty_{true, true, true, true};
    int current_ = 0;
    std::string period_ = "month";
    bool firstShown_ = false;
    bool rebuildPending_ = false;
    bool sideBySide_ = false;
    QVariantAnimation* entrance_ = nullptr;
};

} // namespace corvalin::community
