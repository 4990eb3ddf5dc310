// The lines bravik-cli prints about flashes in progress and done, written once for download and
// watch, and what the signals received so far ask of the transfers.
#pragma once

#include <string>
#include <vector>

#include "flash/session.h"

namespace bravik::flash {
class CInterruptionGuard;
}

namespace bravik::cli {

using flash::CInterruptionGuard;
using flash::FlashOutcome;
using flash::JobView;

// What the signals counted by the guard ask: nothing yet; let the writes finish (the first
// SIGINT, SIGTERM or SIGHUP); stop them (a Ctrl-C after any first signal).
enum class Interruption { None, Finish, Stop };
Interruption Asked(const CInterruptionGuard& guard);

// The line for a first signal: the writes of `jobs` still running finish in about N s (from
// their progress), and Ctrl-C again stops them leaving incomplete firmware. `prefix` starts the
// sentence, e.g. "bravik-cli: ".
std::string FinishingLine(const std::vector<JobView>& jobs, const std::string& prefix);

// The line for a stop (Ctrl-Z) held off: the writes of `jobs` finish in about N s, and the
// program stops after them.
std::string StopHeldLine(const std::vector<JobView>& jobs, const std::string& prefix);

// "<device> <port>: Download successful!", or the failure's headline and reason on one line.
// Every line here shows names and reasons with their control characters escaped.
std::string ResultLine(const FlashOutcome& outcome);

// `word` as one word for a POSIX shell: as it is when it holds only characters no shell reads
// specially, else in single quotes.
std::string ShellWord(const std::string& word);

// "bravik-cli download FILE --path DEVICE", each name quoted for a shell when it needs it.
std::string RetryCommand(const std::string& hexPath, const std::string& device);

// A failed device's line for --all: "<device> <port>: <headline> <reason>; to retry: <the
// command that flashes that device again>".
std::string FailureLine(const FlashOutcome& outcome, const std::string& hexPath);

// The last line of a flash of several devices: "3 flashed, 1 failed: <port>" (each
// failed device by its port, or its path when the port is unknown).
std::string TallyLine(std::size_t succeeded, const std::vector<std::string>& failed);

// For a device stopped part-way: how to give it whole firmware again.
std::string RecoveryLine(const FlashOutcome& outcome, const std::string& hexPath);

}  // namespace bravik::cli
