// The share sheet by element key over scripted referral services with fake share and URL
// plug-ins: a share that counts claims the bonus; a dismissed or failed one does not.
#include "community/ui/share_sheet.h"

#include "referral_fixture.h"
#include "shop/shop_loader.h"

#include <QAbstractButton>
#include <QMouseEvent>

using namespace corvalin;
using namespace corvalin::community;
using testing_support::findByName;
using testing_support::waitFor;

namespace {

// The pending flag of the shop is shared by the whole process and reached by reference, so it is
// cleared before and after each test. Otherwise one successful claim would leak into the next
// test.
class ShareSheetTest : public ReferralFixture {
protected:
    void SetUp() override {
        ReferralFixture::SetUp();
        shop::shareBonusPending() = false;
        host.show();
    }
    void TearDown() override {
        shop::shareBonusPending() = false;
        ReferralFixture::TearDown();
    }

    // Can be called several times in one test. The pointer it returns is good only until that
    // sheet closes, so callers must take the new one after each call.
    ShareSheetTiles* open(Json offer = Json{{"name", "share_bonus"}}) {
        // A closed sheet goes at the next turn of the loop; the last message goes too.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The old message has to go because share() waits for any message at all, and one left
        // over would end that wait at once.
        shell::KwtMessenger::of(&host).board().hideCurrent();
        openShareSheet(&host, std::move(offer));
        testing_support::drainEvents();
        return findByName<ShareSheetTiles>(&host, "share-sheet");
    }
    // Sends only the release, which is the event the tiles act on. The position is the centre, so
    // it lies inside the widget.
    void tap(QWidget* widget) {
        const QPointF centre(widget->width() / 2.0, widget->height() / 2.0);
        QMouseEvent release(QEvent::MouseButtonRelease, centre, widget->mapToGlobal(centre),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &release);
    }
    // A closed sheet can stay in the widget tree until its deferred deletion runs, so finding it
    // is not enough and it must also be visible.
    bool sheetOpen() {
        auto* sheet = findByName(&host, "share-sheet");
        return sheet != nullptr && sheet->isVisible();
    }
    // Presses the share button and waits until the operation has shown its outcome.
    void share() {
        auto* button = findByName<QAbstractButton>(&host, "sheet-action");
        ASSERT_NE(button, nullptr);
        button->click();
        // Suits only outcomes that show a message. A dismissed share shows none and would use up
        // the full two seconds, so that test clicks and waits by itself.
        waitFor([this] { return message().has_value(); }, std::chrono::milliseconds(2000));
        testing_support::drainEvents();
    }
};

} // namespace

TEST_F(ShareSheetTest, SystemShareThatCountsClaimsTheBonus) {
    ShareSheetTiles* sheet = open(Json{{"days", 3}});
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->selectedTarget(), 0) << "the system share is chosen when the sheet opens";
    share();
    ASSERT_EQ(services->share.requests().size(), 1u);
    EXPECT_EQ(services->share.requests()[0].text,
              "Use my referral code CORV42: download directly from "
              "https://go.corvalin.test/01090712/CORV42 or check official website "
              "https://corvalin.test/r/CORV42");
    EXPECT_EQ(services->claimed, std::vector<std::string>{"share_bonus"})
        << "an offer without a name claims share_bonus";
    // The flag tells the shop to reload, as the claim has changed what it should show.
    EXPECT_TRUE(shop::shareBonusPending());
    EXPECT_EQ(message(), "Bonus claimed successfully!");
    EXPECT_FALSE(sheetOpen()) << "the sheet closed";
    // The sheet fetches the code and the domains it needs for the text, each of them once.
    EXPECT_EQ(services->callCount("loadReferralCode"), 1);
    EXPECT_EQ(services->callCount("loadReferralDomains"), 1);
}

