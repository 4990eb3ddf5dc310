// Helpers for driving real windows from a test thread: waiting, finding owned dialogs and
// message boxes, reading texts (within one process and across processes), and a dialog run
// modally on a window thread of its own.
#pragma once

// clang-format off: windows.h first, the others need its types
#include <windows.h>
#include <commctrl.h>
// clang-format on
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "encoding/win32/wide_text.h"

namespace bravik::test {

// Polls `condition` until it holds or `timeout` passes; returns its last value. Only waits, never
// measures: the timeout is a safety net against a hung window, far above any real wait.
inline bool WaitFor(const std::function<bool()>& condition,
                    std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The window's text as UTF-8, every character kept.
inline std::string WindowText(HWND window) {
    wchar_t text[1024] = {};
    // WM_GETTEXT is marshalled across processes, unlike a plain read of the window's text.
    ::SendMessageTimeoutW(window, WM_GETTEXT, sizeof text / sizeof text[0],
                          reinterpret_cast<LPARAM>(text), SMTO_BLOCK, 5000, nullptr);
    return Utf8FromWide(text);
}

// Sets the window's text from UTF-8, every character kept.
inline void SetWindowTextUtf8(HWND window, const std::string& text) {
    ::SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(WideFromUtf8(text).c_str()));
}

inline std::string ClassName(HWND window) {
    char name[256] = {};
    ::GetClassNameA(window, name, sizeof name);
    return name;
}

inline std::vector<HWND> ChildWindows(HWND parent) {
    std::vector<HWND> children;
    ::EnumChildWindows(
        parent,
        [](HWND child, LPARAM param) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(param)->push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&children));
    return children;
}

// How high `text` is in `control`'s font, wrapped at `width` pixels as a label wraps it.
inline int WrappedHeight(HWND control, const std::wstring& text, int width) {
    const HDC dc = ::GetDC(control);
    const HGDIOBJ old =
        ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
    RECT needed{0, 0, width, 0};
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed,
                DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
    ::SelectObject(dc, old);
    ::ReleaseDC(control, dc);
    return needed.bottom;
}

// How wide `text` is in `control`'s font, in pixels.
inline int TextWidth(HWND control, const std::wstring& text) {
    const HDC dc = ::GetDC(control);
    const HGDIOBJ old =
        ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE extent{};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    ::SelectObject(dc, old);
    ::ReleaseDC(control, dc);
    return extent.cx;
}

// How high a line of text is in `control`'s font, in pixels.
inline int TextHeight(HWND control) { return WrappedHeight(control, L"X", 1 << 16); }

// The texts of `dialog`'s visible labels, buttons and list column headings that are wider than
// their room (mnemonic marks left out; a label of several lines: higher), each as "text: needs N
// px, has M": what the operator would see cut off.
inline std::vector<std::string> ClippedTexts(HWND dialog) {
    std::vector<std::string> clipped;
    auto check = [&](const std::string& text, int needed, int room) {
        if (needed > room)
            clipped.push_back(text + ": needs " + std::to_string(needed) + " px, has " +
                              std::to_string(room));
    };
    for (HWND control : ChildWindows(dialog)) {
        const std::string kind = ClassName(control);
        if (!::IsWindowVisible(control)) continue;
        if (kind == "SysHeader32") {
            // A heading's room: its section less the header's margin on both sides (three edges
            // each, as the header control draws it).
            const int margins = 2 * 3 * ::GetSystemMetrics(SM_CXEDGE);
            const int count = static_cast<int>(::SendMessageW(control, HDM_GETITEMCOUNT, 0, 0));
            for (int item = 0; item < count; ++item) {
                wchar_t text[256] = {};
                HDITEMW header{};
                header.mask = HDI_TEXT;
                header.pszText = text;
                header.cchTextMax = 256;
                ::SendMessageW(control, HDM_GETITEMW, static_cast<WPARAM>(item),
                               reinterpret_cast<LPARAM>(&header));
                RECT section{};
                ::SendMessageW(control, HDM_GETITEMRECT, static_cast<WPARAM>(item),
                               reinterpret_cast<LPARAM>(&section));
                if (*text)
                    check(Utf8FromWide(text), TextWidth(control, text),
                          section.right - section.left - margins);
            }
            continue;
        }
        if (kind != "Static" && kind != "Button") continue;
        std::wstring text = WideFromUtf8(WindowText(control));
        std::erase(text, L'&');
        if (text.empty()) continue;
        RECT client{};
        ::GetClientRect(control, &client);
        if (kind == "Static" && client.bottom >= 2 * TextHeight(control)) {
            // A label of several lines wraps its text: cut is what its lines do not hold.
            check(WindowText(control), WrappedHeight(control, text, client.right), client.bottom);
            continue;
        }
        check(WindowText(control), TextWidth(control, text), client.right - client.left);
    }
    return clipped;
}

