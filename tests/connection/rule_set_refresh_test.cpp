// The daily refresh of the rule-set files against an HTTPS server on loopback: first download,
// 304 with the stored entity tag, a changed file, bodies that are no rule set, a slow head, an
// oversized body, an http URL, the 24-hour gate and the single-flight guard. Files only ever
// appear through "<name>.new" and a rename.
#include "rule_set_fixture.h"

#include "folder_events.h"

#include <QTcpServer>

#include <thread>

namespace rule_set_test {
namespace {

using corvalin::connection::RuleSetHelper;
using corvalin::connection::RuleSetUrlMap;
using corvalin::connection::ScopedRuleSetEnvironment;
namespace keys = corvalin::connection::rule_set_keys;

const std::string kV1 = std::string("SRS\x01", 4) + "version one";
const std::string kV2 = std::string("SRS\x01", 4) + "version two";

RuleSetUrlMap mapOf(std::initializer_list<std::pair<std::string, std::string>> entries) {
    RuleSetUrlMap map;
    for (const auto& [name, url] : entries)
        map.set(name, url);
    return map;
}

class RuleSetRefresh : public RuleSetFixture {
protected:
    int refresh(RuleSetUrlMap urls) {
        ScopedRuleSetEnvironment scope(makeEnvironment());
        return testing_support::runTask(RuleSetHelper::refreshRuleSets(std::move(urls)), 20s)
            .value_or(-1);
    }

    // Answers "/r/a.srs" with `body` and `etag`, and 304 when the request names that tag.
    void serveFile(std::string body, std::string etag) {
        serve([body, etag](const httplib::Request& request, httplib::Response& response) {
            if (!etag.empty() && request.get_header_value("If-None-Match") == etag) {
                response.status = 304;
                return;
            }
            if (!etag.empty())
                response.set_header("ETag", etag);
            response.set_content(body, "application/octet-stream");
        });
    }

