// Signed firmware: a maker's ECDSA P-256 signature of a HEX file's bytes (DER, as
// `openssl dgst -sha256 -sign maker.key -out firmware.hex.sig firmware.hex` writes it), kept in
// FILE.sig beside the file, checked against the public keys this machine trusts. The verifying is
// the platform's (libcrypto on Linux, CNG on Windows); the page verifies with WebCrypto and hands
// its finding to the core, which judges it here like every other front end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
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

// A key file or a signature larger than this is not one.
inline constexpr std::uintmax_t KEY_FILE_MAX = std::uintmax_t{64} * 1024;

// A public key this machine trusts, named after its file ("maker.pem": "maker") for people and
// by its fingerprint for records: a file's name says nothing of whose key it holds.
struct TrustedKey {
    std::string Name;
    std::vector<std::byte> Spki;  // its DER SubjectPublicKeyInfo (a P-256 key)
    // The SHA-256 of Spki, lower-case hex (what `openssl pkey -pubin -outform DER | sha256sum`
    // prints); empty where the platform cannot hash (the page's core is handed it).
    std::string Fingerprint = {};
};

// The keys of the keys folders, and every key file there that could not be trusted.
struct KeyRing {
    std::vector<TrustedKey> Keys;
    std::vector<std::string> Problems;  // one line each: "<file>: <why>"
    bool Empty() const { return Keys.empty(); }
    // Key files lie in the folders and none of them can be trusted (a damaged maker key, a
    // private key copied in, one an operator could have changed): every file is refused rather
    // than sent unchecked, so that one botched key install never turns checking off.
    bool Unusable() const { return Keys.empty() && !Problems.empty(); }
};

// The folder whose KEY_SUFFIX files may be trusted. Linux: /etc/bravik/keys (when run by root,
// the folder BRAVIK_KEYS_DIR names instead, for tests and developers: root may change the system
// folder anyway); Windows: %ProgramData%\Bravik\keys. The folder's path is no boundary: each
// file is trusted only when the platform says that no one but an administrator can change it.
std::vector<std::filesystem::path> TrustedKeyFolders();

// Reads every KEY_SUFFIX file of `folders`, in name order within each (a missing folder is
// none). A file is trusted only when it and its folder pass the platform's rule (Linux: root's,
// and writable by no one else, up to /; Windows: owned by and writable only by Administrators,
// SYSTEM or TrustedInstaller), it is a regular file of at most KEY_FILE_MAX bytes, and it holds
// exactly one PEM P-256 public key. Every other is a problem, said by name and reason.
KeyRing ReadKeyRing(const std::vector<std::filesystem::path>& folders);

// The platform's rule, one folder of keys: why no key in `folder` can be trusted, or empty when
// it passes (Linux: it and every folder above it are root's, and none is writable by a group or
// others, but for a sticky folder above it such as /tmp).
std::string FolderTrustProblem(const std::filesystem::path& folder);

// The platform's rule, one key file in a folder that passed: its bytes when it passes (a regular
// file, opened without waiting on a FIFO or a device, of at most KEY_FILE_MAX bytes, that no one
// but an administrator can change); nullopt with why in `problem` when it does not.
std::optional<std::string> ReadTrustedKeyFile(const std::filesystem::path& file,
                                              std::string& problem);

// The machine's key ring: ReadKeyRing(TrustedKeyFolders()).
KeyRing ReadTrustedKeys();

// One PEM public key named `name`, with its fingerprint; nullopt, with why in `problem`, when
// `pem` is not exactly one P-256 public key (a private key, two keys in one file, another curve).
std::optional<TrustedKey> ParseKeyFile(std::string name, std::string_view pem,
                                       std::string* problem = nullptr);

// The platform's PEM reading behind ParseKeyFile (one key; no fingerprint).
std::optional<TrustedKey> ParsePublicKey(std::string name, std::string_view pem,
                                         std::string* problem = nullptr);

// What a file's signature says.
enum class SignatureState {
    Unsigned,    // no key file lies here at all: nothing to check against (never refused)
    KeyProblem,  // key files lie here and none can be trusted: nothing can be checked, so
                 // every file is refused (KeyRing::Unusable)
    Valid,       // a trusted key verifies it
    Missing,     // keys are trusted and no signature lies beside the file
    Mismatch,    // a P-256 signature that no trusted key verifies (the file changed, or another
                 // P-256 key signed it: a bare signature does not name its key)
    UnknownKey,  // a signature that cannot be from a P-256 key, so from no trusted key
};

struct SignatureCheck {
    SignatureState State = SignatureState::Unsigned;
    std::string KeyName;         // Valid: the key that verified it
    std::string KeyFingerprint;  // Valid: its TrustedKey::Fingerprint (a record's "key")
    std::string KeyProblems;     // KeyProblem: the ring's problems, joined by "; "

    // Whether a flash of the file is refused unless the operator says to send it anyway.
    bool Refused() const {
        return State != SignatureState::Unsigned && State != SignatureState::Valid;
    }
    // As a record's "signature" says it: "valid <key>", "unsigned", "no usable key",
    // "no signature", "signature does not match", "signed by an unknown key". Stored logs rely
    // on these words.
    std::string Text() const;
    // As the front ends show it (a catalogue text, filled): Text(), but for Unsigned, which reads
    // "not checked (no trusted key on this computer)": the file may well be signed.
    std::string Shown() const;
    bool operator==(const SignatureCheck&) const = default;
};

// A DER ECDSA signature in the fixed r||s form (32 bytes each, big-endian) that CNG and WebCrypto
// verify; nullopt when `der` is not a well-formed ECDSA signature whose r and s fit P-256.
std::optional<std::array<std::byte, 64>> RawP256Signature(std::span<const std::byte> der);

// The answer once the keys have been tried. `signature`: FILE.sig's bytes (nullopt: none);
// `verifiedBy`: the name of the trusted key that verified it, nullopt when none did. Every
// platform's VerifySignature ends here, and so does the page with what WebCrypto found. A ring
// that is Unusable gives KeyProblem whatever the signature.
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
