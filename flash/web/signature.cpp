// The page's core: WebAssembly has no platform crypto, so keys are neither read nor verified
// here. scripts/web --key builds the trusted keys into the site (keys.json), the page's reader
// worker imports and verifies with WebCrypto, and the core judges what it found with
// JudgeSignature (web/core/bravik_core.cpp's setSignature), as every platform's verifying ends.
#include "flash/signature.h"

namespace bravik::flash {

// The page has no key folders: its keys come with the site.
std::vector<std::filesystem::path> TrustedKeyFolders() { return {}; }

// Nor files to trust.
std::string FolderTrustProblem(const std::filesystem::path&) {
    return "the page has no keys folder";
}
std::optional<std::string> ReadTrustedKeyFile(const std::filesystem::path&, std::string& problem) {
    problem = "the page has no keys folder";
    return std::nullopt;
}

std::optional<TrustedKey> ParsePublicKey(std::string, std::string_view, std::string* problem) {
    if (problem) *problem = "the page's keys are built into the site (scripts/web --key)";
    return std::nullopt;
}

// Nothing verifies in the core: a signature is judged as one no trusted key verified. The page
// never asks; it verifies with WebCrypto and hands its finding to JudgeSignature.
bool KeyVerifies(const TrustedKey&, std::span<const std::byte>, std::span<const std::byte>) {
    return false;
}

}  // namespace bravik::flash
