// Signed firmware: a maker's ECDSA P-256 signature of a HEX file's bytes (DER, as
// `openssl dgst -sha256 -sign maker.key -out firmware.hex.sig firmware.hex` writes it), kept in
// FILE.sig beside the file, checked against the public keys this machine trusts. The verifying is
// the platform's (libcrypto on Linux, CNG on Windows); the page verifies with WebCrypto and hands
// its finding to the core, which judges it here like every other front end.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bravik::flash {

// The signature of FILE is FILE + SIGNATURE_SUFFIX; a trusted key is one NAME + KEY_SUFFIX file.
inline constexpr const char* SIGNATURE_SUFFIX = ".sig";
inline constexpr const char* KEY_SUFFIX = ".pem";

// A public key this machine trusts, named after its file ("maker.pem": "maker").
struct TrustedKey {
    std::string Name;
    std::vector<std::byte> Spki;  // its DER SubjectPublicKeyInfo (a P-256 key)
};

// The keys of the keys folders, and every file there that could not be trusted.
struct KeyRing {
    std::vector<TrustedKey> Keys;
    std::vector<std::string> Problems;  // one line each: "<file>: <why>"
    bool Empty() const { return Keys.empty(); }
};

// The folders whose KEY_SUFFIX files are trusted, system first (Linux: /etc/bravik/keys, then
// $XDG_CONFIG_HOME/bravik/keys, by default ~/.config/bravik/keys; Windows:
// %ProgramData%\Bravik\keys).
std::vector<std::filesystem::path> TrustedKeyFolders();

// Reads every KEY_SUFFIX file of `folders`, in name order within each (a missing folder is
// none). A file that is not a PEM P-256 public key is never trusted: it is a problem.
KeyRing ReadKeyRing(const std::vector<std::filesystem::path>& folders);

// The machine's key ring: ReadKeyRing(TrustedKeyFolders()).
KeyRing ReadTrustedKeys();

// One PEM public key named `name`; nullopt, with why in `problem`, when it is not a P-256 key.
std::optional<TrustedKey> ParsePublicKey(std::string name, std::string_view pem,
                                         std::string* problem = nullptr);

// What a file's signature says.
enum class SignatureState {
    Unsigned,    // no key is trusted here: nothing to check against (never refused)
    Valid,       // a trusted key verifies it
    Missing,     // keys are trusted and no signature lies beside the file
    Mismatch,    // a P-256 signature that no trusted key verifies (the file changed, or another
                 // P-256 key signed it: a bare signature does not name its key)
    UnknownKey,  // a signature that cannot be from a P-256 key, so from no trusted key
};

struct SignatureCheck {
    SignatureState State = SignatureState::Unsigned;
    std::string KeyName;  // Valid: the key that verified it

    // Whether a flash of the file is refused unless the operator says to send it anyway.
    bool Refused() const {
        return State != SignatureState::Unsigned && State != SignatureState::Valid;
    }
    // As a record's "signature" and the front ends say it: "valid <key>", "unsigned",
    // "no signature", "signature does not match", "signed by an unknown key".
    std::string Text() const;
    bool operator==(const SignatureCheck&) const = default;
};

// A DER ECDSA signature in the fixed r||s form (32 bytes each, big-endian) that CNG and WebCrypto
// verify; nullopt when `der` is not a well-formed ECDSA signature whose r and s fit P-256.
std::optional<std::array<std::byte, 64>> RawP256Signature(std::span<const std::byte> der);

// The answer once the keys have been tried. `signature`: FILE.sig's bytes (nullopt: none);
// `verifiedBy`: the name of the trusted key that verified it, nullopt when none did. Every
// platform's VerifySignature ends here, and so does the page with what WebCrypto found.
SignatureCheck JudgeSignature(const KeyRing& keys,
                              const std::optional<std::vector<std::byte>>& signature,
                              const std::optional<std::string>& verifiedBy);

// Checks `signature` of a file whose SHA-256 digest is `fileDigest` (32 bytes) against every key
// of `keys` with KeyVerifies; the first key that verifies it names it. The page's core verifies
// nothing (it hands what WebCrypto found to JudgeSignature).
SignatureCheck VerifySignature(const KeyRing& keys, std::span<const std::byte> fileDigest,
                               const std::optional<std::vector<std::byte>>& signature);

// The platform's crypto: whether `key` verifies the DER ECDSA `signature` of `digest`. Any
// failure (a key that does not load, a signature that does not parse) is "it does not": the
// judgement says why afterwards.
bool KeyVerifies(const TrustedKey& key, std::span<const std::byte> digest,
                 std::span<const std::byte> signature);

// The signature beside `path` (path + SIGNATURE_SUFFIX), nullopt when there is none or it
// cannot be read.
std::optional<std::vector<std::byte>> ReadSignatureBeside(const std::filesystem::path& path);

}  // namespace bravik::flash
