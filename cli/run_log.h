// The flash log as a run of bravik-cli writes it: the engine's record writer (mode "cli"), the
// records waiting while the log refuses them, and a warning, never a failed flash, when the log
// did not take a record by the run's end; the record then goes to stderr, so that it is not lost.
#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "flash/record_queue.h"
#include "flash/record_writer.h"

namespace bravik::cli {

class CRunLog {
public:
    // `log` (a name in UTF-8, as --log gives it) empty: DefaultFlashLogPath(). `source`: what
    // every record shares (the loaded firmware's, mode "cli"). Checks the log at once and warns on
    // `err` when it cannot take records (not a regular file, the HEX file itself, no folder for
    // it), before anything is sent.
    CRunLog(const std::string& log, flash::RecordSource source, std::ostream& err);

    // The writer, for a session that writes the records itself.
    flash::CRecordWriter& Writer() { return m_writer; }
    // Shows what became of a record: nothing when the log took it; else a warning (once per
    // reason, however many records it costs) and the record on stderr.
    void Report(const flash::WrittenRecord& written);
    // Says how many records wait for the log and why, or, with none left, that the log took them:
    // for each change of the backlog while the run goes on (at its end, Report says what the log
    // did not take).
    void ReportBacklog(const flash::LogBacklog& backlog);

private:
    void Warn(const std::error_code& error);

    flash::CRecordWriter m_writer;
    std::ostream& m_err;
    std::string m_strWarned;  // the reason of the last warning
};

}  // namespace bravik::cli
