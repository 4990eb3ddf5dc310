// bravik-sim: a simulated 0E8F:310D device (and a few other HID devices) in a folder, for
// watching and checking a download without hardware.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "image/bin_writer.h"
#include "image/errors.h"
#include "tools/simulator/device_tree.h"

namespace {

using namespace bravik::sim;
using namespace std::chrono_literals;

// Turns a command line into a simulated device tree and keeps it alive until there is a reason to
// stop. Options go into settings, texts that name a target are resolved once the number of targets
// is known, and plug events are sorted by time; then the stop signals are blocked, the tree is
// built and its contents are printed for the host. One loop on the main thread takes signals,
// ended transfers, due events and stdin in turn, so plugging stays on one thread, as the tree
// requires. Leaving the loop, by return or exception, destroys the tree and so removes its
// folders.
const char* Kind(TreeEntry::Node node) {
    switch (node) {
        case TreeEntry::Node::Terminal:
            return "target (pseudo-terminal)";
        case TreeEntry::Node::Unopenable:
            return "cannot be opened";
        case TreeEntry::Node::File:
            break;
    }
    // File breaks out of the switch to here rather than through a default label, so a compiler can
    // still warn when an enumerator is added and not handled.
    return "file";
}

// Longest wait in the main loop: how soon a finished transfer or a signal is seen.
constexpr auto LOOP_TICK = 50ms;

// "VALUE[:TARGET]" from the command line: the value, and the target (an index or hidraw<N>)
// or every target when none is named.
struct TargetedValue {
    double Value;
    std::optional<std::size_t> Target;
};

// Names a target as CDeviceTree::FindTarget does, but from the count alone, since no tree exists
// yet while the command line is read. With two or more targets, "3:hidraw12" gives Value 3 and
// Target 1, because TargetNumber(1) is 7 + 5 * 1 = 12; "3:hidraw8" matches no target and is
// refused. `fraction` allows values such as 1.5.
TargetedValue ParseTargeted(const std::string& text, std::size_t targetCount, bool fraction) {
    const std::size_t colon = text.find(':');
    const std::string value = text.substr(0, colon);
    TargetedValue result{};
    try {
        std::size_t used = 0;
        result.Value = fraction ? std::stod(value, &used) : double(std::stoul(value, &used));
        // The parsers stop quietly at the first character they cannot use, so the count of used
        // characters must cover the whole text: as a whole number, "2.5" uses one of three and is
        // refused. The throw lands in the handler below, which turns it into a command-line error.
        if (used != value.size() || result.Value < 0) throw std::invalid_argument(value);
    } catch (const std::exception&) {
        throw CLI::ValidationError(text, "not a number: " + value);
    }
    if (colon == std::string::npos) return result;
    std::string_view name = std::string_view(text).substr(colon + 1);
    const bool byNumber = name.starts_with("hidraw");
    if (byNumber) name.remove_prefix(6);
    std::size_t n = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), n);
    // The name must be digits to its end: "1x" stops at the x, and "5:" leaves an empty name. Both
    // keep Target empty and end in the error below, not in "every target", which takes a text
    // without a colon.
    if (!name.empty() && error == std::errc{} && end == name.data() + name.size()) {
        for (std::size_t i = 0; i < targetCount; ++i)
            if (byNumber ? TargetNumber(i) == n : i == n) result.Target = i;
    }
    if (!result.Target) throw CLI::ValidationError(text, "no such target");
    return result;
}

struct PlugEvent {
    // Counted from the construction of the serve loop, not from program start.
    Clock::duration At;
    bool Plug;
    std::optional<std::size_t> Target;  // every target when empty
};

// Shared by the schedule and the stdin control. A plug or unplug that changes nothing is reported
// on stderr and the simulator goes on; it does not affect the exit status.
void ApplyPlug(CDeviceTree& tree, std::size_t i, bool plug) {
    const std::string name = "hidraw" + std::to_string(tree.TargetEntry(i).Number);
    if (plug ? tree.Plug(i) : tree.Unplug(i)) {
        if (plug)
            std::cout << "plugged " << name << " at " << tree.Target(i).Node().string()
                      << std::endl;
        else
            std::cout << "unplugged " << name << std::endl;
    } else {
        std::cerr << "bravik-sim: " << name
                  << (plug ? " is plugged in already" : " is not plugged in") << std::endl;
    }
}

