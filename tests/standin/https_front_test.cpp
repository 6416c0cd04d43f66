// The HTTPS front: the throw-away CA verifies the server, and the control endpoint serves codes.
#include "http_front.h"
#include "service.h"
#include "tls_material.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace {

TEST(StandinHttps, ServesOverTlsVerifiedByItsOwnCa) {
    const standin::TlsMaterial tls = standin::TlsMaterial::create({"localhost", "127.0.0.1"});
    standin::ServiceOptions options;
    options.settings.publicKey = standin::freshEd25519PublicKey();
    options.ratePerSecond = 0;
    standin::Service service(options);
    standin::HttpFront front(service, tls);
    ASSERT_TRUE(front.bind("127.0.0.1", 0, 0));
    front.start();

    const std::string caFile =
        testing::TempDir() + "standin-ca-" + std::to_string(::getpid()) + ".pem";
    std::ofstream(caFile) << tls.caPem();
    httplib::SSLClient client("127.0.0.1", front.apiPort());
    client.set_ca_cert_path(caFile.c_str());
    client.enable_server_certificate_verification(true);
    const auto key = client.Get("/v1/ed25519.pub");
    ASSERT_TRUE(key) << httplib::to_string(key.error());
    EXPECT_EQ(key->status, 200);
    EXPECT_EQ(standin::Json::parse(key->body)["data"]["key"], options.settings.publicKey);
    const auto oversized = client.Post("/v1/ticket", std::string(100000, 'x'), "application/json");
    ASSERT_TRUE(oversized);
    EXPECT_EQ(oversized->status, 413);
    EXPECT_EQ(standin::Json::parse(oversized->body)["code"], 413);

    httplib::SSLClient untrusting("127.0.0.1", front.apiPort());
    untrusting.enable_server_certificate_verification(true);
    EXPECT_FALSE(untrusting.Get("/v1/ed25519.pub"));

    httplib::Client control("127.0.0.1", front.controlPort());
    const auto health = control.Get("/control/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(standin::Json::parse(health->body)["data"]["ok"], true);
    EXPECT_EQ(control.Get("/control/codes?to=nobody")->status, 404);
    front.stop();
    std::remove(caFile.c_str());
}

} // namespace
