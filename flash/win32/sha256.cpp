// SHA-256 through Windows CNG (bcrypt.dll).
#include <windows.h>
// after windows.h, which it needs
#include <bcrypt.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "flash/sha256.h"
#include "flash/sha256_digits.h"

namespace bravik::flash {
namespace {

// Hashes data piece by piece through a CNG hash object whose handles live in SState. The
// constructor opens the provider and creates the hash, Update may then feed it repeatedly, and
// FinishHex turns the digest into lower-case hex. The hash is not created as reusable, so
// FinishHex must be the last call. A failing CNG call throws std::runtime_error.
constexpr ULONG SHA256_BYTES = 32;

bool Succeeded(NTSTATUS status) { return status >= 0; }

}  // namespace

struct CSha256::SState {
    BCRYPT_ALG_HANDLE Algorithm = nullptr;
    BCRYPT_HASH_HANDLE Hash = nullptr;
    // The hash goes before the provider it was created from. The null checks cover a constructor
    // that threw halfway.
    ~SState() {
        if (Hash) BCryptDestroyHash(Hash);
        if (Algorithm) BCryptCloseAlgorithmProvider(Algorithm, 0);
    }
};

CSha256::CSha256() : m_pState(std::make_unique<SState>()) {
    // With a null object buffer CNG allocates the hash's state itself.
    if (!Succeeded(BCryptOpenAlgorithmProvider(&m_pState->Algorithm, BCRYPT_SHA256_ALGORITHM,
                                               nullptr, 0)) ||
        !Succeeded(
            BCryptCreateHash(m_pState->Algorithm, &m_pState->Hash, nullptr, 0, nullptr, 0, 0)))
        throw std::runtime_error("CNG could not start a SHA-256");
}

CSha256::~CSha256() = default;

void CSha256::Update(std::span<const std::byte> bytes) {
    // BCryptHashData takes at most a ULONG at a time.
    constexpr std::size_t MAX_PIECE = std::numeric_limits<ULONG>::max();
    // An empty span makes no call. 5 GiB goes in as 4294967295 bytes, then 1073741825.
    while (!bytes.empty()) {
        const std::size_t piece = std::min(bytes.size(), MAX_PIECE);
        auto* data = reinterpret_cast<PUCHAR>(const_cast<std::byte*>(bytes.data()));
        if (!Succeeded(BCryptHashData(m_pState->Hash, data, static_cast<ULONG>(piece), 0)))
            throw std::runtime_error("CNG could not hash the data");
        bytes = bytes.subspan(piece);
    }
}

std::string CSha256::FinishHex() {
    unsigned char digest[SHA256_BYTES];
    if (!Succeeded(BCryptFinishHash(m_pState->Hash, digest, SHA256_BYTES, 0)))
        throw std::runtime_error("CNG could not finish a SHA-256");
    return LowerHex(digest, SHA256_BYTES);
}

}  // namespace bravik::flash
