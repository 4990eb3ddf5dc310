// Filling in the texts of ui/texts.h.
#include "ui/messages.h"

#include <algorithm>

#include "flash/texts.h"
#include "image/errors.h"
#include "ui/texts.h"

namespace bravik {

// The concrete type behind `error` picks the detail, in the same order as the catch clauses of
// ReadStationFile. A pointer dynamic_cast gives null on a mismatch instead of throwing, so a type
// that fits neither test ends at what().
std::string DescribeCommandFailure(const char* headline, const std::exception& error) {
    std::string detail;
    if (const auto* format = dynamic_cast<const CHexFormatError*>(&error)) {
        detail = FillText(HEX_FORMAT_ERROR, {format->path(), std::to_string(format->lineNumber()),
                                             std::to_string(format->dataByteIndex())});
    } else if (const auto* file = dynamic_cast<const CFileError*>(&error)) {
        detail = FillText(FILE_ERROR, {file->path(), file->reason().message()});
    } else {
        detail = error.what();
    }
    return std::string(headline) + "\n\n" + detail;
}

// Takes an error code because a failed open arrives here without an exception; the detail line has
// the same form as for a CFileError.
std::string DescribeOpenFailure(const std::string& path, std::error_code reason) {
    return std::string(MSG_FILE_NOT_OPENED) + "\n\n" +
           FillText(FILE_ERROR, {path, reason.message()});
}

namespace {

// `headline` naming the file, then each listed finding on a line of its own.
std::string ListFindings(const char* headline, const std::string& path,
                         const HexDiagnosis& diagnosis) {
    std::string text = FillText(headline, {path});
    const std::size_t count = diagnosis.Findings.size();
    // Both bounds are needed: the list may hold fewer findings than FINDINGS_SHOWN, or more.
    for (std::size_t i = 0; i < count && i < FINDINGS_SHOWN; ++i) {
        const HexFinding& finding = diagnosis.Findings[i];
        text += '\n';
        text += FINDING_BULLET;
        text += finding.LineNumber == 0
                    ? finding.Text
                    : FillText(FINDING_ON_LINE, {std::to_string(finding.LineNumber), finding.Text});
    }
    // The diagnosis counts findings it did not list as well.
    const std::size_t shown = std::min(count, FINDINGS_SHOWN);
    // Taking the larger count keeps total >= count >= shown, so the unsigned subtraction below
    // cannot wrap. With a limit of 10, 12 listed and a FindingCount of 40, 10 are shown and the
    // last line counts 30 more.
    const std::size_t total = std::max(count, diagnosis.FindingCount);
    if (total > shown) text += '\n' + FillText(FINDINGS_MORE, {std::to_string(total - shown)});
    return text;
}

}  // namespace

std::string DescribeFindings(const std::string& path, const HexDiagnosis& diagnosis) {
    return ListFindings(MSG_FINDINGS, path, diagnosis);
}

std::string DescribeWrittenDevice(const std::string& path, const std::string& port) {
    // An empty port selects a text of its own, which is given the path alone.
    return port.empty() ? FillText(MSG_WROTE_DEVICE_NO_PORT, {path})
                        : FillText(MSG_WROTE_DEVICE, {path, port});
}

std::string DescribeFindingsQuestion(const std::string& path, const HexDiagnosis& diagnosis) {
    return ListFindings(MSG_FINDINGS_QUESTION, path, diagnosis) + "\n\n" + MSG_SEND_ANYWAY;
}

std::string DescribeSignatureQuestion(const std::string& path, const flash::SignatureCheck& check) {
    // A problem with the keys themselves is asked about with KeyProblems in place of Shown().
    const std::string question = check.State == flash::SignatureState::KeyProblem
                                     ? FillText(MSG_KEY_PROBLEM_QUESTION, {path, check.KeyProblems})
                                     : FillText(MSG_SIGNATURE_QUESTION, {path, check.Shown()});
    return question + "\n\n" + MSG_SEND_ANYWAY;
}

std::string ShortSha256(const std::string& sha256) {
    // A text of exactly the limit is kept whole: with a limit of 12, 12 digits stay and 13 become
    // 12 plus the ellipsis.
    if (sha256.size() <= SHA256_SHOWN_DIGITS) return sha256;
    return sha256.substr(0, SHA256_SHOWN_DIGITS) + SHA256_ELLIPSIS;
}

std::string DescribeSignatureState(const flash::SignatureCheck& check) {
    // The fingerprint's presence decides, not State.
    if (check.KeyFingerprint.empty()) return check.Shown();
    return FillText(SIGNATURE_WITH_KEY, {check.Shown(), ShortSha256(check.KeyFingerprint)});
}

std::string DescribeSignature(const flash::SignatureCheck& check) {
    return FillText(SIGNATURE_LINE, {DescribeSignatureState(check)});
}

}  // namespace bravik
