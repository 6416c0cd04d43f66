// The four plug-ins end to end over a real messenger: the native side on the platform end,
// the app's client on the app end, the system faked (probe, change source, pictures folder,
// URL opener).
#include "connectivity_plugin.h"
#include "gallery_plugin.h"
#include "platform/connectivity.h"
#include "platform/gallery.h"
#include "platform/share_facility.h"
#include "platform/url_launcher.h"
#include "plugins/channel_names.h"
#include "share_plugin.h"
#include "test_helpers.h"
#include "test_images.h"
#include "url_opener_plugin.h"

#include <engine/channels.h>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QPushButton>

#include <fstream>

namespace {

using testing_support::pngBytes;

using namespace corvalin;
using namespace std::chrono_literals;
using testing_support::runTask;
using testing_support::waitFor;
using Kinds = std::vector<std::string>;

class FakeChangeSource : public plugins::NetworkChangeSource {
public:
    void fire() { emit changed(); }
};

template <typename T> std::string errorCodeOf(QCoro::Task<T> task) {
    try {
        runTask(std::move(task));
    } catch (const platform::PlatformCallError& error) {
        return error.code();
    }
    return "no error";
}

// Parameters, not lambda captures: a coroutine outlives the closure that started it.
QCoro::Task<> shareInto(platform::ShareFacility& facility, platform::ShareRequest request,
                        std::optional<platform::ShareResult>* result) {
    *result = co_await facility.share(std::move(request));
}

class PluginChannels : public testing::Test {
protected:
    engine::MessengerPair pair;
    QObject platformContext;
    QObject appContext;
};

// --- connectivity -----------------------------------------------------------------------

class ConnectivityChannel : public PluginChannels {
protected:
    ConnectivityChannel() {
        auto source = std::make_unique<FakeChangeSource>();
        changes = source.get();
        plugin = std::make_unique<plugins::ConnectivityPlugin>(
            pair.platformEnd(), &platformContext,
            [this]() -> Kinds {
                if (failure)
                    throw std::runtime_error(*failure);
                return kinds;
            },
            std::move(source), 0ms);
    }

    Kinds kinds{"wifi"};
    std::optional<std::string> failure;
    FakeChangeSource* changes = nullptr;
    std::unique_ptr<plugins::ConnectivityPlugin> plugin;
    platform::ChannelConnectivity client{pair.appEnd(), &appContext};
};

TEST_F(ConnectivityChannel, CheckAnswersTheKindsOrAnErrorTheAppCanSee) {
    kinds = {"ethernet", "vpn"};
    EXPECT_EQ(runTask(client.checkConnectivity()), kinds);
    failure = "cannot read the routing table /proc/net/route";
    try {
        runTask(client.checkConnectivity());
        FAIL() << "no error";
    } catch (const platform::PlatformCallError& error) {
        EXPECT_EQ(error.code(), plugins::kConnectivityCheckFailed);
        EXPECT_STREQ(error.what(), "cannot read the routing table /proc/net/route");
    }
}

TEST_F(ConnectivityChannel, StreamStartsWithTheCurrentKindsAndReportsOnlyChanges) {
    std::vector<Kinds> received;
    std::vector<std::string> errors;
    auto subscription = client.subscribe(
        {[&](const Kinds& k) { received.push_back(k); },
         [&](const platform::PlatformCallError& e) { errors.push_back(e.code()); }});
    ASSERT_TRUE(waitFor([&] { return received.size() == 1; }));
    EXPECT_EQ(received[0], (Kinds{"wifi"}));

    changes->fire(); // nothing changed: no event
    kinds = {"wifi", "vpn"};
    changes->fire();
    ASSERT_TRUE(waitFor([&] { return received.size() == 2; }));
    EXPECT_EQ(received[1], (Kinds{"wifi", "vpn"}));

    failure = "gone";
    changes->fire();
    ASSERT_TRUE(waitFor([&] { return errors.size() == 1; }));
    EXPECT_EQ(errors[0], plugins::kConnectivityCheckFailed);

    failure.reset();
    changes->fire(); // after an error the same list is news again
    ASSERT_TRUE(waitFor([&] { return received.size() == 3; }));
    EXPECT_EQ(received[2], (Kinds{"wifi", "vpn"}));
}

TEST_F(ConnectivityChannel, LateListenersGetTheCurrentKindsAndCancellingStopsDeliveries) {
    std::vector<Kinds> first;
    std::vector<Kinds> second;
    auto subscription = client.subscribe({[&](const Kinds& k) { first.push_back(k); }, {}});
    ASSERT_TRUE(waitFor([&] { return first.size() == 1; }));
    {
        auto late = client.subscribe({[&](const Kinds& k) { second.push_back(k); }, {}});
        ASSERT_TRUE(waitFor([&] { return second.size() == 1; }));
        EXPECT_EQ(second[0], (Kinds{"wifi"}));
    }
    subscription.cancel();
    testing_support::drainEvents(20ms);
    kinds = {"ethernet"};
    changes->fire();
    testing_support::drainEvents(50ms);
    EXPECT_EQ(first.size(), 1u);
    EXPECT_EQ(second.size(), 1u);
}

// --- gallery ----------------------------------------------------------------------------

class GalleryChannel : public PluginChannels {
protected:
    testing_support::TempDir dir;
    std::filesystem::path pictures = std::filesystem::path(dir.path()) / "Pictures";
    plugins::GalleryPlugin plugin{pair.platformEnd(), &platformContext,
                                  plugins::GalleryStore(pictures)};
    platform::ChannelGallery client{pair.appEnd(), &appContext};
};

TEST_F(GalleryChannel, SavesIntoTheAlbumAndAnswersThePath) {
    EXPECT_EQ(runTask(client.hasAccess()), true);
    EXPECT_EQ(runTask(client.requestAccess()), true);
    const auto bytes = pngBytes();
    const auto path = runTask(client.saveImage(bytes, "Corvalin", "corvalin_referral_AB12_17"));
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, (pictures / "Corvalin" / "corvalin_referral_AB12_17.png").string());
    std::ifstream in(*path, std::ios::binary);
    EXPECT_EQ(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}), bytes);
}