// One line of the control on stdin: "plug N", "unplug N" (N an index or hidraw<N>) or "quit".
// Returns false for quit.
bool Control(CDeviceTree& tree, std::string_view line) {
    // Input with CRLF line ends leaves a carriage return here, which would keep "quit" or a target
    // name from matching.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line == "quit") return false;
    const std::size_t space = line.find(' ');
    const std::string_view verb = line.substr(0, space);
    // Everything after the first space is the name, and FindTarget accepts no stray characters:
    // "plug hidraw12" works, while "plug" alone or "plug  1" with two spaces gives no target and
    // ends in the message below. An empty line is ignored silently.
    const auto target =
        space == std::string_view::npos ? std::nullopt : tree.FindTarget(line.substr(space + 1));
    if ((verb == "plug" || verb == "unplug") && target)
        ApplyPlug(tree, *target, verb == "plug");
    else if (!line.empty())
        std::cerr << "bravik-sim: not understood (plug N, unplug N, quit): " << line << std::endl;
    return true;
}

// The per-target options as given ("VALUE[:TARGET]" texts), resolved once the number of
// targets is known.
struct TargetedOptions {
    // From --targets, or worked out by ResolveTargets when that option is absent; ParseTargeted
    // needs the final number to check target names.
    std::size_t TargetCount = 0;
    bool TargetsGiven = false;
    std::vector<std::uint16_t> Lengths;
    bool LengthsGiven = false;
    std::vector<std::string> PlugAt, UnplugAt, StallAt, LatePermissions, NodeDelay, DevDelay;
};

// What bravik-sim was asked to do.
struct SimulatorSettings {
    std::string Root, ImageOut;
    TreeOptions Tree;
    std::size_t StopAfter = 0;  // exit after this many transfers have ended; 0: never
    // Sorted by time; the serve loop walks it once from front to back and relies on that order.
    std::vector<PlugEvent> Schedule;
};

// Targets one by one as soon as anything is given per target; otherwise the tree's own choice
// from --second-target and --no-target. Throws CLI::ValidationError.
void ResolveTargets(TargetedOptions& given, TreeOptions& tree) {
    const bool perTarget = given.TargetsGiven || given.LengthsGiven || !given.PlugAt.empty() ||
                           !given.UnplugAt.empty() || !given.StallAt.empty() ||
                           !given.LatePermissions.empty() || !given.NodeDelay.empty() ||
                           !given.DevDelay.empty();
    if (perTarget) {
        // Without --targets the list of lengths sets the count, so 65,9,65,33 makes four targets.
        // Without lengths either, the two flags count as 0 or 1 each: the default command line
        // gives 1, and --second-target makes it 2.
        if (!given.TargetsGiven)
            given.TargetCount = given.LengthsGiven ? given.Lengths.size()
                                                   : std::size_t{tree.WorkingTarget} +
                                                         std::size_t{tree.SecondTarget};
        if (given.LengthsGiven && given.Lengths.size() != given.TargetCount)
            throw CLI::ValidationError("--report-lengths",
                                       std::to_string(given.Lengths.size()) + " lengths for " +
                                           std::to_string(given.TargetCount) + " targets");
        // Each target starts as a copy of the common options, so hang-up, tolerance and stall
        // timeout must already be in tree.Target; changes made there later would not reach the
        // copies.
        tree.Targets.assign(given.TargetCount, tree.Target);
        for (std::size_t i = 0; i < given.Lengths.size(); ++i)
            tree.Targets[i].ReportLength = given.Lengths[i];
    }
    // Applies the values in the order given, so for one target a later value replaces an earlier
    // one: "--stall-at 5 --stall-at 9:1" gives 9 to target 1 and 5 to the others. When nothing was
    // given per target the lists are empty and tree.Targets, which then has no elements, is not
    // indexed.
    const auto each = [&](const std::vector<std::string>& values, auto apply) {
        for (const std::string& text : values) {
            const TargetedValue v = ParseTargeted(text, given.TargetCount, false);
            for (std::size_t i = 0; i < given.TargetCount; ++i)
                if (!v.Target || *v.Target == i) apply(tree.Targets[i], v.Value);
        }
    };
    each(given.StallAt, [](TargetOptions& t, double k) {
        // The range is checked here because the option itself holds text that may end in
        // ":TARGET", which a numeric range check on the option could not read.
        if (k > 2047) throw CLI::ValidationError("--stall-at", "K is 0 to 2047");
        t.StallAt = static_cast<std::uint32_t>(k);
    });
    each(given.LatePermissions, [](TargetOptions& t, double ms) {
        t.LatePermissions = std::chrono::milliseconds(static_cast<long>(ms));
    });
    each(given.NodeDelay, [](TargetOptions& t, double ms) {
        t.NodeDelay = std::chrono::milliseconds(static_cast<long>(ms));
    });
    each(given.DevDelay, [](TargetOptions& t, double ms) {
        t.DevDelay = std::chrono::milliseconds(static_cast<long>(ms));
    });
}

