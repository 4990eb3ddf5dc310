// CDownloader's image side: construction, destruction, the image to send.
#include "download/downloader.h"

namespace bravik {

CDownloader::CDownloader(CHidPlatform& platform, CPause& pause)
    : m_platform(platform),
      m_device(platform),
      m_pImage(std::make_unique<FirmwareImage>()),
      m_pause(pause) {
    m_pImage->fill(ERASED_BYTE);
}

CDownloader::~CDownloader() { CloseDevice(); }

void CDownloader::SetImage(const FirmwareImage& image) { *m_pImage = image; }

std::uint16_t CDownloader::GetChecksum() const { return ImageChecksum(*m_pImage); }

}  // namespace bravik
