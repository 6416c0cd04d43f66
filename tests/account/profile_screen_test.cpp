/*
 * Drives the profile page inside a complete app root, from the router and the providers to the
 * sheets, dialogs and messages. A test may set `prepare` to shape the scripted services, then
 * calls start(), which builds the root, and go(), which opens a location. Taps are real mouse
 * clicks on widgets found by key, and results are read back from the widgets, the store, the
 * router or the recorded calls. Rebuilds of the page run on later turns of the real event loop and
 * have to be waited for, while pauses and tap windows use virtual timers that a test advances
 * itself.
 */
#include "account/fake_profile_services.h"
#include "account/ui/membership_card.h"
#include "account/ui/profile_screen.h"
#include "backend/cache_store.h"
#include "platform/timers.h"
#include "shell/app_objects.h"
#include "shell/router.h"
#include "shell/tap_debouncer.h"
#include "shell/ui/app_root.h"
#include "shell/ui/kwt_messenger.h"
#include "shell/ui/page_host.h"
#include "shell/ui/theme.h"
#include "test_helpers.h"
#include "texts/app_localizations.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QTest>

#include <memory>

namespace {

using namespace corvalin;
using namespace corvalin::shell;
using account::FakeProfileServices;
using account::ProfileScreen;
using backend::CacheStore;
using testing_support::findByName;
using Calls = std::vector<std::string>;
using namespace std::chrono_literals;

// What the system reports to the app: its locale and whether it prefers dark. start() passes it on
// to the root and, for the locale, to the store as well.
struct Platform {
    std::string localeTag = "en_US";
    bool dark = false;
};

// An app root over offline parts whose provider is the scripted profile services; the
// store's timers, the messenger's and the page's pause are virtual.
class ProfileFixture : public ::testing::Test {
protected:
    testing_support::TempDir dir;
    // Outlives the root, so a test that calls start() more than once builds each root over the
    // same offline parts.
    OfflineAppObjects objects{std::filesystem::path(dir.path()) / "app"};
    platform::ManualTimers timers;
    // Owned by the current root's provider layer. It is null before the factory has run, and
    // dangling between root.reset() and the next start().
    FakeProfileServices* services = nullptr;
    // Has to be set before start(), because the provider factory calls it while the root is being
    // built up.
    std::function<void(FakeProfileServices&)> prepare;
    std::unique_ptr<AppRoot> root;

    void SetUp() override {
        // Both setters are static and so apply to the class as a whole, which is why they are
        // called before any page exists and undone in TearDown().
        ProfileScreen::setTimers(&timers);
        KwtMessenger::setTimers(&timers);
    }
    void TearDown() override {
        // The root goes first, so its pages and its messenger are destroyed while the virtual
        // timers are still installed.
        root.reset();
        ProfileScreen::setTimers(nullptr);
        KwtMessenger::setTimers(nullptr);
    }

    void start(Platform platformFacts = {}, int width = 420) {
        backend::CacheStoreEnvironment environment;
        // The callbacks copy what they need, because the argument is gone when start() returns and
        // the app can ask again later.
        environment.platformLocaleTag = [tag = platformFacts.localeTag] { return tag; };
        environment.appVersion = [] { return std::string("2.4.1"); };
        CacheStoreParts base = objects.parts(environment);
        // Takes the preferences, secrets and client of the offline parts but swaps in the virtual
        // timers, so the store's time moves together with that of the page.
        CacheStoreParts parts{base.preferences, base.secrets, base.apiClient, timers, environment};
        AppRootHost host;
        host.providers.createCacheStore = cacheStoreFactory(parts);
        // A bare QObject fills this place in the provider layer; these tests use nothing of it.
        host.providers.createKwtProvider = [](AppProviders&) {
            return ProvidedObject{std::make_unique<QObject>(), {}};
        };
        host.providers.createApiProvider = [this](AppProviders& layer) {
            auto api = std::make_unique<FakeProfileServices>();
            services = api.get();
            // Runs before the object is handed to the layer, so the first build of a page already
            // sees the prepared account.
            if (prepare)
                prepare(*api);
            // Asks for both objects while the api provider is being made, so they come before it
            // in the layer, and store() can later fetch the cache store with existing().
            layer.obtain(AppObjectKind::cacheStore);
            layer.obtain(AppObjectKind::kwtProvider);
            return ProvidedObject{std::move(api), {}};
        };
        host.session.isAuthenticated = [](QObject& api) {
            // The cast relies on the factory above, which puts exactly this type into the layer.
            return static_cast<FakeProfileServices&>(api).authenticated;
        };
        host.systemLocale = [tag = platformFacts.localeTag] {
            return texts::AppLocale::fromTag(tag);
        };
        host.systemPrefersDark = [dark = platformFacts.dark] { return dark; };
        root = std::make_unique<AppRoot>(std::move(host));
        root->resize(width, 900);
        root->show();
        settle();
    }