TEST_F(GalleryChannel, BadInputGetsAClearError) {
    EXPECT_EQ(errorCodeOf(client.saveImage({'x', 'y'}, "Corvalin", "n")),
              plugins::kGalleryInvalidImage);
    EXPECT_EQ(errorCodeOf(client.saveImage(pngBytes(), "Corvalin", "..")), plugins::kInvalidArgs);
    engine::MethodChannel raw(pair.appEnd(), plugins::kGalleryChannel, &appContext);
    const auto result = runTask(raw.invoke(plugins::kGallerySaveImage, engine::Value("not a map")));
    ASSERT_TRUE(result && result->isError());
    EXPECT_EQ(result->errorInfo().code, plugins::kInvalidArgs);
}

// --- share ------------------------------------------------------------------------------

class ShareChannel : public PluginChannels {
protected:
    testing_support::TempDir dir;
    std::filesystem::path pictures = std::filesystem::path(dir.path()) / "Pictures";
    plugins::ShareSheetPlugin plugin{
        pair.platformEnd(), &platformContext,
        [this](const std::vector<std::uint8_t>& bytes, const std::string& name) {
            return plugins::GalleryStore(pictures).saveImage(bytes, "Corvalin", name);
        },
        nullptr};
    platform::ChannelShareFacility client{pair.appEnd(), &appContext};

    // Starts a share and answers its result once `act` has acted on the dialog.
    platform::ShareResult shareAndAct(platform::ShareRequest request,
                                      const std::function<void(plugins::ShareDialog&)>& act) {
        std::optional<platform::ShareResult> result;
        auto task = shareInto(client, std::move(request), &result);
        EXPECT_TRUE(waitFor([&] { return plugin.openDialog() != nullptr; }));
        if (plugin.openDialog())
            act(*plugin.openDialog());
        EXPECT_TRUE(waitFor([&] { return result.has_value(); }));
        return result.value_or(platform::ShareResult::Unavailable);
    }
};

TEST_F(ShareChannel, CopyingTheTextIsASuccess) {
    const auto result = shareAndAct(
        {"Use my referral code AB12", std::nullopt, ""}, [](plugins::ShareDialog& dialog) {
            testing_support::findByName<QPushButton>(&dialog, "share-copy-text")->click();
        });
    EXPECT_EQ(result, platform::ShareResult::Success);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Use my referral code AB12");
}

