// A log-off or shutdown while a device is written: refused, with the reason Windows shows on its
// "apps are preventing" screen, until the transfers under way have finished and been recorded.
#pragma once

#include <windows.h>

namespace bravik {

// The timer the block's window checks the writes with, once it has refused an end.
inline constexpr UINT_PTR SESSION_END_TIMER_ID = 0x5E5E;
inline constexpr UINT SESSION_END_TIMER_PERIOD_MS = 250;

// Called first in a top-level dialog's message map. WM_QUERYENDSESSION: with a device written
// (flash::WritesInProgress), the reason SESSION_END_HELD is set on `hWnd` and the end refused
// (FALSE through DWLP_MSGRESULT); with none, allowed. Its timer: the reason goes once no device is
// written, so that Windows' screen lets the end go on. True when the message was one of these,
// with the dialog procedure's result in `result`.
bool HandleSessionEnd(HWND hWnd, UINT message, WPARAM wParam, INT_PTR& result);

}  // namespace bravik
