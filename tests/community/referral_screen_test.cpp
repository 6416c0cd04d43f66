// The referral screen by element key over scripted referral services: each tab loads its data
// once, what the tabs show, and the invitation tab's copy, share and save actions.
#include "community/ui/referral_screen.h"

#include "community/referral_sections.h"
#include "community/ui/referral_actions.h"
#include "community/ui/referral_parts.h"
#include "community/ui/share_card.h"
#include "qr_decode.h"
#include "referral_fixture.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QStackedWidget>

using namespace corvalin;
using namespace corvalin::community;
using testing_support::findByName;
using testing_support::waitFor;

namespace {

// Every test here starts from the scripted services, host window and fake timers that
// ReferralFixture supplies. A test changes the services either before the screen is made, so that
// the first load sees the values, or afterwards, followed by changed() and a drain of the event
// loop.
class ReferralScreenTest : public ReferralFixture {
protected:
    // Makes the screen a child of the host, which is why the lookups below can start at the host,
    // and waits until the invitation tab is marked as loaded. Tests in which no load is ever
    // marked must build the screen themselves instead.
    ReferralScreen& open() {
        screen = new ReferralScreen(&host, &timers);
        screen->resize(host.size());
        host.show();
        waitFor([this] { return screen->sections()->isLoaded(inviteTab); });
        testing_support::drainEvents();
        return *screen;
    }
    // The button is found by the tab's number, so the tab constants must agree with the numbers in
    // the element keys. The assertion can only leave this helper, not the calling test. The wait
    // ends on the section's loaded mark, and the drain afterwards lets the widgets catch up with
    // the data.
    void tapTab(int index) {
        auto* tab = findByName<QAbstractButton>(&host, "referral-tab-" + std::to_string(index));
        ASSERT_NE(tab, nullptr);
        tab->click();
        waitFor([this, index] { return screen->sections()->isLoaded(index); });
        testing_support::drainEvents();
    }
    // A missing text comes back as a readable marker naming its key, so a comparison fails with a
    // useful message instead of crashing on a null pointer.
    QString wrappedText(QObject* root, const char* key) {
        auto* text = findByName<WrappedText>(root, key);
        return text != nullptr ? text->text() : QString("<missing %1>").arg(key);
    }
    // Looked up anew on each call, so a test that has changed the services should ask again rather
    // than keep an older page pointer.
    QWidget* page(int index) { return findByName(&host, "referral-page-" + std::to_string(index)); }
    // Copies the calls recorded from a given position on. The position must be an earlier size of
    // the same list, as a larger one would put the start past the end.
    std::vector<std::string> callsSince(std::size_t from) const {
        return {services->calls.begin() + static_cast<std::ptrdiff_t>(from), services->calls.end()};
    }

    // Owned by the host through the Qt parent link, so nothing here deletes it. It stays null
    // until a test creates the screen.
    ReferralScreen* screen = nullptr;
};

using Calls = std::vector<std::string>;

} // namespace

// The call list is compared whole after each step, so an extra call, a missing one or a different
// order all fail. The position in `seen` moves forward only after steps that did load something.
TEST_F(ReferralScreenTest, EachTabLoadsItsDataOnItsFirstVisitOnly) {
    open();
    EXPECT_EQ(services->calls, (Calls{"loadReferralCode", "loadReferralDomains"}));
    std::size_t seen = services->calls.size();
    tapTab(rewardsTab);
    EXPECT_EQ(callsSince(seen), (Calls{"loadReferralRules", "loadDownline"}))
        << "the code and domains are loaded already";
    seen = services->calls.size();
    tapTab(rankingTab);
    // Ranking needs only the downline, which the rewards visit has already fetched, so even this
    // first visit adds no call.
    EXPECT_EQ(callsSince(seen), Calls{}) << "the rewards tab loaded the downline";
    tapTab(earningsTab);
    EXPECT_EQ(callsSince(seen), Calls{"loadCommissionHistory"});
    seen = services->calls.size();
    tapTab(inviteTab);
    tapTab(earningsTab);
    EXPECT_EQ(callsSince(seen), Calls{}) << "later visits load nothing";

    auto* refresh = findByName<QAbstractButton>(&host, "referral-refresh");
    ASSERT_NE(refresh, nullptr);
    refresh->click();
    // Waits for the forced call itself. The earnings tab was loaded before the click, so its
    // loaded mark could not show that the refresh had run.
    waitFor([this] { return services->callCount("loadCommissionHistory(force)") == 1; });
    EXPECT_EQ(callsSince(seen), Calls{"loadCommissionHistory(force)"});
    seen = services->calls.size();
    tapTab(rewardsTab);
    // The refresh on the earnings tab also dropped the marks of the other tabs, so the rewards tab
    // asks for all four of its parts again, the code and domains included.
    EXPECT_EQ(callsSince(seen), (Calls{"loadReferralCode", "loadReferralDomains",
                                       "loadReferralRules", "loadDownline"}))
        << "a refresh leaves the other tabs to load again";
}