    void go(const std::string& location) {
        root->router().go(location);
        settle();
    }
    // Runs the pending events, and waits for a queued rebuild of the page to be done.
    void settle() {
        // Spends real time and leaves the virtual timers alone, so a pause in the app cannot end
        // here by accident. No root, or a current page of another type, counts as settled.
        testing_support::drainEvents(20ms);
        testing_support::waitFor(
            [&] {
                auto* page = root ? screen() : nullptr;
                return page == nullptr || !page->rebuildPending();
            },
            3s);
    }
    // Dereferences without a check, so it needs a started root whose layer already holds the
    // store.
    CacheStore& store() {
        return *qobject_cast<CacheStore*>(root->providers().existing(AppObjectKind::cacheStore));
    }
    // Null when another page is current, since the cast then fails. A rebuild keeps the page
    // object and replaces its parts.
    ProfileScreen* screen() { return qobject_cast<ProfileScreen*>(root->pageHost().currentPage()); }
    // The shown widget of that key (a rebuilt page's old parts wait hidden for deletion).
    template <typename W = QWidget> W* findShown(const char* key) {
        // Several widgets can carry one key for a moment after a rebuild, so the first one visible
        // within the root is taken and not just the first match.
        for (W* widget : root->findChildren<W*>(QString::fromLatin1(key)))
            if (widget->isVisibleTo(root.get()))
                return widget;
        return nullptr;
    }
    // Waits for the widget to show (a rebuild runs on a later turn of the event loop).
    QWidget* find(const char* key) {
        // Meant for widgets that should appear. For one that should be absent it would spend the
        // full three seconds, so those checks use findNow().
        testing_support::waitFor([&] { return findShown(key) != nullptr; }, 3s);
        return findShown(key);
    }
    // Whether it shows now (after the pending events ran).
    QWidget* findNow(const char* key) {
        settle();
        return findShown(key);
    }
    // Returns a marker text for a missing label, so a failed comparison says what was wrong
    // instead of dereferencing null.
    QString labelText(const char* key) {
        auto* label = findShown<QLabel>(key);
        if (label == nullptr)
            return QStringLiteral("<missing>");
        // Labels with a set line height keep what they show as a property.
        const QVariant plain = label->property("plainText");
        return plain.isValid() ? plain.toString() : label->text();
    }
    // The label's text once it reads `expected` (or what it reads after a wait).
    QString labelBecomes(const char* key, const QString& expected) {
        // The result of the wait is ignored on purpose: the text is read again afterwards, and the
        // caller's comparison then prints what was really shown.
        testing_support::waitFor([&] { return labelText(key) == expected; }, 3s);
        return labelText(key);
    }
    void tap(const char* key) {
        QWidget* widget = find(key);
        // Ends just this helper when the widget is missing; the test itself carries on with the
        // failure recorded.
        ASSERT_NE(widget, nullptr) << key;
        // Clicks the middle of the widget, which works for rows and cards as well as for buttons.
        QTest::mouseClick(widget, Qt::LeftButton, {},
                          QPoint(widget->width() / 2, widget->height() / 2));
        settle();
    }
    // The message once it reads `expected` (or what shows after a wait).
    std::optional<std::string> messageBecomes(const std::string& expected) {
        testing_support::waitFor([&] { return message() == expected; }, 3s);
        return message();
    }
    // Hands out a copy of the text, so the result stays valid when the board moves on to another
    // message.
    std::optional<std::string> message() {
        const auto& current = KwtMessenger::of(root.get()).board().current();
        return current ? std::optional<std::string>(current->text) : std::nullopt;
    }
    const texts::AppLocalizations& english() {
        static const auto table = texts::AppLocalizations::forTable("en");
        return *table;
    }
};

// The signed-in face has the account entries and no sign-in tile. The user id appears masked, yet
// a tap on its row copies the complete one.
TEST_F(ProfileFixture, SignedInFaceShowsTheCardTheLinksRateAndLogout) {
    prepare = [](FakeProfileServices& api) { api.fillDemoMember(); };
    start();
    go("/profile");
    ASSERT_NE(screen(), nullptr);
    EXPECT_NE(find("profile-membership-card"), nullptr);
    for (const char* key :
         {"profile-wallet-entry", "profile-orders-entry", "profile-devices-entry",
          "profile-referral-entry", "profile-rate-speed-entry", "profile-logout-entry",
          "profile-terms-entry", "profile-privacy-entry", "profile-homepage-entry",
          "profile-about-entry", "profile-about-icon-box", "profile-theme-switch",
          "profile-language-card"})
        EXPECT_NE(find(key), nullptr) << key;
    EXPECT_EQ(findNow("profile-sign-in-tile"), nullptr);
    EXPECT_EQ(labelBecomes("profile-name", "Avery Lin"), "Avery Lin");
    EXPECT_EQ(labelBecomes("profile-identity-line", "Email: avery@example.com"),
              "Email: avery@example.com");
    EXPECT_EQ(labelBecomes("profile-uid-text", "UID: 5f2b9c1e-****-7a1d2b3c4d5e"),
              "UID: 5f2b9c1e-****-7a1d2b3c4d5e");
    EXPECT_EQ(labelBecomes("profile-registered-line", "Registered: 2025-03-09"),
              "Registered: 2025-03-09");
    auto* devices = find("profile-devices-entry");
    ASSERT_NE(devices, nullptr);
    // The devices entry shows the number of devices in the demo account, while the wallet entry
    // keeps its general text.
    EXPECT_EQ(findByName<QLabel>(devices, "quick-link-subtitle")->text(), "3");
    EXPECT_EQ(findByName<QLabel>(find("profile-wallet-entry"), "quick-link-subtitle")->text(),
              "View Details");

    // A tap on the id line copies the full key and says so.
    tap("profile-uid-row");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "5f2b9c1e-8d4a-4f6b-9e3c-7a1d2b3c4d5e");
    EXPECT_EQ(messageBecomes("UID copied to clipboard"), "UID copied to clipboard");
}

