// Copy to the clipboard: the text in global memory handed to the clipboard, which then owns it.
#include "ui/win32/clipboard.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "encoding/win32/wide_text.h"

namespace bravik {
namespace {

// Another program may hold the clipboard open for a moment (a clipboard manager reading what was
// just copied, a remote desktop passing it on): opening is tried again for a short while before
// the copy is given up.
constexpr int OPEN_ATTEMPTS = 20;
constexpr auto OPEN_RETRY_PAUSE = std::chrono::milliseconds(10);

bool OpenClipboardSoon(HWND owner) {
    for (int attempt = 1;; ++attempt) {
        if (::OpenClipboard(owner)) return true;
        if (attempt == OPEN_ATTEMPTS) return false;
        std::this_thread::sleep_for(OPEN_RETRY_PAUSE);
    }
}

}  // namespace

bool CopyToClipboard(HWND owner, const std::string& text) {
    const std::wstring wide = WideFromUtf8(text);
    const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!memory) return false;
    if (void* target = ::GlobalLock(memory)) {
        std::memcpy(target, wide.c_str(), bytes);
        ::GlobalUnlock(memory);
    } else {
        ::GlobalFree(memory);
        return false;
    }
    if (!OpenClipboardSoon(owner)) {
        ::GlobalFree(memory);
        return false;
    }
    ::EmptyClipboard();
    // On success the clipboard owns the memory; on failure it is still ours to free.
    const bool taken = ::SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    ::CloseClipboard();
    if (!taken) ::GlobalFree(memory);
    return taken;
}

}  // namespace bravik
