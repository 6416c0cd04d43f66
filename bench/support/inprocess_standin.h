#pragma once

#include "http_front.h"
#include "service.h"
#include "tls_material.h"

#include <memory>
#include <string>

namespace bench_support {

// The stand-in (service and HTTPS front on a loopback port) in the benchmark's own process,
// without a rate limit, its CA written to a temporary file for the clients.
struct InProcessStandin {
    standin::TlsMaterial tls = standin::TlsMaterial::create({"127.0.0.1"});
    std::unique_ptr<standin::Service> service;
    std::unique_ptr<standin::HttpFront> front;
    std::string caFile;

    explicit InProcessStandin(const std::string& name);
    ~InProcessStandin();
    InProcessStandin(const InProcessStandin&) = delete;
    InProcessStandin& operator=(const InProcessStandin&) = delete;

    std::string apiBase() const;
    // Registers an account from `body` (device members plus optional credentials) and
    // answers its bearer token.
    std::string registerAccount(const std::string& body);
};

} // namespace bench_support
