/*
 * Checks the routing rules first as plain functions, then through a live router. The table tests
 * feed paths and query strings straight to the guard, the location parser and the route lookup.
 * The fixture tests call go and read back the location and signals, with the session probe
 * deciding whether a guarded page opens. Table cases are independent, while each step in a fixture
 * test starts from the location the step before it left.
 */
#include "shell/route_table.h"
#include "shell/router.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <optional>
#include <string>

namespace {

using namespace corvalin::shell;

TEST(RouteTable, GuardAllowsOpenPathsAndSendsSignedOutUsersToLogin) {
    struct Case {
        const char* path;
        // Three states: true is signed in, false is signed out and nullopt means nobody can say.
        // The guard treats nullopt like false, so "/support" leads to login without an answer,
        // while "/shop" opens either way.
        std::optional<bool> authenticated;
        GuardVerdict verdict;
    };
    const Case cases[] = {
        {"/", std::nullopt, GuardVerdict::allow},
        {"/login", false, GuardVerdict::allow},
        {"/register", false, GuardVerdict::allow},
        {"/about", false, GuardVerdict::allow},
        {"/dashboard", false, GuardVerdict::allow},
        {"/shop", std::nullopt, GuardVerdict::allow},
        {"/profile", false, GuardVerdict::allow},
        {"/wallet", false, GuardVerdict::redirectToLogin},
        {"/support", std::nullopt, GuardVerdict::redirectToLogin}, // no ApiProvider
        {"/support", true, GuardVerdict::allow},
        {"/user", true, GuardVerdict::allow},
        {"/shop/extra", false, GuardVerdict::redirectToLogin}, // open paths match exactly
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(redirectGuard(c.path, c.authenticated), c.verdict);
    }
}

// flag compares the whole value, case included, so "Purchase" and "purchase2" both miss. A missing
// key and an empty value read as false, and the order of parameters does not matter.
TEST(RouteTable, QueryFlagsAreTrueOnlyForTheExactText) {
    struct Case {
        const char* location;
        const char* key;
        const char* expected;
        bool flag;
    };
    const Case cases[] = {
        {"/register?from=purchase", "from", "purchase", true},
        {"/register?from=Purchase", "from", "purchase", false},
        {"/register?from=purchase2", "from", "purchase", false},
        {"/register?from=", "from", "purchase", false},
        {"/register", "from", "purchase", false},
        {"/profile?showLoginGuide=true", "showLoginGuide", "true", true},
        {"/profile?showLoginGuide=1", "showLoginGuide", "true", false},
        {"/profile?showLoginGuide=TRUE&x=1", "showLoginGuide", "true", false},
        {"/profile?x=1&showLoginGuide=true", "showLoginGuide", "true", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        EXPECT_EQ(Location::parse(c.location).flag(c.key, c.expected), c.flag);
    }
    EXPECT_EQ(Location::parse("/register?from=purchase").path, "/register");
    EXPECT_EQ(Location::parse("/register?from=purchase").text(), "/register?from=purchase");
}

TEST(RouteTable, ShellIndexIsAPrefixTest) {
    EXPECT_EQ(shellIndexForPath("/dashboard"), 0);
    EXPECT_EQ(shellIndexForPath("/shop"), 1);
    // The prefix needs no slash after it, so "/shopping" gets index 1 just as "/shop" does.
    EXPECT_EQ(shellIndexForPath("/shopping"), 1);
    EXPECT_EQ(shellIndexForPath("/profile"), 2);
    EXPECT_EQ(shellIndexForPath("/profile/edit"), 2);
    // Paths that match no prefix fall back to 0, the index of "/dashboard", so 0 alone does not
    // prove that the dashboard is showing.
    EXPECT_EQ(shellIndexForPath("/wallet"), 0);
    EXPECT_EQ(shellIndexForPath("/"), 0);
}

TEST(RouteTable, EveryRouteHasItsTransition) {
    // Has to be an ASSERT, because the next line dereferences the pointer.
    ASSERT_NE(findRoute("/support"), nullptr);
    EXPECT_EQ(findRoute("/support")->transition, RouteTransition::slide);
    EXPECT_EQ(findRoute("/login")->transition, RouteTransition::fade);
    EXPECT_EQ(findRoute("/shop")->transition, RouteTransition::none);
    EXPECT_TRUE(findRoute("/shop")->inShell);
    EXPECT_EQ(findRoute("/nowhere"), nullptr);
    EXPECT_EQ(appRoutes().size(), 14u);
}

struct RouterFixture : ::testing::Test {
    Router router;
    std::optional<bool> session;
    RouterFixture() {
        // The lambda reads session at each call, so a test changes the sign-in state between
        // navigations by assigning the member.
        router.setSessionProbe([this] { return session; });
    }
};

TEST_F(RouterFixture, SignedOutNavigationToAGuardedPageLandsOnLogin) {
    // Both spies are attached before the first go, since a spy records only what is emitted after
    // its construction.
    QSignalSpy changes(&router, &Router::locationChanged);
    QSignalSpy blocked(&router, &Router::blocked);
    session = false;
    router.go("/wallet");
    EXPECT_EQ(router.location().path, "/login");
    EXPECT_EQ(blocked.count(), 1);
    ASSERT_EQ(changes.count(), 1); // the refused page never became the location
    EXPECT_EQ(changes.at(0).at(0).value<Location>().path, "/login");

    session = std::nullopt; // no ApiProvider at all counts as signed out
    router.go("/support");
    EXPECT_EQ(router.location().path, "/login");

    session = true;
    router.go("/support");
    EXPECT_EQ(router.location().path, "/support");
}

TEST_F(RouterFixture, OpenShellPagesOpenSignedOutAndAboutShowsTheDashboard) {
    session = false;
    router.go("/shop");
    EXPECT_EQ(router.location().path, "/shop");
    router.go("/about");
    // The guard's allow verdict for "/about" does not mean the path is kept: the router still
    // redirects it to the dashboard.
    EXPECT_EQ(router.location().path, "/dashboard");
    router.go("/register?from=purchase");
    EXPECT_TRUE(router.location().flag("from", "purchase"));
}

} // namespace
