#include "tls_material.h"

#include "crypto_util.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <stdexcept>

namespace standin {
namespace {

void check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string("TLS set-up failed: ") + what);
}

KeyPtr newEcKey() {
    KeyPtr key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key generation");
    return key;
}

void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    check(extension != nullptr, "certificate extension");
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

CertPtr newCertificate(EVP_PKEY* subjectKey, const std::string& commonName) {
    CertPtr cert(X509_new());
    check(cert != nullptr, "certificate");
    X509_set_version(cert.get(), 2);
    BIGNUM* serial = BN_new();
    BN_rand(serial, 64, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
    BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(cert.get()));
    BN_free(serial);
    // Valid from an hour ago so that small clock differences never matter.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
    X509_set_pubkey(cert.get(), subjectKey);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>("Corvalin stand-in"), -1, -1,
                               0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                               0);
    return cert;
}

bool isIpAddress(const std::string& name) {
    unsigned char buffer[16];
    return inet_pton(AF_INET, name.c_str(), buffer) == 1 ||
           inet_pton(AF_INET6, name.c_str(), buffer) == 1;
}

} // namespace

TlsMaterial TlsMaterial::create(const std::vector<std::string>& names) {
    check(!names.empty(), "no host names");
    TlsMaterial material;
    material.caKey = newEcKey();
    material.caCert = newCertificate(material.caKey.get(), "Corvalin stand-in CA " + randomHex(4));
    X509* ca = material.caCert.get();
    X509_set_issuer_name(ca, X509_get_subject_name(ca));
    addExtension(ca, ca, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
    addExtension(ca, ca, NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(ca, ca, NID_subject_key_identifier, "hash");
    check(X509_sign(ca, material.caKey.get(), EVP_sha256()) > 0, "CA signature");

    material.serverKey = newEcKey();
    material.serverCert = newCertificate(material.serverKey.get(), names.front());
    X509* server = material.serverCert.get();
    X509_set_issuer_name(server, X509_get_subject_name(ca));
    std::string altNames;
    for (const auto& name : names) {
        if (!altNames.empty())
            altNames += ",";
        altNames += (isIpAddress(name) ? "IP:" : "DNS:") + name;
    }
    addExtension(server, ca, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(server, ca, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    addExtension(server, ca, NID_ext_key_usage, "serverAuth");
    addExtension(server, ca, NID_subject_alt_name, altNames);
    addExtension(server, ca, NID_authority_key_identifier, "keyid:always");
    check(X509_sign(server, material.caKey.get(), EVP_sha256()) > 0, "server signature");
    return material;
}

std::string TlsMaterial::caPem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    check(bio != nullptr && PEM_write_bio_X509(bio, caCert.get()) == 1, "PEM output");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<std::size_t>(size));
    BIO_free(bio);
    return pem;
}

std::string freshEd25519PublicKey() {
    KeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    check(key != nullptr, "Ed25519 key");
    unsigned char raw[32];
    std::size_t size = sizeof raw;
    check(EVP_PKEY_get_raw_public_key(key.get(), raw, &size) == 1, "Ed25519 public key");
    return base64(std::string_view(reinterpret_cast<const char*>(raw), size));
}

} // namespace standin
