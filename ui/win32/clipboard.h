// The clipboard of the Win32 windows: what their Copy commands put there.
#pragma once

#include <windows.h>

#include <string>

namespace bravik {

// Puts `text` (UTF-8) on the clipboard as Unicode text, owned by `owner`. Waits up to 0.2 s for a
// program that holds the clipboard open. False when it is still held then, or memory for the text
// cannot be had; the clipboard is then left as it was.
bool CopyToClipboard(HWND owner, const std::string& text);

}  // namespace bravik
