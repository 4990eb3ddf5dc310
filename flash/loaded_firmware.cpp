// The firmware as loaded and the checks before its flash.
#include "flash/loaded_firmware.h"

#include <filesystem>
#include <span>
#include <utility>

#include "encoding/utf8_path.h"
#include "flash/sha256.h"
#include "flash/texts.h"
#include "image/errors.h"
#include "image/hex_reader.h"

namespace bravik::flash {
namespace {

// The digest that `hex` (as CSha256::FinishHex writes it) spells.
std::vector<std::byte> DigestBytes(std::string_view hex) {
    const auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    std::vector<std::byte> digest;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        digest.push_back(static_cast<std::byte>(nibble(hex[i]) * 16 + nibble(hex[i + 1])));
    return digest;
}

}  // namespace

CLoadedFirmware::CLoadedFirmware(std::string file, const FirmwareImage& image,
                                 HexDiagnosis diagnosis, SFileStamp stamp, std::string fileSha256)
    : m_bLoaded(true),
      m_strFile(std::move(file)),
      m_image(image),
      m_nChecksum(ImageChecksum(image)),
      m_strFileSha256(std::move(fileSha256)),
      m_strImageSha256(Sha256Hex(std::as_bytes(std::span(image)))),
      m_diagnosis(std::move(diagnosis)),
      m_stamp(stamp) {}

std::optional<CLoadedFirmware> CLoadedFirmware::Read(const std::string& path,
                                                     std::error_code* openError, EHexInput kind,
                                                     const KeyRing* keys) {
    // Taken before the reading: a rewrite during it shows as a changed stamp afterwards.
    const SFileStamp stamp = StampFile(path);
    HexDiagnosis diagnosis;
    FirmwareImage image;
    // Hashed as it is read: a pipe gives its bytes only once, and a large file is never held.
    CSha256 fileHash;
    try {
        image = ReadHexFile(path, &diagnosis, kind,
                            [&fileHash](std::string_view bytes) { fileHash.Update(bytes); });
    } catch (const CFileOpenError& error) {
        if (openError) *openError = error.reason();
        return std::nullopt;
    }
    // Recorded as the file that was read: a link resolved to where it led (a "current.hex" link
    // names the release it pointed at), as the bytes and their SHA-256 are that file's. A path
    // that cannot be resolved (a pipe's) is made absolute only, or recorded as given.
    std::error_code ignored;
    std::filesystem::path named = std::filesystem::canonical(PathFromUtf8(path), ignored);
    if (ignored || !std::filesystem::is_regular_file(named, ignored))
        named = std::filesystem::absolute(PathFromUtf8(path), ignored).lexically_normal();
    CLoadedFirmware firmware(named.empty() ? path : Utf8FromPath(named), image,
                             std::move(diagnosis), stamp, fileHash.FinishHex());
    const std::vector<std::byte> digest = DigestBytes(firmware.m_strFileSha256);
    const KeyRing machineKeys = keys ? KeyRing{} : ReadTrustedKeys();
    // Only a file read where it lies has a signature beside it (not a pipe).
    std::optional<std::vector<std::byte>> signature;
    if (kind == EHexInput::RegularFile ||
        std::filesystem::is_regular_file(PathFromUtf8(path), ignored))
        signature = ReadSignatureBeside(PathFromUtf8(path));
    firmware.m_signature = VerifySignature(keys ? *keys : machineKeys, digest, signature);
    return firmware;
}

bool CLoadedFirmware::SameContents(const CLoadedFirmware& other) const {
    return m_bLoaded && other.m_bLoaded && m_image == other.m_image &&
           SameFindings(m_diagnosis, other.m_diagnosis);
}

FlashCheck CLoadedFirmware::Check(FlashConsent consent, bool changed) const {
    if (!m_bLoaded) return {FlashRefusal::NoFile, MSG_NO_FILE, false};
    if (changed) return {FlashRefusal::Changed, FillText(REASON_FILE_CHANGED, {m_strFile}), false};
    // A file without data has findings too; that it holds nothing says more, and no consent
    // sends an erased image.
    if (!m_diagnosis.HasFileData) return {FlashRefusal::NoData, MSG_NO_FILE_DATA, false};
    if (HasFindings() && !consent.Findings)
        return {FlashRefusal::Findings, FillText(REASON_FINDINGS_REFUSED, {m_strFile}), false};
    if (m_signature.Refused() && !consent.Unsigned) {
        return {FlashRefusal::Signature,
                m_signature.State == SignatureState::KeyProblem
                    ? FillText(REASON_KEY_PROBLEM, {m_strFile, m_signature.KeyProblems})
                    : FillText(REASON_SIGNATURE_REFUSED, {m_strFile, m_signature.Text()}),
                false};
    }
    if (!m_pin.Sha256.empty() && m_pin.Sha256 != m_strFileSha256) {
        return {
            FlashRefusal::PinNotMet,
            FillText(REASON_SHA256_REFUSED,
                     {m_strFileSha256.empty() ? SHA256_UNKNOWN : m_strFileSha256, m_pin.Sha256}),
            false};
    }
    if (m_pin.Expected && *m_pin.Expected != m_nChecksum) {
        return {FlashRefusal::PinNotMet,
                FillText(REASON_CHECKSUM_REFUSED,
                         {FormatChecksum(m_nChecksum), FormatChecksum(*m_pin.Expected)}),
                false};
    }
    return {FlashRefusal::None, {}, HasFindings() || m_signature.Refused()};
}

bool CLoadedFirmware::HasChangedOnDisk() const {
    return m_bLoaded && HasFileChanged(m_strFile, m_stamp, m_image, m_diagnosis);
}

RecordSource CLoadedFirmware::Source(std::string_view mode, const FlashCheck& check) const {
    RecordSource source;
    source.File = m_strFile;
    source.Checksum = m_nChecksum;
    source.FileSha256 = m_strFileSha256;
    source.ImageSha256 = m_strImageSha256;
    if (m_bLoaded) {
        source.Signature = m_signature.Text();
        source.Key = m_signature.KeyFingerprint;
    }
    source.Forced = check.Forced;
    source.Mode = mode;
    if (m_pin.IsSet()) {
        source.Expected = m_pin.Expected;
        source.ExpectedSha256 = m_pin.Sha256;
        source.Pin = m_pin.Source;
    }
    return source;
}

void FillRecord(const RecordSource& source, FlashRecord& record) {
    record.File = source.File;
    record.Checksum = source.Checksum;
    record.FileSha256 = source.FileSha256;
    record.ImageSha256 = source.ImageSha256;
    record.Signature = source.Signature;
    record.Key = source.Key;
    record.Mode = source.Mode;
    // A pin is one value: what the operator gave, checksum or SHA-256.
    if (!source.ExpectedSha256.empty()) {
        record.Expected = source.ExpectedSha256;
        record.Pin = source.Pin;
    } else if (source.Expected) {
        record.Expected = FormatChecksum(*source.Expected);
        record.Pin = source.Pin;
    }
}

}  // namespace bravik::flash
