// Speed of the Intel HEX reader on a typical firmware file and on a large one, without and with
// the diagnosis made in the same pass (the "Diagnosed" cases).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/hex_files.h"
#include "image/hex_reader.h"
#include "support/temp_dir.h"

namespace {

using bravik::bench::LargeFile;
using bravik::bench::TypicalFirmware;

void ReadFile(benchmark::State& state, const std::string& content) {
    bravik::test::TempDir dir;
    const std::string path = dir.Write("bench.hex", content);
    for (auto _ : state) benchmark::DoNotOptimize(bravik::ReadHexFile(path));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content.size()));
}

void ReadFileDiagnosed(benchmark::State& state, const std::string& content) {
    bravik::test::TempDir dir;
    const std::string path = dir.Write("bench.hex", content);
    bravik::HexDiagnosis diagnosis;
    for (auto _ : state) benchmark::DoNotOptimize(bravik::ReadHexFile(path, &diagnosis));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content.size()));
}

void BM_TypicalFirmware(benchmark::State& state) { ReadFile(state, TypicalFirmware()); }
BENCHMARK(BM_TypicalFirmware)->Unit(benchmark::kMicrosecond);

void BM_TypicalFirmwareDiagnosed(benchmark::State& state) {
    ReadFileDiagnosed(state, TypicalFirmware());
}
BENCHMARK(BM_TypicalFirmwareDiagnosed)->Unit(benchmark::kMicrosecond);

void BM_LargeFile(benchmark::State& state) { ReadFile(state, LargeFile()); }
BENCHMARK(BM_LargeFile)->Unit(benchmark::kMillisecond);

void BM_LargeFileDiagnosed(benchmark::State& state) { ReadFileDiagnosed(state, LargeFile()); }
BENCHMARK(BM_LargeFileDiagnosed)->Unit(benchmark::kMillisecond);

// One 64 MiB line: constant memory, block reads.
void BM_OneHugeLine(benchmark::State& state) {
    ReadFile(state, ":10000000" + std::string(64u << 20, 'A') + "\n");
}
BENCHMARK(BM_OneHugeLine)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
