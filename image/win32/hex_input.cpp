// Windows HEX input: the C runtime's open through the wide name, which holds any character
// (fopen would read the name in the ANSI code page), and the handle's type to refuse a character
// device (NUL, CON, a serial port), whose reading would not end or would wait for a person.
#include "image/hex_input.h"

#include <windows.h>
#include <io.h>

#include <cerrno>
#include <system_error>

#include "encoding/win32/wide_text.h"
#include "image/errors.h"

namespace bravik {

FilePtr OpenHexInput(const std::string& path, EHexInput kind) {
    FilePtr file(::_wfopen(WideFromUtf8(path).c_str(), L"rb"));
    if (!file) throw CFileOpenError(path, {errno, std::generic_category()});
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file.get())));
    const DWORD type = ::GetFileType(handle);
    if (type == FILE_TYPE_CHAR) throw CFileOpenError(path, ImageErrc::is_a_device);
    if (kind == EHexInput::RegularFile && type != FILE_TYPE_DISK)
        throw CFileOpenError(path, ImageErrc::not_a_regular_input);
    return file;
}

}  // namespace bravik
