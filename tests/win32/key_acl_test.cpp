// Who may change a trusted key on Windows: the judgement of a security descriptor over a table of
// descriptors made from SDDL (and by hand where SDDL cannot say it), then real key files and
// folders read as the machine's keys are, with the installer's ACL and others.
#include "flash/win32/key_acl.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "encoding/win32/wide_text.h"
#include "flash/signature.h"
#include "support/installer_acl.h"
#include "support/signature_cases.h"
#include "support/temp_dir.h"

namespace bravik::flash {
namespace {

namespace fs = std::filesystem;

// An account SID with no two-letter SDDL alias, so the rows splice it in as text. The expected
// problems repeat the same text, which checks that an unknown account is reported by its SID.
const std::wstring USER = L"S-1-5-21-1004336348-1177238915-682003330-1001";
const std::wstring TRUSTED_INSTALLER =
    L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
// The two endings differ on purpose: an object has one owner, so the owner is simply wrong, while
// a writer is one of several and is named as the one too many. Both are compared to the letter.
const std::string OWNER_PROBLEM = ", not by Administrators or SYSTEM";
const std::string WRITER_PROBLEM = ", not only by Administrators and SYSTEM";

// SDDL that does not convert fails the test here and yields "not SDDL", a text no row expects,
// instead of passing a null descriptor on. The descriptor stays owned by the local variable until
// the judgement has returned its string.
std::string Judge(const std::wstring& sddl) {
    const test::Descriptor descriptor = test::DescriptorFromSddl(sddl);
    EXPECT_TRUE(descriptor) << "not SDDL: " << Utf8FromWide(sddl);
    return descriptor ? KeyAclProblem(descriptor.get()) : "not SDDL";
}

TEST(KeyAclTest, OnlyAdministratorsSystemAndTrustedInstallerMayChangeAKey) {
    // Empty text means the installer's definitions were not found. Stopping here keeps the first
    // rows from failing later with a misleading complaint about their SDDL.
    ASSERT_FALSE(test::InstallerFolderAcl().empty() || test::InstallerFileAcl().empty())
        << "packaging/windows/bravik.nsi defines KEYS_FOLDER_SDDL and KEY_FILE_SDDL";
    // Each problem is the whole text. The owner is judged as well as the entries: "owned by Users"
    // grants nothing to Users, yet is refused. Entries marked IO apply only to children, so
    // CREATOR OWNER with FA and Users with 0x116 leave the folder itself trusted.
    const struct {
        const char* Name;
        std::wstring Sddl;
        std::string Problem;  // empty: trusted
    } rows[] = {
        {"the installer's folder", test::InstallerFolderAcl(), ""},
        {"the installer's key", test::InstallerFileAcl(), ""},
        {"an operator's key, with the folder's entries inherited",
         L"O:BAD:AI(A;ID;FA;;;BA)(A;ID;FA;;;SY)(A;ID;0x1200a9;;;BU)", ""},
        {"SYSTEM's, Users reading", L"O:SYD:P(A;;FA;;;SY)(A;;FR;;;BU)", ""},
        {"TrustedInstaller's, as Windows keeps its own files",
         L"O:" + TRUSTED_INSTALLER + L"D:P(A;;FA;;;" + TRUSTED_INSTALLER +
             L")(A;;0x1200a9;;;BA)(A;;0x1200a9;;;SY)(A;;0x1200a9;;;BU)",
         ""},
        {"entries only for what the folder will hold (CREATOR OWNER, Users adding files)",
         L"O:BAD:P(A;OICI;FA;;;BA)(A;OICIIO;FA;;;CO)(A;CIIO;0x116;;;BU)", ""},
        {"an empty access list: no one may do anything", L"O:BAD:P", ""},
        {"owned by a user", L"O:" + USER + L"D:P(A;;FA;;;BA)(A;;FA;;;SY)",
         "owned by " + Utf8FromWide(USER) + OWNER_PROBLEM},
        {"owned by Users", L"O:BUD:P(A;;FA;;;BA)", "owned by S-1-5-32-545" + OWNER_PROBLEM},
        {"Users in full control", L"O:BAD:P(A;;FA;;;BA)(A;;FA;;;BU)",
         "writable by S-1-5-32-545" + WRITER_PROBLEM},
        {"Users may modify (ProgramData's default for what a user made)",
         L"O:BAD:P(A;;FA;;;BA)(A;;0x1301bf;;;BU)", "writable by S-1-5-32-545" + WRITER_PROBLEM},
        {"Everyone may write", L"O:BAD:P(A;;FA;;;BA)(A;;FW;;;WD)",
         "writable by S-1-1-0" + WRITER_PROBLEM},
        {"Authenticated Users in full control", L"O:SYD:P(A;;FA;;;SY)(A;;FA;;;AU)",
         "writable by S-1-5-11" + WRITER_PROBLEM},
        {"a user may write, after the administrators' entries",
         L"O:BAD:P(A;;FA;;;BA)(A;;FA;;;SY)(A;;FW;;;" + USER + L")",
         "writable by " + Utf8FromWide(USER) + WRITER_PROBLEM},
        {"inherited from the folder, Users in full control",
         L"O:BAD:AI(A;ID;FA;;;BA)(A;ID;FA;;;BU)", "writable by S-1-5-32-545" + WRITER_PROBLEM},
        // Weighing deny entries against grants is Windows' order of evaluation; a grant counts.
        {"a grant that a deny entry before it takes back", L"O:BAD:P(D;;FA;;;BU)(A;;FA;;;BU)",
         "writable by S-1-5-32-545" + WRITER_PROBLEM},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(Judge(row.Sddl), row.Problem);
    }
}

TEST(KeyAclTest, EveryRightThatChangesAKeyAloneIsAProblemAndReadingIsNot) {
    const DWORD writes[] = {
        FILE_WRITE_DATA, FILE_APPEND_DATA, FILE_WRITE_EA, FILE_DELETE_CHILD, DELETE,
        WRITE_DAC,       WRITE_OWNER,      GENERIC_WRITE, GENERIC_ALL,       FILE_WRITE_ATTRIBUTES};
    // The right is written as a decimal number, which SDDL accepts in place of letters:
    // FILE_WRITE_DATA gives "O:BAD:(A;;2;;;BU)", read as owner BA followed by the access list D:.
    // One right per descriptor shows that none is caught merely because another came with it.
    for (const DWORD right : writes) {
        SCOPED_TRACE(right);
        EXPECT_EQ(Judge(L"O:BAD:(A;;" + std::to_wstring(right) + L";;;BU)"),
                  "writable by S-1-5-32-545" + WRITER_PROBLEM);
    }
    // READ_CONTROL and SYNCHRONIZE are also part of FILE_GENERIC_WRITE. A judgement that matched
    // any bit of that composite mask would refuse plain readers, and these rows would show it.
    const DWORD reads[] = {FILE_GENERIC_READ | FILE_GENERIC_EXECUTE, GENERIC_READ,
                           READ_CONTROL | SYNCHRONIZE, FILE_READ_ATTRIBUTES | FILE_READ_EA};
    for (const DWORD right : reads) {
        SCOPED_TRACE(right);
        EXPECT_EQ(Judge(L"O:BAD:(A;;" + std::to_wstring(right) + L";;;BU)"), "");
    }
}

// A descriptor owned by Administrators with `dacl` (present or not) in it.
struct HandMade {
    // An absolute descriptor: it holds pointers to the owner SID and the access list, not copies.
    // The SID lives in the member below and the list belongs to the caller, so both must outlast
    // its use, and a copied HandMade would still point into the original's SID buffer.
    SECURITY_DESCRIPTOR Descriptor{};
    std::vector<std::byte> Sid = std::vector<std::byte>(SECURITY_MAX_SID_SIZE);
    HandMade(bool present, PACL dacl) {
        // In and out: the buffer's capacity goes in, the length of the SID written comes back.
        DWORD size = static_cast<DWORD>(Sid.size());
        EXPECT_TRUE(::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, Sid.data(), &size));
        EXPECT_TRUE(::InitializeSecurityDescriptor(&Descriptor, SECURITY_DESCRIPTOR_REVISION));
        EXPECT_TRUE(::SetSecurityDescriptorOwner(&Descriptor, Sid.data(), FALSE));
        // With `present` false the list argument is ignored and the descriptor has no access list;
        // with `present` true and a null pointer it has a null one. Windows grants everyone full
        // access in both cases, unlike a list that is present but empty.
        EXPECT_TRUE(::SetSecurityDescriptorDacl(&Descriptor, present, dacl, FALSE));
    }
};

// An access list of one entry of kind `type` granting `mask` to Users, laid out as an
// ACCESS_ALLOWED_ACE (a callback entry with no condition after the SID, or an object entry with
// no object types, whose SID lies where the plain entry's does).
std::vector<std::byte> OneEntryAcl(BYTE type, ACCESS_MASK mask) {
    std::byte users[SECURITY_MAX_SID_SIZE];
    DWORD sidSize = sizeof users;
    EXPECT_TRUE(::CreateWellKnownSid(WinBuiltinUsersSid, nullptr, users, &sidSize));
    const bool object = type == ACCESS_ALLOWED_OBJECT_ACE_TYPE;
    // In an object entry a DWORD of flags stands between the mask and the SID. The SID therefore
    // starts at byte 8 in a plain or callback entry and at byte 12 in an object entry.
    const std::size_t sidAt = offsetof(ACCESS_ALLOWED_ACE, SidStart) + (object ? sizeof(DWORD) : 0);
    // The zero fill matters: it leaves the entry's inheritance flags clear, so it applies to the
    // object itself, and the object flags at zero, which says that no type GUIDs come before the
    // SID. The Users SID takes 16 bytes, so the entry is 24 or 28 bytes long.
    std::vector<std::byte> ace(sidAt + sidSize);
    auto* header = reinterpret_cast<ACE_HEADER*>(ace.data());
    header->AceType = type;
    header->AceSize = static_cast<WORD>(ace.size());
    // The mask directly follows the header in all the kinds used here, so the plain entry's layout
    // serves to set it.
    reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace.data())->Mask = mask;
    std::copy(users, users + sidSize, ace.begin() + static_cast<std::ptrdiff_t>(sidAt));
    // Header, entry and 16 spare bytes: 8 + 24 + 16 = 48 for a plain layout. The size must stay a
    // multiple of four, as InitializeAcl requires.
    std::vector<std::byte> acl(sizeof(ACL) + ace.size() + 16);
    // Object entries need the DS revision of the list; the other kinds are accepted in it too.
    EXPECT_TRUE(::InitializeAcl(reinterpret_cast<PACL>(acl.data()), static_cast<DWORD>(acl.size()),
                                ACL_REVISION_DS));
    // MAXDWORD appends at the end of the list. The entry is copied into `acl`, so the local buffer
    // may go when the function returns.
    EXPECT_TRUE(::AddAce(reinterpret_cast<PACL>(acl.data()), ACL_REVISION_DS, MAXDWORD, ace.data(),
                         static_cast<DWORD>(ace.size())));
    return acl;
}

