// The table of signed firmware (tests/data/signatures/cases.json), shared by every front end's
// test: each case is a HEX file with a signature (or none) laid beside it as FILE.sig.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "flash/signature.h"
#include "support/temp_dir.h"

namespace bravik::test {

// The folder of the table, its keys, and the signatures.
inline std::filesystem::path SignatureData() {
    return std::filesystem::path(BRAVIK_SOURCE_DIR) / "tests" / "data" / "signatures";
}

struct SignatureCase {
    std::string Name;
    std::string Hex;                 // a file of SignatureData()
    std::optional<std::string> Sig;  // laid beside it as FILE.sig; nullopt: none
    std::string Signature;           // as the record and the front ends say it, keys trusted
    bool Refused = false;

    // Copies the case into `dir` as NAME.hex (and NAME.hex.sig) and returns the HEX file's path.
    std::string Lay(const TempDir& dir, const std::string& name = "firmware") const {
        std::string hex = dir.File(name + ".hex");
        std::filesystem::copy_file(SignatureData() / Hex, Utf8Path(hex));
        if (Sig) std::filesystem::copy_file(SignatureData() / *Sig, Utf8Path(hex + ".sig"));
        return hex;
    }
};

struct SignatureTable {
    std::vector<SignatureCase> Cases;
    std::vector<std::string> Problems;  // key files of keys/ that are never trusted
    std::string MakerKey;               // maker.pem's fingerprint, as a record's "key"
};

inline SignatureTable SignatureCases() {
    std::ifstream in(SignatureData() / "cases.json");
    const nlohmann::json table = nlohmann::json::parse(in);
    SignatureTable result;
    for (const nlohmann::json& problem : table["problems"]) result.Problems.push_back(problem);
    result.MakerKey = table["maker_key"];
    for (const nlohmann::json& row : table["cases"]) {
        SignatureCase c;
        c.Name = row["name"];
        c.Hex = row["hex"];
        if (!row["sig"].is_null()) c.Sig = row["sig"].get<std::string>();
        c.Signature = row["signature"];
        c.Refused = row["refused"];
        result.Cases.push_back(std::move(c));
    }
    return result;
}

// The table's keys as this platform parses them (maker.pem trusted, not-p256.pem a problem),
// wherever the source tree lies and whoever owns it: the rule of who may change a key folder is
// tested on folders of its own (flash/key_folder_test.cpp).
inline flash::KeyRing TableKeys() {
    flash::KeyRing ring;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(SignatureData() / "keys"))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const std::filesystem::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::string pem((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
        std::string problem;
        if (auto key = flash::ParseKeyFile(Utf8Name(file.stem()), pem, &problem))
            ring.Keys.push_back(std::move(*key));
        else
            ring.Problems.push_back(Utf8Name(file) + ": " + problem);
    }
    return ring;
}

// Copies the table's trusted keys folder into `folder` (created), as a machine would hold it.
inline void CopyTableKeys(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    for (const auto& entry : std::filesystem::directory_iterator(SignatureData() / "keys"))
        std::filesystem::copy_file(entry.path(), folder / entry.path().filename());
}

}  // namespace bravik::test
