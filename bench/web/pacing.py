#!/usr/bin/python3
"""Pacing benchmark of the page's transfer (a measurement, never a test verdict).

Runs whole transfers in headless Chromium against the WebHID stand-in of the page's tests
(tests/web/hid_stand_in.js), which takes every report at once, so that the time measured is the
transfer worker's pauses and its own overhead. Prints, for each transfer and over all of them,
the wall time as a ratio to the 2447 ms that the pauses add up to (100 + 300 + 2047 x 1 ms; the
goal is a median of at most 1.03 cross-origin isolated and 1.10 on a first visit), and the
shortest gap measured of each kind: after the command report, after data report 0, after each
further one (from a report's acceptance to the next call, the last one to close()), none of
which may be shorter than its pause. The machine's load average is printed with the figures: a
busy machine delays the worker's wake-ups.

  scripts/web                                    # builds build/web/site
  /usr/bin/python3 bench/web/pacing.py           # 5 transfers, 64-byte reports
  /usr/bin/python3 bench/web/pacing.py --runs 10 --report 8 --site build/web/site

The page is measured as an operator sees it from the second load on: controlled by its service
worker and so cross-origin isolated, with a fine performance.now() (the line "isolated" says so).
--first-load measures the first load instead (no service worker yet, a coarser clock);
--on-page runs the transfer on the page, as in a browser whose workers have no WebHID.
Debian's python3 with python3-selenium, chromium and chromium-driver (scripts/deps web).
"""

import argparse
import os
import statistics
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))
import harness  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description="Pacing of the page's transfer in headless Chromium")
    parser.add_argument("--runs", type=int, default=5, help="transfers to run (default 5)")
    parser.add_argument("--report", type=int, default=64,
                        help="bytes in the stand-in's output report (default 64)")
    parser.add_argument("--site", default=harness.site_folder(), help="the built site")
    parser.add_argument("--first-load", action="store_true",
                        help="measure the first load, before the service worker controls the page")
    parser.add_argument("--on-page", action="store_true",
                        help="run the transfer on the page, as where workers have no WebHID")
    options = parser.parse_args()
    page = {"worker": 0} if options.on_page else {}
    if not os.path.isfile(os.path.join(options.site, "index.html")):
        sys.exit("no page in %s: build it with scripts/web" % options.site)

    scratch = tempfile.TemporaryDirectory(prefix="bravik-web-bench-")
    hex_path = os.path.join(scratch.name, "bench.hex")
    with open(hex_path, "w", encoding="ascii") as file:
        file.write(harness.intel_hex(bytes((i * 37 + 5) & 0xFF for i in range(16384))))

    server = harness.SiteServer(options.site)
    browser = harness.Browser()
    try:
        if options.first_load:
            browser.open(server.url, granted=1, report=options.report, **page)
        else:
            browser.open_from_service_worker(server.url, granted=1, report=options.report, **page)
        isolated = browser.isolated()
        print("Chromium %s, isolated: %s, in the worker: %s, %d-byte reports, %d transfers" % (
            browser.driver.capabilities.get("browserVersion", "?"), "yes" if isolated else "no",
            "yes" if browser.driver.execute_script("return window.bravik.inWorker") else "no",
            options.report, options.runs))
        browser.choose_file(hex_path)

        ratios, to_close, after_command, after_first, after_others = [], [], [], [], []
        further = []
        for run in range(options.runs):
            browser.set_stand_in(sent=[], attempts=0, closedAt=None)
            message = browser.download()
            if message[0] != harness.SUCCESS:
                sys.exit("transfer %d: %s" % (run + 1, " ".join(message)))
            sent = browser.stand_in("hid.sent.map(({ called, t }) => ({ called, t }))")
            closed_at = browser.stand_in("hid.closedAt")
            # From the command's call to the end of the last pause (the last report's
            # acceptance plus its 1 ms), and to close(), which also holds the page's wrap-up.
            wall = sent[-1]["t"] + harness.PAUSE_AFTER_DATA_MS - sent[0]["called"]
            ratios.append(wall / harness.PAUSES_MS)
            to_close.append((closed_at - sent[0]["called"]) / harness.PAUSES_MS)
            gaps = harness.gaps(sent, closed_at)
            after_command.append(gaps[0])
            after_first.append(gaps[1])
            after_others.append(min(gaps[2]))
            further.extend(gaps[2])
            print("transfer %d: %.0f ms, ratio %.3f (to close() %.3f); shortest gaps %.3f / %.3f /"
                  " %.3f ms" % (run + 1, wall, ratios[-1], to_close[-1], gaps[0], gaps[1],
                                min(gaps[2])))

        print("load average: %.2f %.2f %.2f on %d processors" % (*os.getloadavg(), os.cpu_count()))
        print("ratio to %d ms: median %.3f, best %.3f, worst %.3f (to close(): median %.3f)" % (
            harness.PAUSES_MS, statistics.median(ratios), min(ratios), max(ratios),
            statistics.median(to_close)))
        print("shortest gap after the command report: %.3f ms (pause %d ms)" % (
            min(after_command), harness.PAUSE_AFTER_COMMAND_MS))
        print("shortest gap after data report 0:      %.3f ms (pause %d ms)" % (
            min(after_first), harness.PAUSE_AFTER_FIRST_DATA_MS))
        print("shortest gap after each further one:   %.3f ms (pause %d ms)" % (
            min(after_others), harness.PAUSE_AFTER_DATA_MS))
        further.sort()
        print("gaps after the further ones: median %.3f ms, mean %.3f ms, 99th percentile %.3f ms,"
              " longest %.3f ms" % (statistics.median(further), statistics.mean(further),
                                    further[len(further) * 99 // 100], further[-1]))
    finally:
        browser.quit()
        server.stop()
        scratch.cleanup()


if __name__ == "__main__":
    main()
