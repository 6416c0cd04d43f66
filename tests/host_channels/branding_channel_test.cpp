// The branding channel: "setTitle" sets the window title, and leaves it alone on any error.
#include "branding_channel.h"
#include "channel_test_support.h"
#include "test_helpers.h"

#include <engine/channels.h>
#include <engine/messenger.h>

#include <gtest/gtest.h>

#include <QObject>
#include <QString>

#include <optional>

using corvalin::host::BrandingChannel;
using corvalin::host::kBrandingChannelName;
using engine::MethodResult;
using engine::Value;
using namespace testing_support;

namespace {

struct TitleCase {
    const char* name;
    const char* method;
    Value argument;
    MethodResult expected;
    std::optional<QString> expectedTitle; // none: the title stays as it was
};
void PrintTo(const TitleCase& c, std::ostream* out) {
    *out << c.name;
}

class SetTitle : public testing::TestWithParam<TitleCase> {};

TEST_P(SetTitle, SetsTheTitleOnlyForAValidText) {
    engine::MessengerPair pair;
    QObject window;
    std::optional<QString> title;
    BrandingChannel branding(pair.platformEnd(), &window,
                             [&](const QString& text) { title = text; });
    QObject appContext;
    engine::MethodChannel client(pair.appEnd(), kBrandingChannelName, &appContext);

    const auto result = runTask(client.invoke(GetParam().method, GetParam().argument));

    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(sameResult(*result, GetParam().expected));
    EXPECT_EQ(title, GetParam().expectedTitle);
}

const MethodResult kRequired = MethodResult::error("invalid_title", "A title is required");
const MethodResult kInvalid = MethodResult::error("invalid_title", "Invalid UTF-8 title");

INSTANTIATE_TEST_SUITE_P(
    Table, SetTitle,
    testing::Values(
        TitleCase{"Latin", "setTitle", Value("Corvalin"), MethodResult::success(),
                  QString("Corvalin")},
        TitleCase{"Chinese", "setTitle", Value("柯瓦林"), MethodResult::success(),
                  QString::fromUtf8("柯瓦林")},
        TitleCase{"Empty", "setTitle", Value(""), kRequired, std::nullopt},
        TitleCase{"Absent", "setTitle", Value(), kRequired, std::nullopt},
        TitleCase{"NotText", "setTitle", Value(std::int32_t(7)), kRequired, std::nullopt},
        TitleCase{"BrokenSequence", "setTitle", Value(std::string("Corv\xc3\x28lin")), kInvalid,
                  std::nullopt},
        TitleCase{"EncodedSurrogate", "setTitle", Value(std::string("\xed\xa0\x80")), kInvalid,
                  std::nullopt},
        TitleCase{"Overlong", "setTitle", Value(std::string("\xc0\xaf")), kInvalid, std::nullopt},
        TitleCase{"Truncated", "setTitle", Value(std::string("ab\xe6\x9f")), kInvalid,
                  std::nullopt},
        TitleCase{"OtherMethod", "setIcon", Value("x"), MethodResult::notImplemented(),
                  std::nullopt}),
    [](const testing::TestParamInfo<TitleCase>& info) { return std::string(info.param.name); });

TEST(BrandingChannelLifetime, GoneChannelAnswersNotImplemented) {
    engine::MessengerPair pair;
    QObject window;
    bool titleSet = false;
    auto branding = std::make_unique<BrandingChannel>(pair.platformEnd(), &window,
                                                      [&](const QString&) { titleSet = true; });
    branding.reset();
    QObject appContext;
    engine::MethodChannel client(pair.appEnd(), kBrandingChannelName, &appContext);

    const auto result = runTask(client.invoke("setTitle", Value("Corvalin")));

    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(sameResult(*result, MethodResult::notImplemented()));
    EXPECT_FALSE(titleSet);
}

} // namespace
