// The stand-in's rule-set downloads: binary files with the format's magic, entity tags and 304,
// new versions, and the control switches (slow, failing, oversized, wrong magic).
#include "service_driver.h"

#include "rule_sets.h"

#include <gtest/gtest.h>

#include <string>

namespace standin_tests {
namespace {

using standin::Reply;
using standin::RuleSetFiles;
using standin::RuleSetSwitch;

class StandinRuleSets : public ::testing::Test {
protected:
    Reply get(const std::string& path, const std::string& ifNoneMatch = {}) {
        standin::Call call;
        call.method = "GET";
        call.target = path;
        call.remote = "127.0.0.1";
        if (!ifNoneMatch.empty())
            call.headers["if-none-match"] = ifNoneMatch;
        return driver.service().handle(call);
    }
    static std::string etagOf(const Reply& reply) {
        for (const auto& [name, value] : reply.headers) {
            if (name == "ETag")
                return value;
        }
        return {};
    }
    void setSwitch(const Json& json) {
        driver.service().ruleSets().setSwitch(RuleSetSwitch::fromJson(json));
    }

    ServiceDriver driver;
};

TEST_F(StandinRuleSets, ServesBinaryFilesWithEntityTagsAndNotModified) {
    // No client headers, no session: the tunnel library fetches these itself.
    const Reply first = get("/rules/geoip-cn.srs");
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.body.substr(0, 3), "SRS");
    EXPECT_EQ(first.contentType, "application/octet-stream");
    const std::string tag = etagOf(first);
    ASSERT_FALSE(tag.empty());

    const Reply again = get("/rules/geoip-cn.srs", tag);
    EXPECT_EQ(again.status, 304);
    EXPECT_TRUE(again.body.empty());

    driver.service().ruleSets().bump("geoip-cn.srs");
    const Reply changed = get("/rules/geoip-cn.srs", tag);
    EXPECT_EQ(changed.status, 200);
    EXPECT_NE(etagOf(changed), tag);
    EXPECT_NE(changed.body, first.body);
    EXPECT_EQ(changed.body.substr(0, 3), "SRS");

    EXPECT_EQ(get("/rules/other.srs").status, 404);
    EXPECT_EQ(get("/rules/../v1/member").status, 404);
    const auto state = driver.service().ruleSets().state();
    EXPECT_EQ(state["files"]["geoip-cn.srs"]["requests"], 3);
    EXPECT_EQ(state["files"]["geoip-cn.srs"]["downloads"], 2);
}

TEST_F(StandinRuleSets, TheConfigurationNamesServedFiles) {
    const std::string token = driver.signUp("rules@example.test");
    const Answer answer = driver.call("POST", "/member", Json::object(), token);
    ASSERT_EQ(answer.code(), 0);
    const Json config = decodeConfig(answer.data()["config"].get<std::string>());
    ASSERT_TRUE(config.is_object());
    for (const Json& ruleSet : config["route"]["rule_set"]) {
        const std::string url = ruleSet["url"].get<std::string>();
        const auto path = url.substr(url.find("/rules/"));
        EXPECT_EQ(get(path).status, 200) << url;
    }
}

TEST_F(StandinRuleSets, ControlSwitches) {
    setSwitch(Json{{"name", "geoip-cn.srs"}, {"mode", "wrong_magic"}, {"times", 1}});
    Reply reply = get("/rules/geoip-cn.srs");
    EXPECT_EQ(reply.status, 200);
    EXPECT_NE(reply.body.substr(0, 3), "SRS");
    EXPECT_EQ(get("/rules/geoip-cn.srs").body.substr(0, 3), "SRS"); // used up

    setSwitch(Json{{"mode", "fail"}, {"status", 503}});
    EXPECT_EQ(get("/rules/geosite-cn.srs").status, 503);
    setSwitch(Json{{"mode", "normal"}});

    setSwitch(Json{{"mode", "oversized"}, {"size", 70000}});
    reply = get("/rules/geosite-cn.srs");
    EXPECT_EQ(reply.body.size(), 70000u);
    EXPECT_EQ(reply.body.substr(0, 3), "SRS");
    driver.service().ruleSets().reset();
    EXPECT_EQ(RuleSetSwitch{}.size, 64u * 1024 * 1024 + 1);

    setSwitch(Json{{"mode", "slow"}, {"delay_ms", 1500}});
    reply = get("/rules/geoip-cn.srs");
    EXPECT_EQ(reply.delay.count(), 1500);
    EXPECT_EQ(reply.status, 200);

    setSwitch(Json{{"mode", "normal"}, {"etag", false}});
    EXPECT_TRUE(etagOf(get("/rules/geoip-cn.srs")).empty());

    EXPECT_THROW(RuleSetSwitch::fromJson(Json{{"mode", "explode"}}), standin::ServiceFailure);
    EXPECT_THROW(driver.service().ruleSets().bump("nothing.srs"), standin::ServiceFailure);
}

} // namespace
} // namespace standin_tests
