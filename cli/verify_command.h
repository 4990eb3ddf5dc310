// bravik-cli verify: what a HEX file's signature says with the keys this machine trusts, and
// whether download would send the file without --allow-unsigned.
#pragma once

#include <iosfwd>
#include <string>

namespace bravik::cli {

// Loads `hexPath` (exit 2 or 3 as for checksum) and prints, on `out`: the file's SHA-256, what
// its signature says, each key folder read (and whether it is there), each trusted key, each key
// file that is not trusted and why, then the verdict. Opens no device and writes no record.
// Exit 0 when download would send the file without --allow-unsigned (a valid signature, or no
// key trusted), EXIT_FINDINGS (6) when it would refuse it. `json`: one JSON object instead:
// file, sha256, signature, refused, key_folders (path, present), keys, key_problems.
int Verify(const std::string& hexPath, bool json, std::ostream& out, std::ostream& err);

}  // namespace bravik::cli
