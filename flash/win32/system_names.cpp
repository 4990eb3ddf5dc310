// The computer's and the user's names on Windows, for the flash records (UTF-16 at the API,
// UTF-8 inside).
#include <windows.h>

#include "encoding/utf8_path.h"
#include "flash/record_writer.h"

namespace bravik::flash {
namespace {

std::string Utf8(const wchar_t* text) { return Utf8FromPath(std::filesystem::path(text)); }

}  // namespace

std::string StationName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!::GetComputerNameW(name, &size)) return {};
    return Utf8(name);
}

std::string UserName() {
    wchar_t name[257];  // UNLEN + 1
    DWORD size = 257;
    if (!::GetUserNameW(name, &size)) return {};
    return Utf8(name);
}

}  // namespace bravik::flash
