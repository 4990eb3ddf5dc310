// The record a check before a flash leaves: a refusal's, or, when the flash may start, that of a
// device sent the whole file. For the engine's tests of what each check records.
#pragma once

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <vector>

#include "flash/flash_job.h"
#include "flash/loaded_firmware.h"
#include "flash/record_writer.h"
#include "flashlog/flash_record.h"
#include "support/log_records.h"

namespace bravik::test {

// Writes the one record of `check` on `firmware` into `log` (a new file) and reads it back.
inline std::vector<nlohmann::json> RecordOfCheck(const flash::CLoadedFirmware& firmware,
                                                 const flash::FlashCheck& check,
                                                 const std::filesystem::path& log) {
    flash::CRecordWriter writer(log, firmware.Source(flash::MODE_CLI, check));
    if (check.Allowed()) {
        flash::FlashOutcome sent;
        sent.Result = FlashResult::Success;
        sent.Opened = true;
        writer.Add(sent);
    } else {
        writer.AddRefusal(check, std::chrono::system_clock::now());
    }
    return ReadLogRecords(log);
}

}  // namespace bravik::test
