// A flash record's line of JSON: the same function for the flash log and the page.
#include "flashlog/flash_record.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

#include "encoding/utf8_text.h"
#include "image/firmware_image.h"

namespace bravik {
namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian), so that a broken-down local time
// can be compared with UTC without timegm, which the Windows runtime lacks.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

std::int64_t SecondsAsIfUtc(const std::tm& tm) {
    return DaysFromCivil(tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1),
                         static_cast<unsigned>(tm.tm_mday)) *
               86400 +
           std::int64_t{tm.tm_hour} * 3600 + std::int64_t{tm.tm_min} * 60 + tm.tm_sec;
}

// A name as the log keeps it: valid UTF-8 as it is, every other byte as \xHH, and a backslash
// before an x as \x5C so that the text reads back to the same bytes.
std::string LogText(std::string_view name) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(name.size());
    const auto escape = [&](unsigned char byte) {
        text += "\\x";
        text += HEX[byte >> 4];
        text += HEX[byte & 0xF];
    };
    for (std::size_t i = 0; i < name.size();) {
        if (name[i] == '\\' && i + 1 < name.size() && name[i + 1] == 'x') {
            escape('\\');
            ++i;
        } else if (const std::size_t length = Utf8SequenceLength(name.substr(i))) {
            text.append(name, i, length);
            i += length;
        } else {
            escape(static_cast<unsigned char>(name[i]));
            ++i;
        }
    }
    return text;
}

}  // namespace

std::string_view FlashResultName(FlashResult result) {
    switch (result) {
        case FlashResult::Success:
            return "success";
        case FlashResult::Error:
            return "error";
        case FlashResult::Busy:
            return "busy";
        case FlashResult::Refused:
            return "refused";
        case FlashResult::Interrupted:
            return "interrupted";
    }
    return "error";
}

std::string FormatLocalTime(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto sinceEpoch = time.time_since_epoch();
    const auto whole = floor<seconds>(sinceEpoch);
    const auto millis = duration_cast<milliseconds>(sinceEpoch - whole).count();
    const std::time_t t = static_cast<std::time_t>(whole.count());
    std::tm local{};
    if (!LocalTimeOf(t, local)) return {};
    const std::int64_t offsetMinutes = (SecondsAsIfUtc(local) - t) / 60;
    const std::int64_t offset = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, static_cast<int>(millis),
                  offsetMinutes < 0 ? '-' : '+', static_cast<int>(offset / 60),
                  static_cast<int>(offset % 60));
    return text;
}

std::string FormatFlashRecord(const FlashRecord& record) {
    const std::string checksum = FormatChecksum(record.Checksum);
    // Two decimals are enough for a run of seconds and keep the lines easy to read.
    const double seconds = std::round(record.Seconds * 100) / 100;
    nlohmann::ordered_json line = {
        {"time", FormatLocalTime(record.Time)},
        {"file", LogText(record.File)},
        {"checksum", checksum},
    };
    // Beside the checksum they make exact.
    if (!record.FileSha256.empty()) line["file_sha256"] = LogText(record.FileSha256);
    if (!record.ImageSha256.empty()) line["image_sha256"] = LogText(record.ImageSha256);
    if (!record.Signature.empty()) line["signature"] = LogText(record.Signature);
    if (!record.Key.empty()) line["key"] = LogText(record.Key);
    line["device"] = LogText(record.Device);
    line["port"] = LogText(record.Port);
    if (!record.Serial.empty()) line["serial"] = LogText(record.Serial);
    line["result"] = FlashResultName(record.Result);
    line["seconds"] = seconds;
    if (!record.Reason.empty()) line["reason"] = LogText(record.Reason);
    if (record.Forced) line["forced"] = true;
    if (!record.Expected.empty()) line["expected"] = LogText(record.Expected);
    if (!record.Pin.empty()) line["pin"] = LogText(record.Pin);
    if (!record.Mode.empty()) line["mode"] = LogText(record.Mode);
    if (!record.Station.empty()) line["station"] = LogText(record.Station);
    if (!record.User.empty()) line["user"] = LogText(record.User);
    if (!record.Version.empty()) line["version"] = LogText(record.Version);
    // Every string is valid UTF-8 by now; `replace` only keeps a record from ever throwing.
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace bravik