TEST_F(ShareSheetTest, DismissedAndUnansweredSharesClaimNothing) {
    for (auto result : {platform::ShareResult::Dismissed, platform::ShareResult::Unavailable}) {
        services->share.setResult(result);
        open();
        auto* button = findByName<QAbstractButton>(&host, "sheet-action");
        ASSERT_NE(button, nullptr);
        // Requests add up over the two rounds of the loop, so the wait compares with the count
        // taken just before the click.
        const auto before = services->share.requests().size();
        button->click();
        ASSERT_TRUE(waitFor([&] { return services->share.requests().size() == before + 1; }));
        // Gives a wrong claim or message time to appear before the checks that there is none.
        testing_support::drainEvents();
        EXPECT_TRUE(services->claimed.empty());
        EXPECT_FALSE(shop::shareBonusPending());
        EXPECT_FALSE(message().has_value());
    }
}

TEST_F(ShareSheetTest, FailedSystemShareNamesTheTarget) {
    services->share.setFailure(platform::PlatformCallError("SHARE_FAILED", "no portal"));
    open();
    share();
    // The message names the chosen target and leaves out the error's own description, unlike the
    // share action of the referral screen.
    EXPECT_EQ(message(), "Could not open System");
    EXPECT_TRUE(services->claimed.empty());
    EXPECT_FALSE(shop::shareBonusPending());
}

TEST_F(ShareSheetTest, MessagingTargetsOpenTheirSharePages) {
    // Without a domain there is no short link, so the text drops the download part and the page
    // link falls back to the website address.
    services->domains = Json::array();
    ShareSheetTiles* sheet = open(Json{{"name", "share_bonus_2"}});
    tap(findByName(sheet, "share-target-2"));
    EXPECT_EQ(sheet->selectedTarget(), 2);
    EXPECT_TRUE(services->share.requests().empty()) << "choosing a tile shares nothing";
    share();
    ASSERT_EQ(services->launcher.launched().size(), 1u);
    // The fully encoded form is compared because the link and text sit inside the query, where
    // characters such as a colon, slash or space must be escaped for the target to read them back
    // whole.
    EXPECT_EQ(services->launcher.launched()[0].toString(QUrl::FullyEncoded).toStdString(),
              "https://t.me/share/url?url=https%3A%2F%2Fcorvalin.test%2Fr%2FCORV42"
              "&text=Use%20my%20referral%20code%20CORV42%3A%20check%20official%20website%20"
              "https%3A%2F%2Fcorvalin.test%2Fr%2FCORV42");
    EXPECT_EQ(services->claimed, std::vector<std::string>{"share_bonus_2"});

    services->launcher.setCanLaunch(false);
    // The sheet used before has closed, so the pointer is replaced before the next tile is looked
    // up.
    sheet = open();
    tap(findByName(sheet, "share-target-1"));
    share();
    EXPECT_EQ(message(), "Could not open WhatsApp");
    // The count is still the one from the first share, so the failed launch has claimed nothing.
    EXPECT_EQ(services->claimed.size(), 1u);
}

TEST_F(ShareSheetTest, CodeFromTheUserRecordAndNoCodeAtAll) {
    // The \"...\" placeholder counts as no code, so the sheet turns to the code in the user
    // record.
    services->code = "...";
    services->userMap = Json{{"referral_code", "FROMUSER"}};
    open();
    share();
    ASSERT_EQ(services->share.requests().size(), 1u);
    EXPECT_NE(services->share.requests()[0].text.find("FROMUSER"), std::string::npos);

    // With the record empty too there is no code left to use. The sheet then closes with a message
    // and never reaches the share plug-in, so the request count stays at one.
    services->userMap = Json::object();
    services->claimed.clear();
    open();
    share();
    EXPECT_EQ(message(), "Could not load your referral code. Please try again.");
    EXPECT_EQ(services->share.requests().size(), 1u) << "nothing more was shared";
    EXPECT_TRUE(services->claimed.empty());
    EXPECT_FALSE(sheetOpen());
}

TEST_F(ShareSheetTest, RefusedClaimStillLeavesTheShopToReload) {
    services->claimAnswer = false;
    open();
    share();
    EXPECT_EQ(message(), "Failed to claim bonus. Please try again.");
    // The flag is set even though the claim was refused, so it means that a claim was attempted
    // and not that a bonus was granted.
    EXPECT_TRUE(shop::shareBonusPending());
}
