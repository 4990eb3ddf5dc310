// The session-end block: ShutdownBlockReasonCreate while devices are written, and a timer that
// takes the reason back once they are not.
#include "ui/win32/session_end.h"

#include "encoding/win32/wide_text.h"
#include "flash/writes_in_progress.h"
#include "ui/texts.h"

namespace bravik {

bool HandleSessionEnd(HWND hWnd, UINT message, WPARAM wParam, INT_PTR& result) {
    if (message == WM_QUERYENDSESSION) {
        const bool writing = flash::WritesInProgress() != 0;
        if (writing) {
            // Windows shows the reason beside the program's name and lets the user wait or
            // force the end; the transfers go on meanwhile.
            ::ShutdownBlockReasonCreate(hWnd, WideFromUtf8(SESSION_END_HELD).c_str());
            ::SetTimer(hWnd, SESSION_END_TIMER_ID, SESSION_END_TIMER_PERIOD_MS, nullptr);
        }
        // A dialog procedure answers through DWLP_MSGRESULT.
        ::SetWindowLongPtrW(hWnd, DWLP_MSGRESULT, writing ? FALSE : TRUE);
        result = TRUE;
        return true;
    }
    if (message == WM_TIMER && wParam == SESSION_END_TIMER_ID) {
        if (flash::WritesInProgress() == 0) {
            ::KillTimer(hWnd, SESSION_END_TIMER_ID);
            ::ShutdownBlockReasonDestroy(hWnd);
        }
        result = TRUE;
        return true;
    }
    return false;
}

}  // namespace bravik
