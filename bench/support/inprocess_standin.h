#pragma once

// The stand-in's service and HTTPS front running in the benchmark's own process, with its
// throw-away CA written to a file the clients trust.
#include "crypto_util.h"
#include "http_front.h"
#include "service.h"
#include "tls_material.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace bench_support {

struct InProcessStandin {
    standin::TlsMaterial tls = standin::TlsMaterial::create({"127.0.0.1"});
    std::unique_ptr<standin::Service> service;
    std::unique_ptr<standin::HttpFront> front;
    std::string caFile;

    // `name` tells the CA files of benchmarks that run at once apart. The rate limit is off:
    // a benchmark measures the service, not the limiter.
    explicit InProcessStandin(const std::string& name) {
        standin::ServiceOptions options;
        options.settings.publicKey = standin::freshEd25519PublicKey();
        options.ratePerSecond = 0;
        service = std::make_unique<standin::Service>(options);
        front = std::make_unique<standin::HttpFront>(*service, tls);
        front->bind("127.0.0.1", 0, 0);
        service->setBaseUrl(apiBase());
        front->start();
        caFile = "/tmp/" + name + "-ca-" + std::to_string(::getpid()) + ".pem";
        std::ofstream(caFile) << tls.caPem();
    }
    ~InProcessStandin() {
        front->stop();
        std::remove(caFile.c_str());
    }
    InProcessStandin(const InProcessStandin&) = delete;
    InProcessStandin& operator=(const InProcessStandin&) = delete;

    std::string apiBase() const {
        return "https://127.0.0.1:" + std::to_string(front->apiPort()) + "/v1";
    }

    // Registers an account through POST /v1/auth/register with the client headers (a device
    // alone makes a guest); its session token.
    std::string registerAccount(const std::string& body) {
        standin::Call call;
        call.method = "POST";
        call.target = "/v1/auth/register";
        call.headers = {{"x-room-id", service->roomId()}, {"x-platform", "windows"}};
        call.body = body;
        return standin::Json::parse(service->handle(call).body)["data"]["token"];
    }
};

} // namespace bench_support
