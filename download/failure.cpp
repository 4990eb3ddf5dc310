// The reason lines under "Can't open device!" and "Download error!".
#include "download/failure.h"

#include "download/protocol.h"

namespace bravik {
namespace {

std::string Named(const std::string& device) { return device.empty() ? "the device" : device; }

std::string IncompleteFirmware(const TransferFailure& failure) {
    return "the transfer stopped after data report " + std::to_string(failure.DataReportsWritten) +
           " of " + std::to_string(DATA_REPORT_COUNT) +
           ", so the device now holds incomplete firmware: download again to recover it";
}

}  // namespace

std::string ExplainOpenFailure(const OpenFailure& failure) {
    const std::string device = Named(failure.Device);
    switch (failure.Kind) {
        case OpenFailureKind::None:
            return {};
        case OpenFailureKind::NoDevice:
            return failure.Device.empty() ? "No 0E8F:310D device is connected."
                                          : "No device at " + failure.Device + ".";
        case OpenFailureKind::NotTarget:
            return failure.Device + " is not a 0E8F:310D device; nothing was sent.";
        case OpenFailureKind::NotDeviceNode:
            return failure.Device + " is not a device node; nothing was sent.";
        case OpenFailureKind::PermissionDenied:
            return device + ": permission denied. " + AccessHint();
        case OpenFailureKind::Busy:
            return device + ": busy: another program is writing to it.";
        case OpenFailureKind::Other:
            return device + ": cannot be opened: " + failure.Detail + ".";
    }
    return {};
}

std::string ExplainTransferFailure(const TransferFailure& failure) {
    const std::string detail = failure.Detail.empty() ? "" : failure.Detail + "; ";
    switch (failure.Kind) {
        case TransferFailureKind::None:
            return {};
        case TransferFailureKind::ShortReports:
            return "The device's output reports are " + std::to_string(failure.ReportLength) +
                   " bytes, fewer than the " + std::to_string(MIN_REPORT_LENGTH) +
                   " a report needs; nothing was sent.";
        case TransferFailureKind::CommandRefused:
            return "The device did not accept the command report (" +
                   (failure.Detail.empty() ? std::string("write failed") : failure.Detail) +
                   "); no firmware was sent.";
        case TransferFailureKind::WriteFailed:
            return "A report was not accepted (" + detail + IncompleteFirmware(failure) + ").";
        case TransferFailureKind::TimedOut:
            return "The device stopped taking reports (" + detail + IncompleteFirmware(failure) +
                   ").";
        case TransferFailureKind::Stopped:
            return "Stopped: " + IncompleteFirmware(failure) + ".";
    }
    return {};
}

}  // namespace bravik
