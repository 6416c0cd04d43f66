#pragma once

// The profile page's flows without a widget: the refresh in its fixed order, the choice of
// the legal document to show, the logout, the homepage link and the hidden service-log taps.
// The page owns the controller; a flow that outlives the page ends quietly at its next step.

#include "account/profile_rules.h"
#include "account/profile_services.h"
#include "backend/cache_store.h"

#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <optional>
#include <string>

namespace corvalin::platform {
class Timers;
}

namespace corvalin::account {

class ProfileController : public QObject {
    Q_OBJECT

public:
    ProfileController(ProfileServices* services, backend::CacheStore* store,
                      platform::Timers& timers, QObject* parent = nullptr);

    ProfileServices* services() const { return services_; }
    backend::CacheStore* store() const { return store_; }

    // Verify the sign-in; when signed in, membership, devices, referral code and stats; the
    // tunnel configuration in every case; then the support tickets into the cache. A failure
    // of the first step ends the refresh; a failure of the ticket step is logged and skipped.
    QCoro::Task<> refresh();

    // The entry to read a legal document from: the first complete one of the service's list,
    // else of the cached list; none when neither has one. Failures are logged.
    QCoro::Task<std::optional<Json>> chooseLegalDocument();

    // Signs out (locally only for a guest); true when the answer's code is 0, with the
    // failure text otherwise ("Logout failed" when the answer has no message).
    struct LogoutOutcome {
        bool done = false;
        std::string failure;
    };
    QCoro::Task<LogoutOutcome> logout(bool guest);
    // The short pause between the page's rebuild and the logout message.
    QCoro::Task<> pauseAfterLogout();

    // What the homepage entry does with the setting.
    enum class HomepageOutcome { placeholder, opened, notOpened, failed };
    QCoro::Task<HomepageOutcome> openHomepage(WebsiteSetting website);

    // One tap on the about entry; true when the developer mode is on after it (the tap count
    // reached five and the panel is shown).
    bool registerAboutTap();

    // The page's expanded section: "about" while the about entry is open.
    const std::optional<std::string>& expandedSection() const { return expanded_; }
    void toggleAboutSection();

private:
    QPointer<ProfileServices> services_;
    QPointer<backend::CacheStore> store_;
    platform::Timers& timers_;
    std::optional<std::string> expanded_;
};

// The entry to read a legal document from: the first complete one of the service's list, else
// of the cached list; none when neither has one (a missing services or store skips its step).
// Failures are logged. Every page that shows a legal document chooses it here.
QCoro::Task<std::optional<Json>> chooseLegalDocument(QPointer<ProfileServices> services,
                                                     QPointer<backend::CacheStore> store);

// The "local demo" note of a build without a website.
inline constexpr std::string_view kLocalDemoWebsiteMessage =
    "Local demo only — no Orvendel website is configured.";

} // namespace corvalin::account
