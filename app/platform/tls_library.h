#pragma once

// The system's TLS library, opened on first use rather than linked: only the node probes drive
// handshakes of their own, and most starts never probe. The handful of functions they call
// are looked up once; their types come from the library's own headers. Functions of the
// crypto library that the TLS library pulls in are found through it.

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

namespace corvalin::platform {

struct TlsFunctions {
    decltype(&::TLS_client_method) clientMethod;
    decltype(&::SSL_CTX_new) contextNew;
    decltype(&::SSL_CTX_free) contextFree;
    decltype(&::SSL_CTX_ctrl) contextControl;
    decltype(&::SSL_CTX_set_verify) contextSetVerify;
    decltype(&::SSL_CTX_set_default_verify_paths) contextSetDefaultVerifyPaths;
    decltype(&::SSL_CTX_get_cert_store) contextCertificateStore;
    decltype(&::SSL_new) sslNew;
    decltype(&::SSL_free) sslFree;
    decltype(&::SSL_ctrl) sslControl;
    decltype(&::SSL_set_bio) sslSetBio;
    decltype(&::SSL_set_connect_state) sslSetConnectState;
    decltype(&::SSL_set1_host) sslSetHost;
    decltype(&::SSL_set_hostflags) sslSetHostFlags;
    decltype(&::SSL_get0_param) sslParameters;
    decltype(&::SSL_set_alpn_protos) sslSetAlpn;
    decltype(&::SSL_do_handshake) sslHandshake;
    decltype(&::SSL_get_error) sslError;
    decltype(&::SSL_get_verify_result) sslVerifyResult;
    decltype(&::BIO_s_mem) memoryMethod;
    decltype(&::BIO_new) bioNew;
    decltype(&::BIO_free) bioFree;
    decltype(&::BIO_read) bioRead;
    decltype(&::BIO_write) bioWrite;
    decltype(&::BIO_ctrl_pending) bioPending;
    decltype(&::d2i_X509) certificateFromDer;
    decltype(&::X509_free) certificateFree;
    decltype(&::X509_STORE_add_cert) storeAddCertificate;
    decltype(&::X509_VERIFY_PARAM_set1_ip_asc) parametersSetIp;
    decltype(&::ERR_clear_error) clearErrors;
};

// The functions, loaded once; null (and logged once) when the library or one of its functions
// is missing, which callers treat like a failed handshake.
const TlsFunctions* tlsLibrary();

} // namespace corvalin::platform
