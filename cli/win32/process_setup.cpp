// bravik-cli's process on Windows: no signal stands between a write and its error.
#include "cli/process_setup.h"

namespace bravik::cli {

void SetUpProcess() {}

}  // namespace bravik::cli