    const RuleSetUrlMap oneFile = mapOf({{"a.srs", "https://rules.test/r/a.srs"}});
};

TEST_F(RuleSetRefresh, FirstDownloadArrivesThroughNewAndRename) {
    serveFile(kV1, "\"v1\"");
    testing_support::FolderEvents events(folder.string());
    ASSERT_TRUE(events.valid());

    EXPECT_EQ(refresh(oneFile), 1);
    EXPECT_EQ(readText(folder / "a.srs"), kV1);
    EXPECT_EQ(preferences.getString(std::string(keys::kEtagPrefix) + "a.srs"), "\"v1\"");
    EXPECT_EQ(preferences.getInt(keys::kLastRefreshMs), nowMs());
    const auto seen = events.take();
    for (const auto& event : seen)
        EXPECT_TRUE(event.ends_with("a.srs.new") || event == "MOVED_TO a.srs") << event;
    EXPECT_NE(std::find(seen.begin(), seen.end(), "MOVED_TO a.srs"), seen.end());
    EXPECT_FALSE(fs::exists(folder / "a.srs.new"));
}

TEST_F(RuleSetRefresh, NotModifiedKeepsTheFileAndItsTag) {
    serveFile(kV2, "\"v1\"");
    writeText(folder / "a.srs", kV1);
    (void)preferences.setString(std::string(keys::kEtagPrefix) + "a.srs", "\"v1\"");

    EXPECT_EQ(refresh(oneFile), 0);
    ASSERT_EQ(server->seen().size(), 1u);
    EXPECT_EQ(server->seen()[0].headers.at("if-none-match"), "\"v1\"");
    EXPECT_EQ(readText(folder / "a.srs"), kV1);
    EXPECT_EQ(preferences.getString(std::string(keys::kEtagPrefix) + "a.srs"), "\"v1\"");
    // The stamp is stored whatever the count.
    EXPECT_EQ(preferences.getInt(keys::kLastRefreshMs), nowMs());
}

TEST_F(RuleSetRefresh, ChangedFileReplacesTheOldOneAndItsTag) {
    serveFile(kV2, "\"v2\"");
    writeText(folder / "a.srs", kV1);
    (void)preferences.setString(std::string(keys::kEtagPrefix) + "a.srs", "\"v1\"");

    EXPECT_EQ(refresh(oneFile), 1);
    EXPECT_EQ(readText(folder / "a.srs"), kV2);
    EXPECT_EQ(preferences.getString(std::string(keys::kEtagPrefix) + "a.srs"), "\"v2\"");
}

TEST_F(RuleSetRefresh, AnswerWithoutEntityTagRemovesTheStoredOne) {
    serveFile(kV2, "");
    (void)preferences.setString(std::string(keys::kEtagPrefix) + "a.srs", "\"v1\"");
    EXPECT_EQ(refresh(oneFile), 1);
    EXPECT_FALSE(preferences.contains(std::string(keys::kEtagPrefix) + "a.srs"));
}

TEST_F(RuleSetRefresh, RepeatedEntityTagLeavesTheStoredOne) {
    serve([](const httplib::Request&, httplib::Response& response) {
        response.set_header("ETag", "\"x\"");
        response.set_header("ETag", "\"y\"");
        response.set_content(kV2, "application/octet-stream");
    });
    (void)preferences.setString(std::string(keys::kEtagPrefix) + "a.srs", "\"v1\"");
    EXPECT_EQ(refresh(oneFile), 1);
    EXPECT_EQ(preferences.getString(std::string(keys::kEtagPrefix) + "a.srs"), "\"v1\"");
}

// Answers that must leave the old file and its tag alone, and never leave a partial file.
struct FailedAnswer {
    const char* name;
    std::function<void(const httplib::Request&, httplib::Response&)> answer;
};

class RuleSetRefreshFailures : public RuleSetRefresh,
                               public ::testing::WithParamInterface<FailedAnswer> {};

TEST_P(RuleSetRefreshFailures, KeepTheOldFile) {
    headTimeout = 300ms;
    maxDownloadBytes = 64 * 1024;
    serve(GetParam().answer);
    writeText(folder / "a.srs", kV1);
    (void)preferences.setString(std::string(keys::kEtagPrefix) + "a.srs", "\"v1\"");
    testing_support::FolderEvents events(folder.string());

    EXPECT_EQ(refresh(oneFile), 0);
    EXPECT_EQ(readText(folder / "a.srs"), kV1);
    EXPECT_EQ(preferences.getString(std::string(keys::kEtagPrefix) + "a.srs"), "\"v1\"");
    EXPECT_FALSE(fs::exists(folder / "a.srs.new"));
    for (const auto& event : events.take())
        EXPECT_FALSE(event.ends_with(" a.srs")) << event;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RuleSetRefreshFailures,
    ::testing::Values(
        FailedAnswer{"HtmlErrorPage",
                     [](const httplib::Request&, httplib::Response& response) {
                         response.set_header("ETag", "\"html\"");
                         response.set_content("<html>maintenance</html>", "text/html");
                     }},
        FailedAnswer{"OnlyTheMagic",
                     [](const httplib::Request&, httplib::Response& response) {
                         response.set_content("SRS", "application/octet-stream");
                     }},
        FailedAnswer{"ServerError",
                     [](const httplib::Request&, httplib::Response& response) {
                         response.status = 500;
                         response.set_content(kV2, "application/octet-stream");
                     }},
        FailedAnswer{"SlowHead",
                     [](const httplib::Request&, httplib::Response& response) {
                         std::this_thread::sleep_for(1500ms);
                         response.set_content(kV2, "application/octet-stream");
                     }},
        FailedAnswer{"AnnouncedTooLarge",
                     [](const httplib::Request&, httplib::Response& response) {
                         response.set_content(kV2 + std::string(200 * 1024, 'x'),
                                              "application/octet-stream");
                     }},
        FailedAnswer{"StreamedTooLarge",
                     [](const httplib::Request&, httplib::Response& response) {
                         response.set_chunked_content_provider(
                             "application/octet-stream",
                             [sent = std::size_t{0}](std::size_t, httplib::DataSink& sink) mutable {
                                 const std::string chunk = sent == 0 ? kV2 + std::string(8192, 'x')
                                                                     : std::string(8192, 'x');
                                 sent += chunk.size();
                                 if (sent > 1024 * 1024 || !sink.write(chunk.data(), chunk.size()))
                                     sink.done();
                                 return true;
                             });
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RuleSetRefresh, OneFailedFileDoesNotStopTheOthers) {
    headTimeout = 300ms;
    serve([](const httplib::Request& request, httplib::Response& response) {
        if (request.path == "/r/slow.srs")
            std::this_thread::sleep_for(1000ms);
        response.set_content(kV2, "application/octet-stream");
    });
    const auto urls = mapOf(
        {{"slow.srs", "https://rules.test/r/slow.srs"}, {"b.srs", "https://rules.test/r/b.srs"}});
    EXPECT_EQ(refresh(urls), 1);
    EXPECT_FALSE(fs::exists(folder / "slow.srs"));
    EXPECT_EQ(readText(folder / "b.srs"), kV2);
}

TEST_F(RuleSetRefresh, HttpUrlIsNeverRequested) {
    QTcpServer plain;
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost));
    plainPort = plain.serverPort();
    serveFile(kV1, "");
    const auto urls =
        mapOf({{"p.srs", "http://plain.test/p.srs"}, {"a.srs", "HTTPS://rules.test/r/a.srs"}});
    EXPECT_EQ(refresh(urls), 1);
    testing_support::drainEvents(50ms);
    EXPECT_FALSE(plain.hasPendingConnections());
    EXPECT_FALSE(fs::exists(folder / "p.srs"));
}

TEST_F(RuleSetRefresh, DailyGate) {
    serveFile(kV1, "");
    const auto hours = [this](int h) { return nowMs() - std::int64_t{h} * 3600 * 1000; };

    (void)preferences.setInt(keys::kLastRefreshMs, hours(23));
    EXPECT_EQ(refresh(oneFile), 0);
    EXPECT_EQ(requestsSeen(), 0u);

    (void)preferences.setInt(keys::kLastRefreshMs, hours(25));
    EXPECT_EQ(refresh(oneFile), 1);
    EXPECT_EQ(preferences.getInt(keys::kLastRefreshMs), nowMs());

    // A stamp from the future does not block the refresh.
    (void)preferences.setInt(keys::kLastRefreshMs, hours(-2));
    std::filesystem::remove(folder / "a.srs");
    EXPECT_EQ(refresh(oneFile), 1);
}

TEST_F(RuleSetRefresh, UnreadableStampRunsWithoutTheStore) {
    serveFile(kV1, "\"v1\"");
    (void)preferences.setString(keys::kLastRefreshMs, "yesterday");
    (void)preferences.setString(std::string(keys::kEtagPrefix) + "a.srs", "\"v1\"");
    EXPECT_EQ(refresh(oneFile), 1); // no tag sent, so no 304
    ASSERT_EQ(server->seen().size(), 1u);
    EXPECT_FALSE(server->seen()[0].headers.contains("if-none-match"));
    EXPECT_EQ(preferences.getString(keys::kLastRefreshMs), "yesterday");
}

TEST_F(RuleSetRefresh, NoFolderNoRequest) {
    serveFile(kV1, "");
    folderAnswer.reset();
    EXPECT_EQ(refresh(oneFile), 0);
    EXPECT_EQ(transportsMade, 0);
    EXPECT_FALSE(preferences.contains(keys::kLastRefreshMs));
}

TEST_F(RuleSetRefresh, OnceGuardAndStoredMap) {
    ScopedRuleSetEnvironment scope(makeEnvironment());
    // Nothing current and nothing stored: no client is made.
    EXPECT_EQ(testing_support::runTask(RuleSetHelper::refreshRuleSetsOnce({})), 0);
    EXPECT_EQ(transportsMade, 0);

    serve([](const httplib::Request&, httplib::Response& response) {
        std::this_thread::sleep_for(300ms);
        response.set_content(kV1, "application/octet-stream");
    });
    testing_support::runVoidTask(RuleSetHelper::storeRuleSetUrls(oneFile));
    auto first = testing_support::startTask(RuleSetHelper::refreshRuleSetsOnce({}));
    // A second call while the first runs gives 0 at once.
    EXPECT_EQ(testing_support::runTask(RuleSetHelper::refreshRuleSetsOnce(oneFile), 1s), 0);
    testing_support::waitFor([&] { return first->done; }, 10s);
    EXPECT_EQ(testing_support::takeOutcome(*first), 1); // the stored map was used
    EXPECT_EQ(requestsSeen(), 1u);
}

} // namespace
} // namespace rule_set_test
