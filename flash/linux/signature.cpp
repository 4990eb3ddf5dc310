// Signed firmware on Linux: the key folders (the system's, then the user's) and ECDSA P-256
// verification through OpenSSL's libcrypto.
#include "flash/signature.h"

#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/pem.h>

#include <cstdlib>
#include <limits>
#include <memory>

namespace bravik::flash {
namespace {

// Set by CMake (BRAVIK_SYSTEM_KEYS_DIR): where the package puts the keys a machine trusts.
#ifndef BRAVIK_SYSTEM_KEYS_DIR
#define BRAVIK_SYSTEM_KEYS_DIR "/etc/bravik/keys"
#endif
constexpr const char* SYSTEM_KEYS_FOLDER = BRAVIK_SYSTEM_KEYS_DIR;

struct FreeKey {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct FreeBio {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct FreeKeyContext {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
using KeyPointer = std::unique_ptr<EVP_PKEY, FreeKey>;

// Whether `key` is an EC key on prime256v1 (and nothing else: P-384, RSA, Ed25519 are not).
bool IsP256(EVP_PKEY* key) {
    if (EVP_PKEY_get_base_id(key) != EVP_PKEY_EC) return false;
    char curve[64] = {};
    std::size_t length = 0;
    if (EVP_PKEY_get_group_name(key, curve, sizeof curve, &length) != 1) return false;
    return OBJ_txt2nid(curve) == NID_X9_62_prime256v1;
}

}  // namespace

std::vector<std::filesystem::path> TrustedKeyFolders() {
    std::vector<std::filesystem::path> folders{SYSTEM_KEYS_FOLDER};
    // As the XDG base directories say: a relative XDG_CONFIG_HOME is ignored.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (config && std::filesystem::path(config).is_absolute()) {
        folders.push_back(std::filesystem::path(config) / "bravik" / "keys");
    } else if (home && *home) {
        folders.push_back(std::filesystem::path(home) / ".config" / "bravik" / "keys");
    }
    return folders;
}

std::optional<TrustedKey> ParsePublicKey(std::string name, std::string_view pem,
                                         std::string* problem) {
    auto fail = [problem](const char* why) -> std::optional<TrustedKey> {
        if (problem) *problem = why;
        return std::nullopt;
    };
    if (pem.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return fail("not a PEM public key");
    std::unique_ptr<BIO, FreeBio> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) return fail("cannot be read");
    KeyPointer key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    if (!key) return fail("not a PEM public key");
    if (!IsP256(key.get())) return fail("not a P-256 public key");
    const int length = i2d_PUBKEY(key.get(), nullptr);
    if (length <= 0) return fail("not a PEM public key");
    TrustedKey trusted{std::move(name), std::vector<std::byte>(static_cast<std::size_t>(length))};
    auto* out = reinterpret_cast<unsigned char*>(trusted.Spki.data());
    if (i2d_PUBKEY(key.get(), &out) != length) return fail("not a PEM public key");
    return trusted;
}

bool KeyVerifies(const TrustedKey& trusted, std::span<const std::byte> digest,
                 std::span<const std::byte> signature) {
    const auto* cursor = reinterpret_cast<const unsigned char*>(trusted.Spki.data());
    if (trusted.Spki.size() > static_cast<std::size_t>(std::numeric_limits<long>::max()))
        return false;
    KeyPointer key(d2i_PUBKEY(nullptr, &cursor, static_cast<long>(trusted.Spki.size())));
    if (!key) return false;
    std::unique_ptr<EVP_PKEY_CTX, FreeKeyContext> context(EVP_PKEY_CTX_new(key.get(), nullptr));
    if (!context || EVP_PKEY_verify_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_signature_md(context.get(), EVP_sha256()) != 1)
        return false;
    return EVP_PKEY_verify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                           signature.size(), reinterpret_cast<const unsigned char*>(digest.data()),
                           digest.size()) == 1;
}

}  // namespace bravik::flash
