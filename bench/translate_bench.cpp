// What showing a text in the operator's language costs: the windows translate every label they
// refresh, so a station with many rows asks many times a second. From a text found whole (the
// floor) to filled texts matched against every template, a reason inside a reason, a finding
// behind a line number, and a line nothing in the catalogue explains (the most work); each asked
// for the first time (a value never seen: 5000 of them, more than the lookup keeps) and again
// (what a refresh asks).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "i18n/translate.h"

namespace bravik {
namespace {

constexpr int DISTINCT = 5000;

// `pattern` with %d as first, first + 1, ... first + DISTINCT - 1.
std::vector<std::string> Texts(const char* pattern, int first = 0) {
    std::vector<std::string> texts;
    for (int i = first; i < first + DISTINCT; ++i) {
        char text[512];
        std::snprintf(text, sizeof text, pattern, i);
        texts.emplace_back(text);
    }
    return texts;
}

void First(benchmark::State& state, const char* pattern) {
    // Values of their own at each run: a repetition would otherwise ask what the last one left
    // kept, when it took fewer than the lookup keeps.
    static int runs = 0;
    const std::vector<std::string> texts = Texts(pattern, ++runs * DISTINCT);
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(i18n::Translate("de", texts[next]));
        next = (next + 1) % texts.size();
    }
}

void Again(benchmark::State& state, const char* pattern) {
    const std::string text = Texts(pattern).front();
    for (auto _ : state) benchmark::DoNotOptimize(i18n::Translate("de", text));
}

constexpr const char* WHOLE = "Can't open device!";
constexpr const char* FILLED = "Written to /dev/hidraw%d on port 1-2";
constexpr const char* REASON_IN_REASON =
    "A report was not accepted (Input/output error; the transfer stopped after data report %d of "
    "512, so the device now holds incomplete firmware: download again to recover it).";
constexpr const char* FINDING_ON_LINE =
    "line %d: wrong checksum: the record says FF, its bytes give CE";
constexpr const char* NOTHING_MATCHES = "/tmp/bravik-test/machine/dev/hidraw%d  (no name)";

BENCHMARK_CAPTURE(Again, whole, WHOLE);
BENCHMARK_CAPTURE(First, filled, FILLED);
BENCHMARK_CAPTURE(Again, filled, FILLED);
BENCHMARK_CAPTURE(First, reason_in_reason, REASON_IN_REASON);
BENCHMARK_CAPTURE(Again, reason_in_reason, REASON_IN_REASON);
BENCHMARK_CAPTURE(First, finding_on_line, FINDING_ON_LINE);
BENCHMARK_CAPTURE(Again, finding_on_line, FINDING_ON_LINE);
BENCHMARK_CAPTURE(First, nothing_matches, NOTHING_MATCHES);
BENCHMARK_CAPTURE(Again, nothing_matches, NOTHING_MATCHES);

}  // namespace
}  // namespace bravik

BENCHMARK_MAIN();
