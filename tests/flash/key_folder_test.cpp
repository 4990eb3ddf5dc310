// Who may change a trusted key, judged on real folders: a key is trusted only when root alone can
// change it and its folders, it is a regular file that opens without waiting, and it holds one
// P-256 public key. Each case lays a keys folder, reads it as the machine's ring, and checks what
// a validly signed file then gets: its signature, whether it is refused and why, its record.
// Files owned by root need root: as anyone else the test is skipped.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "flash/loaded_firmware.h"
#include "flash/signature.h"
#include "support/check_record.h"
#include "support/signature_cases.h"

namespace bravik::flash {
namespace {

namespace fs = std::filesystem;

constexpr uid_t NOBODY = 65534;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), 0644);
}

// A scratch folder `base` (root's, 0700) holding the keys folder `base/keys` (0755) with a copy
// of the maker's key, which each case then spoils or not.
struct KeyFolder {
    test::TempDir Base;
    fs::path Keys = Base.path() / "keys";
    fs::path Maker = Keys / "maker.pem";
    KeyFolder() {
        fs::create_directory(Keys);
        ::chmod(Keys.c_str(), 0755);
        WriteText(Maker, ReadText(test::SignatureData() / "keys" / "maker.pem"));
    }
};

void Chown(const fs::path& path, uid_t user) { ASSERT_EQ(::chown(path.c_str(), user, 0), 0); }
void Chmod(const fs::path& path, mode_t mode) { ASSERT_EQ(::chmod(path.c_str(), mode), 0); }

