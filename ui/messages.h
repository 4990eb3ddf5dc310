// The composed texts of the windows' boxes: a text of ui/texts.h with its blanks filled in.
#pragma once

#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>
#include <system_error>

// Blanks are filled by the engine's FillText, the one every front end uses.
#include "flash/signature.h"
#include "flash/texts.h"
#include "image/hex_diagnosis.h"

namespace bravik {

// The box of a file command that an exception ended: `headline` (MSG_FILE_NOT_READ...), an
// empty line, then what failed: the file, the line and the missing byte of a HEX record that
// ends too early, the file and the system's reason of a read or write error, or the exception's
// own text.
std::string DescribeCommandFailure(const char* headline, const std::exception& error);

// The box of a file that Download had to load and could not open: MSG_FILE_NOT_OPENED, an empty
// line, the path and the system's reason.
std::string DescribeOpenFailure(const std::string& path, std::error_code reason);

// The warning after a load that found something to report: MSG_FINDINGS naming the file, then
// each listed finding on a line of its own behind a bullet ("line <n>: text", or the text of a
// finding about the whole file), the first FINDINGS_SHOWN of them and a line counting the rest (the
// diagnosis's unlisted findings too).
std::string DescribeFindings(const std::string& path, const HexDiagnosis& diagnosis);

// The success box's second line: the device Download wrote, by its path, and its port when known.
std::string DescribeWrittenDevice(const std::string& path, const std::string& port);

// The question before a file with findings is sent: MSG_FINDINGS_QUESTION naming the file, its
// findings listed as in DescribeFindings, an empty line, then MSG_SEND_ANYWAY.
std::string DescribeFindingsQuestion(const std::string& path, const HexDiagnosis& diagnosis);

// The question before a file whose signature is refused is sent: MSG_SIGNATURE_QUESTION naming
// the file and what its signature says, an empty line, then MSG_SEND_ANYWAY.
std::string DescribeSignatureQuestion(const std::string& path, const flash::SignatureCheck& check);

// A SHA-256 as the windows show it: its first SHA256_SHOWN_DIGITS digits and an ellipsis (a
// shorter text as it is; empty stays empty).
std::string ShortSha256(const std::string& sha256);
// What a loaded file's signature says as the windows show it: SignatureCheck::Shown(), and for a
// valid one the key's fingerprint, shortened (SIGNATURE_WITH_KEY).
std::string DescribeSignatureState(const flash::SignatureCheck& check);
// The signature line of a loaded file: SIGNATURE_LINE with DescribeSignatureState.
std::string DescribeSignature(const flash::SignatureCheck& check);

}  // namespace bravik
