// Placeholder until this platform verifies: no folders, no key parses, nothing verifies.
#include "flash/signature.h"

namespace bravik::flash {

std::vector<std::filesystem::path> TrustedKeyFolders() { return {}; }

std::optional<TrustedKey> ParsePublicKey(std::string, std::string_view, std::string* problem) {
    if (problem) *problem = "keys are not read on this platform yet";
    return std::nullopt;
}

SignatureCheck VerifySignature(const KeyRing& keys, std::span<const std::byte>,
                               const std::optional<std::vector<std::byte>>& signature) {
    return JudgeSignature(keys, signature, std::nullopt);
}

}  // namespace bravik::flash
