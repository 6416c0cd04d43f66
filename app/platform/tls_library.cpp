#include "platform/tls_library.h"

#include "platform/logging.h"
#include "platform/system_library.h"

#include <memory>

namespace corvalin::platform {

namespace {

// The library's file name carries its ABI version; the headers we build against are 3.x.
constexpr const char* kLibraryName = "libssl.so.3";

bool resolve(void* handle, const char* name, auto& target) {
    return lookUpFunction(handle, "The TLS library", name, target, log::connection());
}

std::unique_ptr<TlsFunctions> load() {
    // Looking names up through this handle also searches the crypto library the TLS library
    // depends on.
    void* handle = openSystemLibrary(kLibraryName, log::connection());
    if (!handle)
        return nullptr;
    auto f = std::make_unique<TlsFunctions>();
    const bool complete =
        resolve(handle, "TLS_client_method", f->clientMethod) &&
        resolve(handle, "SSL_CTX_new", f->contextNew) &&
        resolve(handle, "SSL_CTX_free", f->contextFree) &&
        resolve(handle, "SSL_CTX_ctrl", f->contextControl) &&
        resolve(handle, "SSL_CTX_set_verify", f->contextSetVerify) &&
        resolve(handle, "SSL_CTX_set_default_verify_paths", f->contextSetDefaultVerifyPaths) &&
        resolve(handle, "SSL_CTX_get_cert_store", f->contextCertificateStore) &&
        resolve(handle, "SSL_new", f->sslNew) && resolve(handle, "SSL_free", f->sslFree) &&
        resolve(handle, "SSL_ctrl", f->sslControl) &&
        resolve(handle, "SSL_set_bio", f->sslSetBio) &&
        resolve(handle, "SSL_set_connect_state", f->sslSetConnectState) &&
        resolve(handle, "SSL_set1_host", f->sslSetHost) &&
        resolve(handle, "SSL_set_hostflags", f->sslSetHostFlags) &&
        resolve(handle, "SSL_get0_param", f->sslParameters) &&
        resolve(handle, "SSL_set_alpn_protos", f->sslSetAlpn) &&
        resolve(handle, "SSL_do_handshake", f->sslHandshake) &&
        resolve(handle, "SSL_get_error", f->sslError) &&
        resolve(handle, "SSL_get_verify_result", f->sslVerifyResult) &&
        resolve(handle, "BIO_s_mem", f->memoryMethod) && resolve(handle, "BIO_new", f->bioNew) &&
        resolve(handle, "BIO_free", f->bioFree) && resolve(handle, "BIO_read", f->bioRead) &&
        resolve(handle, "BIO_write", f->bioWrite) &&
        resolve(handle, "BIO_ctrl_pending", f->bioPending) &&
        resolve(handle, "d2i_X509", f->certificateFromDer) &&
        resolve(handle, "X509_free", f->certificateFree) &&
        resolve(handle, "X509_STORE_add_cert", f->storeAddCertificate) &&
        resolve(handle, "X509_VERIFY_PARAM_set1_ip_asc", f->parametersSetIp) &&
        resolve(handle, "ERR_clear_error", f->clearErrors);
    if (!complete)
        return nullptr;
    return f;
}

} // namespace

const TlsFunctions* tlsLibrary() {
    // Never destroyed: contexts still alive at the process's exit are freed through it.
    static const TlsFunctions* const functions = load().release();
    return functions;
}

} // namespace corvalin::platform
