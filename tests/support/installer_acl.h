// Windows only: security descriptors for the tests of who may change a key. The ACLs the
// installer gives %ProgramData%\Bravik\keys and its keys (packaging/windows/bravik.nsi), a
// descriptor made from SDDL, and a folder of keys given an ACL, with whether the platform kept it:
// Wine without extended attributes stores no descriptor and answers one made from the Unix mode.
#pragma once

#include <windows.h>
// after windows.h, which they need
#include <aclapi.h>
#include <sddl.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "encoding/win32/wide_text.h"

namespace bravik::test {

// The ACLs the installer gives the keys folder and each key it installs (its KEYS_FOLDER_SDDL
// and KEY_FILE_SDDL): read from packaging/windows/bravik.nsi, so that the tests judge what the
// installer sets. Empty when the installer defines no such name.
inline std::wstring InstallerAcl(const std::string& name) {
    std::ifstream in(std::filesystem::path(BRAVIK_SOURCE_DIR) / "packaging" / "windows" /
                     "bravik.nsi");
    const std::string prefix = "!define " + name + " \"";
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(prefix, 0) != 0) continue;
        const std::string sddl = line.substr(prefix.size(), line.rfind('"') - prefix.size());
        return std::wstring(sddl.begin(), sddl.end());  // SDDL is ASCII
    }
    return {};
}
inline std::wstring InstallerFolderAcl() { return InstallerAcl("KEYS_FOLDER_SDDL"); }
inline std::wstring InstallerFileAcl() { return InstallerAcl("KEY_FILE_SDDL"); }

struct FreeLocal {
    void operator()(void* memory) const { ::LocalFree(memory); }
};
using Descriptor = std::unique_ptr<void, FreeLocal>;

// The descriptor `sddl` describes; null when it is not SDDL this system reads.
inline Descriptor DescriptorFromSddl(const std::wstring& sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                &descriptor, nullptr))
        return nullptr;
    return Descriptor(descriptor);
}

// Gives `path` the owner and the DACL of `sddl`, the DACL protected (nothing inherited); false
// when the system refuses.
inline bool SetAcl(const std::filesystem::path& path, const std::wstring& sddl) {
    const Descriptor descriptor = DescriptorFromSddl(sddl);
    PSID owner = nullptr;
    PACL dacl = nullptr;
    BOOL present = FALSE, defaulted = FALSE;
    if (!descriptor || !::GetSecurityDescriptorOwner(descriptor.get(), &owner, &defaulted) ||
        !::GetSecurityDescriptorDacl(descriptor.get(), &present, &dacl, &defaulted))
        return false;
    std::wstring name = path.wstring();
    return ::SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                   OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                       PROTECTED_DACL_SECURITY_INFORMATION,
                                   owner, nullptr, dacl, nullptr) == ERROR_SUCCESS;
}

// The owner of `path` as the system reports it ("S-1-5-32-544"); empty when it cannot be read.
inline std::string OwnerOf(const std::filesystem::path& path) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PSID owner = nullptr;
    if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return {};
    const Descriptor owned(descriptor);
    LPWSTR text = nullptr;
    if (!owner || !::ConvertSidToStringSidW(owner, &text)) return {};
    const std::unique_ptr<wchar_t, FreeLocal> ownedText(text);
    return Utf8FromWide(text);
}

inline constexpr const char* ADMINISTRATORS_SID = "S-1-5-32-544";

struct AclApplied {
    bool Accepted = false;  // the system took every call
    bool Kept = false;      // and reports Administrators as the owner afterwards
};

// Gives the folder `folder` the ACL `folderAcl` and each file in it `fileAcl` (both naming
// Administrators as the owner), and says whether the system kept them. Windows keeps them; Wine
// keeps them only where it can store a descriptor in an extended attribute.
inline AclApplied ApplyAcl(const std::filesystem::path& folder, const std::wstring& folderAcl,
                           const std::wstring& fileAcl) {
    AclApplied applied;
    applied.Accepted = SetAcl(folder, folderAcl);
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        applied.Accepted = SetAcl(entry.path(), fileAcl) && applied.Accepted;
    applied.Kept = applied.Accepted && OwnerOf(folder) == ADMINISTRATORS_SID;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        applied.Kept = applied.Kept && OwnerOf(entry.path()) == ADMINISTRATORS_SID;
    return applied;
}

}  // namespace bravik::test