// The --plug-at and --unplug-at events in time order; a target whose first event is a plug
// starts absent. Throws CLI::ValidationError.
std::vector<PlugEvent> PlugSchedule(const TargetedOptions& given, TreeOptions& tree) {
    // ResolveTargets must have run before: it settles TargetCount and sizes tree.Targets, which is
    // indexed below.
    std::vector<PlugEvent> schedule;
    for (const bool plug : {true, false})
        for (const std::string& text : plug ? given.PlugAt : given.UnplugAt) {
            const TargetedValue v = ParseTargeted(text, given.TargetCount, true);
            schedule.push_back({std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::duration<double>(v.Value)),
                                plug, v.Target});
        }
    // Stable, with plugs collected before unplugs, so at equal times the plug comes first:
    // "--plug-at 2 --unplug-at 2" plugs the target in at 2 s and takes it out right after.
    std::stable_sort(schedule.begin(), schedule.end(),
                     [](const PlugEvent& a, const PlugEvent& b) { return a.At < b.At; });
    for (std::size_t i = 0; i < given.TargetCount; ++i) {
        // An event without a target counts for each of them. With two targets, "--plug-at 1:0
        // --unplug-at 3" makes a plug the first event of target 0, which starts absent, and the
        // unplug at 3 s the first of target 1, which starts plugged in.
        const auto first = std::find_if(schedule.begin(), schedule.end(),
                                        [&](auto& e) { return !e.Target || *e.Target == i; });
        if (first != schedule.end() && first->Plug) tree.Targets[i].PluggedAtStart = false;
    }
    return schedule;
}

