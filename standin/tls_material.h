#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

namespace standin {

struct X509Deleter {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using CertPtr = std::unique_ptr<X509, X509Deleter>;
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyDeleter>;

// A throw-away certificate authority made at start and the server certificate it signs for
// the stand-in's host names. Nothing of it outlives the process except the CA certificate
// that the client is told to trust.
struct TlsMaterial {
    KeyPtr caKey;
    CertPtr caCert;
    KeyPtr serverKey;
    CertPtr serverCert;

    // `names` are DNS names or IPv4/IPv6 addresses.
    static TlsMaterial create(const std::vector<std::string>& names);
    std::string caPem() const;
};

// The public half of a fresh Ed25519 key, base64: what the key route publishes.
std::string freshEd25519PublicKey();

} // namespace standin