TEST_F(ShareChannel, SavingTheImageIsASuccessAndLandsInTheAlbum) {
    const auto result = shareAndAct(
        {"link", pngBytes(), "corvalin_referral_AB12.png"}, [](plugins::ShareDialog& dialog) {
            testing_support::findByName<QPushButton>(&dialog, "share-save-image")->click();
        });
    EXPECT_EQ(result, platform::ShareResult::Success);
    EXPECT_TRUE(std::filesystem::exists(pictures / "Corvalin" / "corvalin_referral_AB12.png"));
}

TEST_F(ShareChannel, ClosingTheDialogIsADismissalNeverUnavailable) {
    const auto result = shareAndAct({"text", std::nullopt, ""},
                                    [](plugins::ShareDialog& dialog) { dialog.reject(); });
    EXPECT_EQ(result, platform::ShareResult::Dismissed);
}

TEST_F(ShareChannel, ASecondShareWhileOneIsOpenIsRefused) {
    std::optional<platform::ShareResult> first;
    auto task = shareInto(client, {"one", std::nullopt, ""}, &first);
    ASSERT_TRUE(waitFor([&] { return plugin.openDialog() != nullptr; }));
    EXPECT_EQ(errorCodeOf(client.share({"two", std::nullopt, ""})), plugins::kShareBusy);
    plugin.openDialog()->reject();
    ASSERT_TRUE(waitFor([&] { return first.has_value(); }));
    EXPECT_EQ(errorCodeOf(client.share({"", std::nullopt, ""})), plugins::kInvalidArgs);
}

// --- URL opening ------------------------------------------------------------------------

class UrlChannel : public PluginChannels {
protected:
    std::vector<QUrl> opened;
    bool openerAnswer = true;
    plugins::UrlOpenerPlugin plugin{pair.platformEnd(), &platformContext, [this](const QUrl& url) {
                                        opened.push_back(url);
                                        return openerAnswer;
                                    }};
    platform::ChannelUrlLauncher client{pair.appEnd(), &appContext};
};

TEST_F(UrlChannel, OpensOnlyWebAndMailAddresses) {
    EXPECT_EQ(runTask(client.canLaunch(QUrl("https://wa.example.test/?text=Use%20my%20code"))),
              true);
    EXPECT_EQ(runTask(client.canLaunch(QUrl("mailto:support@example.test"))), true);
    EXPECT_EQ(runTask(client.canLaunch(QUrl("file:///etc/passwd"))), false);
    EXPECT_EQ(runTask(client.launch(QUrl("file:///etc/passwd"))), false);
    EXPECT_TRUE(opened.empty());

    const QUrl link("https://t.example.test/share/url?url=https%3A%2F%2Fx.test%2Fr%2FAB12&text=hi");
    EXPECT_EQ(runTask(platform::openExternalUrl(client, link)), true);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toString(QUrl::FullyEncoded), link.toString(QUrl::FullyEncoded));

    openerAnswer = false; // no application took it
    EXPECT_EQ(runTask(client.launch(link)), false);
}

TEST_F(UrlChannel, AMissingUrlIsAnError) {
    engine::MethodChannel raw(pair.appEnd(), plugins::kUrlOpenerChannel, &appContext);
    const auto result = runTask(raw.invoke(plugins::kUrlLaunch, engine::Value(engine::Map{})));
    ASSERT_TRUE(result && result->isError());
    EXPECT_EQ(result->errorInfo().code, plugins::kInvalidArgs);
}

} // namespace

namespace {

// The fakes other tests drive the app with behave like the channel clients.
TEST(FakeConnectivity, StartsStreamsWithTheCurrentKindsAndFailsOnRequest) {
    platform::FakeConnectivity fake({"ethernet"});
    std::vector<Kinds> received;
    auto subscription = fake.subscribe({[&](const Kinds& k) { received.push_back(k); }, {}});
    ASSERT_TRUE(waitFor([&] { return received.size() == 1; }));
    EXPECT_EQ(received[0], (Kinds{"ethernet"}));
    fake.emitKinds({"wifi", "vpn"});
    ASSERT_TRUE(waitFor([&] { return received.size() == 2; }));
    EXPECT_EQ(received.back(), (Kinds{"wifi", "vpn"}));
    fake.setCheckFailure("no tables");
    EXPECT_EQ(errorCodeOf(fake.checkConnectivity()), plugins::kConnectivityCheckFailed);
    subscription.cancel();
    EXPECT_FALSE(fake.streaming());
}

} // namespace
