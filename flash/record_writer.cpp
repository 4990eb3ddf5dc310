// Writing a loaded firmware's flash records, each add saying whether the log took it.
#include "flash/record_writer.h"

#include "encoding/utf8_path.h"
#include "flash/flash_job.h"

namespace bravik::flash {

// Builds a flash record in steps: a Make method sets what belongs to one flash or run, Fill adds
// what the source shares with the station and user, and Append hands the result to the log. The
// Add methods run all the steps at once, while a queue can fill on one thread and append on
// another. Station and user are read once, here, so the records of one writer agree on them. A log
// failure comes back as an error code beside the record.
CRecordWriter::CRecordWriter(std::filesystem::path log, RecordSource source)
    : m_log(std::move(log)),
      m_source(std::move(source)),
      m_strStation(StationName()),
      m_strUser(UserName()) {}

std::error_code CRecordWriter::Check() const {
    if (m_log.empty()) return FlashLogError::NoLocation;
    // RecordSource holds the file name as UTF-8, and a path built from a plain narrow string on
    // Windows would be read in the native code page, hence the conversion.
    return CheckFlashLog(m_log, PathFromUtf8(m_source.File));
}

WrittenRecord CRecordWriter::Add(const FlashOutcome& outcome) { return Write(Make(outcome)); }

WrittenRecord CRecordWriter::AddRun(FlashResult result,
                                    std::chrono::system_clock::time_point started,
                                    std::string reason, std::string device) {
    return Write(MakeRun(result, started, std::move(reason), std::move(device)));
}

WrittenRecord CRecordWriter::AddRefusal(const FlashCheck& check,
                                        std::chrono::system_clock::time_point started,
                                        std::string device) {
    return Write(MakeRefusal(check, started, std::move(device)));
}

// The file, checksum, mode and pin are still blank in what this returns; they arrive with Fill.
FlashRecord CRecordWriter::Make(const FlashOutcome& outcome) const {
    FlashRecord record;
    // "forced" says that a file with findings went into this device: not when nothing was sent.
    record.Forced =
        m_source.ForcedFor(outcome.Result == FlashResult::Success || outcome.Incomplete);
    record.Time = outcome.Started;
    record.Device = outcome.Device;
    record.Port = outcome.Port;
    record.Serial = outcome.Serial;
    record.Result = outcome.Result;
    record.Seconds = outcome.Seconds;
    record.Reason = outcome.Reason;
    return record;
}

FlashRecord CRecordWriter::MakeRun(FlashResult result,
                                   std::chrono::system_clock::time_point started,
                                   std::string reason, std::string device) const {
    FlashRecord record;
    record.Time = started;
    record.Device = std::move(device);
    record.Result = result;
    // The time runs from `started` to this call, so the record has to be made when the run ends.
    // The fraction is kept: 1500 ms gives 1.5.
    record.Seconds =
        std::chrono::duration<double>(std::chrono::system_clock::now() - started).count();
    record.Reason = std::move(reason);
    return record;
}

FlashRecord CRecordWriter::MakeRefusal(const FlashCheck& check,
                                       std::chrono::system_clock::time_point started,
                                       std::string device) const {
    FlashRecord record = MakeRun(FlashResult::Refused, started, check.Reason, std::move(device));
    // MakeRun has just measured the time since `started`; a 20-second wait at a prompt would
    // otherwise be recorded as 20.
    record.Seconds = 0;
    return record;
}

FlashRecord CRecordWriter::Fill(FlashRecord record) const {
    FillRecord(m_source, record);
    record.Station = m_strStation;
    record.User = m_strUser;
    return record;
}

// Uses nothing of a writer, so CRecordQueue can call it with a stored path after the writer is
// gone.
std::error_code CRecordWriter::Append(const std::filesystem::path& log, const FlashRecord& record) {
    return log.empty() ? make_error_code(FlashLogError::NoLocation)
                       : AppendFlashRecord(log, record);
}

WrittenRecord CRecordWriter::Write(FlashRecord record) const {
    WrittenRecord written{Fill(std::move(record)), {}};
    // Appends the filled copy that is also returned, so on failure the caller still holds the
    // complete record to show.
    written.Error = Append(m_log, written.Record);
    return written;
}

}  // namespace bravik::flash
