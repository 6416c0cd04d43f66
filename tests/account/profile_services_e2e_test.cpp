// The profile page's view of the real provider against the running stand-in: what the page
// asks for reaches the service, and a sign-out from the page signs out.
#include "../api/service_on_standin.h"

#include "account/api_profile_services.h"
#include "api/api_provider.h"
#include "api/api_service.h"

using namespace corvalin;
using testing_support::runTask;
using testing_support::runVoidTask;

namespace {

class ProfileServicesOnStandin : public api_tests::ServiceOnStandin {
protected:
    void SetUp() override {
        ServiceOnStandin::SetUp();
        startService("profile-services-e2e");
        if (!HasFatalFailure())
            provider = makeProvider();
    }

    std::unique_ptr<api::ApiProvider> provider;
};

TEST_F(ProfileServicesOnStandin, LoadsWhatThePageShowsAndSignsOut) {
    ASSERT_TRUE(runTask(provider->registerAccount(
                            std::nullopt, "secret-1",
                            api::RegistrationExtras{"profile_user", std::nullopt, std::nullopt}))
                    .value_or(false))
        << provider->lastError().value_or("");
    account::ApiProfileServices services(*provider);
    EXPECT_TRUE(services.isAuthenticated());

    ASSERT_TRUE(runVoidTask(services.loadDevices()));
    EXPECT_EQ(services.deviceCount(), 1u) << "this computer";
    const auto documents = runTask(services.loadLegalDocuments());
    ASSERT_TRUE(documents.has_value());
    EXPECT_TRUE(documents->is_array());
    const auto tickets = runTask(services.loadSupportTickets());
    ASSERT_TRUE(tickets.has_value());
    EXPECT_TRUE(tickets->is_array());

    const auto signedOut = runTask(services.logout(false));
    ASSERT_TRUE(signedOut.has_value());
    EXPECT_EQ(signedOut->code, 0) << signedOut->message.value_or("");
    EXPECT_FALSE(services.isAuthenticated());
}

} // namespace
