/*
 * Runs the real client and session on replies that are built in memory, with time that moves only
 * when a test moves it. A request passes from the client through the pool to the service's
 * handler, which looks up its route at that moment, so a test can replace a route after SetUp().
 * Stored values must be written before start(), because the session reads them while it
 * initialises. Tasks are then driven to their end together with the timers, and TearDown() lets
 * the remaining timers run out before the parts are destroyed.
 */
#pragma once

#include "backend/api_client.h"
#include "backend/api_session.h"
#include "backend/fixed_endpoint_source.h"
#include "backend/preference_keys.h"
#include "fake_transport.h"
#include "platform/preferences_store.h"
#include "platform/secret_protector.h"
#include "virtual_time.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace backend_test {

using corvalin::Json;
using namespace corvalin::backend;
using namespace std::chrono_literals;
namespace keys = corvalin::backend::prefs;
using corvalin::platform::PreferencesStore;
using corvalin::platform::SecretKey;
using corvalin::platform::SecretKeySource;
using corvalin::platform::SecretProtector;

class FixedSessionKey final : public SecretKeySource {
public:
    // The key depends on the fill alone, so two objects with the same fill can open each other's
    // values. A test passes 9 to seal a token that the fixture's own key, filled with 7, cannot
    // open.
    explicit FixedSessionKey(unsigned char fill = 7) { key_.fill(fill); }
    std::optional<SecretKey> obtainKey() override { return key_; }

private:
    SecretKey key_{};
};

inline const std::string kBase = "https://api.test/v1";

// "METHOD /path" of an exchange, below the API base.
inline std::string routeKey(const HttpRequest& request) {
    std::string path = request.url.path().toStdString();
    if (path.starts_with("/v1"))
        path = path.substr(3);
    return request.method + " " + path;
}

// The code here is part of the body and independent of the HTTP status given to answer(). A test
// of a failure has to set both, as with envelope(nullptr, 401, ...) and status 401.
inline Json envelope(Json data, int code = 0, const std::string& message = "ok") {
    return Json{{"code", code}, {"message", message}, {"data", std::move(data)}};
}
inline FakeReply answer(const Json& body, int status = 200) {
    return json(body.dump(), status);
}

// Apart from the two ids everything is constant, so two calls with the same arguments give equal
// profiles, and a difference found by a test comes from the ids it chose.
inline Json profileJson(const std::string& id = "7", const std::string& deviceId = "d-1") {
    return Json{{"id", id},
                {"email", "ann@example.test"},
                {"status", "active"},
                {"device", Json{{"id", deviceId}, {"name", "PC"}}},
                {"created_at", "2026-01-01T00:00:00Z"},
                {"updated_at", "2026-01-01T00:00:00Z"}};
}
inline Json keyEnvelope() {
    return envelope(Json{{"id", "key-1"}, {"key", "AAAA"}});
}

// The single answer the scripted service gives each section route.
inline Json sectionEnvelope(const std::string& key) {
    if (key == "GET /ed25519.pub")
        return keyEnvelope();
    if (key == "POST /user")
        return envelope(profileJson());
    // The other sections echo their own key, which shows which route an answer came from.
    return envelope(Json{{"from", key}});
}

// A session over a scripted service, a preferences file in a temporary folder and a fixed
// key, in virtual time.
class SessionFixture : public ::testing::Test {
protected:
    // The order of the members is needed: the file path is built from the folder, and the service
    // and the client use the timers. Destruction runs backwards, so the session goes before the
    // preferences, secrets and client that its dependencies point to.
    testing_support::TempDir dir;
    std::filesystem::path file = std::filesystem::path(dir.path()) / "preferences.json";
    corvalin::platform::ManualTimers timers;
    FakeService service{timers};
    HttpClientPool pool{service.factory()};
    std::shared_ptr<FixedEndpointSource> endpoints = std::make_shared<FixedEndpointSource>(kBase);
    ApiClient client{endpoints, pool, timers, std::string("room-1")};
    SecretProtector secrets{std::make_shared<FixedSessionKey>()};
    std::unique_ptr<PreferencesStore> preferences = std::make_unique<PreferencesStore>(file);
    std::unique_ptr<ApiSession> session;
    // Answers by "METHOD /path"; unknown routes answer 404.
    std::map<std::string, std::function<FakeReply(const HttpRequest&)>> routes;

