#pragma once

// The system's crypto library, opened on first use rather than linked: most starts show the
// window before anything is sealed, opened or hashed, and loading the library then cost about
// 3 MiB and a few milliseconds of every start. Only the handful of functions the app calls
// are looked up; their types come from the library's own headers.

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstddef>

namespace corvalin::platform {

struct CryptoFunctions {
    decltype(&::EVP_CIPHER_CTX_new) cipherContextNew;
    decltype(&::EVP_CIPHER_CTX_free) cipherContextFree;
    decltype(&::EVP_CIPHER_CTX_ctrl) cipherContextControl;
    decltype(&::EVP_aes_256_gcm) aes256Gcm;
    decltype(&::EVP_EncryptInit_ex) encryptInit;
    decltype(&::EVP_EncryptUpdate) encryptUpdate;
    decltype(&::EVP_EncryptFinal_ex) encryptFinal;
    decltype(&::EVP_DecryptInit_ex) decryptInit;
    decltype(&::EVP_DecryptUpdate) decryptUpdate;
    decltype(&::EVP_DecryptFinal_ex) decryptFinal;
    decltype(&::EVP_sha256) sha256;
    decltype(&::HMAC) hmac;
};

// Fills the buffer with bytes from the kernel's random source (what the crypto library's own
// generator seeds from), so making a key or a nonce needs no library; false if it cannot.
bool fillRandom(unsigned char* buffer, std::size_t size);

// The functions, loaded once; null (and logged once) when the library or one of its functions
// is missing, which callers treat like a failed operation.
const CryptoFunctions* cryptoLibrary();

} // namespace corvalin::platform
