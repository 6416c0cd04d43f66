#include "platform/crypto_library.h"

#include "platform/logging.h"

#include <dlfcn.h>
#include <sys/random.h>

#include <cerrno>

#include <memory>
#include <mutex>

namespace corvalin::platform {

namespace {

// The library's file name carries its ABI version; the headers we build against are 3.x.
constexpr const char* kLibraryName = "libcrypto.so.3";

template <class Function> bool resolve(void* handle, const char* name, Function& target) {
    target = reinterpret_cast<Function>(dlsym(handle, name));
    if (target)
        return true;
    log::warn(log::secrets(), "The crypto library has no ", name);
    return false;
}

std::unique_ptr<CryptoFunctions> load() {
    // Never closed: the functions stay in use until the process ends.
    void* handle = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        log::warn(log::secrets(), "Cannot load ", kLibraryName, ": ",
                  reason ? reason : "unknown reason");
        return nullptr;
    }
    auto functions = std::make_unique<CryptoFunctions>();
    const bool complete = resolve(handle, "EVP_CIPHER_CTX_new", functions->cipherContextNew) &&
                          resolve(handle, "EVP_CIPHER_CTX_free", functions->cipherContextFree) &&
                          resolve(handle, "EVP_CIPHER_CTX_ctrl", functions->cipherContextControl) &&
                          resolve(handle, "EVP_aes_256_gcm", functions->aes256Gcm) &&
                          resolve(handle, "EVP_EncryptInit_ex", functions->encryptInit) &&
                          resolve(handle, "EVP_EncryptUpdate", functions->encryptUpdate) &&
                          resolve(handle, "EVP_EncryptFinal_ex", functions->encryptFinal) &&
                          resolve(handle, "EVP_DecryptInit_ex", functions->decryptInit) &&
                          resolve(handle, "EVP_DecryptUpdate", functions->decryptUpdate) &&
                          resolve(handle, "EVP_DecryptFinal_ex", functions->decryptFinal) &&
                          resolve(handle, "EVP_sha256", functions->sha256) &&
                          resolve(handle, "HMAC", functions->hmac);
    if (!complete)
        return nullptr;
    return functions;
}

} // namespace

bool fillRandom(unsigned char* buffer, std::size_t size) {
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t got = getrandom(buffer + filled, size - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            log::warn(log::secrets(), "No random bytes from the kernel (errno ", errno, ")");
            return false;
        }
        filled += static_cast<std::size_t>(got);
    }
    return true;
}

const CryptoFunctions* cryptoLibrary() {
    static const std::unique_ptr<CryptoFunctions> functions = load();
    return functions.get();
}

} // namespace corvalin::platform
