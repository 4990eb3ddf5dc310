// Checks the byte stream a simulated target receives against the download protocol and rebuilds
// the image it carries. Knows nothing of pseudo-terminals: it is fed bytes and arrival times.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image/firmware_image.h"

namespace bravik::sim {

using Clock = std::chrono::steady_clock;

// Shortest, longest and total of one kind of pause.
struct PauseStats {
    std::uint32_t Count = 0;
    Clock::duration Shortest = Clock::duration::max();
    Clock::duration Longest = Clock::duration::zero();
    Clock::duration Total = Clock::duration::zero();
    void Add(Clock::duration pause);
};

// One transfer as the device saw it.
struct TransferReport {
    bool CommandSeen = false;
    std::uint32_t DataReports = 0;        // data reports received, 0..2048
    bool Complete = false;                // the command report and exactly 2048 data reports
    std::string EndReason;                // "complete", "hung up at data report 100", "stalled"...
    FirmwareImage Image{};                // bytes of reports not received stay 0xFF
    std::vector<std::string> Violations;  // layout and pause faults, the first MAX_KEPT of them
    std::uint32_t ViolationCount = 0;
    std::uint32_t PauseViolationCount = 0;
    // Gaps measured at arrival: from the first byte of one report to the first byte of the
    // next (a late read makes one gap short and the one before it long; see CReportChecker). After
    // the command, after data report 0, and after data reports 1..2046 (the pause after the last
    // report has no later report to end it).
    PauseStats AfterCommand, AfterFirstData, AfterData;
    Clock::duration TotalTime{};
    Clock::duration Tolerance{};  // the checker's reading margin     // first byte of the first
                                  // report to the last byte received

    bool Valid() const { return Complete && ViolationCount == 0; }
    // Complete with every report laid out right; pause faults aside (see CReportChecker).
    bool LayoutValid() const { return Complete && ViolationCount == PauseViolationCount; }
    // From the command report's arrival to the last data report's: the pauses after the command
    // and after data reports 0..2046 (2446 ms nominal) and the writes. Late reads in between
    // cancel out, so only the command report's own reading delay can shorten it.
    Clock::duration SpanOfPauses() const {
        return AfterCommand.Total + AfterFirstData.Total + AfterData.Total;
    }
    static constexpr std::size_t MAX_KEPT = 20;
};

// Formats the summary the simulator prints: counts, checksum, pauses, time, verdict.
std::string FormatSummary(const TransferReport& report);

class CReportChecker {
public:
    // `reportLength`: the output report length L of the simulated device. Below 9 every report
    // is a fault (the protocol needs 9 bytes; a host must not send).
    // `tolerance` D: the longest a report may take to reach the reader. A pty hands written bytes
    // to the reading side through a kernel worker and then the reader thread; on a busy machine
    // either can be late by tens of milliseconds, after which the queued reports arrive in one
    // burst. So a report's arrival is its write plus an unknown delay in [0, D], and the gap before
    // a late report grows by as much as the gaps after it shrink. The pauses are checked as a
    // whole: there must be write times, each at most D before its report's arrival, such that
    // every pause between them is at least nominal. Any pause shorter by more than D is a fault,
    // and so are shortfalls that add up to more than D: a host that skips the 1 ms pauses is
    // caught within about D / 1 ms reports, one that shortens them to 0.8 ms within 5 D / 1 ms.
    // bravik-sim uses 50 ms; the tests, which may share a loaded machine, 250 ms.
    // `stopAtDataReport`: the data report at whose arrival the device goes away (hang-up).
    CReportChecker(std::uint16_t reportLength, Clock::duration tolerance,
                   std::optional<std::uint32_t> stopAtDataReport = std::nullopt);

    // Feeds bytes read at `arrival`. Returns false when the stream reached the data report
    // given as `stopAtDataReport`: that report and every byte after it are dropped, the transfer
    // is finished (see TakeFinished) and the caller should hang up.
    bool Feed(std::span<const std::uint8_t> bytes, Clock::time_point arrival);
    // Ends a transfer in progress with `reason` (nothing when none is) while the device stays:
    // a host silent that long (stalled) may yet go on, and the data reports it then sends still
    // count towards `stopAtDataReport` from its command report.
    void EndTransfer(const std::string& reason);
    // The device went away (hung up, unplugged): ends a transfer in progress with `reason`, and
    // the next download must begin with its command report.
    void EndWithDeviceGone(const std::string& reason);
    // True between the first byte of a transfer and its end.
    bool InTransfer() const { return m_current.has_value(); }
    // Bytes of the transfer in progress taken so far (0 between transfers).
    std::size_t TransferBytes() const { return m_current ? m_transferBytes : 0; }
    // Transfers that ended since the last call, oldest first.
    std::vector<TransferReport> TakeFinished();

private:
    void OnReport(Clock::time_point start, Clock::time_point end);
    void Violation(std::string text, bool pause = false);
    void Finish(std::string reason);

    std::uint16_t m_length;
    Clock::duration m_tolerance;
    std::optional<std::uint32_t> m_stopAt;
    std::vector<std::uint8_t> m_pending;  // bytes of the report being received
    std::size_t m_transferBytes = 0;
    Clock::time_point m_pendingStart{};
    std::optional<TransferReport> m_current;
    Clock::time_point m_transferStart{}, m_lastByte{}, m_previousReportStart{};
    Clock::time_point m_earliestWrite{};          // earliest write time of the previous report
    std::chrono::milliseconds m_previousPause{};  // nominal pause after the previous report
    // Data reports since the last command report, across transfers that a silence ended;
    // nothing before a command report and after the device went away or the image was complete.
    std::optional<std::uint32_t> m_sinceCommand;
    std::vector<TransferReport> m_finished;
};

}  // namespace bravik::sim
