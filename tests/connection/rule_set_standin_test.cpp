// The app's rule-set refresh against the stand-in service over HTTPS: what the stand-in serves
// is what the client expects, through the daily cycle of downloads, 304s and a new version.
#include "rule_set_fixture.h"

#include "http_front.h"
#include "rule_sets.h"
#include "service.h"
#include "tls_material.h"

namespace rule_set_test {
namespace {

using corvalin::connection::RuleSetHelper;
using corvalin::connection::RuleSetUrlMap;
using corvalin::connection::ScopedRuleSetEnvironment;

class RuleSetsFromStandin : public RuleSetFixture {
protected:
    RuleSetsFromStandin() {
        options.ratePerSecond = 0;
        options.settings.publicKey = standin::freshEd25519PublicKey();
        service = std::make_unique<standin::Service>(options);
        front = std::make_unique<standin::HttpFront>(*service, tls);
        // Port 0 lets the system pick a free port, so the real number is read back from the front
        // afterwards.
        EXPECT_TRUE(front->bind("127.0.0.1", 0, 0));
        front->start();
        rulesPort = front->apiPort();
        caFile = (fs::path(dir.path()) / "standin-ca.pem").string();
        writeText(caFile, tls.caPem());
        urls.set("geoip-cn.srs", "https://rules.test/rules/geoip-cn.srs");
        urls.set("geosite-cn.srs", "https://rules.test/rules/geosite-cn.srs");
    }
    // The front was built on a reference to the service, so it is stopped while both still exist.
    ~RuleSetsFromStandin() override { front->stop(); }

    // One refresh a day later than the last.
    int refreshNextDay() {
        // 25 hours is one hour past a full day, so a daily limit has run out at each call.
        clock.setWall(clock.wallNow() + std::chrono::hours(25));
        ScopedRuleSetEnvironment scope(makeEnvironment());
        // An empty result becomes -1, so a refresh that never finished cannot pass for one that
        // fetched 0 files.
        return testing_support::runTask(RuleSetHelper::refreshRuleSets(urls), 20s).value_or(-1);
    }

    standin::TlsMaterial tls = standin::TlsMaterial::create({"rules.test", "127.0.0.1"});
    standin::ServiceOptions options;
    std::unique_ptr<standin::Service> service;
    std::unique_ptr<standin::HttpFront> front;
    RuleSetUrlMap urls;
};

TEST_F(RuleSetsFromStandin, DownloadsThenNotModifiedThenANewVersion) {
    standin::RuleSetFiles& files = service->ruleSets();
    EXPECT_EQ(refreshNextDay(), 2);
    EXPECT_EQ(readText(folder / "geoip-cn.srs"),
              standin::RuleSetFiles::contentOf("geoip-cn.srs", 1));

    EXPECT_EQ(refreshNextDay(), 0); // both answered 304
    // Two requests, from the first and second day, but one download: a 304 counts as a request
    // only.
    EXPECT_EQ(files.state()["files"]["geoip-cn.srs"]["requests"], 2);
    EXPECT_EQ(files.state()["files"]["geoip-cn.srs"]["downloads"], 1);

    // Only geoip-cn.srs moves to version 2. geosite-cn.srs stays at 1, so the next refresh fetches
    // one file.
    files.bump("geoip-cn.srs");
    EXPECT_EQ(refreshNextDay(), 1);
    EXPECT_EQ(readText(folder / "geoip-cn.srs"),
              standin::RuleSetFiles::contentOf("geoip-cn.srs", 2));

    // Now geoip-cn.srs is at 3 and geosite-cn.srs at 2, but the bad answers that follow must leave
    // the stored files as they were.
    files.bump("*");
    files.setSwitch(standin::RuleSetSwitch::fromJson(
        standin::Json{{"mode", "oversized"}, {"size", 200 * 1024}}));
    EXPECT_EQ(refreshNextDay(), 0);
    EXPECT_EQ(readText(folder / "geoip-cn.srs"),
              standin::RuleSetFiles::contentOf("geoip-cn.srs", 2));
    files.setSwitch(standin::RuleSetSwitch::fromJson(standin::Json{{"mode", "wrong_magic"}}));
    EXPECT_EQ(refreshNextDay(), 0);
    files.setSwitch(standin::RuleSetSwitch::fromJson(standin::Json{{"mode", "normal"}}));
    // Both files arrive now, which shows that the refused answers were not remembered as the new
    // versions.
    EXPECT_EQ(refreshNextDay(), 2);
    EXPECT_EQ(readText(folder / "geosite-cn.srs"),
              standin::RuleSetFiles::contentOf("geosite-cn.srs", 2));
}

} // namespace
} // namespace rule_set_test
