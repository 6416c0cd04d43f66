#pragma once

#include <string>
#include <vector>

namespace backend_test {

// A throw-away CA and a server certificate it signed, made with OpenSSL at test start and
// written as PEM files into `folder`.
struct TestCertificates {
    std::string caFile;         // the CA certificate
    std::string serverCertFile; // the server certificate (names given to `make`)
    std::string serverKeyFile;  // its private key
};

TestCertificates makeTestCertificates(const std::string& folder,
                                      const std::vector<std::string>& dnsNames);

} // namespace backend_test
