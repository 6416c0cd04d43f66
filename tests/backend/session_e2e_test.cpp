// The session against the running stand-in over HTTPS: a session saved by one run is restored
// by the next, whose start-up needs one POST /bootstrap and no single section request.
#include "standin_process.h"
#include "test_helpers.h"

#include "api/endpoint_groups_account.h"
#include "backend/api_client.h"
#include "backend/api_session.h"
#include "backend/fixed_endpoint_source.h"
#include "backend/preference_keys.h"
#include "platform/preferences_store.h"
#include "platform/secret_protector.h"
#include "platform/timers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace corvalin;
using namespace std::chrono_literals;
using testing_support::runTask;
using testing_support::runVoidTask;

namespace {

// Returns the same key on each call, so a token sealed by one run can be opened by the next. With
// a changing key the second run would find a token it cannot read and restore nothing.
class FixedKey final : public platform::SecretKeySource {
public:
    std::optional<platform::SecretKey> obtainKey() override {
        platform::SecretKey key{};
        key.fill(3);
        return key;
    }
};

const Json kPc{{"name", "Test PC"}, {"serial", "session-e2e-1"}, {"system", "linux"}};

// One run of the app: its own connections, client and session over the shared preferences
// file.
struct AppRun {
    // The order of the members matters. They are destroyed from last to first, so the session goes
    // before the preferences and the client it points to, and the client before the pool it was
    // built on.
    std::unique_ptr<backend::HttpClientPool> pool;
    std::unique_ptr<backend::ApiClient> client;
    std::unique_ptr<platform::PreferencesStore> preferences;
    std::unique_ptr<backend::ApiSession> session;
};

class SessionAgainstStandin : public ::testing::Test {
protected:
    static void SetUpTestSuite() { standin_ = std::make_unique<testing_support::StandinProcess>(); }
    static void TearDownTestSuite() { standin_.reset(); }

    void SetUp() override {
        // A fatal failure in SetUp() makes the test framework skip the test body, so no test runs
        // without its server.
        ASSERT_TRUE(standin_ && standin_->started()) << "the stand-in did not start";
        // The empty settings take the place of the "unsupported" flag that one of the tests sets,
        // so the tests can run in either order.
        standin_->control("POST", "/control/bootstrap", Json::object());
    }

    std::filesystem::path file() const {
        return std::filesystem::path(folder_.path()) / "preferences.json";
    }

    // Builds the parts in the order they need each other and returns only after initStorage() has
    // ended, so a caller can look at sessionRestored at once. Calling it again in the same test
    // acts as a restart: everything is new except the file and the key.
    std::unique_ptr<AppRun> startRun() {
        auto run = std::make_unique<AppRun>();
        run->pool = standin_->makePool();
        run->client = std::make_unique<backend::ApiClient>(
            std::make_shared<backend::FixedEndpointSource>(standin_->apiBase()), *run->pool,
            platform::systemTimers(), standin_->roomId());
        // A new store on the same path has to take its values from disk, so it sees just what an
        // earlier run really wrote.
        run->preferences = std::make_unique<platform::PreferencesStore>(file());
        backend::SessionDependencies dependencies;
        dependencies.client = run->client.get();
        dependencies.timers = &platform::systemTimers();
        dependencies.secrets = &secrets_;
        dependencies.openPreferences =
            [store = run->preferences.get()]() -> QCoro::Task<platform::PreferencesStore*> {
            // The captured pointer stays valid because the AppRun owns the store and destroys the
            // session first.
            co_return store;
        };
        run->session = std::make_unique<backend::ApiSession>(std::move(dependencies));
        EXPECT_TRUE(runVoidTask(run->session->initStorage()));
        return run;
    }

    // Registration takes two calls. The first carries no code and its result is not looked at; the
    // code is then read through the control interface and passed to the second call, which yields
    // the token. Without data in that answer the result is an empty string, which the caller
    // checks for.
    std::string signUp(backend::ApiClient& client, const std::string& email) {
        api::AuthApi auth(client);
        runTask(
            auth.registerAccount(kPc, email, std::nullopt, "secret-1", std::nullopt, std::nullopt));
        const Json code = standin_->control("GET", "/control/codes?to=" + email);
        const auto made =
            runTask(auth.registerAccount(kPc, email, std::nullopt, "secret-1",
                                         code["data"]["code"].get<std::string>(), std::nullopt));
        EXPECT_EQ(made->code, 0) << made->message;
        return made->data ? made->data->token : std::string();
    }

