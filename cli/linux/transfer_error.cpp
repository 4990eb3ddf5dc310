// The system's reason for the last failed write on Linux, from the hidraw backend.
#include "cli/transfer_error.h"

#include "device/linux/hidraw_platform.h"

namespace bravik::cli {

std::string LastTransferError() { return DefaultHidrawPlatform().LastErrorText(); }

}  // namespace bravik::cli
