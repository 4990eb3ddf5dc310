// The texts the flashing engine gives its front ends: the four outcomes of a download, and the
// reasons it writes under them and into the flash log. The windows take these through
// ui/texts.h, the CLI directly.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "i18n/marker.h"

namespace bravik {

// --- The download's outcomes ---
inline constexpr const char* MSG_NO_FILE = N_("You must select a file!");
inline constexpr const char* MSG_NO_DEVICE = N_("Can't open device!");
inline constexpr const char* MSG_SUCCESS = N_("Download successful!");
inline constexpr const char* MSG_ERROR = N_("Download error!");
// A file that stored nothing in the image is not sent.
inline constexpr const char* MSG_NO_FILE_DATA =
    N_("The file stored no data in the image: it holds no firmware for this device. Nothing was "
       "sent.");

// The device every front end looks for, as the operator reads it.
inline constexpr const char* TARGET_TITLE = "0E8F:310D";

// --- Reasons (the line under the headline, and the record's "reason"); %1, %2 filled by FillText
// A job asked to stop before its device was open.
inline constexpr const char* REASON_STOPPED_BEFORE_SENDING =
    N_("Stopped before sending; nothing was sent.");
// The operator ended a wait for a device (%1: "0E8F:310D device", or the path waited for).
inline constexpr const char* REASON_WAIT_ENDED =
    N_("Interrupted while waiting for a %1; nothing was sent.");
// A wait that ran out (%1 as above; %2 the seconds).
inline constexpr const char* REASON_NONE_APPEARED = N_("No %1 appeared within %2 s.");
// The image is not the approved one (%1 its checksum, %2 the expected one).
inline constexpr const char* REASON_CHECKSUM_REFUSED =
    N_("The image's checksum is %1, not the expected %2; nothing was sent.");
// A SHA-256 pin not met (%1 the file's SHA-256, %2 the pinned one).
inline constexpr const char* REASON_SHA256_REFUSED =
    N_("The file's SHA-256 is %1, not the expected %2; nothing was sent.");
// In that reason, for a file whose SHA-256 could not be known.
inline constexpr const char* SHA256_UNKNOWN = N_("unknown");
// The file's findings refused it (%1 the file).
inline constexpr const char* REASON_FINDINGS_REFUSED = N_("%1 has findings; nothing was sent");
// %1 the file, %2 what its signature says (SignatureCheck::Text).
inline constexpr const char* REASON_SIGNATURE_REFUSED = N_("%1: %2; nothing was sent");
// Key files lie on this computer and none can be trusted (%1 the file, %2 each key file's
// problem, joined by "; ").
inline constexpr const char* REASON_KEY_PROBLEM =
    N_("%1: no trusted key can be used (%2); nothing was sent");
// What a file's signature says (SignatureCheck::Text), in records always as written here.
inline constexpr const char* SIGNATURE_VALID = N_("valid %1");  // %1 the key's name
inline constexpr const char* SIGNATURE_UNSIGNED = N_("unsigned");
inline constexpr const char* SIGNATURE_KEY_PROBLEM = N_("no usable key");
// How the front ends show SIGNATURE_UNSIGNED: no key file lies here, so nothing was checked.
inline constexpr const char* SIGNATURE_NOT_CHECKED =
    N_("not checked (no trusted key on this computer)");
inline constexpr const char* SIGNATURE_MISSING = N_("no signature");
inline constexpr const char* SIGNATURE_MISMATCH = N_("signature does not match");
inline constexpr const char* SIGNATURE_UNKNOWN_KEY = N_("signed by an unknown key");
// The file no longer reads as it did when loaded (%1 the file): it is loaded again and shown
// before anything is sent.
inline constexpr const char* REASON_FILE_CHANGED =
    N_("%1 changed since it was loaded; nothing was sent.");

// How many devices a run flashed and how many failed: "3 flashed, 1 failed", the one tally every
// front end shows.
std::string TallyText(unsigned flashed, unsigned failed);

// `text` with each %1, %2... replaced by the matching value (one pass: a value is never read
// again for more blanks).
std::string FillText(std::string_view text, std::initializer_list<std::string_view> values);

}  // namespace bravik