// A guest counts as signed in: the card, the rate entry and logout stay, and the sign-in tile does
// not appear. What changes is the name and the email, which are withheld although the demo account
// has both.
TEST_F(ProfileFixture, AGuestAccountSeesTheCardWithoutItsIdentity) {
    prepare = [](FakeProfileServices& api) {
        api.fillDemoMember();
        api.guest = true;
    };
    start();
    go("/profile");
    EXPECT_EQ(labelBecomes("profile-name", "Guest"), "Guest");
    EXPECT_EQ(labelBecomes("profile-identity-line", "Email: Not available"),
              "Email: Not available");
    EXPECT_NE(find("profile-rate-speed-entry"), nullptr);
    EXPECT_NE(find("profile-logout-entry"), nullptr);
    EXPECT_EQ(findNow("profile-sign-in-tile"), nullptr);
}

TEST_F(ProfileFixture, TheBadgeFollowsTheMembership) {
    prepare = [](FakeProfileServices& api) { api.fillDemoMember(); };
    start();
    struct Case {
        std::optional<Json> membership;
        bool loading;
        const char* label; // none: the spinner
    };
    // The last two cases differ in the loading flag alone: without a membership the badge reads
    // "Expired" once loading is over, and a spinner takes its place until then.
    const Case cases[] = {
        {Json{{"status", "trial"}}, false, "Trial"},
        {Json{{"status", "active"}}, false, "Member"},
        {Json{{"status", "frozen"}}, false, "Expired"},
        {std::nullopt, false, "Expired"},
        {std::nullopt, true, nullptr},
    };
    go("/profile");
    for (const Case& c : cases) {
        services->membershipValue = c.membership;
        services->membershipIsLoading = c.loading;
        // The values are plain fields that tell nobody about a change, so the page learns of them
        // through this signal.
        emit services->changed();
        // Waits until the badge fits the case, since the rebuild runs later. The badge is then
        // looked up again, because the one seen during the wait may have been replaced.
        testing_support::waitFor(
            [&] {
                auto* shown = findShown<account::MembershipBadge>("profile-membership-badge");
                return c.label == nullptr ? shown == nullptr
                                          : shown != nullptr && shown->label() == c.label;
            },
            3s);
        auto* badge = findShown<account::MembershipBadge>("profile-membership-badge");
        if (c.label == nullptr) {
            EXPECT_EQ(badge, nullptr);
            EXPECT_NE(find("profile-membership-spinner"), nullptr);
        } else {
            ASSERT_NE(badge, nullptr) << c.label;
            EXPECT_EQ(badge->label(), c.label);
        }
    }
}