TEST_F(ReferralScreenTest, RefreshOnTheRewardsTabReloadsEverythingItShows) {
    open();
    tapTab(rewardsTab);
    const std::size_t seen = services->calls.size();
    // Runs the refresh task to its end directly, with no button involved. These four loads are
    // recorded in their plain form, whereas the earnings history is recorded as a forced load.
    testing_support::runVoidTask(screen->refresh());
    EXPECT_EQ(callsSince(seen), (Calls{"loadReferralCode", "loadReferralDomains",
                                       "loadReferralRules", "loadDownline"}));
    // The earnings tab was not visited, and refreshing another tab must not mark it as loaded.
    EXPECT_FALSE(screen->sections()->isLoaded(earningsTab));
}

// The scripted data is emptied as well as the session, so anything on the tabs must come from
// their defaults. The screen is built by hand because open() waits for a loaded mark that does not
// come without a session.
TEST_F(ReferralScreenTest, WithoutASessionNothingIsRequestedOrMarked) {
    services->signedIn = false;
    services->code.clear();
    services->stats = Json::object();
    services->history = Json::array();
    services->downline = Json::object();
    screen = new ReferralScreen(&host, &timers);
    screen->resize(host.size());
    host.show();
    // There is no event to wait for when nothing should happen, so the loop is given a short fixed
    // time in which an unwanted request would show up.
    testing_support::drainEvents(std::chrono::milliseconds(20));
    for (int tab : {rewardsTab, rankingTab, earningsTab}) {
        // Clicks the button directly, as tapTab() would wait for a loaded mark that stays absent
        // here.
        findByName<QAbstractButton>(&host, "referral-tab-" + std::to_string(tab))->click();
        testing_support::drainEvents();
    }
    EXPECT_TRUE(services->calls.empty());
    EXPECT_TRUE(screen->sections()->loaded().empty());
    // Empty statistics read as zero and still give a formatted amount. Earnings is the last tab
    // clicked in the loop, so this is the page in view.
    EXPECT_EQ(labelText(page(earningsTab), "referral-earnings-figure"), "A$0.00");
    EXPECT_NE(findByName(page(earningsTab), "referral-history-empty"), nullptr);
}

TEST_F(ReferralScreenTest, SpinnerOnlyWhileTheCodeIsUnknown) {
    services->loading = true;
    services->code.clear();
    open();
    auto* content = findByName<QStackedWidget>(&host, "referral-content");
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->currentWidget()->objectName(), "referral-loading");
    // The loading flag stays true, so it is the non-empty code alone that ends the spinner. The
    // \"...\" placeholder is enough for the tabs to appear.
    services->code = "...";
    // Assigning to the scripted fields tells nobody, so the signal has to follow before the screen
    // can read the new values.
    emit services->changed();
    testing_support::drainEvents();
    EXPECT_EQ(content->currentWidget()->objectName(), "referral-tabs");
}

TEST_F(ReferralScreenTest, WithoutAProviderOnlyTheServiceMessageShows) {
    QWidget lone;
    // The parent is a plain widget instead of the fixture's host. The screen is declared after its
    // parent and so destroyed first. In the reverse order the parent would delete a child that
    // lives on the stack.
    ReferralScreen alone(&lone, &timers);
    lone.show();
    EXPECT_NE(findByName(&alone, "referral-service-unavailable"), nullptr);
    EXPECT_EQ(findByName(&alone, "referral-tab-bar"), nullptr);
    // Without a provider the sections do not exist at all, so callers have to allow for null here.
    EXPECT_EQ(alone.sections(), nullptr);
}

