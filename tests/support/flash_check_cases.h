// The table of checks before a flash (tests/data/flash_checks.json), shared by every front end's
// test: each runs the same cases through its own way in and expects the same answers.
#pragma once

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "flash/loaded_firmware.h"
#include "flash/options.h"
#include "support/temp_dir.h"

namespace bravik::test {

struct FlashCheckCase {
    std::string Name;
    std::string FileName;  // "clean", "findings", "no data"
    std::string Contents;
    bool Consent = false;
    std::optional<std::uint16_t> Pin;    // a checksum pin
    std::string PinSha256;               // a SHA-256 pin (lower case); empty: none
    std::string PinText;                 // as typed ("" for none)
    std::optional<std::string> Rewrite;  // written over the file after it was loaded
    flash::FlashRefusal Refusal = flash::FlashRefusal::None;
    std::string Reason;  // with {file} in place of the loaded file
    bool Sent = false;
    bool Forced = false;

    bool HasPin() const { return Pin.has_value() || !PinSha256.empty(); }
    // The pin as a front end sets it, from `source`.
    flash::FirmwarePin PinFrom(const char* source) const { return {Pin, source, PinSha256}; }
    // The reason as the records say it for the file loaded from `file`.
    std::string ReasonFor(const std::string& file) const {
        std::string reason = Reason;
        if (const std::size_t at = reason.find("{file}"); at != std::string::npos)
            reason.replace(at, 6, file);
        return reason;
    }
    // Writes this case's file into `dir` and returns its path.
    std::string WriteFile(const TempDir& dir) const {
        return dir.Write(FileName + ".hex", Contents);
    }
};

inline std::vector<FlashCheckCase> FlashCheckCases() {
    std::ifstream in(std::string(BRAVIK_SOURCE_DIR) + "/tests/data/flash_checks.json");
    const nlohmann::json table = nlohmann::json::parse(in);
    const auto refusal = [](const std::string& name) {
        if (name == "no data") return flash::FlashRefusal::NoData;
        if (name == "findings") return flash::FlashRefusal::Findings;
        if (name == "pin not met") return flash::FlashRefusal::PinNotMet;
        if (name == "changed") return flash::FlashRefusal::Changed;
        return flash::FlashRefusal::None;
    };
    std::vector<FlashCheckCase> cases;
    for (const nlohmann::json& row : table["cases"]) {
        FlashCheckCase c;
        c.Name = row["name"];
        c.FileName = row["file"];
        c.Contents = table["files"][c.FileName];
        c.Consent = row["consent"];
        if (!row["pin"].is_null()) {
            c.PinText = row["pin"];
            c.Pin = flash::ParseExpectedChecksum(c.PinText);
            if (!c.Pin) c.PinSha256 = flash::ParseExpectedSha256(c.PinText).value();
        }
        if (row.contains("rewrite")) c.Rewrite = row["rewrite"].get<std::string>();
        c.Refusal = refusal(row["refusal"]);
        c.Reason = row["reason"];
        c.Sent = row["sent"];
        c.Forced = row["forced"];
        cases.push_back(std::move(c));
    }
    return cases;
}

}  // namespace bravik::test
