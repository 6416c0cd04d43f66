/*
 * Builds a small certificate chain in memory and writes it as PEM files for TLS tests. A
 * self-signed CA is made first, then a server certificate that carries the CA's name as issuer and
 * is signed with the CA's key. Each certificate is filled in, given its extensions and only then
 * signed, because the signature covers everything before it. The failures that are checked go
 * through check(), which throws, while the unique_ptr aliases release the OpenSSL objects.
 */
#include "test_certificates.h"

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace backend_test {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
    void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

void check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string("test certificate: ") + what);
}

Key makeKey() {
    Key key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key");
    return key;
}

// Builds an extension from OpenSSL's configuration-style text. The context supplies the
// certificates that some values are derived from: "hash" is computed from the subject's public
// key, so the key must be set before this call.
void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    check(extension != nullptr, "extension");
    X509_add_ext(cert, extension, -1);
    // X509_add_ext stores a copy, so the original still has to be freed here.
    X509_EXTENSION_free(extension);
}

Cert makeCert(EVP_PKEY* key, const std::string& commonName, X509* issuer, EVP_PKEY* issuerKey,
              long serial) {
    Cert cert(X509_new());
    // The version field counts from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Validity starts an hour in the past, which tolerates a clock that is slightly behind, and
    // ends a day from now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                               0);
    // Without an issuer the certificate names itself, as a root does. The name is copied, so the
    // issuer need not outlive this call.
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    return cert;
}

void writePem(const std::string& path, X509* cert) {
    FILE* file = std::fopen(path.c_str(), "w");
    check(file != nullptr, "open");
    PEM_write_X509(file, cert);
    std::fclose(file);
}

void writeKey(const std::string& path, EVP_PKEY* key) {
    FILE* file = std::fopen(path.c_str(), "w");
    check(file != nullptr, "open");
    // No cipher is given, so the key is written unencrypted and can be loaded without a
    // passphrase.
    PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(file);
}

} // namespace

// The folder must already exist, since fopen does not create it. An empty name list throws at
// at(0), before a file is written.
TestCertificates makeTestCertificates(const std::string& folder,
                                      const std::vector<std::string>& dnsNames) {
    Key caKey = makeKey();
    Cert ca = makeCert(caKey.get(), "Corvalin Test CA", nullptr, caKey.get(), 1);
    addExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
    check(X509_sign(ca.get(), caKey.get(), EVP_sha256()) > 0, "sign CA");

    Key serverKey = makeKey();
    Cert server = makeCert(serverKey.get(), dnsNames.at(0), ca.get(), caKey.get(), 2);
    std::string names;
    // Joins the names into one value: "a" and "b" become "DNS:a,DNS:b".
    for (const auto& dns : dnsNames)
        names += (names.empty() ? "DNS:" : ",DNS:") + dns;
    addExtension(server.get(), ca.get(), NID_subject_alt_name, names);
    addExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    check(X509_sign(server.get(), caKey.get(), EVP_sha256()) > 0, "sign server");

    TestCertificates files{folder + "/ca.pem", folder + "/server.pem", folder + "/server.key"};
    writePem(files.caFile, ca.get());
    writePem(files.serverCertFile, server.get());
    writeKey(files.serverKeyFile, serverKey.get());
    return files;
}

} // namespace backend_test
