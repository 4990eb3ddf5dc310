// What a file's signature says, once the platform has tried the trusted keys; the signature's
// DER form for the platforms that verify r||s; the key folders as files.
#include "flash/signature.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "encoding/utf8_path.h"
#include "flash/sha256.h"
#include "flash/texts.h"

namespace bravik::flash {
namespace {

constexpr std::byte DER_SEQUENCE{0x30};
constexpr std::byte DER_INTEGER{0x02};
constexpr std::size_t P256_SCALAR_BYTES = 32;
// The longest DER form of a P-256 signature: two 33-byte integers (a sign byte each) with their
// headers, in a sequence.
constexpr std::size_t P256_DER_MAX = 72;
constexpr std::uintmax_t SIGNATURE_FILE_MAX = std::uintmax_t{64} * 1024;

// One DER INTEGER at the front of `der` (strict: short length, minimal, positive); its value's
// bytes without the sign byte, and `der` advanced past it. nullopt when it is not one.
std::optional<std::span<const std::byte>> TakeInteger(std::span<const std::byte>& der) {
    if (der.size() < 2 || der[0] != DER_INTEGER) return std::nullopt;
    const auto length = std::to_integer<std::size_t>(der[1]);
    if (length == 0 || length >= 0x80 || der.size() < 2 + length) return std::nullopt;
    std::span<const std::byte> value = der.subspan(2, length);
    der = der.subspan(2 + length);
    if ((value[0] & std::byte{0x80}) != std::byte{0}) return std::nullopt;  // negative
    if (value[0] == std::byte{0}) {
        // A leading zero only where the next byte's high bit needs it (minimal encoding).
        if (value.size() == 1 || (value[1] & std::byte{0x80}) == std::byte{0}) return std::nullopt;
        value = value.subspan(1);
    }
    return value;
}

struct EcdsaIntegers {
    std::span<const std::byte> R;
    std::span<const std::byte> S;
};

// A DER ECDSA signature (a sequence of two positive integers and nothing after it).
std::optional<EcdsaIntegers> ParseEcdsaDer(std::span<const std::byte> der) {
    if (der.size() < 2 || der[0] != DER_SEQUENCE) return std::nullopt;
    const auto length = std::to_integer<std::size_t>(der[1]);
    if (length >= 0x80 || der.size() != 2 + length) return std::nullopt;
    std::span<const std::byte> body = der.subspan(2);
    const auto r = TakeInteger(body);
    if (!r) return std::nullopt;
    const auto s = TakeInteger(body);
    if (!s || !body.empty()) return std::nullopt;
    return EcdsaIntegers{*r, *s};
}

// How many PEM blocks `pem` holds ("-----BEGIN " lines).
std::size_t PemBlocks(std::string_view pem) {
    std::size_t count = 0;
    for (std::size_t at = pem.find("-----BEGIN "); at != std::string_view::npos;
         at = pem.find("-----BEGIN ", at + 1))
        ++count;
    return count;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string joined;
    for (const std::string& line : lines) joined += (joined.empty() ? "" : "; ") + line;
    return joined;
}

bool IsZero(std::span<const std::byte> value) {
    return std::all_of(value.begin(), value.end(), [](std::byte b) { return b == std::byte{0}; });
}

}  // namespace

std::string SignatureCheck::Text() const {
    switch (State) {
        case SignatureState::Unsigned:
            return SIGNATURE_UNSIGNED;
        case SignatureState::KeyProblem:
            return SIGNATURE_KEY_PROBLEM;
        case SignatureState::Valid:
            return FillText(SIGNATURE_VALID, {KeyName});
        case SignatureState::Missing:
            return SIGNATURE_MISSING;
        case SignatureState::Mismatch:
            return SIGNATURE_MISMATCH;
        case SignatureState::UnknownKey:
            return SIGNATURE_UNKNOWN_KEY;
    }
    return SIGNATURE_UNSIGNED;
}

std::string SignatureCheck::Shown() const {
    return State == SignatureState::Unsigned ? SIGNATURE_NOT_CHECKED : Text();
}

std::optional<std::array<std::byte, 64>> RawP256Signature(std::span<const std::byte> der) {
    const auto integers = ParseEcdsaDer(der);
    if (!integers) return std::nullopt;
    std::array<std::byte, 64> raw{};
    const std::span<const std::byte> parts[] = {integers->R, integers->S};
    for (std::size_t i = 0; i < 2; ++i) {
        const std::span<const std::byte> value = parts[i];
        if (value.size() > P256_SCALAR_BYTES || IsZero(value)) return std::nullopt;
        // Right-aligned in its 32 bytes: big-endian with the leading zeros DER leaves out.
        std::copy(
            value.begin(), value.end(),
            raw.begin() + static_cast<std::ptrdiff_t>((i + 1) * P256_SCALAR_BYTES - value.size()));
    }
    return raw;
}

SignatureCheck JudgeSignature(const KeyRing& keys,
                              const std::optional<std::vector<std::byte>>& signature,
                              const std::optional<std::string>& verifiedBy) {
    SignatureCheck check;
    if (keys.Unusable()) {
        check.State = SignatureState::KeyProblem;
        check.KeyProblems = Joined(keys.Problems);
        return check;
    }
    if (keys.Empty()) return check;  // Unsigned
    if (!signature) {
        check.State = SignatureState::Missing;
    } else if (verifiedBy) {
        check.State = SignatureState::Valid;
        check.KeyName = *verifiedBy;
        for (const TrustedKey& key : keys.Keys) {
            if (key.Name == *verifiedBy) {
                check.KeyFingerprint = key.Fingerprint;
                break;
            }
        }
    } else {
        // A well-formed signature of a larger curve, or one longer than any P-256 signature (an
        // RSA key's), comes from a key that is not one of ours. Any other signature that no key
        // verifies does not match: a P-256 one, or one damaged (cut short).
        const bool otherKind = !RawP256Signature(*signature) &&
                               (ParseEcdsaDer(*signature) || signature->size() > P256_DER_MAX);
        check.State = otherKind ? SignatureState::UnknownKey : SignatureState::Mismatch;
    }
    return check;
}

SignatureCheck VerifySignature(const KeyRing& keys, std::span<const std::byte> fileDigest,
                               const std::optional<std::vector<std::byte>>& signature) {
    std::optional<std::string> verifiedBy;
    if (signature) {
        for (const TrustedKey& key : keys.Keys) {
            if (KeyVerifies(key, fileDigest, *signature)) {
                verifiedBy = key.Name;
                break;
            }
        }
    }
    return JudgeSignature(keys, signature, verifiedBy);
}

std::optional<std::vector<std::byte>> ReadSignatureBeside(const std::filesystem::path& path) {
    std::filesystem::path signaturePath = path;
    signaturePath += SIGNATURE_SUFFIX;
    std::error_code error;
    if (!std::filesystem::is_regular_file(signaturePath, error)) return std::nullopt;
    const std::uintmax_t size = std::filesystem::file_size(signaturePath, error);
    if (error || size > SIGNATURE_FILE_MAX) return std::nullopt;
    std::ifstream in(signaturePath, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    std::vector<std::byte> signature(bytes.size());
    std::transform(bytes.begin(), bytes.end(), signature.begin(),
                   [](char c) { return static_cast<std::byte>(c); });
    return signature;
}

std::optional<TrustedKey> ParseKeyFile(std::string name, std::string_view pem,
                                       std::string* problem) {
    auto fail = [problem](const char* why) -> std::optional<TrustedKey> {
        if (problem) *problem = why;
        return std::nullopt;
    };
    // Said before the parser looks: it would take the first of two keys and drop the second,
    // and call a private key merely "not a public key".
    if (pem.find("PRIVATE KEY-----") != std::string_view::npos)
        return fail("a private key (only its public key belongs here)");
    if (PemBlocks(pem) > 1) return fail("holds more than one key (one key per file)");
    auto key = ParsePublicKey(std::move(name), pem, problem);
    if (key) key->Fingerprint = Sha256Hex(key->Spki);
    return key;
}

KeyRing ReadKeyRing(const std::vector<std::filesystem::path>& folders) {
    KeyRing ring;
    for (const std::filesystem::path& folder : folders) {
        std::error_code error;
        if (!std::filesystem::exists(folder, error) && !error) continue;  // none
        std::vector<std::filesystem::path> files;
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            if (it->path().extension() == KEY_SUFFIX) files.push_back(it->path());
        }
        if (error) {
            // A folder that is there and cannot be listed may hold keys: not knowing is a
            // problem, never "no key".
            ring.Problems.push_back(Utf8FromPath(folder) + ": cannot be read");
            continue;
        }
        if (files.empty()) continue;
        std::sort(files.begin(), files.end());
        const std::string folderProblem = FolderTrustProblem(folder);
        for (const std::filesystem::path& file : files) {
            const std::string shown = Utf8FromPath(file);
            if (!folderProblem.empty()) {
                ring.Problems.push_back(shown + ": " + folderProblem);
                continue;
            }
            std::string problem;
            const std::optional<std::string> pem = ReadTrustedKeyFile(file, problem);
            std::optional<TrustedKey> key;
            if (pem) key = ParseKeyFile(Utf8FromPath(file.stem()), *pem, &problem);
            if (key) {
                ring.Keys.push_back(std::move(*key));
            } else {
                ring.Problems.push_back(shown + ": " + problem);
            }
        }
    }
    return ring;
}

KeyRing ReadTrustedKeys() { return ReadKeyRing(TrustedKeyFolders()); }

}  // namespace bravik::flash
