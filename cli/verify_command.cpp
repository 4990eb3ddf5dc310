// bravik-cli verify: a file's signature as the machine's keys judge it, and the answer download
// would give: the same one check, the same reason, in text or JSON.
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

// One searched folder as both printers show it. Path is UTF-8 and still unescaped: PrintText
// escapes it for the terminal, while PrintJson leaves the quoting to the JSON library.
struct KeyFolder {
    std::string Path;
    bool Present = false;
};

// Keeps the order of `folders`, and keeps absent ones too, so the reader sees where a key could be
// put.
std::vector<KeyFolder> DescribeFolders(const std::vector<std::filesystem::path>& folders) {
    std::vector<KeyFolder> described;
    for (const std::filesystem::path& folder : folders) {
        std::error_code error;
        // With the error_code overload a folder that cannot be examined does not throw; it counts
        // as not present, as does a path that names a plain file.
        described.push_back({Utf8FromPath(folder), std::filesystem::is_directory(folder, error)});
    }
    return described;
}

void PrintJson(const flash::CLoadedFirmware& firmware, const flash::FlashCheck& check,
               const std::vector<KeyFolder>& folders, const flash::KeyRing& keys,
               std::ostream& out) {
    // ordered_json writes the members in the order they are added here; the plain json type would
    // sort them by name.
    nlohmann::ordered_json result;
    result["file"] = firmware.GetFile();
    result["sha256"] = firmware.GetFileSha256();
    result["signature"] = firmware.GetSignature().Text();
    // The member is left out rather than written empty, so a consumer tests for its presence;
    // "reason" below works the same way.
    if (!firmware.GetSignature().KeyFingerprint.empty())
        result["key"] = firmware.GetSignature().KeyFingerprint;
    result["refused"] = !check.Allowed();
    if (!check.Allowed()) result["reason"] = check.Reason;
    nlohmann::ordered_json folderList = nlohmann::ordered_json::array();
    for (const KeyFolder& folder : folders)
        folderList.push_back({{"path", folder.Path}, {"present", folder.Present}});
    result["key_folders"] = folderList;
    // Both arrays are filled in one loop, so keys[i] and key_fingerprints[i] describe the same
    // key. Skipping an entry in only one of them would break that pairing.
    nlohmann::ordered_json keyNames = nlohmann::ordered_json::array();
    nlohmann::ordered_json fingerprints = nlohmann::ordered_json::array();
    for (const flash::TrustedKey& key : keys.Keys) {
        keyNames.push_back(key.Name);
        fingerprints.push_back(key.Fingerprint);
    }
    result["keys"] = keyNames;
    result["key_fingerprints"] = fingerprints;
    result["key_problems"] = keys.Problems;
    // By default dump throws on a string that is not valid UTF-8, which a file name can be; the
    // replace handler puts U+FFFD there instead. The false leaves non-ASCII characters unescaped.
    out << result.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

void PrintText(const std::string& hexPath, const flash::CLoadedFirmware& firmware,
               const flash::FlashCheck& check, const std::vector<KeyFolder>& folders,
               const flash::KeyRing& keys, std::ostream& out) {
    const flash::SignatureCheck& signature = firmware.GetSignature();
    // The signature's state is a text of the catalogue; a key's name, a folder and a key's
    // problem (the system's words) are values.
    const std::string state = EscapeControls(i18n::Tr(signature.Shown()));
    out << "sha256: " << firmware.GetFileSha256() << '\n'
        << Say(N_("signature: %1"), {state}) << '\n';
    if (!signature.KeyFingerprint.empty())
        out << Say(N_("key: %1"), {signature.KeyFingerprint}) << '\n';
    // Each state has its own whole sentence in the catalogue, so a translation need not be pieced
    // together around "(absent)".
    for (const KeyFolder& folder : folders)
        out << Say(folder.Present ? N_("key folder: %1") : N_("key folder: %1 (absent)"),
                   {EscapeControls(folder.Path)})
            << '\n';
    for (const flash::TrustedKey& key : keys.Keys)
        out << Say(N_("trusted key: %1 (%2)"), {EscapeControls(key.Name), key.Fingerprint}) << '\n';
    for (const std::string& problem : keys.Problems)
        out << Say(N_("key problem: %1"), {EscapeControls(problem)}) << '\n';
    // download's own words for its refusal, which name the file.
    if (!check.Allowed())
        out << Say(N_("refused: %1"), {DescribeRefusal(check)}) << '\n';
    else
        out << Say(N_("%1: would be sent"), {EscapeControls(hexPath)}) << '\n';
}

}  // namespace

// The key ring is read once and used both to load the file and to print the keys, so the keys
// listed are the ones the signature was judged with.
int Verify(const std::string& hexPath, const ExpectedFirmware& expected, bool json,
           std::ostream& out, std::ostream& err) {
    const std::vector<std::filesystem::path> folderPaths = flash::TrustedKeyFolders();
    const flash::KeyRing keys = flash::ReadKeyRing(folderPaths);
    std::optional<flash::CLoadedFirmware> firmware;
    // On failure nothing is written to `out`, not even a JSON object; past this point `firmware`
    // is dereferenced without another test.
    if (const int status = LoadOrReport(firmware, hexPath, err, &keys); status != EXIT_OK)
        return status;
    // The pin has to be in place before Check runs, or the verdict would not take the expected
    // checksum into account.
    firmware->SetPin({expected.Checksum, flash::PIN_COMMAND_LINE, expected.Sha256});
    // The check download makes, with no --force or --allow-unsigned.
    const flash::FlashCheck check = firmware->Check(flash::FlashConsent{});
    const std::vector<KeyFolder> folders = DescribeFolders(folderPaths);
    if (json)
        PrintJson(*firmware, check, folders, keys, out);
    else
        PrintText(hexPath, *firmware, check, folders, keys, out);
    // The status comes from the same check that was printed, so in JSON "refused": true goes with
    // exit 6 and false with EXIT_OK.
    return check.Allowed() ? EXIT_OK : EXIT_FINDINGS;
}

}  // namespace bravik::cli