// The command line into `settings`; on --help or a mistake, the exit status after CLI11 has
// said why.
std::optional<int> ParseCommandLine(int argc, char** argv, SimulatorSettings& settings) {
    CLI::App app{
        "Simulates the 0E8F:310D device and other HID devices in a folder. Point "
        "bravik-cli at it with the printed BRAVIK_SYSFS and BRAVIK_DEV, then download. "
        "Reads lines on stdin while running: plug N, unplug N (N a target's index or "
        "hidraw<number>), quit.",
        "bravik-sim"};
    TreeOptions& options = settings.Tree;
    TargetedOptions given;
    std::uint32_t hangUpAt = 0;
    long toleranceMs = 50, stallMs = 2000;
    bool once = false;
    app.add_option("--root", settings.Root, "folder for the device tree (gets sys/ and dev/)")
        ->required();
    app.add_option("--report-length", options.Target.ReportLength,
                   "output report length of every target, report-ID byte included (below 9 a "
                   "host must refuse)")
        ->check(CLI::Range(2, 4096))
        ->default_val(65);
    auto* targetsOption =
        app.add_option("--targets", given.TargetCount,
                       "N working targets: hidraw7, hidraw12, hidraw17... on ports 5.1, 5.2...")
            ->check(CLI::Range(std::size_t{0}, MAX_TARGETS));
    auto* lengthsOption = app.add_option("--report-lengths", given.Lengths,
                                         "each target's output report length, e.g. 65,9,65,33 "
                                         "(without --targets: as many targets)")
                              ->delimiter(',')
                              ->check(CLI::Range(2, 4096));
    app.add_flag("--report-ids", options.ReportIds, "the target's descriptor numbers its reports");
    app.add_flag("--second-target", options.SecondTarget, "a second target after the first");
    app.add_flag("--unopenable-target", options.UnopenableTarget,
                 "a target before the first whose node cannot be opened");
    app.add_flag(
        "--no-target", [&](std::int64_t) { options.WorkingTarget = false; },
        "leave out the working target (with --unopenable-target: only that one)");
    auto* hangUp = app.add_option("--hangup-at", hangUpAt,
                                  "unplug when data report K arrives (K and later never received)")
                       ->check(CLI::Range(0, 2047));
    // Without allow_extra_args(false) a vector option would also take the values that follow its
    // first one; here each use of the option takes one value, and repeating the option adds
    // another.
    const auto repeatable = [&](const char* name, std::vector<std::string>& into,
                                const char* text) {
        app.add_option(name, into, text)->allow_extra_args(false);
    };
    repeatable("--plug-at", given.PlugAt,
               "SECONDS[:TARGET]: plug the target in (a target plugged first starts absent)");
    repeatable("--unplug-at", given.UnplugAt, "SECONDS[:TARGET]: unplug the target");
    repeatable("--stall-at", given.StallAt,
               "K[:TARGET]: stop reading before data report K of each transfer, until unplugged");
    repeatable("--late-permissions", given.LatePermissions,
               "MS[:TARGET]: on each plug the node has mode 000 for MS ms, then 0660");
    repeatable("--node-delay", given.NodeDelay,
               "MS[:TARGET]: on each plug the node appears MS ms after the sysfs entry");
    repeatable("--dev-delay", given.DevDelay,
               "MS[:TARGET]: on each plug the sysfs entry's dev attribute appears MS ms after the "
               "entry, as the kernel adds it");
    app.add_option("--image-out", settings.ImageOut,
                   "write the image of each transfer to FILE (raw, 16,384 bytes)");
    app.add_option("--tolerance-ms", toleranceMs,
                   "the longest a report may reach the simulator after it was written; the pauses "
                   "are checked against arrival times within this margin")
        ->default_val(50);
    app.add_option("--stall-timeout-ms", stallMs, "silence that ends a transfer")
        ->default_val(2000);
    app.add_flag("--once", once,
                 "exit once a transfer has ended and no other is under way: 0 when every one was "
                 "complete and correct");
    app.add_option("--transfers", settings.StopAfter,
                   "as --once, after N transfers have ended (on any targets)")
        ->check(CLI::PositiveNumber);
    // Resolving the targets stays inside the try block, so a bad target name or a wrong number of
    // lengths is reported by CLI11 like a mistake it found itself.
    try {
        app.parse(argc, argv);
        // Report 0 is a valid place to hang up, so the number alone cannot tell whether the option
        // was given; the option object is asked instead.
        if (*hangUp) options.Target.HangUpAt = hangUpAt;
        options.Target.Tolerance = std::chrono::milliseconds(toleranceMs);
        options.Target.StallTimeout = std::chrono::milliseconds(stallMs);
        // An explicit --transfers wins over --once: with both and N = 3, the simulator waits for
        // three transfers.
        if (once && settings.StopAfter == 0) settings.StopAfter = 1;
        given.TargetsGiven = bool(*targetsOption);
        given.LengthsGiven = bool(*lengthsOption);
        // The order matters: the common options above are copied into each target here, and
        // PlugSchedule then needs the final count and the sized list.
        ResolveTargets(given, options);
        settings.Schedule = PlugSchedule(given, options);
    } catch (const CLI::Error& error) {
        // --help arrives here as well, since CLI11 throws for it; exit() prints the help or the
        // error and returns the matching status.
        return app.exit(error);
    }
    return std::nullopt;
}

