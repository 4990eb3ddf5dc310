// Writing a run's flash records, with a warning when the log cannot take them.
#include "cli/run_log.h"

#include <ostream>

#include "cli/flash_job.h"
#include "download/downloader.h"
#include "encoding/utf8_path.h"

namespace bravik::cli {

CRunLog::CRunLog(const std::string& log, const CDownloader& loaded, std::ostream& err)
    : m_log(log.empty() ? DefaultFlashLogPath() : PathFromUtf8(log)),
      m_strFile(loaded.GetLoadedPath()),
      m_nChecksum(loaded.GetChecksum()),
      m_err(err) {}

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
    if (m_log.empty()) {
        m_err << "bravik-cli: warning: no folder for the flash log in the environment; this run "
                 "is not recorded (--log FILE names one)\n";
        return;
    }
    if (const std::error_code error = AppendFlashRecord(m_log, complete))
        m_err << "bravik-cli: warning: cannot write the flash log " << Utf8FromPath(m_log) << ": "
              << error.message() << '\n';
}

}  // namespace bravik::cli
