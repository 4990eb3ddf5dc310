// What the SHA-256 values and the signature cost a load: CLoadedFirmware::Read (the file hashed
// as it is read, the image once), then the same with the keys read and a signature beside the
// file verified, against the same reading, findings and checksum without either, on a typical
// firmware file (the 16 KiB image's) and on a 64 MiB one.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "bench/hex_files.h"
#include "flash/loaded_firmware.h"
#include "image/hex_reader.h"
#include "support/temp_dir.h"

namespace {

using bravik::bench::LargeFile;
using bravik::bench::TypicalFirmware;

// What a load did before the hashing: the reading with its findings, and the checksum.
void LoadWithoutHashing(benchmark::State& state, const std::string& content) {
    bravik::test::TempDir dir;
    const std::string path = dir.Write("bench.hex", content);
    for (auto _ : state) {
        bravik::HexDiagnosis diagnosis;
        const bravik::FirmwareImage image = bravik::ReadHexFile(path, &diagnosis);
        benchmark::DoNotOptimize(bravik::ImageChecksum(image));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content.size()));
}

// No key trusted: the hashing alone.
void LoadHashed(benchmark::State& state, const std::string& content) {
    bravik::test::TempDir dir;
    const std::string path = dir.Write("bench.hex", content);
    const bravik::flash::KeyRing none;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            bravik::flash::CLoadedFirmware::Read(path, nullptr, bravik::EHexInput::Stream, &none));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content.size()));
}

// The DER signature of `content` by the test key (tests/data/signatures/maker.key), as
// `openssl dgst -sha256 -sign` makes it.
std::string Sign(const std::string& content) {
    const std::string keyFile = std::string(BRAVIK_SOURCE_DIR) + "/tests/data/signatures/maker.key";
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(keyFile.c_str(), "r"), std::fclose);
    if (!file) throw std::runtime_error("cannot open " + keyFile);
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key(
        PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    std::size_t length = 0;
    if (!key || !context ||
        EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
        EVP_DigestSignUpdate(context.get(), content.data(), content.size()) != 1 ||
        EVP_DigestSignFinal(context.get(), nullptr, &length) != 1)
        throw std::runtime_error("cannot sign with " + keyFile);
    std::string signature(length, '\0');
    if (EVP_DigestSignFinal(context.get(), reinterpret_cast<unsigned char*>(signature.data()),
                            &length) != 1)
        throw std::runtime_error("cannot sign with " + keyFile);
    signature.resize(length);
    return signature;
}

// Keys trusted and a valid signature beside the file: the keys read (as every load reads the
// machine's), the file hashed and its signature verified.
void LoadVerified(benchmark::State& state, const std::string& content) {
    bravik::test::TempDir dir;
    const std::string path = dir.Write("bench.hex", content);
    dir.Write("bench.hex.sig", Sign(content));
    const std::filesystem::path keys =
        std::filesystem::path(BRAVIK_SOURCE_DIR) / "tests/data/signatures/keys";
    for (auto _ : state) {
        const bravik::flash::KeyRing ring = bravik::flash::ReadKeyRing({keys});
        const auto firmware =
            bravik::flash::CLoadedFirmware::Read(path, nullptr, bravik::EHexInput::Stream, &ring);
        if (firmware->GetSignature().State != bravik::flash::SignatureState::Valid)
            state.SkipWithError("the signature did not verify");
        benchmark::DoNotOptimize(firmware);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content.size()));
}

void BM_TypicalWithoutHashing(benchmark::State& state) {
    LoadWithoutHashing(state, TypicalFirmware());
}
BENCHMARK(BM_TypicalWithoutHashing)->Unit(benchmark::kMicrosecond);
void BM_TypicalHashed(benchmark::State& state) { LoadHashed(state, TypicalFirmware()); }
BENCHMARK(BM_TypicalHashed)->Unit(benchmark::kMicrosecond);
void BM_TypicalVerified(benchmark::State& state) { LoadVerified(state, TypicalFirmware()); }
BENCHMARK(BM_TypicalVerified)->Unit(benchmark::kMicrosecond);

void BM_LargeWithoutHashing(benchmark::State& state) { LoadWithoutHashing(state, LargeFile()); }
BENCHMARK(BM_LargeWithoutHashing)->Unit(benchmark::kMillisecond);
void BM_LargeHashed(benchmark::State& state) { LoadHashed(state, LargeFile()); }
BENCHMARK(BM_LargeHashed)->Unit(benchmark::kMillisecond);
void BM_LargeVerified(benchmark::State& state) { LoadVerified(state, LargeFile()); }
BENCHMARK(BM_LargeVerified)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
