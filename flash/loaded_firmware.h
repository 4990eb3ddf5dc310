// The firmware as loaded: what one reading of a HEX file gave (its name, image, checksum and
// findings), the checksum it is pinned to, and the one decision whether a flash of it may start.
// Every front end asks it (bravik-cli download and watch, both main windows, the station, the
// page through its core); none decides on its own, so that the same file and the same answers
// give the same refusal, the same text and the same record everywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "flash/file_stamp.h"
#include "flash/signature.h"
#include "flashlog/flash_record.h"
#include "image/firmware_image.h"
#include "image/hex_diagnosis.h"
#include "image/hex_input.h"

namespace bravik::flash {

// The front end a record comes from, as its "mode" says.
inline constexpr const char* MODE_CLI = "cli";
inline constexpr const char* MODE_WINDOW = "window";
inline constexpr const char* MODE_STATION = "station";
inline constexpr const char* MODE_WEB = "web";

// Where a pin came from, as a record says it.
inline constexpr const char* PIN_COMMAND_LINE = "command line";
inline constexpr const char* PIN_WINDOW = "window";

// What a firmware must be to be sent, and where that rule came from: its image checksum, or
// (exact where the checksum lets one file in 65,536 through) its file's SHA-256.
struct FirmwarePin {
    std::optional<std::uint16_t> Expected;  // nullopt: no checksum pin
    std::string Source;                     // PIN_COMMAND_LINE or PIN_WINDOW
    std::string Sha256 = {};  // the file's SHA-256, lower-case hex (IsSha256Hex); empty: none
    bool IsSet() const { return Expected.has_value() || !Sha256.empty(); }
    bool operator==(const FirmwarePin&) const = default;
};

// What every record of one firmware's flashes shares.
struct RecordSource {
    std::string File;  // the HEX file (absolute path, UTF-8; the page: the file's name)
    std::uint16_t Checksum = 0;
    std::string FileSha256;   // of the file's bytes as read; empty: not known
    std::string ImageSha256;  // of the image's bytes; empty: not known
    std::string Signature;    // SignatureCheck::Text(); empty: not known
    std::string Key;          // the fingerprint of the key that verified it; empty: none
    // A file with findings or a refused signature sent on the operator's word; a record says
    // "forced" only for a device that was actually sent some of it.
    bool Forced = false;
    std::string Mode;                       // MODE_CLI, MODE_WINDOW, MODE_STATION, MODE_WEB
    std::optional<std::uint16_t> Expected;  // the checksum pin, when there is one
    std::string ExpectedSha256;             // the SHA-256 pin, when there is one
    std::string Pin;                        // where the pin came from

    // Whether the record of one device's flash says "forced": only for a device that was sent
    // some of a file with findings (`sentSome`: it succeeded, or stopped after the command
    // report). The record writer and the page's core both ask this.
    bool ForcedFor(bool sentSome) const { return Forced && sentSome; }
};

// Writes what every record of `source` shares into `record`: the file, checksum, SHA-256 values,
// mode and pin (a record's "forced" is its own: RecordSource::ForcedFor).
void FillRecord(const RecordSource& source, FlashRecord& record);

// Why a flash may not start (None: it may).
enum class FlashRefusal {
    None,
    NoFile,     // nothing is loaded
    Changed,    // the file no longer reads as it did when loaded
    NoData,     // the file stored no data in the image
    Findings,   // the reading found something, and the operator has not said to send it anyway
    Signature,  // keys are trusted, the file's signature is not valid (SignatureCheck::Refused),
                // and the operator has not said to send it anyway
    PinNotMet,  // the image's checksum or the file's SHA-256 is not the pinned one (no consent
                // overrides a pin)
};

// What the operator said to send anyway. A station never says either.
struct FlashConsent {
    bool Findings = false;  // --force, "Send it anyway" on a file with findings
    bool Unsigned = false;  // --allow-unsigned, "Send it anyway?" on a refused signature
};

// The answer to "may this firmware be flashed now?".
struct FlashCheck {
    FlashRefusal Refusal = FlashRefusal::None;
    // Why not, as the line under a headline and the refusal record both say it; empty when it
    // may.
    std::string Reason;
    // It may, and it is a file with findings or a refused signature that the operator chose to
    // send.
    bool Forced = false;