    void SetUp() override {
        for (const auto& key : ApiClient::sectionKeys()) {
            // The key is captured by value, because the function is called long after the loop
            // variable is gone.
            routes[key] = [key](const HttpRequest&) { return answer(sectionEnvelope(key)); };
        }
        routes["POST /bootstrap"] = [this](const HttpRequest& request) {
            return answer(batchAnswer(request));
        };
        service.handler = [this](const HttpRequest& request) {
            const auto route = routes.find(routeKey(request));
            if (route == routes.end())
                return answer(envelope(nullptr, 404, "Not found"), 404);
            return route->second(request);
        };
    }

    void TearDown() override {
        // Replies that are delayed or hang may still wait on a timer when a test ends. Each one is
        // fired and its follow-up work run, which may set further timers; the limit of 1000 ends
        // the loop if a timer keeps renewing itself.
        for (int i = 0; i < 1000 && timers.advanceToNextTimer(); ++i)
            settle();
        settle();
    }

    // Every requested section at status 200 with its single answer.
    static Json batchAnswer(const HttpRequest& request) {
        // A request without a body is read as an empty object, and at() then throws for the
        // missing "sections" rather than answering an empty batch.
        const Json body = Json::parse(request.body.value_or("{}"));
        static const std::map<std::string, std::string> kKeys{
            {"ed25519_pub", "GET /ed25519.pub"},
            {"user", "POST /user"},
            {"member", "GET /member"},
            {"bonus", "GET /bonus"},
            {"notices_unread", "GET /notices/unread-count"},
            {"product", "POST /public/product"},
            {"server", "GET /public/server"}};
        Json sections = Json::object();
        for (const auto& name : body.at("sections")) {
            // Each body is a full envelope inside the outer one: asking for "user" gives
            // sections.user with status 200 and the same envelope that POST /user would return. A
            // name that is not in the table throws.
            sections[name.get<std::string>()] =
                Json{{"status", 200}, {"body", sectionEnvelope(kKeys.at(name.get<std::string>()))}};
        }
        return envelope(Json{{"sections", sections}});
    }

    // Returns a new set on each call, so a test can change a dependency and pass the result to
    // start().
    SessionDependencies dependencies() {
        SessionDependencies made;
        made.client = &client;
        made.timers = &timers;
        made.secrets = &secrets;
        made.openPreferences = [this]() -> QCoro::Task<PreferencesStore*> {
            // The member is read when the session asks for it, not when the set is made, so a test
            // can reopen the store and the next start works on the new one.
            co_return preferences.get();
        };
        return made;
    }

    // A session whose storage is initialised, as the entry leaves it.
    ApiSession& start(SessionDependencies made) {
        // Replaces the session of an earlier call, so a reference returned before must no longer
        // be used.
        session = std::make_unique<ApiSession>(std::move(made));
        EXPECT_TRUE(runVoidTaskNow(session->initStorage()));
        return *session;
    }
    ApiSession& start() { return start(dependencies()); }

    // A stored session as a previous run of the app leaves it.
    void storeSession(const std::string& token = "tok-1", bool protect = true) {
        // Without protection the token is stored as plain text, the legacy form that a restore
        // still accepts and then seals.
        if (protect)
            preferences->setString(keys::kAuthToken, *secrets.protect(token, keys::kAuthToken));
        else
            preferences->setString(keys::kAuthToken, token);
        preferences->setString(keys::kCurrentUser, profileJson().dump());
        preferences->setString(keys::kCurrentDeviceId, "d-1");
    }

    std::string fileText() const {
        // Reads the disk and not the store's memory, so the tests see what was really written. A
        // file that does not exist gives an empty text.
        std::stringstream text;
        text << std::ifstream(file).rdbuf();
        return text.str();
    }

    int count(const std::string& key) const {
        // Counts from the start of the test, not since the last call, so a later phase adds to the
        // earlier number.
        int n = 0;
        for (const auto& exchange : service.exchanges)
            n += routeKey(exchange.request) == key ? 1 : 0;
        return n;
    }

    template <typename T> T run(QCoro::Task<T> task) {
        auto result = runVirtual(std::move(task), timers);
        EXPECT_TRUE(result.has_value());
        // A task that did not finish has already failed the test above; the default value only
        // lets the test go on without reading an empty optional.
        return result.value_or(T{});
    }
    void runVoid(QCoro::Task<> task) {
        // run() needs a value to tell a finished task from an unfinished one, so the void task is
        // wrapped in one that returns true. It is passed as a parameter and not captured, which
        // keeps it in the coroutine's own frame for as long as that runs.
        auto wrapped = [](QCoro::Task<> t) -> QCoro::Task<bool> {
            co_await std::move(t);
            co_return true;
        };
        EXPECT_TRUE(run(wrapped(std::move(task))));
    }
};

} // namespace backend_test
