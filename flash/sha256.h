// SHA-256 from the platform's crypto (libcrypto on Linux, CNG on Windows): the fingerprints a
// flash record keeps of the file and the image it sent. The page's core has neither; its variant
// gives no value, and the page hands in what WebCrypto computed (CLoadedFirmware::SetSha256).
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace bravik::flash {

// 64 lower-case hexadecimal digits, as sha256sum prints them.
inline constexpr std::size_t SHA256_HEX_DIGITS = 64;

// A SHA-256 fed in pieces, for a file read in blocks. Throws std::runtime_error when the
// platform's crypto cannot be set up or fails (never expected on a working system). One thread.
class CSha256 {
public:
    CSha256();
    ~CSha256();
    CSha256(const CSha256&) = delete;
    CSha256& operator=(const CSha256&) = delete;

    void Update(std::span<const std::byte> bytes);
    void Update(std::string_view bytes) {
        Update(std::as_bytes(std::span<const char>(bytes.data(), bytes.size())));
    }
    // The digest of everything fed, as SHA256_HEX_DIGITS lower-case digits; empty where the
    // platform has no hashing (the page's core). Call once.
    std::string FinishHex();

private:
    struct SState;
    std::unique_ptr<SState> m_pState;
};

// The SHA-256 of `bytes` in one call, as CSha256::FinishHex gives it.
std::string Sha256Hex(std::span<const std::byte> bytes);

// Whether `text` is a SHA-256 as FinishHex writes it: SHA256_HEX_DIGITS lower-case hex digits.
bool IsSha256Hex(std::string_view text);

}  // namespace bravik::flash
