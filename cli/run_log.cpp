// Reporting a run's flash records: those waiting for the log, and a warning and the record on
// stderr for one the log did not take.
#include "cli/run_log.h"

#include <ostream>
#include <string>
#include <utility>

#include "cli/operator_line.h"
#include "cli/terminal_text.h"
#include "encoding/utf8_path.h"
#include "i18n/marker.h"

namespace bravik::cli {
CRunLog::CRunLog(const std::string& log, flash::RecordSource source, std::ostream& err)
    : m_writer(log.empty() ? DefaultFlashLogPath() : PathFromUtf8(log), std::move(source)),
      m_err(err) {
    if (const std::error_code refused = m_writer.Check()) Warn(refused);
}

void CRunLog::Report(const flash::WrittenRecord& written) {
    if (!written.Error) return;
    Warn(written.Error);
    // The line as the log would have held it, for the operator to keep. JSON already escapes
    // every C0 control; what is left for the terminal are the C1 controls of UTF-8 text.
    m_err << "bravik-cli: "
          << Say(N_("unlogged record: %1"), {EscapeControls(FormatFlashRecord(written.Record))})
          << '\n'
          << std::flush;
}

void CRunLog::ReportBacklog(const flash::LogBacklog& backlog) {
    m_err << "bravik-cli: "
          << (backlog.Count == 0 ? Say(N_("the flash log took the records that waited for it"))
                                 : Say(N_("records waiting for the flash log %1: %2 (%3)"),
                                       {EscapeControls(Utf8FromPath(m_writer.GetLog())),
                                        std::to_string(backlog.Count), Reason(backlog.Error)}))
          << '\n'
          << std::flush;
}

void CRunLog::Warn(const std::error_code& error) {
    // The record itself stays English; the warning is the operator's.
    const std::string reason =
        error == FlashLogError::NoLocation
            ? Say(N_("no folder for the flash log in the environment (--log FILE names one)"))
            : Say(N_("cannot write the flash log %1: %2"),
                  {Utf8FromPath(m_writer.GetLog()), Reason(error)});
    if (reason == m_strWarned) return;
    m_strWarned = reason;
    m_err << "bravik-cli: "
          << Say(N_("warning: %1; records it cannot take are printed here"),
                 {EscapeControls(reason)})
          << '\n'
          << std::flush;
}

}  // namespace bravik::cli