TEST_F(ReferralScreenTest, EarningsCardAndHistory) {
    // Twenty entries are added behind the fixture's own before the first load. The count then
    // shows 25, the whole history, while the rows stop at key 9. Being last, the additions leave
    // the fixture's second entry in row 1: it shows A$15.00, not the A$1.00 that 100 cents would
    // give.
    for (int i = 0; i < 20; ++i)
        services->history.push_back(Json{{"amount", 100}, {"created_at", "2025-01-01T00:00:00Z"}});
    open();
    tapTab(earningsTab);
    QWidget* tab = page(earningsTab);
    EXPECT_EQ(labelText(tab, "referral-earnings-figure"), "A$129.90");
    EXPECT_EQ(labelText(tab, "referral-earnings-label"), "This Month");
    auto* count = findByName(tab, "referral-history-count");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->findChild<QLabel*>()->text(), "25");
    EXPECT_NE(findByName(tab, "referral-commission-row-9"), nullptr);
    EXPECT_EQ(findByName(tab, "referral-commission-row-10"), nullptr) << "ten rows at most";
    QWidget* second = findByName(tab, "referral-commission-row-1");
    EXPECT_EQ(labelText(second, "circle-content"), "D2");
    EXPECT_EQ(labelText(second, "commission-amount"), "+A$15.00");
    EXPECT_EQ(labelText(second, "commission-date"), "27 Feb 2025");

    auto* period = findByName<QComboBox>(tab, "referral-earnings-period");
    ASSERT_NE(period, nullptr);
    // Setting the index from code emits the same change signal as a user's choice. Index 1 is the
    // year, for which the figure and its repeat both show the total earned.
    period->setCurrentIndex(1);
    testing_support::drainEvents();
    // The page is fetched again because the change of period may have rebuilt its contents.
    tab = page(earningsTab);
    EXPECT_EQ(screen->earningsPeriod(), "year");
    EXPECT_EQ(labelText(tab, "referral-earnings-figure"), "A$1284.50");
    EXPECT_EQ(labelText(tab, "referral-earnings-repeat"), "A$1284.50");
    EXPECT_EQ(labelText(tab, "referral-earnings-label"), "Total Earnings");
}

TEST_F(ReferralScreenTest, NetworkRankingAndItsEmptyState) {
    open();
    tapTab(rankingTab);
    // The test takes key 1 as the first row of this list, unlike the commission history, where key
    // 1 is the second row.
    QWidget* first = findByName(page(rankingTab), "referral-downline-row-1");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(labelText(first, "downline-commission"), "A$420.00");
    EXPECT_EQ(labelText(first, "downline-count"), "3");
    EXPECT_NE(findByName(page(rankingTab), "referral-downline-row-6"), nullptr);
    EXPECT_EQ(findByName(page(rankingTab), "referral-downline-row-7"), nullptr);

    // An empty list replaces the rows with a note but leaves the column header in place.
    services->downline = Json{{"downline", Json::array()}};
    emit services->changed();
    testing_support::drainEvents();
    EXPECT_NE(findByName(page(rankingTab), "referral-downline-empty"), nullptr);
    EXPECT_NE(findByName(page(rankingTab), "referral-downline-header"), nullptr);
}

