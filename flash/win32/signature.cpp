// Signed firmware on Windows: the machine's keys folder (%ProgramData%\Bravik\keys), trusted only
// where no one but an administrator can change it (its owner and DACL, flash/win32/key_acl.h), PEM
// keys read with crypt32 and ECDSA P-256 verification with CNG, the system's own crypto.
#include <windows.h>
// after windows.h, which they need
#include <aclapi.h>
#include <bcrypt.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "encoding/utf8_path.h"
#include "flash/signature.h"
#include "flash/win32/key_acl.h"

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

struct OpenHandle {
    HANDLE Handle;
    explicit OpenHandle(HANDLE handle) : Handle(handle) {}
    OpenHandle(const OpenHandle&) = delete;
    OpenHandle& operator=(const OpenHandle&) = delete;
    ~OpenHandle() {
        if (Opened()) CloseHandle(Handle);
    }
    bool Opened() const { return Handle != INVALID_HANDLE_VALUE; }
};

// `path` itself, a folder as well as a file, never where a link or junction there leads: the one
// who made the link chose what it shows, and the link's owner is not judged.
HANDLE OpenItself(const std::filesystem::path& path, DWORD access, DWORD share) {
    return CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// KeyAclProblem of what `handle` has open: read from the handle, so that it is the descriptor of
// the very object read, not of whatever the name leads to a moment later. nullopt when the
// descriptor cannot be read.
std::optional<std::string> AclProblem(HANDLE handle) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(handle, SE_FILE_OBJECT,
                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, nullptr,
                        nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return std::nullopt;
    const std::unique_ptr<void, FreeLocal> owned(descriptor);
    return KeyAclProblem(descriptor);
}

}  // namespace

std::string FolderTrustProblem(const std::filesystem::path& folder) {
    const std::string shown = Utf8FromPath(folder);
    // Shared every way: judging the folder must not stand in anyone's way.
    const OpenHandle opened(OpenItself(folder, READ_CONTROL | FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!opened.Opened() || !GetFileInformationByHandle(opened.Handle, &info))
        return shown + " cannot be read";
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return shown + " is a link, not a folder";
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return shown + " is not a folder";
    const std::optional<std::string> problem = AclProblem(opened.Handle);
    if (!problem) return shown + " cannot be read";
    return problem->empty() ? std::string() : shown + " is " + *problem;
}

std::optional<std::string> ReadTrustedKeyFile(const std::filesystem::path& file,
                                              std::string& problem) {
    auto fail = [&problem](std::string why) -> std::optional<std::string> {
        problem = std::move(why);
        return std::nullopt;
    };
    const std::string tooLarge = "larger than " + std::to_string(KEY_FILE_MAX / 1024) + " KiB";
    // Shared for reading only: no one changes the file while it is judged and read.
    const OpenHandle opened(OpenItself(file, GENERIC_READ, FILE_SHARE_READ));
    if (!opened.Opened()) return fail("cannot be read");
    // A disk file (not a device or a pipe), neither a folder nor a link.
    if (GetFileType(opened.Handle) != FILE_TYPE_DISK) return fail("not a regular file");
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(opened.Handle, &info)) return fail("cannot be read");
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
        return fail("not a regular file");
    const std::uint64_t size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    if (size > KEY_FILE_MAX) return fail(tooLarge);
    const std::optional<std::string> aclProblem = AclProblem(opened.Handle);
    if (!aclProblem) return fail("cannot be read");
    if (!aclProblem->empty()) return fail(*aclProblem);

    std::string bytes(KEY_FILE_MAX + 1, '\0');
    std::size_t length = 0;
    while (length < bytes.size()) {
        DWORD got = 0;
        if (!ReadFile(opened.Handle, bytes.data() + length,
                      static_cast<DWORD>(bytes.size() - length), &got, nullptr))
            return fail("cannot be read");
        if (got == 0) break;
        length += got;
    }
    if (length > KEY_FILE_MAX) return fail(tooLarge);
    bytes.resize(length);
    return bytes;
}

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
