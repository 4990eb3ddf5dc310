// CStationPresenter: what both station windows show and allow, decided once. It drives a CStation
// with the operator's commands and the fields as typed, and answers with a StationScreen: every
// text, every field and whether each command is enabled. The Qt and the Win32 window only map that
// onto their widgets, so that the two cannot disagree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/station.h"

namespace bravik {

// The station's commands, as the keyboard's focus goes to them.
enum class StationCommand { None, Open, Start, Stop, Close };

// An edit field of the station (the expected checksum, the target count).
struct StationField {
    std::string Text;  // what the field shows (as typed, until a commit takes it)
    bool Enabled = true;
    // Shows a value the window cannot change (the command line's pin): read-only, still readable
    // and selectable.
    bool ReadOnly = false;
    std::string Cue;  // the grey hint of an empty field: what empty means
    // The most characters the field takes, the spaces around them not counted: the presenter
    // keeps a longer value to its first MaxChars (after the spaces around it are dropped), so that
    // a pasted value with spaces around it loses none of its digits. The window sets no limit of
    // its own.
    int MaxChars = 0;
    // The value shortened as the SHA-256 line shows a SHA-256 (ShortSha256), when Text is one:
    // the field shows it while the keyboard is elsewhere, with Text whole in its tooltip; with
    // the keyboard it holds Text, to read and select whole. Empty: Text is shown as it is.
    std::string Short;
};

// How the rows' columns share the table's width in both windows: the port and the node take
// what their texts need, up to this share of the width each (the rest shows in their tooltips);
// the bar keeps its width, the seconds fit theirs, and the state takes the rest.
inline constexpr int STATION_PORT_SHARE_PERCENT = 25;
inline constexpr int STATION_NODE_SHARE_PERCENT = 30;

// A row of the devices table. What a device names (its port, node and serial number) is shown
// short and escaped in the columns (ui/device_names.h), whole in their tooltips.
struct StationScreenRow {
    std::string Port;    // where the device is plugged, as the station knows it (whole)
    std::string Node;    // the node the station opens
    std::string Serial;  // the device's USB serial number; empty when it has none
    // What the port column shows: the short port (ShortPortName); its tooltip: the port whole.
    std::string PortText;
    std::string PortTip;
    // What the node column shows: the short node, and the short serial beside it (isolated from
    // the words around it); its tooltip: both whole.
    std::string NodeText;
    std::string NodeTip;
    std::int32_t Progress = 0;  // the bar, 0..PROGRESS_DONE
    std::string ProgressText;   // "45 %"; "" while waiting (no bar)
    StationRowState State = StationRowState::Waiting;
    std::string StateText;    // the state's word, a failure's reason after it
    std::string SecondsText;  // "2.4": the last flash of this plug; "" while waiting
};

struct StationScreenRecord {
    std::string Text;
    bool Unwritten = false;  // the log did not take it: drawn in red
};

// Everything a station window shows, as one snapshot.
struct StationScreen {
    std::string FileName;  // the loaded file's path ("" when none)
    std::string Checksum;  // four hex digits ("" when nothing is loaded)
    // The file's SHA-256 shortened (ShortSha256) and whole (what Copy takes); its signature line
    // (DescribeSignature). Each "" when nothing is loaded.
    std::string Sha256;
    std::string Sha256Full;
    std::string Signature;
    std::string FindingsLabel;          // "Findings: none", "Findings: 3"
    std::vector<std::string> Findings;  // one line each, as listed
    StationField Expected;
    StationField Target;
    bool OpenEnabled = false;
    bool StartEnabled = false;
    bool StopEnabled = false;
    bool CloseEnabled = true;
    // Where the keyboard goes when the control that has it is disabled: the command of the
    // moment (Stop while started, else Start, else Open). Never Close.
    StationCommand Focus = StationCommand::None;
    std::string Counters;
    std::vector<StationScreenRow> Rows;        // one per device, in plug order
    std::vector<StationScreenRecord> Records;  // newest first
    std::string LogLine;                       // where the records go
    // One line of plain text (it may wrap; it never holds a line break), and whether it is an
    // error (drawn in red). It follows the last transfer: once a device's flash has ended it says
    // how (STATION_LAST_SUCCESS, STATION_LAST_FAILED), until the station says something new.
    std::string Status;
    bool StatusIsError = false;
    // A failure happened since the last screen: ring the bell once.
    bool RingBell = false;
};

// What closing the window comes to.
enum class StationClose {
    Close,    // the window may go (the station has ended its session)
    Ask,      // started: ask first (STATION_CLOSE_QUESTION); yes is ConfirmClose
    Refused,  // a device is being written: the status line says why the window stays
};

class CStationPresenter {
public:
    explicit CStationPresenter(flash::SessionSeams seams = {});

