// Signed firmware on Linux: the keys folder, trusted only where root alone can change it (as
// OpenSSH's StrictModes judges a key file), and ECDSA P-256 verification through OpenSSL's
// libcrypto.
#include "flash/signature.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <system_error>

#include "encoding/utf8_path.h"

namespace bravik::flash {
namespace {

// Set by CMake (BRAVIK_SYSTEM_KEYS_DIR): where the package puts the keys a machine trusts.
#ifndef BRAVIK_SYSTEM_KEYS_DIR
#define BRAVIK_SYSTEM_KEYS_DIR "/etc/bravik/keys"
#endif
constexpr const char* SYSTEM_KEYS_FOLDER = BRAVIK_SYSTEM_KEYS_DIR;
// Names, when root runs the program, the folder trusted instead of the system's (a test's).
constexpr const char* KEYS_FOLDER_VARIABLE = "BRAVIK_KEYS_DIR";
// Who may change a trusted key: root alone.
constexpr uid_t ROOT = 0;

// Why `info` lets someone other than root change what it holds ("owned by user 1000, not by
// root"); empty when it does not. `above`: a folder above the keys folder, where the sticky bit
// keeps others from replacing what root made in it.
std::string OwnershipProblem(const struct stat& info, bool above) {
    if (info.st_uid != ROOT)
        return "owned by user " + std::to_string(info.st_uid) + ", not by root";
    const bool writable = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (writable && !(above && (info.st_mode & S_ISVTX))) return "writable by others than root";
    return {};
}

struct OpenFile {
    int Fd = -1;
    explicit OpenFile(int fd) : Fd(fd) {}
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() {
        if (Fd >= 0) ::close(Fd);
    }
};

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
    // Root may change the system folder anyway, so naming another one gives it nothing new; for
    // anyone else the variable would let an empty folder turn checking off.
    const char* named = std::getenv(KEYS_FOLDER_VARIABLE);
    if (named && *named && ::getuid() == ROOT && ::geteuid() == ROOT)
        return {std::filesystem::path(named)};
    return {SYSTEM_KEYS_FOLDER};
}

std::string FolderTrustProblem(const std::filesystem::path& folder) {
    std::error_code error;
    // Its real path: a link on the way is judged where it leads.
    const std::filesystem::path real = std::filesystem::canonical(folder, error);
    if (error) return Utf8FromPath(folder) + " cannot be read";
    bool above = false;
    for (std::filesystem::path at = real;; at = at.parent_path(), above = true) {
        struct stat info {};
        if (::lstat(at.c_str(), &info) != 0) return Utf8FromPath(at) + " cannot be read";
        if (std::string problem = OwnershipProblem(info, above); !problem.empty())
            return Utf8FromPath(at) + " is " + problem;
        if (at == at.root_path()) return {};
    }
}

std::optional<std::string> ReadTrustedKeyFile(const std::filesystem::path& file,
                                              std::string& problem) {
    std::error_code error;
    // A link is followed to its end, and the folders there are judged as the keys folder was.
    const std::filesystem::path real = std::filesystem::canonical(file, error);
    if (error) {
        problem = "cannot be read";
        return std::nullopt;
    }
    if (real.parent_path() != std::filesystem::canonical(file.parent_path(), error)) {
        problem = FolderTrustProblem(real.parent_path());
        if (!problem.empty()) return std::nullopt;
    }
    // Never waits: a FIFO opens at once without a writer, a device is turned away by fstat
    // before a byte is read, and a link swapped in after canonical() is not followed.
    const OpenFile opened{
        ::open(real.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY)};
    const int fd = opened.Fd;
    if (fd < 0) {
        problem = "cannot be read";
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        problem = "cannot be read";
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        problem = "not a regular file";
        return std::nullopt;
    }
    if (problem = OwnershipProblem(info, false); !problem.empty()) return std::nullopt;
    if (static_cast<std::uintmax_t>(info.st_size) > KEY_FILE_MAX) {
        problem = "larger than " + std::to_string(KEY_FILE_MAX / 1024) + " KiB";
        return std::nullopt;
    }
    std::string bytes(KEY_FILE_MAX + 1, '\0');
    std::size_t length = 0;
    while (length < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + length, bytes.size() - length);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            problem = "cannot be read";
            return std::nullopt;
        }
        if (got == 0) break;
        length += static_cast<std::size_t>(got);
    }
    if (length > KEY_FILE_MAX) {
        problem = "larger than " + std::to_string(KEY_FILE_MAX / 1024) + " KiB";
        return std::nullopt;
    }
    bytes.resize(length);
    return bytes;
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