// Without `prepare` the services report nobody signed in. The guide follows the location: the
// query parameter starts it, and the same page opened without it stops it.
TEST_F(ProfileFixture, SignedOutFaceAndTheLoginGuide) {
    start();
    go("/profile?showLoginGuide=true");
    EXPECT_EQ(findNow("profile-membership-card"), nullptr);
    EXPECT_NE(find("profile-signed-out-links"), nullptr);
    EXPECT_EQ(findNow("profile-rate-speed-entry"), nullptr);
    EXPECT_EQ(findNow("profile-logout-entry"), nullptr);
    ASSERT_NE(screen(), nullptr);
    EXPECT_TRUE(screen()->guideRunning());

    go("/profile");
    EXPECT_FALSE(screen()->guideRunning());

    // The support entry sends a visitor back here with the guide running.
    tap("profile-support-entry");
    EXPECT_EQ(root->router().location().text(), "/profile?showLoginGuide=true");
    EXPECT_EQ(messageBecomes("Please login to continue"), "Please login to continue");
    EXPECT_TRUE(screen()->guideRunning());

    // A tap on the tile stops the guide and opens the sign-in page.
    tap("profile-sign-in-tile");
    EXPECT_EQ(root->router().location().path, "/login");
}

TEST_F(ProfileFixture, RefreshRunsTheReloadsInOrder) {
    prepare = [](FakeProfileServices& api) { api.fillDemoMember(); };
    start();
    go("/profile");
    tap("profile-refresh-button");
    // The list is compared without clearing it first, so this also shows that opening the page
    // made none of these calls by itself.
    EXPECT_EQ(services->calls,
              (Calls{"verifyAuthentication", "refreshMembership", "loadDevices", "loadReferralCode",
                     "loadReferralStats", "refreshTunnelConfig", "loadSupportTickets"}));
}