TEST_F(ReferralScreenTest, RewardsTabShowsTheUnlockedLevelsAndTheNextTier) {
    open();
    tapTab(rewardsTab);
    QWidget* tab = page(rewardsTab);
    EXPECT_EQ(labelText(tab, "referral-rate-percent"), "20%");
    EXPECT_NE(findByName(tab, "referral-level-card-1"), nullptr);
    // The level cards are numbered from 0, so cards 0 and 1 are the two levels and card 2 must be
    // absent.
    EXPECT_EQ(findByName(tab, "referral-level-card-2"), nullptr) << "tier 2 unlocks two levels";
    EXPECT_EQ(labelText(findByName(tab, "referral-level-card-0"), "level-members"), "3");
    EXPECT_EQ(labelText(findByName(tab, "referral-level-card-0"), "level-new"), "+1");
    QWidget* next = findByName(tab, "referral-next-tier-card");
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(labelText(next, "next-tier-name"), "Gold");
    EXPECT_EQ(labelText(findByName(next, "referral-next-tier-members"), "progress-value"),
              "6 / 30");
    // The text shows the real amount even when it is past the target, so A$1284.50 stands against
    // A$1000.00. Only this bar carries the reached mark in the test, as the member count is still
    // 6 of 30.
    EXPECT_EQ(labelText(findByName(next, "referral-next-tier-commission"), "progress-value"),
              "A$1284.50 / A$1000.00");
    EXPECT_NE(findByName(findByName(next, "referral-next-tier-commission"), "progress-reached"),
              nullptr);

    // Removes the tier list and the rate together. The tab then shows its empty note, and the rate
    // card disappears instead of showing a zero.
    services->tiers = Json::array();
    services->ratePercent.reset();
    emit services->changed();
    testing_support::drainEvents();
    EXPECT_NE(findByName(page(rewardsTab), "referral-tiers-empty"), nullptr);
    EXPECT_EQ(findByName(page(rewardsTab), "referral-rate-card"), nullptr);
}

TEST_F(ReferralScreenTest, InviteCardShowsTheCodeTierAndLinks) {
    open();
    QWidget* invite = findByName(page(inviteTab), "referral-invite-card");
    ASSERT_NE(invite, nullptr);
    EXPECT_EQ(wrappedText(invite, "referral-code-text"), "CORV42");
    EXPECT_EQ(labelText(invite, "referral-tier-name"), "Silver");
    EXPECT_EQ(wrappedText(findByName(invite, "referral-link-row-short"), "referral-link-text"),
              "https://go.corvalin.test/01090712/CORV42");
    EXPECT_EQ(wrappedText(findByName(invite, "referral-link-row-web"), "referral-link-text"),
              "https://corvalin.test/r/CORV42");

    // Both link rows use the same key for their copy button, so the search has to start from the
    // row and not from the card.
    findByName<QAbstractButton>(findByName(invite, "referral-link-row-web"), "referral-link-copy")
        ->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://corvalin.test/r/CORV42");
    // Read straight after the click with no wait, so copying and its message must both happen
    // within the click handler.
    EXPECT_EQ(message(), "Link copied!");
    findByName<QAbstractButton>(invite, "referral-code-copy")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "CORV42");
    EXPECT_EQ(message(), "Code copied!");

    findByName<QAbstractButton>(findByName(invite, "referral-link-row-short"),
                                "referral-link-share")
        ->click();
    // Sharing finishes later than the click, hence the wait. It is an assertion because the next
    // line indexes the request list, which would be empty on failure.
    ASSERT_TRUE(waitFor([this] { return services->share.requests().size() == 1; }));
    EXPECT_EQ(services->share.requests()[0].text,
              "Referral Code: CORV42\nhttps://go.corvalin.test/01090712/CORV42");

    // While the code loads: "..." in the box, no link rows.
    services->code = "...";
    emit services->changed();
    testing_support::drainEvents();
    // The card is looked up again, as the change signal may have replaced the one found earlier.
    invite = findByName(page(inviteTab), "referral-invite-card");
    EXPECT_EQ(wrappedText(invite, "referral-code-text"), "...");
    EXPECT_EQ(findByName(invite, "referral-link-row-short"), nullptr);
    EXPECT_EQ(findByName(invite, "referral-link-row-web"), nullptr);
}

