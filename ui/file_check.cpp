// The station's file read off the window's thread: a detached thread per reading, sharing only
// its result with the window, so that a reading that never ends costs a thread, never the window.
#include "ui/file_check.h"

#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "image/errors.h"
#include "ui/messages.h"
#include "ui/station_texts.h"
#include "ui/texts.h"

namespace bravik {

struct CFileCheck::SShared {
    std::mutex Mutex;
    std::optional<SResult> Result;  // set once, by the reading thread
};

SFileReading ReadStationFile(const std::string& path, const flash::KeyRing* keys) {
    SFileReading reading;
    reading.Path = path;
    try {
        std::error_code openError;
        reading.Firmware =
            flash::CLoadedFirmware::Read(path, &openError, EHexInput::RegularFile, keys);
        if (!reading.Firmware)
            reading.Failure = FillText(STATION_FILE_NOT_OPENED, {path, openError.message()});
    } catch (const CHexFormatError& error) {
        reading.Failure =
            FillText(STATION_FILE_NOT_READ,
                     {FillText(HEX_FORMAT_ERROR, {error.path(), std::to_string(error.lineNumber()),
                                                  std::to_string(error.dataByteIndex())})});
    } catch (const CFileError& error) {
        reading.Failure =
            FillText(STATION_FILE_NOT_READ,
                     {FillText(FILE_ERROR, {error.path(), error.reason().message()})});
    } catch (const std::exception& error) {
        reading.Failure =
            FillText(STATION_FILE_NOT_READ, {FillText(FILE_ERROR, {path, error.what()})});
    }
    return reading;
}

bool CFileCheck::Begin(const std::string& path, unsigned tag,
                       std::shared_ptr<const flash::KeyRing> keys) {
    if (m_pRunning) return false;
    auto shared = std::make_shared<SShared>();
    try {
        std::thread([shared, path, tag, keys = std::move(keys)] {
            SResult result{ReadStationFile(path, keys.get()), tag};
            std::lock_guard lock(shared->Mutex);
            shared->Result = std::move(result);
        }).detach();
    } catch (const std::system_error&) {
        return false;  // no thread now: the next tick tries again
    }
    m_pRunning = std::move(shared);
    return true;
}

std::optional<CFileCheck::SResult> CFileCheck::Take() {
    if (!m_pRunning) return std::nullopt;
    std::optional<SResult> result;
    {
        std::lock_guard lock(m_pRunning->Mutex);
        result = std::move(m_pRunning->Result);
    }
    if (result) m_pRunning.reset();
    return result;
}

}  // namespace bravik
