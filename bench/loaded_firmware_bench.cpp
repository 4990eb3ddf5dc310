// What the SHA-256 values cost a load: CLoadedFirmware::Read (the file hashed as it is read, the
// image once) against the same reading, findings and checksum without them, on a typical
// firmware file and on a 64 MiB one.
#include <benchmark/benchmark.h>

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

void LoadHashed(benchmark::State& state, const std::string& content) {
    bravik::test::TempDir dir;
    const std::string path = dir.Write("bench.hex", content);
    for (auto _ : state) benchmark::DoNotOptimize(bravik::flash::CLoadedFirmware::Read(path));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content.size()));
}

void BM_TypicalWithoutHashing(benchmark::State& state) {
    LoadWithoutHashing(state, TypicalFirmware());
}
BENCHMARK(BM_TypicalWithoutHashing)->Unit(benchmark::kMicrosecond);
void BM_TypicalHashed(benchmark::State& state) { LoadHashed(state, TypicalFirmware()); }
BENCHMARK(BM_TypicalHashed)->Unit(benchmark::kMicrosecond);

void BM_LargeWithoutHashing(benchmark::State& state) { LoadWithoutHashing(state, LargeFile()); }
BENCHMARK(BM_LargeWithoutHashing)->Unit(benchmark::kMillisecond);
void BM_LargeHashed(benchmark::State& state) { LoadHashed(state, LargeFile()); }
BENCHMARK(BM_LargeHashed)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
