#pragma once

// Which tabs of the referral screen have asked for their data, and the loads each asks for.
// Each tab loads on its first visit only; a refresh clears the marks and reloads the current
// tab with force, and the others load again on their next visit.

#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <set>

namespace corvalin::community {

class ReferralServices;

// The tabs in their order on the screen.
enum ReferralTab : int { inviteTab = 0, rewardsTab = 1, rankingTab = 2, earningsTab = 3 };
inline constexpr int kReferralTabCount = 4;

class ReferralSections : public QObject {
    Q_OBJECT

public:
    explicit ReferralSections(ReferralServices* services, QObject* parent = nullptr);

    // Asks for one tab's data unless it was asked for already (or `forceRefresh`); nothing
    // without a session, and then nothing is marked. The rewards tab starts the invitation
    // and ranking tabs' loads too unless they are marked, and marks them at once, so a visit
    // of those tabs during the load does not start them again.
    QCoro::Task<> loadSection(int index, bool forceRefresh = false);
    // Clears every mark and reloads the current tab with force.
    QCoro::Task<> refresh(int currentIndex);

    bool isLoaded(int index) const { return loaded_.contains(index); }
    const std::set<int>& loaded() const { return loaded_; }

private:
    QPointer<ReferralServices> services_;
    std::set<int> loaded_;
};

} // namespace corvalin::community