    // --- Window thread. ---
    // As the command line opens a station: the log, the pin (locked: the field only shows it),
    // the target count, then the file; with `start`, a start once the file is loaded (a firmware
    // the engine refuses is refused and recorded as any Start). True when started.
    bool OpenWith(const StationOptions& options, bool start);
    // Loads the file Open chose (or the main window's). False when it cannot be read (the status
    // line says why), and, loading nothing, while Open is not enabled.
    bool Load(const std::string& path);

    // The fields: every change of their text as typed (kept to the field's MaxChars, the spaces
    // around it not counted), and their commit (Enter in the field, or the field left), which
    // takes the value: spaces around it are dropped, and a value taken is
    // shown as the station reads it ("0xba43" as "BA43", a SHA-256 in lower case, "007" as "7"),
    // the expected one a checksum or the file's SHA-256; a value that cannot be
    // read changes nothing and says why in the status line, and no start happens until it is
    // fixed. Start commits both first. A field that is not enabled takes nothing.
    void EditExpected(const std::string& text);
    void EditTarget(const std::string& text);
    void CommitExpected();
    void CommitTarget();

    // Start: both fields committed, then the station's Start (its refusal in the status line).
    bool Start();
    void Stop();
    // Close, Esc or the window's close box.
    StationClose Close();
    // The operator answered yes to STATION_CLOSE_QUESTION: the station takes no new device; true
    // when the window may go (false: a device began to be written meanwhile, and the status line
    // says why the window stays).
    bool ConfirmClose();

    // The window's timer: the station's Tick.
    void Tick();
    // What to show now. Not const: a failure rings the bell once.
    StationScreen Screen();

    CStation& Station() { return m_station; }

private:
    // A field's text as typed, and whether its last commit was refused (its error then shows).
    struct Field {
        std::string Text;
        bool Refused = false;
    };
    bool TakeExpected();
    bool TakeTarget();
    // A field's commit by `take`: what it says becomes the status line.
    void Commit(bool (CStationPresenter::*take)());
    // Follows the transfers for the status line: a device's flash that ended since the last look
    // becomes the line, unless the station said something new meanwhile. `said`: a command just
    // spoke, and what it said is the line (the flashes that ended before it are old news).
    void FollowTransfers(const StationView& view, bool said);
    void Said() { FollowTransfers(m_station.View(), true); }

    CStation m_station;
    Field m_expected;
    Field m_target;
    unsigned m_nFailuresRung = 0;
    // A row's ended flash as last seen: which node, how it ended, in how long.
    struct EndedFlash {
        std::string Node;
        StationRowState State;
        double Seconds;
        bool operator==(const EndedFlash&) const = default;
    };
    std::vector<EndedFlash> m_ended;
    std::string m_strStatusSeen;  // the station's status line as last seen, and its colour
    bool m_bStatusErrorSeen = false;
    // The line of the last flash that ended, while it is the newest news; empty: the station's.
    std::string m_strTransferLine;
    bool m_bTransferFailed = false;
};

}  // namespace bravik
