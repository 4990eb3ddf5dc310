// The host's and the user's names on Linux, for the flash records.
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "flash/record_writer.h"

namespace bravik::flash {

std::string StationName() {
    utsname names{};
    if (::uname(&names) != 0) return {};
    return names.nodename;
}

std::string UserName() {
    // The account the process runs as, whatever the environment claims.
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name)
        return found->pw_name;
    // No entry for this uid (a container's user): the login's name, when the environment has it.
    const char* logname = std::getenv("LOGNAME");
    return logname ? logname : "";
}

}  // namespace bravik::flash
