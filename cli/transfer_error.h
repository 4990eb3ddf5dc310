// The system's reason for the last failed write to a device, for the line under
// "Download error!".
#pragma once

#include <string>

namespace bravik::cli {

std::string LastTransferError();

}  // namespace bravik::cli
