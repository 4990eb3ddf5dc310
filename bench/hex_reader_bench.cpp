// Speed of the Intel HEX reader on a typical firmware file and on a large one, without and with
// the diagnosis made in the same pass (the "Diagnosed" cases).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "image/hex_reader.h"
#include "support/temp_dir.h"

namespace {

// A full image as 16-byte data records, like the device's firmware files.
std::string TypicalFirmware() {
    std::string text;
    char line[64];
    for (unsigned address = 0; address < bravik::IMAGE_SIZE; address += 16) {
        std::snprintf(line, sizeof line, ":10%04X00", address);
        text += line;
        unsigned sum = 0x10 + (address >> 8) + (address & 0xFF);
        for (unsigned i = 0; i < 16; ++i) {
            const unsigned byte = (address + i * 7) & 0xFF;
            std::snprintf(line, sizeof line, "%02X", byte);
            text += line;
            sum += byte;
        }
        std::snprintf(line, sizeof line, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
        text += line;
    }
    return text + ":00000001FF\r\n";
}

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

// 64 MiB: the typical file's records repeated (later records overwrite earlier ones).
std::string LargeFile() {
    const std::string typical = TypicalFirmware();
    std::string body = typical.substr(0, typical.size() - 13);  // without the end record
    std::string content;
    while (content.size() < (64u << 20)) content += body;
    return content + ":00000001FF\r\n";
}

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
