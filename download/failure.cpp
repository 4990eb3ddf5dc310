// The reason lines under "Can't open device!" and "Download error!". They are recorded in English;
// each is a template of the catalogue (N_), so that a window shows it translated.
#include "download/failure.h"

#include "download/protocol.h"
#include "i18n/marker.h"
#include "i18n/translate.h"

namespace bravik {
namespace {

using i18n::FillTemplate;

// Stands in for an empty path, so that the lines opening with "%1:" still have a subject: "the
// device: busy: ..." rather than a bare colon.
std::string Named(const std::string& device) { return device.empty() ? N_("the device") : device; }

// The count is the index k of the data report that Download was about to send, which equals the
// number already accepted: when k = 5 fails, reports 0 to 4 were written and the text says "after
// data report 5 of 2048".
std::string IncompleteFirmware(const TransferFailure& failure) {
    return FillTemplate(
        N_("the transfer stopped after data report %1 of %2, so the device now "
           "holds incomplete firmware: download again to recover it"),
        {std::to_string(failure.DataReportsWritten), std::to_string(DATA_REPORT_COUNT)});
}

// "%1" with the failure's detail or "%1; %2" with it: the detail, then the incomplete firmware.
std::string WithDetail(const char* bare, const char* detailed, const TransferFailure& failure) {
    // The placeholders shift between the two templates: the incomplete-firmware text is %1 in the
    // bare one but %2 in the detailed one, where the system's reason comes first. Swapping the
    // templates at a call would misplace or lose a part.
    return failure.Detail.empty()
               ? FillTemplate(bare, {IncompleteFirmware(failure)})
               : FillTemplate(detailed, {failure.Detail, IncompleteFirmware(failure)});
}

}  // namespace

std::string ExplainOpenFailure(const OpenFailure& failure) {
    const std::string device = Named(failure.Device);
    switch (failure.Kind) {
        case OpenFailureKind::None:
            return {};
        case OpenFailureKind::NoDevice:
            // A search that finds nothing leaves the path empty and gives the first text. An open
            // by path that fails because the node is gone keeps its path and gives "No device at
            // /dev/hidraw3."
            return failure.Device.empty() ? N_("No 0E8F:310D device is connected.")
                                          : FillTemplate(N_("No device at %1."), {failure.Device});
        case OpenFailureKind::NotTarget:
            return FillTemplate(N_("%1 is not a 0E8F:310D device; nothing was sent."),
                                {failure.Device});
        case OpenFailureKind::NotDeviceNode:
            return FillTemplate(N_("%1 is not a device node; nothing was sent."), {failure.Device});
        case OpenFailureKind::PermissionDenied:
            // The system's text in Detail is left out here, since the platform's hint on gaining
            // access takes its place.
            return FillTemplate(N_("%1: permission denied. %2"), {device, AccessHint()});
        case OpenFailureKind::Busy:
            return FillTemplate(N_("%1: busy: another program is writing to it."), {device});
        case OpenFailureKind::Other:
            return FillTemplate(N_("%1: cannot be opened: %2."), {device, failure.Detail});
    }
    // Reached only by a value outside the enumerators: each one returns above. A new kind without
    // its own case would end here and give an empty reason.
    return {};
}

std::string ExplainTransferFailure(const TransferFailure& failure) {
    switch (failure.Kind) {
        case TransferFailureKind::None:
            return {};
        case TransferFailureKind::ShortReports:
            return FillTemplate(
                N_("The device's output reports are %1 bytes, fewer than the %2 a "
                   "report needs; nothing was sent."),
                {std::to_string(failure.ReportLength), std::to_string(MIN_REPORT_LENGTH)});
        // Every failed write of the command report gets this kind, a timed-out one included,
        // because Download looks at TimedOut only for data reports.
        case TransferFailureKind::CommandRefused:
            return FillTemplate(
                N_("The device did not accept the command report (%1); no firmware was sent."),
                {failure.Detail.empty() ? std::string(N_("write failed")) : failure.Detail});
        case TransferFailureKind::WriteFailed:
            return WithDetail(N_("A report was not accepted (%1)."),
                              N_("A report was not accepted (%1; %2)."), failure);
        case TransferFailureKind::TimedOut:
            return WithDetail(N_("The device stopped taking reports (%1)."),
                              N_("The device stopped taking reports (%1; %2)."), failure);
        case TransferFailureKind::Stopped:
            return FillTemplate(N_("Stopped: %1."), {IncompleteFirmware(failure)});
    }
    return {};
}

}  // namespace bravik