// The lines that tell a host where the tree is and what it holds.
void PrintTree(CDeviceTree& tree) {
    // The first two lines are shell commands and the rest begin with '#', so the whole output can
    // be pasted into a shell or evaluated by one.
    std::cout << "export BRAVIK_SYSFS=" << tree.Sysfs().string() << '\n'
              << "export BRAVIK_DEV=" << tree.Dev().string() << '\n';
    for (const TreeEntry& e : tree.Entries()) {
        // Empty for the keyboard, mouse and other entries that are not working targets, so these
        // are not marked as unplugged.
        const auto target = tree.FindTarget("hidraw" + std::to_string(e.Number));
        char line[240];
        // A named string, because the pointer from c_str() must stay valid through the snprintf
        // call.
        const std::string serial = e.Serial.empty() ? "" : ", serial " + e.Serial;
        std::snprintf(line, sizeof line,
                      "# hidraw%-3u %04x:%04x  output %3u  %s, %s, port %s%s%s\n", e.Number,
                      e.VendorId, e.ProductId, e.OutputReportByteLength, e.Name.c_str(),
                      Kind(e.NodeKind), e.Port.c_str(), serial.c_str(),
                      target && !tree.Plugged(*target) ? ", unplugged" : "");
        std::cout << line;
    }
    std::cout << "# waiting for a download (Ctrl-C ends)" << std::endl;
}

// Serves the tree until a stop signal, "quit" on stdin, or the transfers asked for have ended:
// reports each ended transfer, plugs a target that hung up in again, carries out the schedule
// and the lines on stdin. Returns the exit status.
class CServeLoop {
public:
    // Keeps references, so the tree, the settings and the signal set must outlive the loop. The
    // clock for scheduled events starts here, after the tree has been built.
    CServeLoop(CDeviceTree& tree, const SimulatorSettings& settings, const sigset_t& stop)
        : m_tree(tree), m_settings(settings), m_stop(stop), m_start(Clock::now()) {}

    int Run() {
        const timespec noWait{};
        for (;;) {
            // A poll with zero timeout that takes one pending stop signal. It relies on Simulate
            // having blocked these signals; unblocked, they would have their default effect and
            // end the process before the tree is removed.
            if (::sigtimedwait(&m_stop, nullptr, &noWait) > 0) return 0;
            const std::vector<std::size_t> hungUp = TakeEndedTransfers();
            // Waits for transfers still under way, whose results then count too: with --once and
            // two targets busy, the end of the first does not stop the loop, and a bad second one
            // still makes the status 1. Checked before the replug below, so no new terminal is
            // made just before leaving.
            if (m_settings.StopAfter && m_ended >= m_settings.StopAfter && !m_tree.InTransfer())
                return m_bAllValid ? 0 : 1;
            for (const std::size_t target : hungUp) {
                m_tree.Plug(target);  // a new terminal, and its number in the sysfs entry
                std::cout << "target " << target << " plugged in again" << std::endl;
            }
            ApplyDueEvents();
            if (!ReadControl()) return 0;
        }
    }

private:
    // Prints the transfers that ended (and writes their images); returns the targets that hung up.
    std::vector<std::size_t> TakeEndedTransfers() {
        std::vector<std::size_t> hungUp;
        // A zero timeout takes what is queued without waiting, so several transfers that ended
        // since the last pass are handled in one go.
        while (auto next = m_tree.WaitForTransfer(0s)) {
            auto& [target, report] = *next;
            std::cout << "target " << target << " (" << m_tree.Target(target).Node().string()
                      << "): " << FormatSummary(report) << std::flush;
            if (!m_settings.ImageOut.empty()) {
                bravik::WriteBinFile(m_settings.ImageOut, report.Image);
                std::cout << "image written to " << m_settings.ImageOut << std::endl;
            }
            ++m_ended;
            m_bAllValid = m_bAllValid && report.Valid();
            // A target taken out by the schedule or by stdin ends its transfer as "unplugged",
            // which does not match, so it stays out until a later plug. The test depends on the
            // wording of EndReason.
            if (report.EndReason.starts_with("hung up")) hungUp.push_back(target);
        }
        return hungUp;
    }