TEST_F(ProfileFixture, PickerMarksTheCurrentLanguage) {
    struct Case {
        std::string platformTag;
        std::optional<std::string> stored;
        const char* cardName;   // none: the system default text
        const char* checkedRow; // none: no row
    };
    // The stored language wins over the system's. With nothing stored, "de" matches a table
    // exactly and its row is marked; "de_DE" has no table of that name, so the card shows the
    // system default text and no row is marked.
    const Case cases[] = {
        {"en_US", std::string("zh_SG"), "简体中文(新加坡)", "language-option-zh_SG"},
        {"de", std::nullopt, "Deutsch", "language-option-de"},
        {"de_DE", std::nullopt, nullptr, nullptr},
        // A legacy code is stored in its current form.
        {"en_US", std::string("in"), "Bahasa Indonesia", "language-option-id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.platformTag + " / " + c.stored.value_or("none"));
        // Removes the former root before the next one is built, so two roots do not exist at once
        // and `services` ends up pointing into the new one.
        root.reset();
        start({c.platformTag});
        // Set for each case, also when it is empty, because the offline parts are shared and a
        // language kept from the case before would decide the result.
        store().setAppLanguage(c.stored);
        go("/profile");
        // The system default text itself is translated: "de_DE" is shortened to "de", and the
        // expected words come from the German table.
        const QString cardName =
            c.cardName != nullptr
                ? QString::fromUtf8(c.cardName)
                : QString::fromUtf8(texts::AppLocalizations::forTable(c.platformTag.substr(0, 2))
                                        ->systemDefault());
        EXPECT_EQ(labelBecomes("profile-language-name", cardName), cardName);
        tap("profile-language-card");
        auto* picker = find("language-picker");
        ASSERT_NE(picker, nullptr);
        int rows = 0;
        std::vector<std::string> checked;
        // The search also returns the parts inside the rows, whose names begin with the same
        // prefix. The name labels and the check mark are left out, so each row counts once.
        for (QWidget* row : picker->findChildren<QWidget*>()) {
            if (!row->objectName().startsWith("language-option-") ||
                row->objectName().startsWith("language-option-name") ||
                row->objectName() == "language-option-check")
                continue;
            ++rows;
            if (row->property("current").toBool())
                checked.push_back(row->objectName().toStdString());
        }
        // The 27 languages and the row for the system language.
        EXPECT_EQ(rows, 28);
        EXPECT_EQ(checked, c.checkedRow ? Calls{c.checkedRow} : Calls{});
        // Escape has to reach the open sheet, so it goes to the widget with the focus, or to the
        // root when nothing has it.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : root.get(),
                        Qt::Key_Escape);
        settle();
    }
}

// No restart takes place: the open page changes its texts and its direction at once. Choosing the
// system row removes the stored language instead of storing the system's, so the app follows the
// system again, here in English.
TEST_F(ProfileFixture, ChoosingALanguageSwitchesTheAppLiveRightToLeftForArabic) {
    start();
    go("/profile");
    EXPECT_EQ(labelBecomes("profile-title", "Profile"), "Profile");

    tap("profile-language-card");
    tap("language-option-ar");
    EXPECT_EQ(store().appLanguage()->languageCode, "ar");
    EXPECT_EQ(findNow("language-picker"), nullptr); // the sheet closed
    // The expected title is taken from the Arabic table, so a changed translation does not break
    // the test.
    const auto arabic = texts::AppLocalizations::forTable("ar");
    const QString arabicTitle = QString::fromUtf8(arabic->profile());
    EXPECT_EQ(labelBecomes("profile-title", arabicTitle), arabicTitle);
    EXPECT_EQ(screen()->layoutDirection(), Qt::RightToLeft);

    tap("profile-language-card");
    tap("language-option-system");
    EXPECT_FALSE(store().appLanguage().has_value());
    EXPECT_EQ(labelBecomes("profile-title", "Profile"), "Profile");
    EXPECT_EQ(screen()->layoutDirection(), Qt::LeftToRight);
}

// The toggle starts from what is shown, not from what is stored. The stored mode is "system" and
// the system is dark, so the first tap stores light and the app stops following the system.
TEST_F(ProfileFixture, TheSwitchStoresTheModeOppositeToTheShownOne) {
    start({"en_US", /*dark=*/true});
    go("/profile");
    ASSERT_EQ(store().themeMode(), backend::ThemeMode::system);
    EXPECT_TRUE(find("profile-theme-toggle")->property("dark").toBool());
    tap("profile-theme-toggle");
    EXPECT_EQ(store().themeMode(), backend::ThemeMode::light);
    EXPECT_FALSE(root->theme().isDark());
    // The label of the shown mode does nothing; the other one switches.
    tap("profile-theme-light-label");
    EXPECT_EQ(store().themeMode(), backend::ThemeMode::light);
    tap("profile-theme-dark-label");
    EXPECT_EQ(store().themeMode(), backend::ThemeMode::dark);
    EXPECT_TRUE(root->theme().isDark());
}

