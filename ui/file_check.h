// The station's file read as the station reads it (a regular file only, opened without waiting),
// and that reading run on a thread of its own, so that a window never waits on its file: a file
// swapped for a FIFO nobody writes, or a disk that stopped answering, holds up only the reading.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "flash/loaded_firmware.h"

namespace bravik {

// What one reading of a HEX file gave: the firmware as loaded, or why there is none.
struct SFileReading {
    std::string Path;  // as asked
    std::optional<flash::CLoadedFirmware> Firmware;
    // When no Firmware: why, in one line for the station's status line (the file and the
    // system's reason, or where the reading stopped).
    std::string Failure;

    // Both readings gave the same image and the same findings (a stamp alone, as `touch` changes
    // it, says nothing of the contents).
    bool SameContents(const SFileReading& other) const {
        return Firmware && other.Firmware && Firmware->SameContents(*other.Firmware);
    }
};

// Reads `path` with flash::CLoadedFirmware::Read: a regular file only, opened without waiting
// (EHexInput::RegularFile), so that a FIFO or a device is refused at once. Never throws. Any
// thread.
// `keys`: what its signature is checked against (null: the machine's keys).
SFileReading ReadStationFile(const std::string& path, const flash::KeyRing* keys = nullptr);

// One ReadStationFile at a time on a thread of its own. Owned and called by one thread (the
// window's); the reading thread touches nothing but its own shared result.
class CFileCheck {
public:
    CFileCheck() = default;
    // Never waits: a reading still running ends on its own and its result is dropped.
    ~CFileCheck() = default;
    CFileCheck(const CFileCheck&) = delete;
    CFileCheck& operator=(const CFileCheck&) = delete;

    // Starts reading `path`, marked with `tag` (the caller's, to tell a stale result), its
    // signature checked against `keys` (null: the machine's). False, starting nothing, while a
    // reading runs or when no thread can be made.
    bool Begin(const std::string& path, unsigned tag,
               std::shared_ptr<const flash::KeyRing> keys = nullptr);
    // True from Begin until its result has been taken.
    bool Running() const { return m_pRunning != nullptr; }
    // The reading's result and tag once it has ended; nullopt while it runs (or none was begun).
    struct SResult {
        SFileReading Reading;
        unsigned Tag = 0;
    };
    std::optional<SResult> Take();

private:
    struct SShared;
    std::shared_ptr<SShared> m_pRunning;
};

}  // namespace bravik