// A visible dialog-class window owned by `owner`: a message box, the About box, a file chooser.
inline HWND FindOwnedDialog(HWND owner) {
    struct Search {
        HWND owner;
        HWND found;
    } search{owner, nullptr};
    ::EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            if (::GetWindow(window, GW_OWNER) == s->owner && ::IsWindowVisible(window) &&
                ClassName(window) == "#32770") {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

inline HWND WaitForOwnedDialog(HWND owner) {
    HWND found = nullptr;
    WaitFor([&] { return (found = FindOwnedDialog(owner)) != nullptr; });
    return found;
}

// What a message box shows: its static texts (the message), whether a visible icon is there,
// and its push buttons.
struct MessageBoxView {
    std::string title;
    std::string text;
    bool hasIcon = false;
    std::vector<std::string> buttons;
};

inline MessageBoxView ReadMessageBox(HWND box) {
    MessageBoxView view;
    view.title = WindowText(box);
    for (HWND child : ChildWindows(box)) {
        const std::string kind = ClassName(child);
        const LONG style = ::GetWindowLongA(child, GWL_STYLE);
        if (kind == "Static" || kind == "STATIC") {
            if ((style & SS_TYPEMASK) == SS_ICON) {
                if (::IsWindowVisible(child) && ::SendMessageA(child, STM_GETICON, 0, 0) != 0)
                    view.hasIcon = true;
            } else if (const std::string text = WindowText(child); !text.empty()) {
                view.text += text;
            }
        } else if ((kind == "Button" || kind == "BUTTON") && ::IsWindowVisible(child)) {
            view.buttons.push_back(WindowText(child));
        }
    }
    return view;
}

// Dismisses a dialog (message box, About box, chooser) with one of its commands and waits until
// its window is gone.
inline bool Dismiss(HWND dialog, int command = IDOK) {
    ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0);
    return WaitFor([&] { return !::IsWindow(dialog) || !::IsWindowVisible(dialog); });
}

// A command button clicked as the dialog manager reports it: BN_CLICKED with the button's id.
// A disabled button takes no click: clicking one fails the test (and sends nothing), so that a
// test never passes on a command the window does not offer. (A hidden command is reached this
// way on purpose.)
inline void Click(HWND dialog, int id) {
    const HWND button = ::GetDlgItem(dialog, id);
    if (!button || !::IsWindowEnabled(button)) {
        ADD_FAILURE() << "control " << id << (button ? " is disabled" : " is missing")
                      << ": it cannot be clicked";
        return;
    }
    ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(button));
}

// A dialog run modally on a window thread of its own, as a program's InitInstance runs it, while
// the test thread drives it by window messages, as an operator's clicks and keys arrive.
class CDialogThread {
public:
    CDialogThread() = default;
    ~CDialogThread() { End(); }
    CDialogThread(const CDialogThread&) = delete;
    CDialogThread& operator=(const CDialogThread&) = delete;

    // Runs `run` on the window thread (it makes the dialog and returns what its DoModal
    // returned), then waits until a visible dialog captioned `caption` is there. Its window, or
    // null when none came.
    HWND Start(std::function<INT_PTR()> run, const std::wstring& caption) {
        m_thread = std::thread([this, run = std::move(run)] { m_result = run(); });
        const bool shown = WaitFor([&] {
            m_hWnd = ::FindWindowW(L"#32770", caption.c_str());
            return m_hWnd && ::IsWindowVisible(m_hWnd);
        });
        return shown ? m_hWnd : nullptr;
    }

    // Once the dialog has ended (its window is gone): waits for the window thread and returns
    // what DoModal returned.
    INT_PTR Join() {
        if (m_thread.joinable()) m_thread.join();
        return m_result;
    }

    // Ends a dialog still running: whatever is shown over it goes first (Cancel), then the
    // dialog itself. Closing is refused while a run is active, so it is asked again until the
    // dialog ends. One that never ends fails the test and ends the process, since its thread
    // still uses the test's objects.
    void End() {
        if (!m_thread.joinable()) return;
        const bool closed = WaitFor([&] {
            if (HWND box = FindOwnedDialog(m_hWnd)) Dismiss(box, IDCANCEL);
            ::PostMessageW(m_hWnd, WM_COMMAND, IDCANCEL, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return !::IsWindow(m_hWnd);
        });
        if (!closed) {
            ADD_FAILURE() << "the dialog did not end";
            m_thread.detach();
            std::_Exit(1);
        }
        m_thread.join();
    }

private:
    std::thread m_thread;
    HWND m_hWnd = nullptr;
    INT_PTR m_result = 0;  // written by the window thread before it ends
};

}  // namespace bravik::test
