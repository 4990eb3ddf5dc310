// bravik-cli's flashing commands: download (the first target, a given one, all of them, or the
// next to arrive) and watch (production: each target once as it is plugged in).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "cli/load.h"

namespace bravik::cli {

// The longest --wait: a week, far beyond any production run, and a sure end to a forgotten one.
inline constexpr double MAX_WAIT_SECONDS = 604800;

struct DownloadOptions {
    std::string HexPath;
    std::string Path;                   // --path: this interface only
    bool All = false;                   // --all: every target present, at once
    std::optional<double> WaitSeconds;  // --wait: for a target to appear first, at most
                                        // MAX_WAIT_SECONDS
    std::string LogPath;                // --log; empty: the default flash log
    bool Force = false;                 // --force: send a file that has findings
    bool AllowUnsigned = false;         // --allow-unsigned: send a file whose signature is refused
    ExpectedFirmware Expected;          // --expect-checksum: the approved image
};

// Loads the file (exit 2 or 3 as for checksum). A file with findings (as check lists them) is
// refused with its findings on `err` and exit 6 before any device is opened, unless
// options.Force; so is a file whose signature is refused (keys are trusted and none verifies it;
// see verify), unless options.AllowUnsigned, and a firmware that is not options.Expected (its
// checksum or its file's SHA-256; both values on `err`); each refusal is logged (result
// "refused"). Then it flashes:
//  - one device (the first target, or --path): "Download successful!" on `out` and exit 0;
//    "Can't open device!" on `err` and exit 4; "Download error!" on `err` and exit 5; each
//    failure followed by a line that says why. A path that is not a target is refused (exit 4).
//  - --all: every target present, each on its own thread; a line per device ("<device> <port>:
//    Download successful!" on `out`, failures on `err`); exit 0 when all succeeded, 5 when any
//    failed, 4 when none was present.
//  - --wait S: waits up to S seconds for a target (or the --path one) to appear, then as above;
//    exit 4 when none appeared; a signal ends the wait (exit 130, recorded).
// During the transfers a first SIGINT, SIGTERM or SIGHUP is held off (the writes finish); a
// Ctrl-C after it stops them, and the run exits 130 whatever ended the writes. A stop (Ctrl-Z)
// waits until no device is written. One flash log record per device. A progress bar (a block of
// them for --all) goes to stderr when `err` is std::cerr and stderr is a terminal.
int Download(const DownloadOptions& options, std::ostream& out, std::ostream& err);

struct WatchOptions {
    std::string HexPath;
    std::string LogPath;
    bool Force = false;
    bool AllowUnsigned = false;
    ExpectedFirmware Expected;  // --expect-checksum
    unsigned Count = 0;         // --count: end after this many successful flashes (0: no limit)
};

// Loads and checks the file as Download does, then, in production mode, flashes each target once
// when it is plugged in (the ones present at the start too), several at once; a target plugged in
// again is flashed again, also when it comes back while the flash of its last plug is still
// failing. A line per flash on `out` with the running tally. The first signal stops the watching
// and waits for the writes in progress (exit 0); a Ctrl-C after it stops them (exit 130). A stop
// (Ctrl-Z) waits until no device is written. With options.Count, it ends by itself (exit 0) once
// that many flashes succeeded, after the writes in progress; it never starts more writes than
// the successes still wanted.
int Watch(const WatchOptions& options, std::ostream& out, std::ostream& err);

}  // namespace bravik::cli
