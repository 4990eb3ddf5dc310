// Writing a run's flash records, with a warning and the record on stderr when the log cannot
// take them.
#include "cli/run_log.h"

#include <ostream>

#include "cli/flash_job.h"
#include "cli/terminal_text.h"
#include "download/downloader.h"
#include "encoding/utf8_path.h"
#include "image/hex_diagnosis.h"

namespace bravik::cli {

CRunLog::CRunLog(const std::string& log, const CDownloader& loaded, bool force, std::ostream& err)
    : m_log(log.empty() ? DefaultFlashLogPath() : PathFromUtf8(log)),
      m_strFile(loaded.GetLoadedPath()),
      m_nChecksum(loaded.GetChecksum()),
      m_bForced(force && !loaded.GetDiagnosis().IsClean()),
      m_err(err) {
    if (m_log.empty())
        Warn("no folder for the flash log in the environment (--log FILE names one)");
    else if (const std::error_code refused = CheckFlashLog(m_log, PathFromUtf8(m_strFile)))
        Warn("cannot write the flash log " + Utf8FromPath(m_log) + ": " + refused.message());
}

void CRunLog::Add(const FlashOutcome& outcome) {
    FlashRecord record;
    record.Time = outcome.Started;
    record.Device = outcome.Device;
    record.Port = outcome.Port;
    record.Result = outcome.Result;
    record.Seconds = outcome.Seconds;
    record.Reason = outcome.Reason;
    Append(record);
}

void CRunLog::AddRun(FlashResult result, std::chrono::system_clock::time_point started,
                     std::string reason, std::string device) {
    FlashRecord record;
    record.Time = started;
    record.Device = std::move(device);
    record.Result = result;
    record.Seconds =
        std::chrono::duration<double>(std::chrono::system_clock::now() - started).count();
    record.Reason = std::move(reason);
    Append(record);
}

void CRunLog::Append(const FlashRecord& record) {
    FlashRecord complete = record;
    complete.File = m_strFile;
    complete.Checksum = m_nChecksum;
    complete.Forced = m_bForced;
    if (m_log.empty()) {
        Warn("no folder for the flash log in the environment (--log FILE names one)");
    } else if (const std::error_code error = AppendFlashRecord(m_log, complete)) {
        Warn("cannot write the flash log " + Utf8FromPath(m_log) + ": " + error.message());
    } else {
        return;
    }
    // The line as the log would have held it, for the operator to keep. JSON already escapes
    // every C0 control; what is left for the terminal are the C1 controls of UTF-8 text.
    m_err << "bravik-cli: unlogged record: " << EscapeControls(FormatFlashRecord(complete)) << '\n'
          << std::flush;
}

void CRunLog::Warn(const std::string& reason) {
    if (reason == m_strWarned) return;
    m_strWarned = reason;
    m_err << "bravik-cli: warning: " << EscapeControls(reason)
          << "; records it cannot take are printed here\n"
          << std::flush;
}

}  // namespace bravik::cli
