#include "community/referral_sections.h"

#include "community/referral_services.h"
#include "platform/coroutines.h"

#include <vector>

namespace corvalin::community {

ReferralSections::ReferralSections(ReferralServices* services, QObject* parent)
    : QObject(parent), services_(services) {}

QCoro::Task<> ReferralSections::loadSection(int index, bool forceRefresh) {
    QPointer<ReferralServices> services = services_;
    if (!services || !services->isAuthenticated())
        co_return;
    if (!forceRefresh && loaded_.contains(index))
        co_return;
    platform::OwnerGuard guard(this);
    // The loads start as they are made and run side by side; then each is awaited.
    std::vector<QCoro::Task<>> running;
    switch (index) {
    case inviteTab:
        running.push_back(services->loadReferralCode());
        running.push_back(services->loadReferralDomains());
        break;
    case rewardsTab:
        if (!loaded_.contains(inviteTab)) {
            loaded_.insert(inviteTab);
            running.push_back(services->loadReferralCode());
            running.push_back(services->loadReferralDomains());
        }
        running.push_back(services->loadReferralRules());
        if (!loaded_.contains(rankingTab)) {
            loaded_.insert(rankingTab);
            running.push_back(services->loadDownline());
        }
        break;
    case rankingTab:
        running.push_back(services->loadDownline());
        break;
    case earningsTab:
        running.push_back(services->loadCommissionHistory(forceRefresh));
        break;
    default:
        break;
    }
    for (auto& task : running)
        co_await std::move(task);
    co_await guard;
    loaded_.insert(index);
}

QCoro::Task<> ReferralSections::refresh(int currentIndex) {
    loaded_.clear();
    co_await loadSection(currentIndex, true);
}

} // namespace corvalin::community