// Walks through the whole logout of a member: the question, one revoking call despite a double
// tap, the signed-out face, and the message after a pause.
TEST_F(ProfileFixture, MemberLogoutAsksRevokesOnceAndReturnsSignedOut) {
    prepare = [](FakeProfileServices& api) { api.fillDemoMember(); };
    start();
    go("/profile");
    tap("profile-logout-entry");
    ASSERT_NE(find("logout-dialog"), nullptr);
    EXPECT_EQ(labelBecomes("logout-dialog-message", "Are you sure you want to logout?"),
              "Are you sure you want to logout?");
    // A double tap: the second one reaches the button before the dialog is gone.
    auto* confirm = qobject_cast<QAbstractButton*>(find("logout-confirm-button"));
    ASSERT_NE(confirm, nullptr);
    // Clicks the button again from within its own clicked signal, the earliest moment at which a
    // second tap could arrive. The exchange lets this happen once; without it each nested click
    // would cause another.
    QObject::connect(confirm, &QAbstractButton::clicked, confirm, [confirm] {
        static bool again = true;
        if (std::exchange(again, false))
            confirm->click();
    });
    QTest::mouseClick(confirm, Qt::LeftButton);
    settle();
    // One entry for two clicks: the second is ignored, and the plain "logout" shows that the
    // session is also ended at the service.
    EXPECT_EQ(services->calls, (Calls{"logout"}));
    EXPECT_EQ(findNow("logout-dialog"), nullptr);
    // The page shows the signed-out face at once, the message after the short pause.
    EXPECT_NE(find("profile-sign-in-tile"), nullptr);
    // Holds because virtual time has not moved yet: settle() spends real time, and the pause ends
    // with the advance below.
    EXPECT_NE(message(), "Logged out successfully");
    timers.advance(100ms);
    settle();
    EXPECT_EQ(messageBecomes("Logged out successfully"), "Logged out successfully");
    EXPECT_EQ(root->router().location().text(), "/profile");
}

// The dialog warns a guest with a text of its own, and the confirmed logout stays local. The
// second half uses the same page to show that a refused logout leaves the card in place.
TEST_F(ProfileFixture, GuestLogoutIsLocalAndAFailureIsReported) {
    prepare = [](FakeProfileServices& api) {
        api.fillDemoMember();
        api.guest = true;
    };
    start();
    go("/profile");
    tap("profile-logout-entry");
    EXPECT_EQ(labelBecomes("logout-dialog-message", "You're using a temporary guest account"),
              "You're using a temporary guest account");
    tap("logout-confirm-button");
    timers.advance(100ms);
    settle();
    EXPECT_EQ(services->calls, (Calls{"logout(localOnly)"}));
    EXPECT_EQ(messageBecomes("Logged out successfully"), "Logged out successfully");

    // A refused logout keeps the account and says why.
    services->fillDemoMember();
    services->logoutAnswer = {1, std::string("Session busy")};
    emit services->changed();
    settle();
    timers.advance(1s); // past the taps' windows
    tap("profile-logout-entry");
    tap("logout-confirm-button");
    timers.advance(100ms);
    settle();
    EXPECT_EQ(messageBecomes("Session busy"), "Session busy");
    EXPECT_NE(find("profile-membership-card"), nullptr);
}

