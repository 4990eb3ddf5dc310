// CDownloader's image side: construction, destruction, checksum, loading and saving.
#include "download/downloader.h"

#include <filesystem>

#include "encoding/utf8_path.h"
#include "image/bin_writer.h"
#include "image/errors.h"
#include "image/hex_reader.h"

namespace bravik {

CDownloader::CDownloader(CHidPlatform& platform, CPause& pause)
    : m_platform(platform),
      m_device(platform),
      m_pImage(std::make_unique<FirmwareImage>()),
      m_pause(pause) {
    m_pImage->fill(ERASED_BYTE);
}

CDownloader::~CDownloader() { CloseDevice(); }

bool CDownloader::LoadHexFile(const std::string& path, std::error_code* openError, EHexInput kind) {
    HexDiagnosis diagnosis;
    try {
        // Read into a separate image so that a load that stops part-way changes nothing.
        *m_pImage = ReadHexFile(path, &diagnosis, kind);
    } catch (const CFileOpenError& error) {
        if (openError) *openError = error.reason();
        return false;
    }
    m_diagnosis = std::move(diagnosis);
    std::error_code ignored;  // a path that cannot be made absolute is recorded as given
    const std::filesystem::path absolute = std::filesystem::absolute(PathFromUtf8(path), ignored);
    m_strLoadedPath = absolute.empty() ? path : Utf8FromPath(absolute.lexically_normal());
    m_bFileLoaded = true;
    return true;
}

void CDownloader::SetImage(const FirmwareImage& image) {
    *m_pImage = image;
    m_diagnosis = {};
    m_strLoadedPath.clear();
    m_bFileLoaded = true;
}

bool CDownloader::SaveBinFile(const std::string& path, std::error_code* openError) const {
    try {
        WriteBinFile(path, *m_pImage);
    } catch (const CFileOpenError& error) {
        if (openError) *openError = error.reason();
        return false;
    }
    return true;
}

std::uint16_t CDownloader::GetChecksum() const { return ImageChecksum(*m_pImage); }

}  // namespace bravik