TEST(KeyFolderTest, AKeyIsTrustedOnlyWhereRootAloneCanChangeIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "root-owned key folders need root";
    const test::SignatureTable table = test::SignatureCases();
    const test::SignatureCase& signedFile = table.Cases[0];
    ASSERT_EQ(signedFile.Signature, "valid maker");
    const std::string maker = ReadText(test::SignatureData() / "keys" / "maker.pem");
    const std::string stranger = ReadText(test::SignatureData() / "other" / "stranger.pem");

    const struct {
        const char* Name;
        std::function<void(KeyFolder&)> Spoil;
        const char* Problem;  // a part of the one problem said; empty: none
        bool Trusted;         // the maker's key verifies the file
    } rows[] = {
        {"root's, writable by root alone", [](KeyFolder&) {}, "", true},
        {"a sticky folder above it", [](KeyFolder& k) { Chmod(k.Base.path(), 01777); }, "", true},
        {"no key file", [](KeyFolder& k) { fs::remove(k.Maker); }, "", false},
        {"no folder", [](KeyFolder& k) { fs::remove_all(k.Keys); }, "", false},
        {"a good key beside a P-256 one of another curve",
         [](KeyFolder& k) {
             WriteText(k.Keys / "other.pem",
                       ReadText(test::SignatureData() / "keys" / "not-p256.pem"));
         },
         "other.pem: not a P-256 public key", true},
        {"the key owned by another user", [](KeyFolder& k) { Chown(k.Maker, NOBODY); },
         "maker.pem: owned by user 65534, not by root", false},
        {"the key writable by its group", [](KeyFolder& k) { Chmod(k.Maker, 0664); },
         "maker.pem: writable by others than root", false},
        {"the key writable by anyone, owned by nobody",
         [](KeyFolder& k) {
             Chmod(k.Maker, 0666);
             Chown(k.Maker, NOBODY);
         },
         "maker.pem: owned by user 65534, not by root", false},
        {"the folder writable by anyone, sticky", [](KeyFolder& k) { Chmod(k.Keys, 01777); },
         "keys is writable by others than root", false},
        {"the folder owned by another user", [](KeyFolder& k) { Chown(k.Keys, NOBODY); },
         "keys is owned by user 65534, not by root", false},
        {"a folder above it writable by anyone", [](KeyFolder& k) { Chmod(k.Base.path(), 0777); },
         "is writable by others than root", false},
        {"a link to a key in a folder anyone can write",
         [](KeyFolder& k) {
             const fs::path open = k.Base.path() / "open";
             fs::create_directory(open);
             Chmod(open, 0777);
             fs::rename(k.Maker, open / "maker.pem");
             fs::create_symlink(open / "maker.pem", k.Maker);
         },
         "open is writable by others than root", false},
        {"a link to a FIFO",
         [](KeyFolder& k) {
             fs::remove(k.Maker);
             ASSERT_EQ(::mkfifo((k.Base.path() / "fifo").c_str(), 0644), 0);
             fs::create_symlink(k.Base.path() / "fifo", k.Maker);
         },
         "maker.pem: not a regular file", false},
        {"a FIFO",
         [](KeyFolder& k) {
             fs::remove(k.Maker);
             ASSERT_EQ(::mkfifo(k.Maker.c_str(), 0644), 0);
         },
         "maker.pem: not a regular file", false},
        {"a link to a device",
         [](KeyFolder& k) {
             fs::remove(k.Maker);
             fs::create_symlink("/dev/zero", k.Maker);
         },
         "maker.pem: not a regular file", false},
        {"a file too large to be a key",
         [&](KeyFolder& k) { WriteText(k.Maker, maker + std::string(KEY_FILE_MAX, '\n')); },
         "maker.pem: larger than 64 KiB", false},
        {"two keys in one file", [&](KeyFolder& k) { WriteText(k.Maker, maker + stranger); },
         "maker.pem: holds more than one key", false},
        {"a private key",
         [](KeyFolder& k) { WriteText(k.Maker, ReadText(test::SignatureData() / "maker.key")); },
         "maker.pem: a private key", false},
        {"a damaged key",
         [&](KeyFolder& k) { WriteText(k.Maker, maker.substr(0, maker.size() / 2)); },
         "maker.pem: not a PEM public key", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        KeyFolder folder;
        row.Spoil(folder);
        const KeyRing ring = ReadKeyRing({folder.Keys});
        const std::string problem = row.Problem;
        if (problem.empty()) {
            EXPECT_TRUE(ring.Problems.empty()) << ring.Problems[0];
        } else {
            ASSERT_EQ(ring.Problems.size(), 1u);
            EXPECT_NE(ring.Problems[0].find(problem), std::string::npos) << ring.Problems[0];
        }

        test::TempDir dir;
        const auto firmware =
            CLoadedFirmware::Read(signedFile.Lay(dir), nullptr, EHexInput::Stream, &ring);
        ASSERT_TRUE(firmware);
        const FlashCheck check = firmware->Check(FlashConsent{});
        const auto records = test::RecordOfCheck(*firmware, check, dir.path() / "flash.jsonl");
        ASSERT_EQ(records.size(), 1u);
        const nlohmann::json& record = records[0];
        if (row.Trusted) {
            // Named by its fingerprint: a file's name says nothing of whose key it holds.
            EXPECT_TRUE(check.Allowed());
            EXPECT_EQ(record["signature"], "valid maker");
            EXPECT_EQ(record["key"], table.MakerKey);
        } else if (problem.empty()) {
            // No key file at all: nothing to check against, and the file is sent.
            EXPECT_TRUE(check.Allowed());
            EXPECT_EQ(record["signature"], "unsigned");
            EXPECT_FALSE(record.contains("key"));
        } else {
            // Key files and none usable: every file is refused with the key's problem, never
            // "unsigned".
            EXPECT_EQ(check.Refusal, FlashRefusal::Signature);
            EXPECT_EQ(record["result"], "refused");
            EXPECT_EQ(record["signature"], "no usable key");
            EXPECT_NE(check.Reason.find(problem), std::string::npos) << check.Reason;
            EXPECT_EQ(record["reason"], check.Reason);
            // The operator's word still sends it, recorded as forced.
            const FlashCheck anyway = firmware->Check(FlashConsent{false, true});
            EXPECT_TRUE(anyway.Allowed());
            EXPECT_TRUE(anyway.Forced);
        }
    }
}

// Only root may name another keys folder: for anyone else the variable would let an empty folder
// turn checking off.
TEST(KeyFolderTest, OnlyRootNamesAnotherKeysFolder) {
    const char* before = ::getenv("BRAVIK_KEYS_DIR");
    const std::string saved = before ? before : "";
    ::setenv("BRAVIK_KEYS_DIR", "/nonexistent/keys", 1);
    const std::vector<fs::path> folders = TrustedKeyFolders();
    if (before)
        ::setenv("BRAVIK_KEYS_DIR", saved.c_str(), 1);
    else
        ::unsetenv("BRAVIK_KEYS_DIR");
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0] == "/nonexistent/keys", ::geteuid() == 0 && ::getuid() == 0);
}

}  // namespace
}  // namespace bravik::flash
