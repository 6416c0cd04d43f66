// The router's stack of pages without a widget: push, pop, go, the guard on each and the pop
// with nothing under the top page.

#include "shell/router.h"
#include "test_helpers.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace corvalin::shell;

struct RouterStack : ::testing::Test {
    Router router;
    std::optional<bool> session = true;
    // What each pusher heard, in the order the pages went: "path=true|false|none".
    std::vector<std::string> answers;

    RouterStack() {
        router.setSessionProbe([this] { return session; });
    }

    bool push(const std::string& location) {
        return router.push(location, [this, location](PopResult result) {
            answers.push_back(location + "=" +
                              (result ? (*result ? "true" : "false") : std::string("none")));
        });
    }
    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        for (const Location& location : router.stack())
            out.push_back(location.text());
        return out;
    }
    using Paths = std::vector<std::string>;
};

TEST_F(RouterStack, PushPutsPagesOnTopAndPopReturnsThroughThemWithTheirAnswers) {
    router.go("/dashboard");
    QSignalSpy navigations(&router, &Router::navigated);
    QSignalSpy changes(&router, &Router::locationChanged);
    ASSERT_TRUE(push("/wallet"));
    ASSERT_TRUE(push("/support"));
    EXPECT_EQ(paths(), (Paths{"/dashboard", "/wallet", "/support"}));
    EXPECT_TRUE(router.canPop());

    EXPECT_TRUE(router.pop(true));
    EXPECT_EQ(router.location().path, "/wallet");
    EXPECT_TRUE(router.pop());
    EXPECT_EQ(paths(), (Paths{"/dashboard"}));
    EXPECT_EQ(answers, (Paths{"/support=true", "/wallet=none"}));

    // The bottom page is never popped: nothing changes and the caller hears false.
    EXPECT_FALSE(router.canPop());
    EXPECT_FALSE(router.pop(false));
    EXPECT_EQ(paths(), (Paths{"/dashboard"}));

    ASSERT_EQ(navigations.count(), 4);
    const auto kinds = [&](int i) { return navigations.at(i).at(0).value<Navigation>().kind; };
    EXPECT_EQ(kinds(0), NavigationKind::push);
    EXPECT_EQ(kinds(3), NavigationKind::pop);
    EXPECT_EQ(navigations.at(3).at(0).value<Navigation>().previous.path, "/wallet");
    EXPECT_EQ(changes.count(), 4);
}

TEST_F(RouterStack, GoReplacesTheWholeStackAndTheDroppedPushersHearNone) {
    router.go("/dashboard");
    push("/wallet");
    push("/register?from=purchase");
    router.go("/shop");
    EXPECT_EQ(paths(), (Paths{"/shop"}));
    EXPECT_EQ(answers, (Paths{"/register?from=purchase=none", "/wallet=none"}));

    // Going to the only page shown changes nothing; going to the top of a deeper stack keeps
    // that page and drops the ones under it.
    QSignalSpy navigations(&router, &Router::navigated);
    router.go("/shop");
    EXPECT_EQ(navigations.count(), 0);
    push("/support");
    router.go("/support");
    EXPECT_EQ(paths(), (Paths{"/support"}));
    EXPECT_EQ(navigations.count(), 2);
}

TEST_F(RouterStack, TheGuardRunsOnPushAndOnThePageAPopReturnsTo) {
    router.go("/shop");
    session = false;
    QSignalSpy blocked(&router, &Router::blocked);
    // Refused: the pusher hears none at once and the app goes to "/login".
    EXPECT_FALSE(push("/wallet"));
    EXPECT_EQ(answers, (Paths{"/wallet=none"}));
    EXPECT_EQ(paths(), (Paths{"/login"}));
    EXPECT_EQ(blocked.count(), 1);

    // Open pages push signed out; "/about" pushes the dashboard it redirects to.
    EXPECT_TRUE(push("/register?from=purchase"));
    EXPECT_TRUE(router.location().flag("from", "purchase"));
    EXPECT_TRUE(push("/about"));
    EXPECT_EQ(paths(), (Paths{"/login", "/register?from=purchase", "/dashboard"}));

    // Signed in, two guarded pages; signed out meanwhile, the pop back to one is refused.
    session = true;
    router.go("/dashboard");
    answers.clear();
    push("/wallet");
    push("/support");
    session = false;
    EXPECT_TRUE(router.pop(true));
    EXPECT_EQ(paths(), (Paths{"/login"}));
    EXPECT_EQ(answers, (Paths{"/support=none", "/wallet=none"}));
}

TEST_F(RouterStack, PushForResultCompletesWithTheValueThePageIsPoppedWith) {
    QObject place(&router);
    router.go("/shop");
    std::optional<PopResult> heard;
    auto wait = [](QObject* from, std::optional<PopResult>& out) -> QCoro::Task<> {
        out = co_await pushForResult(from, "/register?from=purchase");
    };
    auto pending = wait(&place, heard);
    EXPECT_EQ(router.location().path, "/register");
    router.pop(true);
    ASSERT_TRUE(testing_support::waitFor([&] { return heard.has_value(); }));
    EXPECT_EQ(*heard, PopResult(true));

    // A page that a replacing navigation drops answers none; without a router, none at once.
    heard.reset();
    auto dropped = wait(&place, heard);
    router.go("/dashboard");
    ASSERT_TRUE(testing_support::waitFor([&] { return heard.has_value(); }));
    EXPECT_EQ(*heard, PopResult());
    QObject alone;
    heard.reset();
    auto nowhere = wait(&alone, heard);
    ASSERT_TRUE(testing_support::waitFor([&] { return heard.has_value(); }));
    EXPECT_EQ(*heard, PopResult());
}

} // namespace
