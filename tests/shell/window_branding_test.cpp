/*
 * Checks that a changed window title goes to the host once, on the next frame. A refresh queues
 * work through the frame seam, and running that frame sends the newest title; the host's answer
 * then decides whether a failure is logged. The fixture plays both frame source and host, while
 * the last test sends over a messenger pair.
 */
#include "shell/window_branding.h"

#include "captured_log.h"

#include <engine/channels.h>
#include <engine/messenger.h>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <functional>
#include <string>
#include <vector>

namespace {

using corvalin::shell::WindowBranding;

// The frame seam and the host's answers, recorded.
struct Branding : ::testing::Test {
    std::vector<std::function<void()>> frames;
    std::vector<std::string> sent;
    // Read when a title is sent, so a test can change the host's answer between frames.
    engine::MethodResult answer = engine::MethodResult::success();
    WindowBranding branding{
        [this](std::function<void()> f) { frames.push_back(std::move(f)); },
        [this](std::string title, std::function<void(engine::MethodResult)> done) {
            sent.push_back(title);
            done(answer);
        }};

    void frame() {
        // The list is emptied before the callbacks run, so one that queues another frame adds to
        // the next round, not to the vector being walked.
        for (auto& f : std::exchange(frames, {}))
            f();
    }
};

TEST_F(Branding, SendsOnceAfterTheNextFrameAndOnlyTheNewestTitle) {
    branding.refresh("Corvalin");
    EXPECT_TRUE(sent.empty());
    frame();
    EXPECT_EQ(sent, std::vector<std::string>{"Corvalin"});
    branding.refresh("Corvalin"); // the same title: nothing
    frame();
    EXPECT_EQ(sent.size(), 1u);
    branding.refresh("柯瓦林");
    branding.refresh("コルヴァリン");
    frame();
    EXPECT_EQ(sent, (std::vector<std::string>{"Corvalin", "コルヴァリン"}));
}

TEST_F(Branding, HostFailuresAreLoggedExceptAMissingHandler) {
    testing_support::CapturedLog log;
    answer = engine::MethodResult::notImplemented();
    branding.refresh("A");
    frame();
    EXPECT_TRUE(log.lines().empty());
    answer = engine::MethodResult::error("invalid_title", "Title must be a non-empty string");
    branding.refresh("B");
    frame();
    EXPECT_TRUE(log.contains("[WindowBranding] setTitle failed: invalid_title"));
}

TEST(BrandingChannel, HostWithoutHandlerAnswersNotImplementedQuietly) {
    engine::MessengerPair pair;
    QObject context;
    testing_support::CapturedLog log;
    bool answered = false;
    auto send = corvalin::shell::brandingChannelSender(pair.appEnd(), &context);
    send("Corvalin", [&](engine::MethodResult result) {
        answered = true;
        EXPECT_TRUE(result.isNotImplemented());
    });
    // The answer may need several event rounds; the limit of ten turns a lost one into a failure
    // instead of a hang.
    for (int i = 0; i < 10 && !answered; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(answered);
    EXPECT_TRUE(log.lines().empty());
}

} // namespace
