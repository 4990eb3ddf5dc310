// Local time on POSIX (and in the page's WebAssembly core, whose runtime keeps the browser's
// time zone).
#include <ctime>

#include "flashlog/flash_record.h"

namespace bravik {

bool LocalTimeOf(std::time_t time, std::tm& local) {
    return ::localtime_r(&time, &local) != nullptr;
}

}  // namespace bravik
