// File names as the program keeps them (UTF-8 text in a std::string, as every layer passes them)
// and as std::filesystem holds them. On Windows a path's native form is UTF-16, and building one
// from a narrow string would read it in the ANSI code page, losing every character outside it:
// every path made from a name goes through PathFromUtf8, every name taken from a path through
// Utf8FromPath. On Linux both keep the bytes as they are.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace bravik {

// The path that the UTF-8 name `utf8` names. Never throws: on Windows a byte sequence that is not
// UTF-8 stands for U+FFFD (and so names no file that exists).
std::filesystem::path PathFromUtf8(std::string_view utf8);

// The name of `path` as UTF-8 text. Never throws: on Windows an unpaired surrogate (a name that
// no conversion can carry) becomes U+FFFD.
std::string Utf8FromPath(const std::filesystem::path& path);

}  // namespace bravik
