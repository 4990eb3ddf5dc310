// The signed-firmware table (tests/data/signatures/cases.json) as the window suites lay it out:
// each case's HEX file with its signature beside it, and the keys it is judged against.
#pragma once

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "flash/signature.h"
#include "support/temp_dir.h"

namespace bravik::test {

struct SignatureCase {
    std::string Name;
    std::string Hex;                 // the file's name in the folder
    std::optional<std::string> Sig;  // the signature laid beside it; nullopt: none
    std::string Signature;           // what its signature says
    bool Refused = false;

    // Copies the case's file (and its signature as FILE.sig) into `dir`; returns the file's path.
    std::string LayOut(const TempDir& dir) const {
        const std::filesystem::path from = Folder();
        std::string to = dir.File(Hex);
        std::filesystem::copy_file(from / Hex, dir.path() / Hex);
        if (Sig)
            std::filesystem::copy_file(from / *Sig, dir.path() / (Hex + flash::SIGNATURE_SUFFIX));
        return to;
    }
    static std::filesystem::path Folder() {
        return std::filesystem::path(BRAVIK_SOURCE_DIR) / "tests" / "data" / "signatures";
    }
};

inline std::vector<SignatureCase> SignatureCases() {
    std::ifstream in(SignatureCase::Folder() / "cases.json");
    const nlohmann::json table = nlohmann::json::parse(in);
    std::vector<SignatureCase> cases;
    for (const nlohmann::json& row : table["cases"]) {
        SignatureCase c;
        c.Name = row["name"];
        c.Hex = row["hex"];
        if (!row["sig"].is_null()) c.Sig = row["sig"].get<std::string>();
        c.Signature = row["signature"];
        c.Refused = row["refused"];
        cases.push_back(std::move(c));
    }
    return cases;
}

// The table's keys as this platform reads them. Where it reads none yet, a ring that trusts a key
// named "maker" with nothing to verify with: every signature is then judged as one no key
// verifies, so only the "valid" case cannot be had (`verifies` says which ring it is).
inline flash::KeyRing SignatureKeys(bool* verifies) {
    flash::KeyRing keys = flash::ReadKeyRing({SignatureCase::Folder() / "keys"});
    *verifies = !keys.Empty();
    if (keys.Empty()) keys.Keys.push_back({"maker", {}});
    return keys;
}

}  // namespace bravik::test
