// The bearer token travels over TLS only: a plain-http base (from a setting that slipped
// through or a test mapping) gets the request without its Authorization header.
#include "api_client_fixture.h"

namespace backend_test {
namespace {

class PlainHttpBase : public ::testing::Test {
protected:
    corvalin::platform::ManualTimers timers;
    FakeService service{timers};
    HttpClientPool pool{service.factory()};
    ApiClient client{std::make_shared<FixedEndpointSource>("http://api.test/v1"), pool, timers,
                     std::nullopt};
};

TEST_F(PlainHttpBase, NeverCarriesTheBearerToken) {
    client.setToken("tok");
    SendOptions options;
    options.sendTokenIfHeld = true;
    runVirtual(client.sendRequest("/wallet", "GET", options), timers);
    ASSERT_EQ(service.exchanges.size(), 1u);
    for (const auto& [name, value] : service.exchanges[0].request.headers)
        EXPECT_NE(name, "Authorization") << value;
    for (int i = 0; i < 100 && timers.advanceToNextTimer(); ++i)
        settle();
}

} // namespace
} // namespace backend_test
