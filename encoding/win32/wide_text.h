// The one conversion between the program's UTF-8 text and the UTF-16 of the Windows API's wide
// (...W) functions. Every text that crosses the API (file names, the command line, boxes, the
// console) goes through this pair, so that no character outside the ANSI code page is lost.
#pragma once

#include <string>
#include <string_view>

namespace bravik {

// `utf8` as UTF-16. Never throws: a byte sequence that is not UTF-8 becomes U+FFFD.
std::wstring WideFromUtf8(std::string_view utf8);

// `wide` as UTF-8. Never throws: an unpaired surrogate becomes U+FFFD.
std::string Utf8FromWide(std::wstring_view wide);

}  // namespace bravik
