// The referral screen against the running stand-in through the app's ApiProvider: the code
// and the short link on the service's referral domain, the rules' first tier and rates.
#include "running_standin.h"
#include "service_fixture.h"

#include "api/api_provider.h"
#include "community/referral_sections.h"
#include "community/ui/referral_parts.h"
#include "community/ui/referral_screen.h"
#include "shell/app_providers.h"
#include "texts/localization_scope.h"

#include <QAbstractButton>
#include <QLabel>

using namespace corvalin;
using namespace corvalin::api;
using testing_support::findByName;
using testing_support::waitFor;
using namespace std::chrono_literals;

namespace {

// Accepts a null root, so it can be nested around another lookup and polled while the row does not
// exist yet. An empty text then simply means not there so far.
QString wrapped(QObject* root, const char* key) {
    auto* text = root != nullptr ? findByName<community::WrappedText>(root, key) : nullptr;
    return text != nullptr ? text->text() : QString();
}

class ReferralOnStandin : public api_tests::RunningStandin {};

} // namespace

TEST_F(ReferralOnStandin, ShowsTheServicesCodeLinksAndTiers) {
    const std::string token = signUp("referral-e2e@example.test");
    ASSERT_FALSE(token.empty());
    // The profile request below needs the token, so it has to be set on the client first.
    client().setToken(token);
    const auto profile = testing_support::runTask(UserApi(client()).getProfile());
    ASSERT_EQ(profile->code, 0) << profile->message;
    const std::string code = profile->data->toJson().value("code", std::string());
    ASSERT_FALSE(code.empty());
    api_tests::ScriptedSession session(client(), platform::systemTimers());
    session.signIn(token, profile->data->toJson());
    EndpointServices services(session);
    auto provider = std::make_unique<ApiProvider>(session, services);
    // Kept because ownership moves to the provider tree below, while the test still needs to read
    // the code and the loading state.
    ApiProvider* raw = provider.get();

    QWidget host;
    host.resize(1280, 900);
    shell::AppProviders::Factories factories;
    // Captures the local pointer by reference and moves out of it, so the factory can hand over a
    // provider only once and must run while this test function is active.
    factories.createApiProvider = [&provider](shell::AppProviders&) {
        return shell::ProvidedObject{std::move(provider), {}};
    };
    // The host owns this object. As the host is declared after the session and services, it is
    // destroyed before them, and the provider goes while both still exist.
    new shell::AppProviders(std::move(factories), &host);
    (new texts::LocalizationScope(&host))->setLocale(texts::AppLocale("en"));
    auto* screen = new community::ReferralScreen(&host);
    screen->resize(host.size());
    host.show();

    // The short link needs the code and the referral domain, which arrive separately, so the wait
    // is for the finished text.
    ASSERT_TRUE(waitFor(
        [&] {
            return wrapped(findByName(&host, "referral-link-row-short"), "referral-link-text") ==
                   QString::fromStdString("https://go.standin.test/01090712/" + code);
        },
        20s))
        << "code: " << raw->referralCode();
    EXPECT_EQ(wrapped(&host, "referral-code-text").toStdString(), code);

    findByName<QAbstractButton>(&host, "referral-tab-1")->click();
    ASSERT_TRUE(waitFor([&] { return screen->sections()->isLoaded(community::rewardsTab); }, 20s));
    // The loaded mark tells that the data has arrived. The cards are built from it afterwards,
    // which needs a second, shorter wait.
    ASSERT_TRUE(waitFor([&] { return findByName(&host, "referral-level-card-0") != nullptr; }, 5s));
    auto* rate = findByName<QLabel>(&host, "referral-rate-percent");
    ASSERT_NE(rate, nullptr);
    EXPECT_EQ(rate->text(), "20%");
    EXPECT_EQ(findByName(&host, "referral-level-card-1"), nullptr) << "a new member is on tier 1";

    findByName<QAbstractButton>(&host, "referral-tab-3")->click();
    ASSERT_TRUE(waitFor([&] { return screen->sections()->isLoaded(community::earningsTab); }, 20s));
    EXPECT_TRUE(
        waitFor([&] { return findByName(&host, "referral-history-empty") != nullptr; }, 5s));

    // Let every load end before the provider and its client go.
    ASSERT_TRUE(waitFor([&] { return !raw->isLoading(); }, 20s));
    // The condition is never true, so this simply keeps the event loop turning for 300 ms and lets
    // work already queued finish before the locals are destroyed.
    waitFor([] { return false; }, 300ms);
}
