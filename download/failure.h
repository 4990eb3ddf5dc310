// Why a device could not be used or a transfer stopped, as data, and the one line that tells an
// operator why. Both windows and bravik-cli show these lines under their own first line
// ("Can't open device!", "Download error!").
#pragma once

#include <cstdint>
#include <string>
#include <system_error>

namespace bravik {

enum class OpenFailureKind {
    None,              // the device is open
    NoDevice,          // no 0E8F:310D interface is present (or none at the given path)
    NotTarget,         // the given path is another device
    NotDeviceNode,     // the given path is no device at all (a file, a folder, a FIFO)
    PermissionDenied,  // present, but this user may not open it
    Busy,              // present, but another program is writing to it
    Other,             // present, but the open failed for another reason
};

struct OpenFailure {
    OpenFailureKind Kind = OpenFailureKind::None;
    std::string Device;  // the interface's path; empty for NoDevice without a path
    std::string Detail;  // the system's reason, e.g. "Permission denied"
};

enum class TransferFailureKind {
    None,
    ShortReports,    // output reports too short for the protocol: nothing was sent
    CommandRefused,  // the command report was not accepted: no image data was sent
    WriteFailed,     // a data report was not accepted
    TimedOut,        // a report was not accepted within WRITE_TIMEOUT_SECONDS
    Stopped,         // the operator stopped the transfer
};

struct TransferFailure {
    TransferFailureKind Kind = TransferFailureKind::None;
    std::uint32_t DataReportsWritten = 0;  // data reports the device accepted before it stopped
    std::uint32_t ReportLength = 0;        // the device's output report length
    std::string Detail;                    // the system's reason for a failed write
};

// One line, without the program's name and without a final line feed.
std::string ExplainOpenFailure(const OpenFailure& failure);
std::string ExplainTransferFailure(const TransferFailure& failure);

// --- The platform's part (download/<platform>/failure_platform.cpp). ---

// What this platform offers a user who may not open the device.
std::string AccessHint();
// The kind of failure the system's error of an open means (errno on Linux, GetLastError on
// Windows, in std::system_category()); Other for any other error. Its text is the device
// layer's SystemErrorText.
OpenFailureKind OpenFailureKindOf(const std::error_code& error);

}  // namespace bravik
