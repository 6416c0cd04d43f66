/*
 * Brings up the service and its HTTPS front in a fixed order: the front binds port 0 first, so
 * that the base URL can carry the port the system chose, and only then starts. The CA file's name
 * holds the process id, which keeps parallel runs apart, and the destructor removes it after
 * stopping the front.
 */
#include "inprocess_standin.h"

#include "crypto_util.h"

#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace bench_support {

InProcessStandin::InProcessStandin(const std::string& name) {
    standin::ServiceOptions options;
    options.settings.publicKey = standin::freshEd25519PublicKey();
    options.ratePerSecond = 0; // measure the service, not the limiter
    service = std::make_unique<standin::Service>(options);
    front = std::make_unique<standin::HttpFront>(*service, tls);
    front->bind("127.0.0.1", 0, 0);
    service->setBaseUrl(apiBase());
    front->start();
    caFile = "/tmp/" + name + "-ca-" + std::to_string(::getpid()) + ".pem";
    std::ofstream(caFile) << tls.caPem();
}

InProcessStandin::~InProcessStandin() {
    front->stop();
    std::remove(caFile.c_str());
}

std::string InProcessStandin::apiBase() const {
    return "https://127.0.0.1:" + std::to_string(front->apiPort()) + "/v1";
}

std::string InProcessStandin::registerAccount(const std::string& body) {
    // Handed straight to the service, so registering needs no TLS client.
    standin::Call call;
    call.method = "POST";
    call.target = "/v1/auth/register";
    call.headers = {{"x-room-id", service->roomId()}, {"x-platform", "windows"}};
    call.body = body;
    return standin::Json::parse(service->handle(call).body)["data"]["token"];
}

} // namespace bench_support
