// The dashboard's display rules: the connect control's state per status, the pose decode size,
// the latency badge's four appearances and its whole-millisecond text, log-line tones and the
// server list's grouping and ordering by country name in the app language.
#include "connection/dashboard/dashboard_view_rules.h"

#include <gtest/gtest.h>

using namespace corvalin::connection;
using corvalin::Json;

namespace {

TEST(DashboardViewRules, HeroStateFollowsStatusAndBusy) {
    struct Case {
        const char* status;
        bool busy;
        ConnectionVisualState expected;
    } cases[] = {
        {"STARTING", false, ConnectionVisualState::connecting},
        {"stopping", true, ConnectionVisualState::disconnecting},
        {"STARTED", false, ConnectionVisualState::connected},
        {"started", true, ConnectionVisualState::disconnecting},
        {"STOPPED", true, ConnectionVisualState::connecting},
        {"INVALID", false, ConnectionVisualState::disconnected},
    };
    for (const auto& c : cases)
        EXPECT_EQ(heroStateFromStatus(c.status, c.busy), c.expected) << c.status << c.busy;
    EXPECT_TRUE(heroPulses(heroStateFromStatus("STARTED", true)));
    EXPECT_FALSE(heroPulses(heroStateFromStatus("STARTED", false)));
}

TEST(DashboardViewRules, PoseDecodeSizeAndRingSize) {
    EXPECT_EQ(poseCacheSize(200, 180, 1.5), 384);
    EXPECT_EQ(poseCacheSize(1000, 1000, 2), 1254);
    EXPECT_EQ(poseCacheSize(std::numeric_limits<double>::infinity(), 10, 1), std::nullopt);
    EXPECT_EQ(poseCacheSize(0, 0, 1), std::nullopt);
    EXPECT_EQ(heroRingSize(250, 300), 250);
    EXPECT_EQ(heroRingSize(600, 600), 430);
}

TEST(DashboardViewRules, LatencyBadgeAppearancesAndWholeMilliseconds) {
    EXPECT_EQ(latencyAppearance(std::nullopt), LatencyAppearance::waiting);
    EXPECT_EQ(latencyAppearance(CountryProbeProgress{3, 0, std::nullopt}),
              LatencyAppearance::waiting);
    EXPECT_EQ(latencyAppearance(CountryProbeProgress{3, 3, std::nullopt}),
              LatencyAppearance::unreachable);
    EXPECT_EQ(latencyText(CountryProbeProgress{3, 3, std::nullopt}), "");
    EXPECT_EQ(latencyAppearance(CountryProbeProgress{3, 1, 120}), LatencyAppearance::fast);
    EXPECT_EQ(latencyText(CountryProbeProgress{3, 1, 120}), "120 ms");
    EXPECT_EQ(latencyAppearance(CountryProbeProgress{1, 1, 2001}), LatencyAppearance::slow);
}

TEST(DashboardViewRules, LogLineToneTakesTheFirstMarkerInOrder) {
    EXPECT_EQ(logLineTone("[D] a [E] b"), LogLineTone::error);
    EXPECT_EQ(logLineTone("x [W] y"), LogLineTone::warning);
    EXPECT_EQ(logLineTone("[V] only"), LogLineTone::debug);
    EXPECT_EQ(logLineTone("plain"), LogLineTone::plain);
}

TEST(DashboardViewRules, CountriesGroupAndSortByNameInTheAppLanguage) {
    const Json servers = Json::parse(R"([
        {"id": 1, "country": "DE"}, {"id": 2, "country": "JP"}, {"id": 3},
        {"id": 4, "country": "JP"}, {"id": 5, "country": "AT"}])");
    auto order = [&](std::string_view tag) {
        std::vector<std::string> countries;
        for (const auto& group : countryGroupsByName(servers, tag))
            countries.push_back(group.country);
        return countries;
    };
    // English: Austria, Germany, Japan; German: Deutschland, Japan, Österreich.
    EXPECT_EQ(order("en"), (std::vector<std::string>{"AT", "DE", "JP"}));
    EXPECT_EQ(order("de"), (std::vector<std::string>{"DE", "JP", "AT"}));
    const auto groups = countryGroupsByName(servers, "en");
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[2].servers.size(), 2u); // JP keeps its two servers; id 3 is in no row
}

} // namespace