TEST(KeyAclTest, NoAccessListAndEntriesOfOtherKindsAreJudgedAsGrantingWrites) {
    // Both forms must read as open to everyone, whereas the empty list "O:BAD:P" in the table
    // above is trusted because it grants nothing.
    HandMade nullDacl(true, nullptr), noDacl(false, nullptr);
    EXPECT_EQ(KeyAclProblem(&nullDacl.Descriptor), "writable by everyone (it has no access list)");
    EXPECT_EQ(KeyAclProblem(&noDacl.Descriptor), "writable by everyone (it has no access list)");

    // The object entry's SID is not reported, only its type number, and only when its mask holds a
    // write. A denying entry grants nothing, so even GENERIC_ALL in it is no problem.
    const struct {
        const char* Name;
        BYTE Type;
        ACCESS_MASK Mask;
        std::string Problem;
    } rows[] = {
        {"a callback entry: its SID is read", ACCESS_ALLOWED_CALLBACK_ACE_TYPE, FILE_WRITE_DATA,
         "writable by S-1-5-32-545" + WRITER_PROBLEM},
        {"an object entry: granting to anyone", ACCESS_ALLOWED_OBJECT_ACE_TYPE, FILE_WRITE_DATA,
         "writable through an access entry of type 5" + WRITER_PROBLEM},
        {"an object entry that grants reading", ACCESS_ALLOWED_OBJECT_ACE_TYPE, FILE_GENERIC_READ,
         ""},
        {"a denying callback entry", ACCESS_DENIED_CALLBACK_ACE_TYPE, GENERIC_ALL, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        // Declared before the descriptor, which keeps a pointer into this buffer while it is
        // judged.
        std::vector<std::byte> acl = OneEntryAcl(row.Type, row.Mask);
        HandMade made(true, reinterpret_cast<PACL>(acl.data()));
        EXPECT_EQ(KeyAclProblem(&made.Descriptor), row.Problem);
    }
}

std::string Name(const fs::path& path) { return test::Utf8Name(path); }

TEST(KeyFileTest, OnlyADiskFileOfAtMost64KiBIsRead) {
    test::TempDir dir;
    fs::create_directory(dir.path() / "folder.pem");
    // One byte past the limit, the smallest size that must be refused. The filler is no key, but
    // the expected problem is the size, so the limit is applied before the content matters.
    dir.Write("large.pem", std::string(KEY_FILE_MAX + 1, 'k'));
    // NUL exists and can be opened, so it has to be refused for its kind and not because opening
    // fails.
    const struct {
        const char* Name;
        fs::path File;
        std::string Problem;
    } rows[] = {
        {"missing", dir.path() / "none.pem", "cannot be read"},
        {"a folder", dir.path() / "folder.pem", "not a regular file"},
        {"a device", L"NUL", "not a regular file"},
        {"one byte over 64 KiB", dir.path() / "large.pem", "larger than 64 KiB"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        std::string problem;
        EXPECT_FALSE(ReadTrustedKeyFile(row.File, problem));
        EXPECT_EQ(problem, row.Problem);
    }
    // A folder's problem begins with the folder's name, while a key file's problem above is the
    // bare reason.
    EXPECT_EQ(FolderTrustProblem(dir.path() / "none"),
              Name(dir.path() / "none") + " cannot be read");
    EXPECT_EQ(FolderTrustProblem(dir.path() / "large.pem"),
              Name(dir.path() / "large.pem") + " is not a folder");
}

// A keys folder holding the maker's key, in a scratch folder.
struct KeysFolder {
    // The order of the members matters: Keys is built from Base, and Maker from Keys.
    test::TempDir Base;
    fs::path Keys = Base.path() / "keys";
    fs::path Maker = Keys / "maker.pem";
    KeysFolder() {
        fs::create_directory(Keys);
        fs::copy_file(test::SignatureData() / "keys" / "maker.pem", Maker);
    }
};

const std::wstring USERS_IN_CONTROL_FOLDER =
    L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;FA;;;BU)";
const std::wstring USERS_IN_CONTROL_FILE = L"O:BAD:P(A;;FA;;;BA)(A;;FA;;;SY)(A;;FA;;;BU)";

// The ring as a machine reads it, with the folder and the key given ACLs. Where the system keeps
// no descriptor (Wine without extended attributes: every file is owned by the prefix's user, or
// by ANONYMOUS LOGON when another Unix user owns it), no key can be trusted, and the problem
// names the owner the system reports.
TEST(KeyFolderTest, AKeyIsTrustedWithTheInstallersAclAndNoOtherWhereTheSystemKeepsIt) {
    {
        const KeysFolder folder;
        const KeyRing made = ReadKeyRing({folder.Keys});
        EXPECT_TRUE(made.Unusable()) << "a folder the test made is the test user's";
        ASSERT_EQ(made.Problems.size(), 1u);
        // Only the beginning is compared, the key's name followed by the folder's, because the
        // owner named after it depends on the account running the test.
        EXPECT_EQ(made.Problems[0].rfind(Name(folder.Maker) + ": " + Name(folder.Keys) + " is ", 0),
                  0u)
            << made.Problems[0];
    }
    enum Expected { TRUSTED, FOLDER_WRITABLE, FILE_WRITABLE };  // where the system keeps ACLs
    const struct {
        const char* Name;
        std::wstring FolderAcl, FileAcl;
        Expected Judged;
    } rows[] = {
        {"the installer's", test::InstallerFolderAcl(), test::InstallerFileAcl(), TRUSTED},
        {"Users may add keys to the folder", USERS_IN_CONTROL_FOLDER, test::InstallerFileAcl(),
         FOLDER_WRITABLE},
        {"Users may change the key", test::InstallerFolderAcl(), USERS_IN_CONTROL_FILE,
         FILE_WRITABLE},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        // A fresh folder for each row, so no ACL is left over from the row before.
        const KeysFolder folder;
        const test::AclApplied applied = test::ApplyAcl(folder.Keys, row.FolderAcl, row.FileAcl);
        ASSERT_TRUE(applied.Accepted) << "setting an owner takes an administrator";
        const KeyRing ring = ReadKeyRing({folder.Keys});
        const std::string maker = Name(folder.Maker) + ": ", keys = Name(folder.Keys) + " is ";
        const std::string writable = "writable by S-1-5-32-545" + WRITER_PROBLEM;
        // Stays empty for a trusted key. A folder's problem is reported under the key it spoils,
        // as in "<key>: <folder> is writable by S-1-5-32-545, ...", while the key's own problem
        // follows its name directly.
        std::vector<std::string> problems;
        // Comes first because without kept ACLs the row's expectation does not apply: the owner
        // the system reports decides, for the installer's ACL too.
        if (!applied.Kept)
            problems = {maker + keys + "owned by " + test::OwnerOf(folder.Keys) + OWNER_PROBLEM};
        else if (row.Judged == FOLDER_WRITABLE)
            problems = {maker + keys + writable};
        else if (row.Judged == FILE_WRITABLE)
            problems = {maker + writable};
        EXPECT_EQ(ring.Problems, problems) << (applied.Kept ? "" : "the system kept no ACL");
        EXPECT_EQ(ring.Keys.size(), problems.empty() ? 1u : 0u);

        // The key file judged for itself, whatever its folder.
        std::string problem;
        // With a folder open to Users and the installer's ACL on the key, the ring above refuses
        // the key but this call reads it. Checking the folder is therefore a separate step that a
        // caller of this function alone does not get.
        const bool read = ReadTrustedKeyFile(folder.Maker, problem).has_value();
        if (!applied.Kept)
            EXPECT_EQ(problem, "owned by " + test::OwnerOf(folder.Maker) + OWNER_PROBLEM);
        else
            EXPECT_EQ(problem, row.Judged == FILE_WRITABLE ? writable : "");
        // A key comes back exactly when no problem is reported.
        EXPECT_EQ(read, problem.empty());
    }
}

}  // namespace
}  // namespace bravik::flash
