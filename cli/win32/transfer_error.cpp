// The system's reason for the last failed write on Windows: not kept by the backend.
#include "cli/transfer_error.h"

namespace bravik::cli {

std::string LastTransferError() { return "a report was not accepted"; }

}  // namespace bravik::cli
