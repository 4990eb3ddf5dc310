// SHA-256 through OpenSSL's libcrypto (EVP).
#include "flash/sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

#include "flash/sha256_digits.h"

namespace bravik::flash {

struct CSha256::SState {
    EVP_MD_CTX* Context = nullptr;
    // Also runs when the constructor throws: m_pState is already built by then, and freeing a null
    // Context does nothing.
    ~SState() { EVP_MD_CTX_free(Context); }
};

CSha256::CSha256() : m_pState(std::make_unique<SState>()) {
    m_pState->Context = EVP_MD_CTX_new();
    if (!m_pState->Context || EVP_DigestInit_ex(m_pState->Context, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("libcrypto could not start a SHA-256");
}

// Defaulted here, where SState is complete, as unique_ptr needs to delete it.
CSha256::~CSha256() = default;

void CSha256::Update(std::span<const std::byte> bytes) {
    if (bytes.empty()) return;
    if (EVP_DigestUpdate(m_pState->Context, bytes.data(), bytes.size()) != 1)
        throw std::runtime_error("libcrypto could not hash the data");
}

// Call once, after the last Update: finalizing ends the context, which is not started again here.
std::string CSha256::FinishHex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(m_pState->Context, digest, &length) != 1)
        throw std::runtime_error("libcrypto could not finish a SHA-256");
    // SHA-256 sets length to 32, so 64 digits; DigestBytes decodes only lowercase ones.
    return LowerHex(digest, length);
}

}  // namespace bravik::flash
