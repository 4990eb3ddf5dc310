// Local time on Windows.
#include <ctime>

#include "flashlog/flash_record.h"

namespace bravik {

bool LocalTimeOf(std::time_t time, std::tm& local) { return localtime_s(&local, &time) == 0; }

}  // namespace bravik