TEST_F(ReferralScreenTest, PosterSharesTheCardWhoseQrCodeReadsBackAsTheLink) {
    open();
    auto* card = findByName<ShareCard>(page(inviteTab), "referral-share-card");
    ASSERT_NE(card, nullptr);
    const std::string link = "https://go.corvalin.test/01090712/CORV42";
    EXPECT_EQ(card->content().link.toStdString(), link);
    EXPECT_EQ(card->content().rewardNumber, "7");

    // Runs the action directly and to its end, so the request can be checked without waiting. The
    // link is passed in and must come back both as the shared text and as the content of the QR
    // code.
    testing_support::runVoidTask(screen->actions()->shareQrImage(link, "CORV42"));
    ASSERT_EQ(services->share.requests().size(), 1u);
    const auto& request = services->share.requests()[0];
    EXPECT_EQ(request.text, link);
    EXPECT_EQ(request.imageName, "corvalin_referral_CORV42.png");
    ASSERT_TRUE(request.image.has_value());
    QImage image;
    ASSERT_TRUE(
        image.loadFromData(request.image->data(), static_cast<int>(request.image->size()), "PNG"));
    EXPECT_EQ(image.width(), card->width() * 3) << "three image pixels per logical pixel";
    // Comparing with a list of one entry also proves that the image holds exactly one readable
    // code.
    EXPECT_EQ(test::decodeQrTexts(image), std::vector<std::string>{link});

    // The message ends with the error's description, not with its code SHARE_FAILED.
    services->share.setFailure(platform::PlatformCallError("SHARE_FAILED", "no share target"));
    testing_support::runVoidTask(screen->actions()->shareQrImage(link, "CORV42"));
    EXPECT_EQ(message(), "Failed to share: no share target");
}

TEST_F(ReferralScreenTest, LongPressSavesTheCardToTheGallery) {
    open();
    auto* card = findByName<ShareCard>(page(inviteTab), "referral-share-card");
    ASSERT_NE(card, nullptr);
    // The file name carries the wall time at the moment of saving. The clock starts at
    // 1700000000123 and the long press takes 500 ms, which gives the 1700000000623 expected below.
    timers.setWall(std::chrono::system_clock::time_point(std::chrono::milliseconds(1700000000123)));
    const QPointF centre(card->width() / 2.0, card->height() / 2.0);
    // Only the press is sent and no release follows, so the button counts as held while the fake
    // timers move past the long-press time.
    QMouseEvent press(QEvent::MouseButtonPress, centre, card->mapToGlobal(centre), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(card, &press);
    timers.advance(std::chrono::milliseconds(ShareCard::kLongPressMs)); // the wall clock too
    // Saving runs on after the timer fires, and the message comes at its end, so waiting for it
    // also covers the gallery entry checked next.
    ASSERT_TRUE(waitFor([this] { return message().has_value(); }));
    ASSERT_EQ(services->galleryFake.saved().size(), 1u);
    EXPECT_EQ(services->galleryFake.saved()[0].album, "Corvalin");
    EXPECT_EQ(services->galleryFake.saved()[0].name, "corvalin_referral_CORV42_1700000000623");
    EXPECT_EQ(message(), "QR code saved to gallery");
}

TEST_F(ReferralScreenTest, GalleryRefusalsAndFailures) {
    open();
    services->galleryFake.setAccess(false);
    testing_support::runVoidTask(screen->actions()->saveQrImage("CORV42"));
    // A missing permission is asked for once. When the request is refused, nothing is saved and
    // the user is told why.
    EXPECT_EQ(services->galleryFake.accessRequests(), 1);
    EXPECT_TRUE(services->galleryFake.saved().empty());
    EXPECT_EQ(message(), "Permission denied to save images");

    // Access is still off but the next request is granted, so the save goes ahead and reaches the
    // scripted failure, whose description ends the message.
    services->galleryFake.setGrantOnRequest(true);
    services->galleryFake.setSaveFailure(platform::PlatformCallError("SAVE_FAILED", "disk full"));
    testing_support::runVoidTask(screen->actions()->saveQrImage("CORV42"));
    EXPECT_EQ(message(), "Failed to save: disk full");

    // No reward days: no poster, so there is nothing to capture.
    services->bonusList = Json::array({Json{{"name", "refer_bonus"}, {"days", 0}}});
    // Clears the earlier failure, so that the missing poster is the only reason left for the save
    // to fail.
    services->galleryFake.setSaveFailure(std::nullopt);
    emit services->changed();
    testing_support::drainEvents();
    EXPECT_EQ(findByName(page(inviteTab), "referral-poster-card"), nullptr);
    testing_support::runVoidTask(screen->actions()->saveQrImage("CORV42"));
    EXPECT_EQ(message(), "Unable to capture QR code");
}
