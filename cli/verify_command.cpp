// bravik-cli verify: a file's signature as the machine's keys judge it, in text or JSON.
#include "cli/verify_command.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <system_error>

#include "cli/commands.h"
#include "cli/load.h"
#include "cli/operator_line.h"
#include "cli/terminal_text.h"
#include "encoding/utf8_path.h"
#include "flash/loaded_firmware.h"
#include "flash/signature.h"
#include "i18n/marker.h"
#include "i18n/translate.h"

namespace bravik::cli {
namespace {

struct KeyFolder {
    std::string Path;
    bool Present = false;
};

std::vector<KeyFolder> DescribeFolders(const std::vector<std::filesystem::path>& folders) {
    std::vector<KeyFolder> described;
    for (const std::filesystem::path& folder : folders) {
        std::error_code error;
        described.push_back({Utf8FromPath(folder), std::filesystem::is_directory(folder, error)});
    }
    return described;
}

void PrintJson(const flash::CLoadedFirmware& firmware, const std::vector<KeyFolder>& folders,
               const flash::KeyRing& keys, std::ostream& out) {
    nlohmann::ordered_json result;
    result["file"] = firmware.GetFile();
    result["sha256"] = firmware.GetFileSha256();
    result["signature"] = firmware.GetSignature().Text();
    result["refused"] = firmware.GetSignature().Refused();
    nlohmann::ordered_json folderList = nlohmann::ordered_json::array();
    for (const KeyFolder& folder : folders)
        folderList.push_back({{"path", folder.Path}, {"present", folder.Present}});
    result["key_folders"] = folderList;
    nlohmann::ordered_json keyNames = nlohmann::ordered_json::array();
    for (const flash::TrustedKey& key : keys.Keys) keyNames.push_back(key.Name);
    result["keys"] = keyNames;
    result["key_problems"] = keys.Problems;
    out << result.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

void PrintText(const std::string& hexPath, const flash::CLoadedFirmware& firmware,
               const std::vector<KeyFolder>& folders, const flash::KeyRing& keys,
               std::ostream& out) {
    const flash::SignatureCheck& signature = firmware.GetSignature();
    // The signature's state is a text of the catalogue; a key's name, a folder and a key's
    // problem (the system's words) are values.
    const std::string state = EscapeControls(i18n::Tr(signature.Text()));
    out << "sha256: " << firmware.GetFileSha256() << '\n'
        << Say(N_("signature: %1"), {state}) << '\n';
    for (const KeyFolder& folder : folders)
        out << Say(folder.Present ? N_("key folder: %1") : N_("key folder: %1 (absent)"),
                   {EscapeControls(folder.Path)})
            << '\n';
    for (const flash::TrustedKey& key : keys.Keys)
        out << Say(N_("trusted key: %1"), {EscapeControls(key.Name)}) << '\n';
    for (const std::string& problem : keys.Problems)
        out << Say(N_("key problem: %1"), {EscapeControls(problem)}) << '\n';
    if (signature.Refused()) {
        out << Say(N_("%1: refused: %2 (download --allow-unsigned sends it anyway)"),
                   {EscapeControls(hexPath), state})
            << '\n';
    } else {
        out << Say(keys.Empty() ? N_("%1: would be sent (no key is trusted here)")
                                : N_("%1: would be sent"),
                   {EscapeControls(hexPath)})
            << '\n';
    }
}

}  // namespace

int Verify(const std::string& hexPath, bool json, std::ostream& out, std::ostream& err) {
    const std::vector<std::filesystem::path> folderPaths = flash::TrustedKeyFolders();
    const flash::KeyRing keys = flash::ReadKeyRing(folderPaths);
    std::optional<flash::CLoadedFirmware> firmware;
    if (const int status = LoadOrReport(firmware, hexPath, err, &keys); status != EXIT_OK)
        return status;
    const std::vector<KeyFolder> folders = DescribeFolders(folderPaths);
    if (json)
        PrintJson(*firmware, folders, keys, out);
    else
        PrintText(hexPath, *firmware, folders, keys, out);
    return firmware->GetSignature().Refused() ? EXIT_FINDINGS : EXIT_OK;
}

}  // namespace bravik::cli
