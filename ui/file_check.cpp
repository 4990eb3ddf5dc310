// The station's file read off the window's thread: a detached thread per reading, sharing only
// its result with the window, so that a reading that never ends costs a thread, never the window.
#include "ui/file_check.h"

#include <exception>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "encoding/utf8_path.h"
#include "image/errors.h"
#include "image/hex_reader.h"
#include "ui/messages.h"
#include "ui/texts.h"

namespace bravik {

struct CFileCheck::SShared {
    std::mutex Mutex;
    std::optional<SResult> Result;  // set once, by the reading thread
};

bool SFileReading::SameContents(const SFileReading& other) const {
    return bRead && other.bRead && Image == other.Image && SameFindings(Diagnosis, other.Diagnosis);
}

SFileReading ReadStationFile(const std::string& path) {
    SFileReading reading;
    reading.Path = path;
    reading.Stamp = StampFile(path);
    try {
        reading.Image = ReadHexFile(path, &reading.Diagnosis, EHexInput::RegularFile);
        reading.bRead = true;
    } catch (const CFileOpenError& error) {
        reading.Failure = DescribeOpenFailure(path, error.reason());
    } catch (const std::exception& error) {
        reading.Failure = DescribeCommandFailure(MSG_FILE_NOT_READ, error);
    }
    if (reading.bRead) {
        std::error_code ignored;  // a path that cannot be made absolute is kept as given
        const std::filesystem::path absolute =
            std::filesystem::absolute(PathFromUtf8(path), ignored);
        reading.AbsolutePath = absolute.empty() ? path : Utf8FromPath(absolute.lexically_normal());
    }
    return reading;
}

bool CFileCheck::Begin(const std::string& path, unsigned tag) {
    if (m_pRunning) return false;
    auto shared = std::make_shared<SShared>();
    try {
        std::thread([shared, path, tag] {
            SResult result{ReadStationFile(path), tag};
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
