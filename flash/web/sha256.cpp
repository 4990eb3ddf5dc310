// The page's core: WebAssembly has no platform crypto, so it hashes nothing. The page computes
// both SHA-256 values with WebCrypto and hands them to the core (CLoadedFirmware::SetSha256), so
// the record line is still the engine's.
#include "flash/sha256.h"

namespace bravik::flash {

struct CSha256::SState {};

CSha256::CSha256() = default;
CSha256::~CSha256() = default;
void CSha256::Update(std::span<const std::byte>) {}
std::string CSha256::FinishHex() { return {}; }

}  // namespace bravik::flash