TEST_F(ProfileFixture, LegalSheetsShowTheDocumentOrServiceUnavailable) {
    // The document has terms but no privacy policy. It is therefore not complete, and the sheet
    // reports the service as unavailable.
    prepare = [](FakeProfileServices& api) {
        api.legalDocuments =
            Json::array({Json{{"user_agreement", "Terms text"}, {"privacy_policy", ""}}});
    };
    start();
    go("/profile");
    tap("profile-privacy-entry");
    EXPECT_EQ(labelBecomes("legal-document-text", "Service unavailable"), "Service unavailable");
    // Closes the first sheet, as the second uses the same key for its text and a lookup could
    // otherwise find the old one.
    QTest::keyClick(find("legal-document-text"), Qt::Key_Escape);
    settle();

    services->legalDocuments = Json::array(
        {Json{{"user_agreement", "Terms <b>text</b>"}, {"privacy_policy", "Privacy text"}}});
    tap("profile-terms-entry");
    // This helper reads the property with the unescaped text, so the comparison cannot tell
    // whether the markup was obeyed. The label's own text is checked below for that, where "<b>"
    // has to appear escaped.
    EXPECT_EQ(labelBecomes("legal-document-text", "Terms <b>text</b>"), "Terms <b>text</b>");
    // The service's markup is shown as written, not obeyed.
    auto* text = findShown<QLabel>("legal-document-text");
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->text().contains("Terms &lt;b&gt;text&lt;/b&gt;"))
        << text->text().toStdString();
}

// Opened through the whole app here, so the registration page reaches the same services, and the
// sheet is found under the same key as on the profile.
TEST_F(ProfileFixture, TheRegistrationConsentLinksOpenTheSameDocumentSheet) {
    prepare = [](FakeProfileServices& api) {
        api.legalDocuments = Json::array(
            {Json{{"user_agreement", "Terms text"}, {"privacy_policy", "Privacy text"}}});
    };
    start();
    go("/register");
    tap("register-privacy-entry");
    EXPECT_EQ(labelBecomes("legal-document-text", "Privacy text"), "Privacy text");
}

TEST_F(ProfileFixture, FiveQuickAboutTapsTurnTheDeveloperModeOn) {
    start();
    go("/profile");
    // One second lies between taps: they come at 0, 1, 2 and 3 s, and the fifth at 4 s. The series
    // as a whole is longer than two seconds, so the limit applies to the gap between two taps and
    // not to the time since the first.
    for (int tapIndex = 1; tapIndex <= 4; ++tapIndex) {
        tap("profile-about-entry");
        timers.advance(1s);
    }
    EXPECT_FALSE(store().showServiceLogs());
    tap("profile-about-entry");
    EXPECT_TRUE(store().showServiceLogs());
    EXPECT_EQ(messageBecomes("Developer mode activated"), "Developer mode activated");
    const auto& current = KwtMessenger::of(root.get()).board().current();
    ASSERT_TRUE(current && current->action);
    EXPECT_EQ(current->action->label, "Go to Dashboard");
    // Runs the message's action directly, without looking for its button, to check where it leads.
    current->action->callback();
    settle();
    EXPECT_EQ(root->router().location().path, "/dashboard");
}

// Four taps come without time passing, then a gap of 2.1 s. The fifth tap counts as the first of a
// new series, so the stored count is 1 and the logs stay hidden.
TEST_F(ProfileFixture, APauseLongerThanTwoSecondsStartsTheCountAgain) {
    start();
    go("/profile");
    for (int tapIndex = 0; tapIndex < 4; ++tapIndex)
        tap("profile-about-entry");
    timers.advance(2100ms);
    tap("profile-about-entry");
    EXPECT_FALSE(store().showServiceLogs());
    EXPECT_EQ(store().serviceLogTapCount(), 1);
}

// The build has no website configured, so the tap ends in a note, and the empty list shows that no
// address was handed over for opening.
TEST_F(ProfileFixture, HomepageWithoutAWebsiteShowsTheDemoNote) {
    start();
    go("/profile");
    tap("profile-homepage-entry");
    EXPECT_EQ(messageBecomes("Local demo only — no Orvendel website is configured."),
              "Local demo only — no Orvendel website is configured.");
    EXPECT_TRUE(services->openedUrls.empty());
}

} // namespace
