// bravik-cli verify: what a HEX file's signature says with the keys this machine trusts, and
// whether download would send the file without --force or --allow-unsigned.
#pragma once

#include <iosfwd>
#include <string>

#include "cli/load.h"

namespace bravik::cli {

// Loads `hexPath` (exit 2 or 3 as for checksum) and prints, on `out`: the file's SHA-256, what
// its signature says (and the verifying key's fingerprint), each key folder read (and whether it
// is there), each trusted key with its fingerprint, each key file that is not trusted and why,
// then the verdict: download's one check (no data, findings, signature, and `expected`, the
// --expect-checksum pin) with download's reason. Opens no device and writes no record.
// Exit 0 when download would send the file without --force or --allow-unsigned, EXIT_FINDINGS
// (6) when it would refuse it. `json`: one JSON object instead: file, sha256, signature, key
// (when valid), refused, reason (when refused), key_folders (path, present), keys,
// key_fingerprints, key_problems.
int Verify(const std::string& hexPath, const ExpectedFirmware& expected, bool json,
           std::ostream& out, std::ostream& err);

}  // namespace bravik::cli