    // A first run signs in and saves its session, as the sign-in screen leaves it.
    void firstRunSignsIn(const std::string& email) {
        auto first = startRun();
        const std::string token = signUp(*first->client, email);
        ASSERT_FALSE(token.empty());
        first->session->token = token;
        // The token was set on the session only. This hands it to the client, which sends the
        // request of the check below.
        first->session->syncClientToken();
        const auto checked = runTask(first->session->checkSession(false));
        // A valid answer is also what saves the session, so it has to be certain before the file
        // is examined.
        ASSERT_EQ((*checked)["message"], "Authentication valid");
        std::stringstream text;
        text << std::ifstream(file()).rdbuf();
        EXPECT_EQ(text.str().find(token), std::string::npos) << "token in clear on disk";
        // Shows that the session did reach the file. Without it, an empty or missing file would
        // pass the search for the token just as well.
        EXPECT_NE(text.str().find(email), std::string::npos);
    }

    // The lines hold the full path with "/v1", unlike the keys of sectionKeys(), which start below
    // the API base.
    std::vector<std::string> loggedSince(std::uint64_t since) {
        std::vector<std::string> lines;
        for (const Json& entry : standin_->requests(since))
            lines.push_back(entry["method"].get<std::string>() + " " +
                            entry["path"].get<std::string>());
        return lines;
    }
    // Gives the position after the last entry, so that loggedSince() returns only what is sent
    // from now on.
    std::uint64_t logPosition() {
        return standin_->control("GET", "/control/requests?since=0")["data"]["next"];
    }

    // The provider's first loads after the start-up: each finds its section in the cache.
    void firstLoads(backend::ApiClient& client) {
        for (const auto& key : backend::ApiClient::sectionKeys()) {
            // Splits the key at its blank: "GET /member" has it at 3, which gives the method "GET"
            // and the path "/member" from position 4.
            const auto blank = key.find(' ');
            backend::SendOptions options;
            options.requiresAuth = backend::ApiClient::isTokenBoundKey(key);
            if (key == "POST /public/product")
                options.body = Json::object();
            if (key == "GET /ed25519.pub")
                continue;
            const auto answer =
                runTask(client.sendRequest(key.substr(blank + 1), key.substr(0, blank), options));
            EXPECT_EQ(answer->code, 0) << key << ": " << answer->message;
        }
    }

    static inline std::unique_ptr<testing_support::StandinProcess> standin_;
    // The test framework builds a new fixture object for each test, so a saved session passes
    // between the runs of one test but not between tests.
    testing_support::TempDir folder_;
    platform::SecretProtector secrets_{std::make_shared<FixedKey>()};
};

TEST_F(SessionAgainstStandin, ARestartRestoresTheSessionWithOneBatch) {
    firstRunSignsIn("session-e2e-ann@example.test");

    auto next = startRun();
    EXPECT_TRUE(next->session->sessionRestored);
    // Taken after the restore, so the list below holds what the refresh and the first loads send
    // together.
    const auto since = logPosition();
    ASSERT_TRUE(runVoidTask(next->session->refreshSessionIfStale()));
    firstLoads(*next->client);
    // Compares the whole list, so a single section request in addition to the batch would fail the
    // test, even if it were answered correctly.
    EXPECT_EQ(loggedSince(since), std::vector<std::string>{"POST /v1/bootstrap"});
    EXPECT_TRUE(next->session->isSignedIn());
    ASSERT_TRUE(next->session->currentUser);
    EXPECT_EQ((*next->session->currentUser)["email"], "session-e2e-ann@example.test");
    EXPECT_EQ(next->session->currentDeviceId, (*next->session->currentUser)["device"]["id"]);
}

// The second run meets the missing batch and falls back to single requests; the third must not ask
// for the batch again. The two have separate clients and sessions but share the preferences file.
TEST_F(SessionAgainstStandin, AnEndpointWithoutTheBatchIsAskedSinglyOnLaterStarts) {
    firstRunSignsIn("session-e2e-bea@example.test");
    standin_->control("POST", "/control/bootstrap", Json{{"unsupported", true}});

    auto second = startRun();
    auto since = logPosition();
    ASSERT_TRUE(runVoidTask(second->session->refreshSessionIfStale()));
    // The loads share the single requests that replace the batch, and wait for them.
    firstLoads(*second->client);
    auto lines = loggedSince(since);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "POST /v1/bootstrap");
    // Both the refresh and firstLoads() want this section. One request means that the load joined
    // the one under way or used its answer.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "GET /v1/member"), 1);
    EXPECT_TRUE(second->session->isSignedIn());

    auto third = startRun();
    // Moves the position forward; otherwise the batch request of the second run would be counted
    // for the third.
    since = logPosition();
    ASSERT_TRUE(runVoidTask(third->session->refreshSessionIfStale()));
    firstLoads(*third->client);
    lines = loggedSince(since);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "POST /v1/bootstrap"), 0);
    // With no batch at all, the refresh and the loads still have to share one request for each of
    // these sections.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "POST /v1/user"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "GET /v1/public/server"), 1);
}

} // namespace
