// Lines about flashes, and the meaning of the signals counted.
#include "cli/flash_messages.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string_view>

#include "cli/commands.h"
#include "cli/operator_line.h"
#include "cli/terminal_text.h"
#include "download/protocol.h"
#include "flash/interruption.h"
#include "flash/texts.h"
#include "i18n/marker.h"
#include "i18n/translate.h"

namespace bravik::cli {
namespace {

using namespace std::chrono_literals;

// A data report and its pause take a little over the nominal millisecond on a real machine.
constexpr auto TIME_PER_REPORT = 1200us;
// Before data report 0 is written: the pauses after the command and after the first report.
constexpr auto TIME_BEFORE_DATA = PAUSE_AFTER_COMMAND + PAUSE_AFTER_FIRST_DATA;

// The seconds a job still needs, from its progress.
std::chrono::microseconds TimeLeft(const JobView& job) {
    const std::int32_t progress = job.Progress;
    const auto written = static_cast<std::int64_t>(progress) * DATA_REPORT_COUNT / PROGRESS_DONE;
    const auto left = std::max<std::int64_t>(DATA_REPORT_COUNT - written, 0);
    return left * TIME_PER_REPORT + (progress == 0 ? TIME_BEFORE_DATA : 0ms);
}

// `one` (%1 the device, %2 the seconds) for a single write, else `many` (%1 the number of
// devices): "the write to <device> finishes in about N s...", in the operator's language.
std::string WritesFinish(const std::vector<JobView>& jobs, const char* one, const char* many) {
    std::chrono::microseconds longest{0};
    for (const JobView& job : jobs) longest = std::max(longest, TimeLeft(job));
    const std::string seconds = std::to_string(
        std::max<std::int64_t>(1, std::chrono::ceil<std::chrono::seconds>(longest).count()));
    if (jobs.size() == 1)
        return Say(one, {EscapeControls(flash::DeviceLabel(jobs[0].Device, {})), seconds});
    return Say(many, {std::to_string(jobs.size()), seconds});
}

}  // namespace

Interruption Asked(const CInterruptionGuard& guard) {
    if (guard.SignalCount() == 0) return Interruption::None;
    if (guard.StopAsked()) return Interruption::Stop;
    return Interruption::Finish;
}

std::string FinishingLine(const std::vector<JobView>& jobs, const std::string& prefix) {
    return prefix + WritesFinish(jobs,
                                 N_("the write to %1 finishes in about %2 s; Ctrl-C again stops it "
                                    "and leaves the device with incomplete firmware"),
                                 N_("the writes to %1 devices finish in about %2 s; Ctrl-C again "
                                    "stops them and leaves the devices with incomplete firmware"));
}

std::string StopHeldLine(const std::vector<JobView>& jobs, const std::string& prefix) {
    return prefix +
           WritesFinish(jobs,
                        N_("the write to %1 finishes in about %2 s; the program stops (Ctrl-Z) "
                           "after it"),
                        N_("the writes to %1 devices finish in about %2 s; the program stops "
                           "(Ctrl-Z) after them"));
}

std::string ResultLine(const FlashOutcome& outcome) {
    // The headline and the reason as the operator reads them (the record keeps them English).
    std::string line = flash::DeviceLabel(outcome.Device, outcome.Port) + ": " +
                       i18n::Tr(flash::Headline(outcome));
    // Appended in two steps: GCC 12 warns falsely (-Wrestrict) of " " + a returned string.
    if (!outcome.Reason.empty()) {
        line += ' ';
        line += i18n::Tr(outcome.Reason);
    }
    return EscapeControls(line);
}

std::string ShellWord(const std::string& word) {
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
               std::string_view("_./:@%+=,-").find(c) != std::string_view::npos;
    });
    if (plain) return word;
    std::string quoted = "'";
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string RetryCommand(const std::string& hexPath, const std::string& device) {
    return "bravik-cli download " + ShellWord(hexPath) + " --path " + ShellWord(device);
}

std::string FailureLine(const FlashOutcome& outcome, const std::string& hexPath) {
    std::string reason = outcome.Reason;
    while (!reason.empty() && reason.back() == '.') reason.pop_back();
    std::string line = flash::DeviceLabel(outcome.Device, outcome.Port) + ": " +
                       i18n::Tr(flash::Headline(outcome));
    if (!reason.empty()) {
        line += ' ';
        line += i18n::Tr(reason);
    }
    return EscapeControls(i18n::FillTemplate(i18n::Tr(N_("%1; to retry: %2")),
                                             {line, RetryCommand(hexPath, outcome.Device)}));
}

std::string RecoveryLine(const FlashOutcome& outcome, const std::string& hexPath) {
    return EscapeControls("bravik-cli: " +
                          Say(N_("%1 now holds incomplete firmware; to recover it: %2"),
                              {outcome.Device, RetryCommand(hexPath, outcome.Device)}));
}

std::string TallyLine(std::size_t succeeded, const std::vector<std::string>& failed) {
    std::string line =
        i18n::Tr(TallyText(static_cast<unsigned>(succeeded), static_cast<unsigned>(failed.size())));
    for (std::size_t i = 0; i < failed.size(); ++i) line += (i ? ", " : ": ") + failed[i];
    return EscapeControls(line);
}

}  // namespace bravik::cli
