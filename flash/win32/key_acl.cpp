// Who may change a key file or its folder on Windows: the owner and the DACL of its security
// descriptor, against the three accounts that stand for an administrator.
#include "flash/win32/key_acl.h"

#include <sddl.h>

#include <array>
#include <memory>
#include <string_view>

#include "encoding/win32/wide_text.h"

namespace bravik::flash {
namespace {

// The accounts that may change a trusted key: Administrators, SYSTEM and TrustedInstaller (the
// owner of what Windows itself installs).
constexpr std::array<std::string_view, 3> ADMINISTRATOR_SIDS = {
    "S-1-5-32-544",
    "S-1-5-18",
    "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",
};

// Every right that changes what an object holds or who may: a file's data, a folder's entries
// (FILE_ADD_FILE and FILE_ADD_SUBDIRECTORY are the same bits as the first two), attributes and
// extended attributes, deleting it or what a folder holds, its DACL and its owner, and the
// generic rights that include them.
constexpr ACCESS_MASK WRITE_RIGHTS = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                                     FILE_DELETE_CHILD | FILE_WRITE_ATTRIBUTES | DELETE |
                                     WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// Entry kinds that grant nothing: the deny ones, and the audit, alarm and label kinds that belong
// in a SACL. Every other kind may grant, and one whose SID is not read here (the object and
// compound kinds) counts as granting to anyone.
bool GrantsNothing(BYTE type) {
    switch (type) {
        case ACCESS_DENIED_ACE_TYPE:
        case ACCESS_DENIED_OBJECT_ACE_TYPE:
        case ACCESS_DENIED_CALLBACK_ACE_TYPE:
        case ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE:
        case SYSTEM_AUDIT_ACE_TYPE:
        case SYSTEM_ALARM_ACE_TYPE:
        case SYSTEM_AUDIT_OBJECT_ACE_TYPE:
        case SYSTEM_ALARM_OBJECT_ACE_TYPE:
        case SYSTEM_AUDIT_CALLBACK_ACE_TYPE:
        case SYSTEM_ALARM_CALLBACK_ACE_TYPE:
        case SYSTEM_AUDIT_CALLBACK_OBJECT_ACE_TYPE:
        case SYSTEM_ALARM_CALLBACK_OBJECT_ACE_TYPE:
        case SYSTEM_MANDATORY_LABEL_ACE_TYPE:
            return true;
        default:
            return false;
    }
}

struct FreeLocal {
    void operator()(void* memory) const { LocalFree(memory); }
};

// `sid` as "S-1-5-…"; empty when it is not a valid SID.
std::string SidText(PSID sid) {
    LPWSTR text = nullptr;
    if (!sid || !IsValidSid(sid) || !ConvertSidToStringSidW(sid, &text)) return {};
    const std::unique_ptr<wchar_t, FreeLocal> owned(text);
    return Utf8FromWide(text);
}

bool IsAdministrator(const std::string& sid) {
    for (std::string_view trusted : ADMINISTRATOR_SIDS)
        if (sid == trusted) return true;
    return false;
}

// The SID of an entry of the allow kinds whose layout is ACCESS_ALLOWED_ACE's (the plain and the
// callback one; a callback's condition follows the SID and may only narrow the grant); null for
// every other kind or an entry too short to hold its SID.
PSID AllowedSid(const ACE_HEADER& header) {
    if (header.AceType != ACCESS_ALLOWED_ACE_TYPE &&
        header.AceType != ACCESS_ALLOWED_CALLBACK_ACE_TYPE)
        return nullptr;
    constexpr std::size_t sidOffset = offsetof(ACCESS_ALLOWED_ACE, SidStart);
    if (header.AceSize < sidOffset + sizeof(SID)) return nullptr;
    auto* entry = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(&header);
    auto* sid = const_cast<DWORD*>(&entry->SidStart);
    if (!IsValidSid(sid) || GetLengthSid(sid) > header.AceSize - sidOffset) return nullptr;
    return sid;
}

}  // namespace

std::string KeyAclProblem(PSECURITY_DESCRIPTOR descriptor) {
    constexpr const char* ONLY_ADMINISTRATORS = ", not only by Administrators and SYSTEM";
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (!descriptor || !GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) || !owner)
        return "owned by no one, not by Administrators or SYSTEM";
    const std::string ownerSid = SidText(owner);
    if (!IsAdministrator(ownerSid))
        return "owned by " + (ownerSid.empty() ? "an unreadable SID" : ownerSid) +
               ", not by Administrators or SYSTEM";

    BOOL present = FALSE;
    PACL dacl = nullptr;
    if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted))
        return "writable by anyone (its access list cannot be read)";
    // No DACL, or a NULL one, lets everyone do everything.
    if (!present || !dacl) return "writable by everyone (it has no access list)";
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(dacl, i, &entry)) return "writable by anyone (its access list cannot be read)";
        const auto& header = *static_cast<const ACE_HEADER*>(entry);
        // An entry only for what is made inside the folder: each key file is judged for itself.
        if ((header.AceFlags & INHERIT_ONLY_ACE) || GrantsNothing(header.AceType)) continue;
        // Every kind of entry keeps its mask right after the header.
        const ACCESS_MASK mask = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(entry)->Mask;
        if ((mask & WRITE_RIGHTS) == 0) continue;
        const PSID sid = AllowedSid(header);
        if (!sid)
            return "writable through an access entry of type " + std::to_string(header.AceType) +
                   ONLY_ADMINISTRATORS;
        const std::string grantee = SidText(sid);
        if (!IsAdministrator(grantee)) return "writable by " + grantee + ONLY_ADMINISTRATORS;
    }
    return {};
}

}  // namespace bravik::flash
