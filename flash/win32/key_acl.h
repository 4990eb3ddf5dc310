// Who may change a key file or its folder on Windows, judged from the object's security
// descriptor alone (its owner and its DACL), so that a test can hand it descriptors of every
// shape. ReadTrustedKeyFile and FolderTrustProblem read the descriptor and ask here.
#pragma once

#include <windows.h>

#include <string>

namespace bravik::flash {

// Why someone other than Administrators (S-1-5-32-544), SYSTEM (S-1-5-18) or TrustedInstaller
// could change the object `descriptor` belongs to; empty when no one else can. A problem when:
// its owner is anyone else (an owner may always rewrite the DACL); it has no DACL or a NULL one
// (everyone may do anything); or an allow ACE that applies to the object itself (not inherit
// only) grants any right to write, append, add or delete entries, change attributes or extended
// attributes, delete, or change the DACL or the owner to anyone else. Deny ACEs are not weighed:
// a right that one denies and another grants still counts as granted, which can only refuse
// more. Reads nothing but the descriptor; any thread.
std::string KeyAclProblem(PSECURITY_DESCRIPTOR descriptor);

}  // namespace bravik::flash
