// Where the enumeration's debugger lines go; the platform provides the default sink.
#include <atomic>

#include "device/hid_platform.h"

namespace bravik {

void WriteDefaultDebugLine(const std::string& line);  // device/<platform>/

namespace {
std::atomic<DebugSink> g_sink{nullptr};
}

void WriteDebugLine(const std::string& line) {
    if (DebugSink sink = g_sink.load()) {
        sink(line);
    } else {
        WriteDefaultDebugLine(line);
    }
}

DebugSink SetDebugSink(DebugSink sink) { return g_sink.exchange(sink); }

}  // namespace bravik