    bool Allowed() const { return Refusal == FlashRefusal::None; }
    // A refusal that the flash log keeps: all but NoFile, which has no file to name.
    bool Recorded() const {
        return Refusal != FlashRefusal::None && Refusal != FlashRefusal::NoFile;
    }
};

class CLoadedFirmware {
public:
    CLoadedFirmware() = default;  // nothing loaded
    // What a reading gave: `file` is what records name (an absolute path, or the page's name);
    // `stamp` is the file's as taken just before the reading (unknown for the page);
    // `fileSha256` the SHA-256 of the file's bytes as read (empty: not known). The image's
    // SHA-256 is computed here, once (the page's core cannot: it is handed in, SetSha256).
    CLoadedFirmware(std::string file, const FirmwareImage& image, HexDiagnosis diagnosis,
                    SFileStamp stamp = {}, std::string fileSha256 = {});

    // Reads `path` (UTF-8) as the front ends load a file: its stamp, then its image and findings,
    // with its absolute, normal path for the records. nullopt when the file cannot be opened (the
    // reason to `openError`); throws CHexFormatError or CFileError when the reading stops
    // part-way. `kind`: what the open takes (a window passes EHexInput::RegularFile, which never
    // waits on a FIFO).
    // Its signature (path + SIGNATURE_SUFFIX) is checked against `keys`, by default the
    // machine's (ReadTrustedKeys); a file read from a pipe has none beside it.
    static std::optional<CLoadedFirmware> Read(const std::string& path,
                                               std::error_code* openError = nullptr,
                                               EHexInput kind = EHexInput::Stream,
                                               const KeyRing* keys = nullptr);

    bool IsLoaded() const { return m_bLoaded; }
    const std::string& GetFile() const { return m_strFile; }
    const FirmwareImage& GetImage() const { return m_image; }
    std::uint16_t GetChecksum() const { return m_nChecksum; }
    // Lower-case hex, as sha256sum prints; empty when not known.
    const std::string& GetFileSha256() const { return m_strFileSha256; }
    const std::string& GetImageSha256() const { return m_strImageSha256; }
    // The page's: the values WebCrypto computed of the file and of the image.
    void SetSha256(std::string fileSha256, std::string imageSha256) {
        m_strFileSha256 = std::move(fileSha256);
        m_strImageSha256 = std::move(imageSha256);
    }
    // What its signature says (Unsigned until checked: the constructor checks none).
    const SignatureCheck& GetSignature() const { return m_signature; }
    // The page's: what its WebCrypto verification found, judged by JudgeSignature.
    void SetSignature(SignatureCheck signature) { m_signature = std::move(signature); }
    const HexDiagnosis& GetDiagnosis() const { return m_diagnosis; }
    const SFileStamp& GetStamp() const { return m_stamp; }
    bool HasFindings() const { return !m_diagnosis.IsClean(); }
    // The same image and the same findings as `other` (what a stamp alone cannot say).
    bool SameContents(const CLoadedFirmware& other) const;

    void SetPin(FirmwarePin pin) { m_pin = std::move(pin); }
    const FirmwarePin& GetPin() const { return m_pin; }

    // Whether a flash may start now. `consent`: what the operator chose to send anyway (a
    // station never gives any). `changed`: the file no longer reads as it did (HasChangedOnDisk,
    // or the page's own comparison). Refusals in this order: no file, changed, no data,
    // findings without consent, a refused signature without consent, the pin not met.
    FlashCheck Check(FlashConsent consent, bool changed = false) const;
    // Consent to findings only.
    FlashCheck Check(bool findingsConsent, bool changed = false) const {
        FlashConsent consent;
        consent.Findings = findingsConsent;
        return Check(consent, changed);
    }
    // Whether the file at the loaded path no longer gives this image and these findings (its
    // stamp first, then a fresh reading of a regular file). Reads the file; any thread.
    bool HasChangedOnDisk() const;

    // What the records of flashes that `check` allowed (or refused) share, written by `mode`.
    RecordSource Source(std::string_view mode, const FlashCheck& check) const;

private:
    bool m_bLoaded = false;
    std::string m_strFile;
    FirmwareImage m_image{};
    std::uint16_t m_nChecksum = 0;
    std::string m_strFileSha256;
    std::string m_strImageSha256;
    SignatureCheck m_signature;
    HexDiagnosis m_diagnosis;
    SFileStamp m_stamp;
    FirmwarePin m_pin;
};

}  // namespace bravik::flash
