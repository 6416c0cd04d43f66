// Restore and save of the session: the protected token, legacy and unreadable values, the
// stored devices and bonus status, the sign-in hook.
#include "session_fixture.h"

namespace backend_test {
namespace {

struct RestoreCase {
    const char* name;
    // Fills the preferences before the session is started; it gets the fixture's own protector, so
    // what it seals can be opened again.
    std::function<void(PreferencesStore&, SecretProtector&)> store;
    bool restored;
};

class SessionRestore : public SessionFixture, public ::testing::WithParamInterface<RestoreCase> {};

// Token and user are taken over together or not at all. If either cannot be read, the session and
// the client must both stay empty, so that no request goes out with a token for which no user is
// known.
TEST_P(SessionRestore, TakesOverOnlyAReadableTokenWithAUserMap) {
    GetParam().store(*preferences, secrets);
    ApiSession& s = start();
    EXPECT_EQ(s.sessionRestored, GetParam().restored);
    if (GetParam().restored) {
        EXPECT_EQ(s.token, "tok-1");
        // The client keeps its own copy of the state it sends with, so a restore has to reach it
        // as well as the session.
        EXPECT_EQ(client.token(), "tok-1");
        ASSERT_TRUE(s.currentUser);
        EXPECT_EQ((*s.currentUser)["id"], "7");
        // Both fields point to the same map after a restore. A confirmed profile later puts a
        // different map in currentUser, which tells the two states apart.
        EXPECT_EQ(s.restoredUser, s.currentUser);
        EXPECT_EQ(s.currentDeviceId, "d-1");
    } else {
        // Holds even where a readable user is stored, as in the case of the empty token.
        EXPECT_FALSE(s.currentUser);
        EXPECT_FALSE(client.token());
    }
    EXPECT_TRUE(service.exchanges.empty());
}

const Json kUser = profileJson();

// Only the first two cases restore a session. The other five each spoil one half: three leave a
// good token without a usable user, two leave a good user without a usable token.
INSTANTIATE_TEST_SUITE_P(
    Stores, SessionRestore,
    ::testing::Values(
        RestoreCase{"protected",
                    [](PreferencesStore& p, SecretProtector& s) {
                        p.setString(keys::kAuthToken, *s.protect("tok-1", keys::kAuthToken));
                        p.setString(keys::kCurrentUser, kUser.dump());
                        p.setString(keys::kCurrentDeviceId, "d-1");
                    },
                    true},
        RestoreCase{"legacyPlain",
                    [](PreferencesStore& p, SecretProtector&) {
                        p.setString(keys::kAuthToken, "tok-1");
                        p.setString(keys::kCurrentUser, kUser.dump());
                        p.setString(keys::kCurrentDeviceId, "d-1");
                    },
                    true},
        RestoreCase{"sealedWithAnotherKey",
                    [](PreferencesStore& p, SecretProtector&) {
                        // The value has the protected form but was sealed with a key filled with
                        // 9, while the fixture opens with 7. It must count as no token and not be
                        // taken for a plain one.
                        SecretProtector other(std::make_shared<FixedSessionKey>(9));
                        p.setString(keys::kAuthToken, *other.protect("tok-1", keys::kAuthToken));
                        p.setString(keys::kCurrentUser, kUser.dump());
                    },
                    false},
        RestoreCase{"emptyToken",
                    [](PreferencesStore& p, SecretProtector&) {
                        // The key exists, but an empty text is not a token.
                        p.setString(keys::kAuthToken, "");
                        p.setString(keys::kCurrentUser, kUser.dump());
                    },
                    false},
        RestoreCase{"userIsAList",
                    [](PreferencesStore& p, SecretProtector& s) {
                        p.setString(keys::kAuthToken, *s.protect("tok-1", keys::kAuthToken));
                        // This is valid JSON, so parsing alone does not reject it; the user has to
                        // be a map.
                        p.setString(keys::kCurrentUser, "[1,2]");
                    },
                    false},
        RestoreCase{"userIsNotJson",
                    [](PreferencesStore& p, SecretProtector& s) {
                        p.setString(keys::kAuthToken, *s.protect("tok-1", keys::kAuthToken));
                        p.setString(keys::kCurrentUser, "{not json");
                    },
                    false},
        RestoreCase{"noUser",
                    [](PreferencesStore& p, SecretProtector& s) {
                        p.setString(keys::kAuthToken, *s.protect("tok-1", keys::kAuthToken));
                    },
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionFixture, ALegacyPlainTokenLeavesTheFileOnlyProtected) {
    storeSession("legacy-token-123", false);
    ApiSession& s = start();
    EXPECT_EQ(s.token, "legacy-token-123");
    // Nothing was saved by the test up to here, so it is the start itself that replaces the plain
    // text with the sealed form.
    EXPECT_EQ(fileText().find("legacy-token-123"), std::string::npos);
    // A second store opened on the file shows the value on disk, independent of what the fixture's
    // store holds in memory.
    const auto stored = PreferencesStore(file).getString(keys::kAuthToken);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(SecretProtector::isProtectedForm(*stored));

    s.token = "renewed-token-456";
    runVoid(s.saveSession());
    const std::string text = fileText();
    EXPECT_EQ(text.find("renewed-token-456"), std::string::npos);
    // The stamp comes from the session's timers, in milliseconds since the epoch, so it can be
    // compared exactly in virtual time.
    EXPECT_EQ(
        PreferencesStore(file).getInt(keys::kAuthTokenTimestamp),
        std::chrono::duration_cast<std::chrono::milliseconds>(timers.wallNow().time_since_epoch())
            .count());
}

TEST_F(SessionFixture, SavingKeepsTheConfigurationInTheUserMapSealed) {
    ApiSession& s = start();
    s.token = "tok-9";
    s.currentUser = std::make_shared<Json>(profileJson());
    (*s.currentUser)["encoded_config"] = "c2VjcmV0LW5vZGUtY3JlZGVudGlhbHM=";
    s.currentDeviceId = "d-9";
    runVoid(s.saveSession());
    // Searches the whole file, so the value may not appear under any key.
    EXPECT_EQ(fileText().find("c2VjcmV0LW5vZGUtY3JlZGVudGlhbHM="), std::string::npos);

    // The next start reads it back whole.
    preferences = std::make_unique<PreferencesStore>(file);
    // This start uses the store that was just reopened, so the values have to come from disk. It
    // also replaces the first session, and the reference s ends here.
    ApiSession& next = start();
    ASSERT_TRUE(next.currentUser);
    EXPECT_EQ((*next.currentUser)["encoded_config"], "c2VjcmV0LW5vZGUtY3JlZGVudGlhbHM=");
    EXPECT_EQ(next.currentDeviceId, "d-9");
}

TEST_F(SessionFixture, SavingAnUnchangedSessionWritesNothing) {
    storeSession();
    // The 1 serves as a marker: had a save treated the token as new, the current time would stand
    // in its place.
    preferences->setInt(keys::kAuthTokenTimestamp, 1);
    ApiSession& s = start();
    const std::string before = fileText();
    runVoid(s.saveSession());
    EXPECT_EQ(fileText(), before);

    (*s.currentUser)["email"] = "new@example.test";
    // The map was changed in place and its pointer is the same, so the save has to notice the
    // change by content. The token did not change, hence its stamp keeps the 1.
    runVoid(s.saveSession());
    EXPECT_NE(fileText().find("new@example.test"), std::string::npos);
    EXPECT_EQ(preferences->getInt(keys::kAuthTokenTimestamp), 1);
}

// An absent field means that there is nothing to write, not that the stored value should be
// deleted. Removing the stored user is left to other paths, such as a check answered with 401.
TEST_F(SessionFixture, NoneFieldsLeaveTheirKeysAlone) {
    storeSession();
    ApiSession& s = start();
    s.currentUser.reset();
    s.currentDeviceId.reset();
    s.token = "tok-2";
    runVoid(s.saveSession());
    EXPECT_EQ(preferences->getString(keys::kCurrentDeviceId), "d-1");
    EXPECT_TRUE(preferences->getString(keys::kCurrentUser));
}

TEST_F(SessionFixture, StoredDevicesAndBonusStatusAreRestoredAndBadOnesSkipped) {
    preferences->setString(keys::kUserDevices, R"([{"id":"d-1"},{"id":2},"junk"])");
    preferences->setString(keys::kUserBonusStatus, R"({"code":0,"data":{"bonuses":[]}})");
    ApiSession& s = start();
    // Two of the three entries are maps and are kept, whether their id is text or a number; the
    // text "junk" is dropped without losing the others. No token is stored, so this does not
    // depend on a restored session.
    EXPECT_EQ(s.cachedDevices.size(), 2u);
    ASSERT_TRUE(s.cachedBonusStatusPart);
    EXPECT_EQ((*s.cachedBonusStatusPart)["code"], 0);

    // Now the shapes are swapped, a map where a list is expected and a list where a map is. Both
    // are ignored and the start still succeeds.
    preferences->setString(keys::kUserDevices, R"({"id":"d-1"})");
    preferences->setString(keys::kUserBonusStatus, "[]");
    ApiSession& other = start();
    EXPECT_TRUE(other.cachedDevices.empty());
    EXPECT_FALSE(other.cachedBonusStatusPart);
}

TEST_F(SessionFixture, TheCurrentDeviceIsMarkedByIdAsText) {
    storeSession();
    preferences->setString(keys::kUserDevices, R"([{"id":"d-1"},{"id":5},{"name":"x"}])");
    ApiSession& s = start();
    s.ensureSessionLoaded();
    // The current device is "d-1" from storeSession(). Entries that do not match are set to false,
    // including the one without an id, so the field is present on each of them.
    EXPECT_EQ(s.cachedDevices[0]["is_current"], true);
    EXPECT_EQ(s.cachedDevices[1]["is_current"], false);
    EXPECT_EQ(s.cachedDevices[2]["is_current"], false);
    s.currentDeviceId = "5";
    // Setting currentDeviceId does not update the marks; this call does. The text "5" matches the
    // stored number 5 because ids are compared as text.
    s.markCurrentDevice();
    EXPECT_EQ(s.cachedDevices[1]["is_current"], true);
}

TEST_F(SessionFixture, TheSignInHookReachesTheSessionAndItsPrompt) {
    ApiSession& s = start();
    SendOptions needsSession;
    needsSession.requiresAuth = true;
    auto first = runVirtual(client.sendRequest("/order", "GET", needsSession), timers);
    ASSERT_TRUE(first);
    // No token is stored, so the client answers 401 itself and sends nothing, as the last line
    // confirms.
    EXPECT_EQ(first->code, 401);
    EXPECT_EQ(s.unansweredSignInRequests(), 1);

    int prompts = 0;
    s.setSignInPrompt([&] { ++prompts; });
    runVirtual(client.sendRequest("/order", "GET", needsSession), timers);
    // The request made before the prompt was set is not replayed, or this would be 2. The second
    // one goes to the prompt, so the number of unanswered requests stays at 1.
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(s.unansweredSignInRequests(), 1);
    EXPECT_TRUE(service.exchanges.empty());
}

} // namespace
} // namespace backend_test
