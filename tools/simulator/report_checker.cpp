// The download protocol as a device checks it: report layouts, count, order and pauses.
#include "tools/simulator/report_checker.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <utility>

#include "download/protocol.h"

namespace bravik::sim {
namespace {

// Cuts a byte stream with arrival times into fixed-length reports, checks each for layout, order
// and pauses, and rebuilds the image they carry. Feed collects bytes in m_pending and passes each
// full report to OnReport, which records it in m_current; Finish moves that record to m_finished,
// where TakeFinished picks it up. OnReport, Violation and Finish dereference m_current, so they
// may run only while a transfer is open. m_sinceCommand is kept apart from m_current because it
// must survive a transfer that a silence ended.
double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The empty case stands apart because Shortest then still holds the largest duration and the mean
// would divide by zero.
std::string Describe(const char* what, const PauseStats& stats, std::chrono::milliseconds nominal) {
    char line[160];
    if (stats.Count == 0) {
        std::snprintf(line, sizeof line, "  %-28s (none)\n", what);
    } else if (stats.Count == 1) {
        std::snprintf(line, sizeof line, "  %-28s %.3f ms (nominal %lld ms)\n", what,
                      Milliseconds(stats.Shortest), static_cast<long long>(nominal.count()));
    } else {
        std::snprintf(
            line, sizeof line,
            "  %-28s shortest %.3f ms, longest %.3f ms, mean %.3f ms over %u (nominal %lld ms)\n",
            what, Milliseconds(stats.Shortest), Milliseconds(stats.Longest),
            Milliseconds(stats.Total) / stats.Count, stats.Count,
            static_cast<long long>(nominal.count()));
    }
    return line;
}

}  // namespace

// Shortest starts at the maximum and Longest at zero, so the first pause sets both. Pauses of 1 ms
// and 3 ms give shortest 1, longest 3 and total 4 over 2, a mean of 2 ms.
void PauseStats::Add(Clock::duration pause) {
    ++Count;
    Shortest = std::min(Shortest, pause);
    Longest = std::max(Longest, pause);
    Total += pause;
}

std::string FormatSummary(const TransferReport& r) {
    std::ostringstream out;
    out << "transfer " << (r.Valid() ? "OK" : "FAILED") << ": " << r.EndReason << '\n';
    out << "  reports received:            " << (r.CommandSeen ? 1 : 0) << " command + "
        << r.DataReports << " data (of " << DATA_REPORT_COUNT << ")\n";
    out << "  image checksum:              " << FormatChecksum(ImageChecksum(r.Image)) << '\n';
    out << Describe("pause after command:", r.AfterCommand, PAUSE_AFTER_COMMAND);
    out << Describe("pause after data report 0:", r.AfterFirstData, PAUSE_AFTER_FIRST_DATA);
    out << Describe("pauses after data reports:", r.AfterData, PAUSE_AFTER_DATA);
    char total[64];
    std::snprintf(total, sizeof total, "%.3f s", Milliseconds(r.TotalTime) / 1000.0);
    out << "  total time:                  " << total << '\n';
    out << "  protocol faults:             " << r.ViolationCount << " (" << r.PauseViolationCount
        << " of them pauses, checked within " << Milliseconds(r.Tolerance) << " ms of arrival)\n";
    for (const std::string& v : r.Violations) out << "    " << v << '\n';
    // The list stops growing at MAX_KEPT while the count goes on: 25 faults print 20 lines and
    // "... and 5 more".
    if (r.ViolationCount > r.Violations.size())
        out << "    ... and " << (r.ViolationCount - r.Violations.size()) << " more\n";
    return out.str();
}

CReportChecker::CReportChecker(std::uint16_t reportLength, Clock::duration tolerance,
                               std::optional<std::uint32_t> stopAtDataReport)
    : m_length(reportLength), m_tolerance(tolerance), m_stopAt(stopAtDataReport) {
    m_pending.reserve(m_length);
}

// A read may hold part of a report or several. With 9-byte reports, 20 bytes make two reports and
// leave 2 bytes in m_pending for the next call; reports from one read share its arrival time.
bool CReportChecker::Feed(std::span<const std::uint8_t> bytes, Clock::time_point arrival) {
    while (!bytes.empty()) {
        if (m_pending.empty()) {
            // A report begins.
            m_pendingStart = arrival;
            if (!m_current) {
                m_current.emplace();
                m_current->Image.fill(ERASED_BYTE);
                m_current->Tolerance = m_tolerance;
                m_transferStart = arrival;
                m_lastByte = arrival;
                m_transferBytes = 0;
            }
            // The device goes away when the chosen data report of a download arrives, counted
            // from its command report even when a silence split the download in two.
            if (m_stopAt && m_sinceCommand == *m_stopAt) {
                EndWithDeviceGone("hung up at data report " + std::to_string(*m_stopAt));
                return false;
            }
        }
        const std::size_t take = std::min<std::size_t>(bytes.size(), m_length - m_pending.size());
        m_pending.insert(m_pending.end(), bytes.begin(), bytes.begin() + take);
        bytes = bytes.subspan(take);
        m_transferBytes += take;
        m_lastByte = arrival;
        if (m_pending.size() == m_length) {
            // This may finish the transfer and empty m_current; bytes left over from the same read
            // then open a new one on the next pass.
            OnReport(m_pendingStart, arrival);
            m_pending.clear();
        }
    }
    return true;
}

void CReportChecker::OnReport(Clock::time_point start, Clock::time_point) {
    TransferReport& t = *m_current;
    // Judged per transfer: after a silence ended one, the next report is again expected to be the
    // command report.
    const bool first = !t.CommandSeen && t.DataReports == 0;
    const std::string name =
        first ? std::string("command report") : "data report " + std::to_string(t.DataReports);

    // Must come before the checks below, which index up to the minimum length. Returning here
    // leaves CommandSeen and DataReports untouched, so such a transfer never completes by count.
    if (m_length < MIN_REPORT_LENGTH) {
        // A device with reports this short cannot take the protocol at all; a host must refuse.
        Violation(name + ": " + std::to_string(m_length) + " bytes, too short to carry 8");
        return;
    }
    if (m_pending[0] != REPORT_ID) Violation(name + ": report ID is not 0x00");
    if (std::any_of(m_pending.begin() + MIN_REPORT_LENGTH, m_pending.end(),
                    [](auto b) { return b != 0; }))
        Violation(name + ": padding after byte 8 is not all zero");

    if (first) {
        // With no earlier report to limit it, the first one may have been written a full tolerance
        // before it arrived.
        m_earliestWrite = start - m_tolerance;
        if (std::memcmp(m_pending.data() + 1, COMMAND_WORD, REPORT_PAYLOAD) == 0) {
            t.CommandSeen = true;
            m_sinceCommand = 0;
            m_previousReportStart = start;
            m_previousPause = PAUSE_AFTER_COMMAND;
            return;
        }
        Violation("the first report is not the command report \"DOWNLOAD\"");
    } else {
        const Clock::duration gap = start - m_previousReportStart;
        // The nominal pause doubles as the mark of which gap this is, so the three constants must
        // differ for the gaps to land in the right statistics.
        PauseStats& stats = m_previousPause == PAUSE_AFTER_COMMAND      ? t.AfterCommand
                            : m_previousPause == PAUSE_AFTER_FIRST_DATA ? t.AfterFirstData
                                                                        : t.AfterData;
        stats.Add(gap);
        // The earliest this report can have been written: its arrival less the longest read
        // delay, and no sooner than the previous report's earliest write plus its pause.
        const Clock::time_point earliest =
            std::max(start - m_tolerance, m_earliestWrite + m_previousPause);
        // Say the tolerance is 50 ms, the pauses are 1 ms, and the last report arrived at 100 ms
        // with earliest write 50. If more reports all arrive at 100, the bound climbs 51, 52 and
        // so on; the 50th reaches 100 and passes, the 51st needs 101 and is a fault of 1 ms.
        if (earliest > start) {
            char text[200];
            std::snprintf(
                text, sizeof text,
                "%s came %.3f ms after the previous report: %.3f ms earlier than the pauses "
                "allow (nominal %lld ms after the previous one)",
                name.c_str(), Milliseconds(gap), Milliseconds(earliest - start),
                static_cast<long long>(m_previousPause.count()));
            Violation(text, true);
            // Keeping the later bound would charge the same shortfall again to the reports that
            // follow.
            m_earliestWrite = start - m_tolerance;  // start afresh from here
        } else {
            m_earliestWrite = earliest;
        }
    }
    // Relies on DataReports not being incremented yet: zero here means that this very report is
    // data report 0.
    m_previousPause =
        t.CommandSeen && t.DataReports == 0 ? PAUSE_AFTER_FIRST_DATA : PAUSE_AFTER_DATA;
    // Skips the report ID byte. The position comes from the count alone, so with 8-byte payloads
    // data report 3 fills bytes 24 to 31. A faulty first report is stored too, as data report 0.
    std::copy_n(m_pending.begin() + 1, REPORT_PAYLOAD,
                t.Image.begin() + REPORT_PAYLOAD * t.DataReports);
    m_previousReportStart = start;
    if (m_sinceCommand) ++*m_sinceCommand;
    if (++t.DataReports == DATA_REPORT_COUNT) {
        // Cleared before finishing, so that data reports sent after a full image do not count
        // towards the hang-up point.
        m_sinceCommand.reset();
        Finish("complete");
    }
}

void CReportChecker::Violation(std::string text, bool pause) {
    TransferReport& t = *m_current;
    ++t.ViolationCount;
    if (pause) ++t.PauseViolationCount;
    if (t.Violations.size() < TransferReport::MAX_KEPT) t.Violations.push_back(std::move(text));
}

// Leftover bytes count as a fault, so a transfer cut off inside a report keeps a trace of it.
// m_sinceCommand is left alone on purpose.
void CReportChecker::EndTransfer(const std::string& reason) {
    if (!m_current) return;
    if (!m_pending.empty()) {
        Violation("a report ended after " + std::to_string(m_pending.size()) + " of " +
                  std::to_string(m_length) + " bytes");
        m_pending.clear();
    }
    Finish(reason);
}

void CReportChecker::EndWithDeviceGone(const std::string& reason) {
    // Done even when no transfer is open, since a silence may have ended it and left the count
    // standing.
    m_sinceCommand.reset();
    EndTransfer(reason);
}

void CReportChecker::Finish(std::string reason) {
    TransferReport& t = *m_current;
    t.Complete = t.CommandSeen && t.DataReports == DATA_REPORT_COUNT;
    t.EndReason = std::move(reason);
    // Runs to the last byte received, so the silence before a stall is not included.
    t.TotalTime = m_lastByte - m_transferStart;
    // The record is moved out before the reset, because t refers into m_current and is invalid
    // after it.
    m_finished.push_back(std::move(t));
    m_current.reset();
    m_pending.clear();
}

std::vector<TransferReport> CReportChecker::TakeFinished() { return std::exchange(m_finished, {}); }

}  // namespace bravik::sim
