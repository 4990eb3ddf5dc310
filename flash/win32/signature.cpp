// Signed firmware on Windows: the machine's keys folder (%ProgramData%\Bravik\keys), PEM keys
// read with crypt32 and ECDSA P-256 verification with CNG, the system's own crypto.
#include <windows.h>
// after windows.h, which they need
#include <bcrypt.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>

#include "flash/signature.h"

namespace bravik::flash {
namespace {

// The DER of the curve's OID (1.2.840.10045.3.1.7, prime256v1), the parameter an EC key's
// SubjectPublicKeyInfo carries for P-256.
constexpr unsigned char P256_CURVE_PARAMETER[] = {0x06, 0x08, 0x2A, 0x86, 0x48,
                                                  0xCE, 0x3D, 0x03, 0x01, 0x07};
constexpr DWORD ENCODING = X509_ASN_ENCODING;

struct FreeLocal {
    void operator()(void* memory) const { LocalFree(memory); }
};
using PublicKeyInfo = std::unique_ptr<CERT_PUBLIC_KEY_INFO, FreeLocal>;

struct KeyHandle {
    BCRYPT_KEY_HANDLE Handle = nullptr;
    ~KeyHandle() {
        if (Handle) BCryptDestroyKey(Handle);
    }
};

// The SubjectPublicKeyInfo in `der`, decoded by crypt32; null when it is none.
PublicKeyInfo DecodePublicKeyInfo(const void* der, std::size_t size) {
    if (size > std::numeric_limits<DWORD>::max()) return nullptr;
    CERT_PUBLIC_KEY_INFO* info = nullptr;
    DWORD infoSize = 0;
    if (!CryptDecodeObjectEx(ENCODING, X509_PUBLIC_KEY_INFO, static_cast<const BYTE*>(der),
                             static_cast<DWORD>(size), CRYPT_DECODE_ALLOC_FLAG, nullptr, &info,
                             &infoSize))
        return nullptr;
    return PublicKeyInfo(info);
}

bool IsP256(const CERT_PUBLIC_KEY_INFO& info) {
    const CRYPT_ALGORITHM_IDENTIFIER& algorithm = info.Algorithm;
    return algorithm.pszObjId && std::strcmp(algorithm.pszObjId, szOID_ECC_PUBLIC_KEY) == 0 &&
           algorithm.Parameters.cbData == sizeof P256_CURVE_PARAMETER &&
           std::memcmp(algorithm.Parameters.pbData, P256_CURVE_PARAMETER,
                       sizeof P256_CURVE_PARAMETER) == 0;
}

// `info`'s key as a CNG key; false when CNG does not take it (not a point of the curve).
bool ImportKey(CERT_PUBLIC_KEY_INFO& info, KeyHandle& key) {
    return CryptImportPublicKeyInfoEx2(ENCODING, &info, 0, nullptr, &key.Handle) != FALSE;
}

}  // namespace

std::vector<std::filesystem::path> TrustedKeyFolders() {
    PWSTR programData = nullptr;
    const HRESULT found =
        SHGetKnownFolderPath(FOLDERID_ProgramData, KF_FLAG_DEFAULT, nullptr, &programData);
    std::vector<std::filesystem::path> folders;
    // Without ProgramData there is no folder to trust keys from: none is trusted.
    if (SUCCEEDED(found) && programData)
        folders.push_back(std::filesystem::path(programData) / L"Bravik" / L"keys");
    CoTaskMemFree(programData);  // also when the call failed, as its contract asks
    return folders;
}

std::optional<TrustedKey> ParsePublicKey(std::string name, std::string_view pem,
                                         std::string* problem) {
    auto fail = [problem](const char* why) -> std::optional<TrustedKey> {
        if (problem) *problem = why;
        return std::nullopt;
    };
    if (pem.empty() || pem.size() > std::numeric_limits<DWORD>::max())
        return fail("not a PEM public key");
    // The base64 between the -----BEGIN and -----END lines, as DER.
    DWORD derSize = 0;
    if (!CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                              nullptr, &derSize, nullptr, nullptr) ||
        derSize == 0)
        return fail("not a PEM public key");
    std::vector<std::byte> der(derSize);
    if (!CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                              reinterpret_cast<BYTE*>(der.data()), &derSize, nullptr, nullptr))
        return fail("not a PEM public key");
    der.resize(derSize);
    const PublicKeyInfo info = DecodePublicKeyInfo(der.data(), der.size());
    if (!info) return fail("not a PEM public key");
    if (!IsP256(*info)) return fail("not a P-256 public key");
    KeyHandle key;
    if (!ImportKey(*info, key)) return fail("not a P-256 public key");
    return TrustedKey{std::move(name), std::move(der)};
}

bool KeyVerifies(const TrustedKey& trusted, std::span<const std::byte> digest,
                 std::span<const std::byte> signature) {
    // CNG verifies r||s; a signature without that form is verified by no key.
    auto raw = RawP256Signature(signature);
    const PublicKeyInfo info = DecodePublicKeyInfo(trusted.Spki.data(), trusted.Spki.size());
    KeyHandle key;
    if (!raw || !info || !ImportKey(*info, key)) return false;
    auto* hash = reinterpret_cast<PUCHAR>(const_cast<std::byte*>(digest.data()));
    return BCryptVerifySignature(key.Handle, nullptr, hash, static_cast<ULONG>(digest.size()),
                                 reinterpret_cast<PUCHAR>(raw->data()),
                                 static_cast<ULONG>(raw->size()), 0) == 0;  // STATUS_SUCCESS
}

}  // namespace bravik::flash
