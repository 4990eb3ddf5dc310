// The present HID interfaces as plain records, over the platform seam.
#include "device/hid_enumeration.h"

#include "device/hid_device.h"

namespace bravik {

// Lists the interfaces once, describes each without opening it for writing, filters on that
// description, and only then tries a real open on those kept, so a record tells both what the
// interface is and whether it can be written. With both IDs 0 even an unidentified interface is
// kept; with either given, an unidentified one is dropped before any open. Where the enumeration
// stops early, the interfaces listed up to there are returned.
std::vector<HidInterfaceInfo> EnumerateHidInterfaces(CHidPlatform& platform, std::uint16_t vendorId,
                                                     std::uint16_t productId) {
    std::vector<HidInterfaceInfo> interfaces;
    const HidEnumeration enumeration = platform.EnumerateInterfaces(platform.GetHidGuid());
    for (const HidPathEntry& entry : enumeration.Interfaces) {
        const HidDescription description = platform.DescribePath(entry.Path);
        // An ID of 0 matches anything on its own side: 0x1234 with 0 keeps each identified
        // interface of vendor 0x1234, whatever its product.
        const bool wanted =
            (vendorId == 0 && productId == 0) ||
            (description.Identified && (vendorId == 0 || description.VendorID == vendorId) &&
             (productId == 0 || description.ProductID == productId));
        if (!wanted) continue;
        HidInterfaceInfo info;
        info.Path = entry.Path;
        info.Identified = description.Identified;
        info.VendorID = description.VendorID;
        info.ProductID = description.ProductID;
        info.OutputReportByteLength = description.OutputReportByteLength;
        info.ProductName = description.ProductName;
        info.SerialNumber = description.SerialNumber;
        info.Port = entry.Port;
        info.Name = entry.Name;
        // Opened exactly as the search opens it, so that the error is the one a download meets:
        // a path too long for the device is refused unopened there too.
        if (!FitsDevicePath(entry.Path)) {
            info.OpenError = std::make_error_code(std::errc::filename_too_long);
        } else if (const HidOpenResult opened = platform.OpenPath(entry.Path, 0);
                   opened.Handle == INVALID_HID_HANDLE) {
            info.OpenError = opened.Error;
        } else {
            // The open was only a probe; without this close each listing would leave a handle
            // behind per interface.
            platform.CloseHandle(opened.Handle);
        }
        interfaces.push_back(std::move(info));
    }
    return interfaces;
}

const char* EnumerationEndLine(HidEnumerationEnd end) {
    switch (end) {
        case HidEnumerationEnd::NoDeviceSet:
            return "Can't find any device\n";
        case HidEnumerationEnd::DetailSizeError:
            return "Request size of symbolic link name error\n";
        case HidEnumerationEnd::DetailError:
            return "Request symbolic link name error\n";
        // Complete leaves the switch for the return below it, which also serves a value outside
        // the enumeration, so the result is never null.
        case HidEnumerationEnd::Complete:
            break;
    }
    return "Request interface data error\n";
}

}  // namespace bravik
