// What the screen shows of a window: the pixels of one colour in an area, and the window's picture
// saved as a PNG file through GDI+ (the screenshots of the README), taken by tests under Wine (or
// on Windows) with the window on screen.
#pragma once

#include <windows.h>
#include <gdiplus.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "encoding/win32/wide_text.h"

namespace bravik::test {

// How many pixels of `area` (screen coordinates) the screen shows in exactly `colour`: whether
// something is drawn in a colour, read back from the screen as the operator sees it.
inline int CountScreenPixels(const RECT& area, COLORREF colour) {
    const HDC screen = ::GetDC(nullptr);
    int count = 0;
    for (LONG y = area.top; y < area.bottom; ++y)
        for (LONG x = area.left; x < area.right; ++x) count += ::GetPixel(screen, x, y) == colour;
    ::ReleaseDC(nullptr, screen);
    return count;
}

// Copies what the screen shows of `window` (its frame included) and writes it to `path` (UTF-8)
// as a PNG. False when any step fails.
inline bool SaveWindowPng(HWND window, const std::string& path) {
    RECT rect;
    if (!::GetWindowRect(window, &rect)) return false;
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    const HDC screen = ::GetDC(nullptr);
    const HDC memory = ::CreateCompatibleDC(screen);
    const HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
    const HGDIOBJ old = ::SelectObject(memory, bitmap);
    const bool copied =
        ::BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY) != FALSE;
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);

    bool saved = false;
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (copied && Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok) {
        // The PNG encoder's class id, as GDI+ lists it.
        const CLSID png = {
            0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
        Gdiplus::GpBitmap* image = nullptr;
        if (Gdiplus::DllExports::GdipCreateBitmapFromHBITMAP(bitmap, nullptr, &image) ==
            Gdiplus::Ok) {
            saved = Gdiplus::DllExports::GdipSaveImageToFile(image, WideFromUtf8(path).c_str(),
                                                             &png, nullptr) == Gdiplus::Ok;
            Gdiplus::DllExports::GdipDisposeImage(image);
        }
        Gdiplus::GdiplusShutdown(token);
    }
    ::DeleteObject(bitmap);
    return saved;
}

// With BRAVIK_LANGUAGE_SCREENSHOTS naming a folder, saves `window` there as <name>.png (the
// pictures of docs/languages.md). Under Wine a Unix folder works as it is: Wine roots a path that
// starts with "/" on the drive of the test's own folder, Z:, the Unix root. True when the picture
// is saved, or when no folder is named.
inline bool SaveLanguageScreenshot(HWND window, const std::string& name) {
    const char* folder = std::getenv("BRAVIK_LANGUAGE_SCREENSHOTS");
    if (!folder || !*folder) return true;
    // The window's thread paints once it is idle: give it a few frames (not measured).
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_ERASE);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return SaveWindowPng(window, std::string(folder) + "/" + name + ".png");
}

}  // namespace bravik::test
