#pragma once

// The page of "/profile": the account's home. A membership card with quick links (or, for a
// visitor, the sign-in tile that pulses with the login guide), then the settings (theme and
// language), privacy and support, about, and logout. It reads everything from the provider
// and the cache store at each build and rebuilds when either changes; the flows live in
// `ProfileController`.

#include "account/profile_rules.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

namespace corvalin::backend {
class CacheStore;
}
namespace corvalin::platform {
class Timers;
}

namespace corvalin::account {

class GuestTile;
class ProfileController;
class ProfileServices;

class ProfileScreen : public QWidget {
    Q_OBJECT

public:
    explicit ProfileScreen(bool showLoginGuide, QWidget* parent = nullptr);
    ~ProfileScreen() override;

    bool showLoginGuide() const { return showLoginGuide_; }
    // A new route flag: false stops the guide, true starts it; the same flag does nothing.
    void setShowLoginGuide(bool show);
    bool guideRunning() const;

    // A rebuild is queued for the next turn of the event loop.
    bool rebuildPending() const { return rebuildPending_; }
    // None until the page is shown in the app (or without a provider above it).
    ProfileController* controller() const { return controller_; }
    // The refresh of the refresh button and the pull: the controller's refresh, then a rebuild.
    QCoro::Task<> refresh();

    // The timers of the pause after logout and of the logout taps' debouncing (tests pass
    // virtual time); none: the system's and the app-wide tap table.
    static void setTimers(platform::Timers* timers);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void attach();
    void scheduleRebuild();
    void rebuild();
    QWidget* buildContent(QWidget* parent);
    QWidget* buildHeader(QWidget* parent);
    QWidget* buildSettingsSection(QWidget* parent);
    QWidget* buildPrivacySection(QWidget* parent);
    QWidget* buildAboutSection(QWidget* parent);
    QWidget* buildLogoutEntry(QWidget* parent);

    void copyUid(const std::string& fullId);
    void openSupport();
    void showLegalDocument(LegalDocument document);
    void openHomepage();
    void aboutTapped();
    void askLogout();
    QCoro::Task<> confirmLogout(bool guest);

    bool showLoginGuide_;
    bool guideActive_; // the flag, until a tap on the sign-in tile stops the guide
    bool attached_ = false;
    bool rebuildPending_ = false;
    QPointer<ProfileServices> services_;
    QPointer<backend::CacheStore> store_;
    ProfileController* controller_ = nullptr;
    QWidget* body_ = nullptr;    // the refreshable frame's content, kept across rebuilds
    QWidget* content_ = nullptr; // rebuilt
    QPointer<GuestTile> guestTile_;
    QPointer<QWidget> logoutDialog_;
};

} // namespace corvalin::account