    void ApplyDueEvents() {
        const std::vector<PlugEvent>& schedule = m_settings.Schedule;
        // Catches up on all due events in one pass, in time order. The index only moves forward,
        // so an event is carried out once, even when it changes nothing.
        for (; m_nextEvent < schedule.size() && Clock::now() >= m_start + schedule[m_nextEvent].At;
             ++m_nextEvent) {
            const PlugEvent& e = schedule[m_nextEvent];
            for (std::size_t i = 0; i < m_tree.TargetCount(); ++i)
                if (!e.Target || *e.Target == i) ApplyPlug(m_tree, i, e.Plug);
        }
    }

    // Waits for stdin until the next event or LOOP_TICK and carries out the whole lines read.
    // Returns false for quit.
    bool ReadControl() {
        const std::vector<PlugEvent>& schedule = m_settings.Schedule;
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(LOOP_TICK);
        // Rounded up, so the wait does not end just short of the event and spin through passes of
        // 0 ms: 12.3 ms left waits 13 ms. The clamp turns 400 ms left into 50 ms and an overdue
        // event into 0.
        if (m_nextEvent < schedule.size())
            wait = std::clamp(std::chrono::ceil<std::chrono::milliseconds>(
                                  m_start + schedule[m_nextEvent].At - Clock::now()),
                              0ms, wait);
        pollfd in{STDIN_FILENO, POLLIN, 0};
        // Once the input has ended, poll gets no descriptor and serves as a plain sleep; an ended
        // stdin would report itself ready at once each time and keep the loop spinning. A timeout
        // or an interrupted wait just leads to the next pass.
        if (::poll(&in, m_bReading ? 1 : 0, static_cast<int>(wait.count())) <= 0) return true;
        char chunk[512];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        // At the end of the input (none given, or the writer went) the simulator keeps serving.
        if (got <= 0) {
            // An interrupted read is tried again on a later pass; the end of the input or another
            // error stops reading for good.
            m_bReading = got < 0 && errno == EINTR;
            return true;
        }
        m_input.append(chunk, static_cast<std::size_t>(got));
        // Reads do not follow line borders: "plug 1\nunpl" carries out "plug 1" and keeps "unpl"
        // until the rest arrives. Text without its newline is not carried out.
        for (std::size_t end; (end = m_input.find('\n')) != std::string::npos;) {
            const std::string line = m_input.substr(0, end);
            m_input.erase(0, end + 1);
            if (!Control(m_tree, line)) return false;
        }
        return true;
    }

    CDeviceTree& m_tree;
    const SimulatorSettings& m_settings;
    const sigset_t& m_stop;
    const Clock::time_point m_start;
    std::size_t m_nextEvent = 0, m_ended = 0;
    // m_bAllValid turns false at the first transfer that is not valid and stays so, whichever
    // target it was on.
    bool m_bAllValid = true, m_bReading = true;
    std::string m_input;
};

}  // namespace

int Simulate(int argc, char** argv) {
    SimulatorSettings settings;
    // Comes before anything touches the disk, so --help or a mistake leaves no folders behind.
    if (const std::optional<int> status = ParseCommandLine(argc, argv, settings)) return *status;

    // Ctrl-C and kill end the simulator through the serve loop, so the tree is removed.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGHUP);
    // Done before the tree exists because new threads inherit the signal mask. A thread started
    // with these signals unblocked could receive one and end the process without cleanup.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    try {
        // Made absolute so that the printed export lines hold in a shell with another working
        // directory.
        CDeviceTree tree(std::filesystem::absolute(settings.Root), settings.Tree);
        PrintTree(tree);
        // The status is computed first, then the tree is destroyed on leaving the block. It is 0
        // for a signal or "quit", whatever the transfers were like; only the requested number of
        // transfers can make it 1.
        return CServeLoop(tree, settings, stop).Run();
    } catch (const std::exception& error) {
        std::cerr << "bravik-sim: " << error.what() << '\n';
        return 2;
    }
}

int main(int argc, char** argv) {
    // Nothing may escape: an error the simulator did not foresee still ends it with a message.
    try {
        return Simulate(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "bravik-sim: " << error.what() << '\n';
    } catch (...) {
        std::cerr << "bravik-sim: unexpected error\n";
    }
    // Both handlers continue to here. The value is the one Simulate returns for its own errors,
    // distinct from 1, which reports a transfer that was not valid.
    return 2;
}
