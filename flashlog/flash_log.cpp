// The flash log's errors and its checks before an append; the append itself is the platform's.
#include "flashlog/flash_log.h"

#include "encoding/utf8_path.h"

namespace bravik {
namespace {

// Turns the flash log's own failures into std::error_code values and prepares a record for the
// platform's append. CheckFlashLog and AppendFlashRecord each refuse an empty path before handing
// over to CheckLogFile or AppendLine, and report failures through the returned code.
class CFlashLogCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "flash log"; }
    std::string message(int value) const override {
        switch (static_cast<FlashLogError>(value)) {
            case FlashLogError::NotRegularFile:
                return "not a regular file";
            case FlashLogError::FirmwareFile:
                return "it is the HEX file being flashed";
            case FlashLogError::Locked:
                // Whole seconds only: 2000 ms reads "2 s", and a fraction would be dropped.
                return "locked by another program for more than " +
                       std::to_string(FLASH_LOG_LOCK_WAIT.count() / 1000) + " s";
            case FlashLogError::NoLocation:
                return "no folder for the flash log in the environment";
            case FlashLogError::CutShort:
                return "a record was cut short and could not be taken back: the log ends in a "
                       "partial line";
        }
        // Reached by a value that is no enumerator, such as 0.
        return "unknown flash log error";
    }
};

}  // namespace

const std::error_category& FlashLogCategory() {
    // Error codes compare their categories by address, so every code must share this one object.
    static const CFlashLogCategory category;
    return category;
}

std::error_code make_error_code(FlashLogError error) {
    return {static_cast<int>(error), FlashLogCategory()};
}

std::error_code CheckFlashLog(const std::filesystem::path& log,
                              const std::filesystem::path& firmware) {
    if (log.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
    return CheckLogFile(log, firmware);
}

std::error_code AppendFlashRecord(const std::filesystem::path& log, const FlashRecord& record) {
    if (log.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
    std::error_code error;
    // A bare file name has no parent to create; folders that already exist are no error.
    if (log.has_parent_path()) std::filesystem::create_directories(log.parent_path(), error);
    if (error) return error;
    // The line feed is added here because AppendLine expects it within the line.
    return AppendLine(log, FormatFlashRecord(record) + '\n', PathFromUtf8(record.File),
                      FLASH_LOG_LOCK_WAIT);
}

}  // namespace bravik
