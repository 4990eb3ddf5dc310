// The download run: the worker's steps and the timer tick, over the front end's CWindowPort.
#include "ui/download_run.h"

#include <system_error>

namespace bravik {

CDownloadRun::CDownloadRun(CWindowPort& port, CHidPlatform& platform, CPause& pause)
    : m_port(port), m_downloader(platform, pause) {}

CDownloadRun::~CDownloadRun() {
    if (m_worker.joinable()) m_worker.join();
}

bool CDownloadRun::StartRun() {
    if (IsRunActive()) return false;
    // The previous worker has marked its run ended as its last step; collect it.
    if (m_worker.joinable()) m_worker.join();
    m_bRunActive.store(true, std::memory_order_release);
    try {
        m_worker = std::thread(&CDownloadRun::DownloadThreadProc, this);
    } catch (const std::system_error&) {
        // No thread, no run: nothing happens, as when the platform cannot start one.
        m_bRunActive.store(false, std::memory_order_release);
        return false;
    }
    return true;
}

unsigned CDownloadRun::DownloadThreadProc(void* param) {
    auto* run = static_cast<CDownloadRun*>(param);
    run->RunDownload();
    // Last touch of the run's state: the window thread may now change the image or end.
    run->m_bRunActive.store(false, std::memory_order_release);
    return 0;
}

void CDownloadRun::RunDownload() {
    if (!m_downloader.IsFileLoaded()) {
        m_port.ShowMessage(MSG_NO_FILE);
        return;
    }
    m_downloader.OpenDevice();
    if (!m_downloader.IsDeviceOpen()) {
        m_port.ShowMessage(MSG_NO_DEVICE);
        return;
    }
    DisableChildWindows();
    m_port.SetBarRange(PROGRESS_RANGE_MIN, PROGRESS_RANGE_MAX);
    m_port.SetBarPos(PROGRESS_RANGE_MIN);
    m_port.StartTimer(DOWNLOAD_TIMER_ID, DOWNLOAD_TIMER_PERIOD);
    const bool result = m_downloader.Download();
    m_port.StopTimer(DOWNLOAD_TIMER_ID);
    // Full whatever the outcome, and before the controls come back and the box is shown.
    m_port.SetBarPos(PROGRESS_RANGE_MAX);
    RestoreChildWindows();
    if (result) {
        m_port.ShowMessage(MSG_SUCCESS);
        // The device is released only once the operator has seen the outcome.
        m_downloader.CloseDevice();
    } else {
        // The device stays held: the next run's OpenDevice releases it before searching.
        m_port.ShowMessage(MSG_ERROR);
    }
}

void CDownloadRun::DisableChildWindows() {
    ClearItemStates();
    for (ChildHandle child : m_port.GetChildWindows()) {
        if (!EnumChildProc(child, this)) break;
    }
}

bool EnumChildProc(ChildHandle child, void* param) {
    static_cast<CDownloadRun*>(param)->SaveAndDisableChild(child);
    return true;
}

void CDownloadRun::SaveAndDisableChild(ChildHandle child) {
    // The state is read before the child is disabled, so the record holds the state from
    // before the run.
    auto record = std::make_unique<_ITEM_STATUS>();
    record->bEnabled = m_port.IsChildEnabled(child);
    record->hWnd = child;
    m_itemStates.push_back(std::move(record));
    m_port.EnableChild(child, false);
}

void CDownloadRun::RestoreChildWindows() {
    for (const auto& record : m_itemStates) m_port.EnableChild(record->hWnd, record->bEnabled);
    ClearItemStates();
}

void CDownloadRun::ClearItemStates() {
    m_itemStates.clear();
    m_itemStates.shrink_to_fit();
}

void CDownloadRun::OnTimer(unsigned id) {
    if (id == DOWNLOAD_TIMER_ID) m_port.SetBarPos(m_downloader.GetProgress());
}

}  // namespace bravik
