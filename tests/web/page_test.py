#!/usr/bin/python3
"""The page in headless Chromium, against the WebHID stand-in (hid_stand_in.js): whole
transfers byte for byte with their pauses, a write failing part-way, the device that cannot be
opened (none chosen, unplugged, refused, no WebHID), a file with findings and its records, the
checksum, SHA-256 and findings as bravik-cli gives them, and the page offline once loaded.

Usage: tests/web/page_test.py --cli PATH/bravik-cli [--site FOLDER] [unittest arguments]
  --site defaults to build/web/site (scripts/web builds it). Debian's python3 (python3-selenium),
  chromium and chromium-driver.
"""

import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import ERROR, NO_DEVICE, NO_FILE, SUCCESS  # noqa: E402

IMAGE_SIZE = 16384
END = ":00000001FF\n"
WORKED_EXAMPLE = ":0400000001020304F2\n:043FFE001122334415\n" + END

# Small files for the checksum and findings table: the file's name, then its text.
DIAGNOSIS_CASES = [
    ("clean.hex", WORKED_EXAMPLE),
    ("wrong-checksum.hex", ":0100000011FF\n" + END),
    ("short-and-after-end.hex", ":0100000011EE\n:0200000011EE\n" + END + ":0100000022DD\n"),
    ("not-hex.hex", ":04000000010203G4F2\n:0400040005060708DE\n" + END),
    ("conflict.hex", ":0400000001020304F2\n:020002000909EA\n" + END),
    ("trailing-text.hex", ":0100000011EE  ; boot vector\n" + END),
    ("no-data.hex", ":020000040000FA\n"),
    ("crlf-and-blank-lines.hex", ":0100000011EE\r\n\r\n:0100100022CD\r\n" + END),
    # More findings of one kind than the list keeps: the rest summed up in one line.
    ("many.hex", "".join(":01%04X0011%02X\n" % (a, -(1 + (a >> 8) + (a & 0xFF) + 0x11 + 1) & 0xFF)
                         for a in range(12)) + END),
]


def pattern_image():
    """A full image whose every data report differs from its neighbours."""
    return bytes((i * 37 + (i >> 8) * 11 + 5) & 0xFF for i in range(IMAGE_SIZE))


def run_cli(folder, *arguments):
    result = subprocess.run([suite.cli, *arguments], cwd=folder, capture_output=True, text=True,
                            timeout=60, check=False)
    return result.returncode, result.stdout, result.stderr


suite = harness.Suite("test", needs_cli=True)
tearDownModule, write = suite.tear_down, suite.write


def setUpModule():
    global server, browser, scratch
    server, browser, scratch = suite.set_up()


class TransferTest(unittest.TestCase):
    def test_whole_transfer_is_byte_exact_with_no_pause_short(self):
        hex_path = write("pattern.hex", harness.intel_hex(pattern_image()))
        self.assertEqual(run_cli(scratch.name, "convert", "pattern.hex", "pattern.bin")[0], 0)
        with open(os.path.join(scratch.name, "pattern.bin"), "rb") as file:
            image = file.read()
        self.assertEqual(image, pattern_image())

        # The worker waits out its pauses one way on a first visit and another once the service
        # worker serves the page cross-origin isolated (a finer clock); a browser whose workers
        # have no WebHID transfers on the page. One transfer each.
        for report_bytes, isolated, in_worker in ((64, False, True), (8, True, True),
                                                  (64, False, False)):
            with self.subTest(output_report=report_bytes, isolated=isolated, in_worker=in_worker):
                settings = {"report": report_bytes} if in_worker else {"report": report_bytes,
                                                                       "worker": 0}
                if isolated:
                    browser.open_from_service_worker(server.url, **settings)
                else:
                    # Another origin, whose first visit this is.
                    first_visit = harness.SiteServer(harness.site_folder())
                    self.addCleanup(first_visit.stop)
                    browser.open(first_visit.url, **settings)
                self.assertEqual(browser.isolated(), isolated)
                self.assertEqual(browser.driver.execute_script("return window.bravik.inWorker"),
                                 in_worker)
                browser.element("connect").click()
                browser.wait(lambda _: "Stand-in flasher" in browser.text("device"),
                             harness.PAGE_TIMEOUT_S, "Connect chose no device")
                self.assertEqual(browser.stand_in("hid.requests"),
                                 [{"filters": [{"vendorId": 0x0E8F, "productId": 0x310D}]}])
                browser.choose_file(hex_path)
                self.assertEqual(browser.download()[0], SUCCESS)

                sent = browser.stand_in("hid.log()")
                self.assertEqual(len(sent), 1 + harness.DATA_REPORTS)
                self.assertEqual({report["reportId"] for report in sent}, {0})
                padding = bytes(report_bytes - 8)
                self.assertEqual(sent[0]["bytes"], (b"DOWNLOAD" + padding).hex())
                for k in range(harness.DATA_REPORTS):
                    expected = (image[8 * k:8 * k + 8] + padding).hex()
                    if sent[1 + k]["bytes"] != expected:
                        self.fail("data report %d: %s, expected %s" % (k, sent[1 + k]["bytes"], expected))

                after_command, after_first, after_others = harness.gaps(
                    sent, browser.stand_in("hid.closedAt"))
                self.assertGreaterEqual(after_command, harness.PAUSE_AFTER_COMMAND_MS)
                self.assertGreaterEqual(after_first, harness.PAUSE_AFTER_FIRST_DATA_MS)
                # The last one too: from its acceptance to close().
                self.assertEqual(len(after_others), harness.DATA_REPORTS - 1)
                self.assertGreaterEqual(min(after_others), harness.PAUSE_AFTER_DATA_MS)
                self.assertEqual(browser.element("progress").get_attribute("value"), "10000")

    def test_write_failing_part_way_stops_there(self):
        hex_path = write("worked.hex", WORKED_EXAMPLE)
        cases = [
            # name, stand-in settings, words the reason holds
            ("refused", {"failAtData": 5}, "Failed to write the report"),
            # Not taken within the core's write timeout (5 s).
            ("never taken", {"hangAtData": 5},
             "stopped taking reports (the device took no report for 5 s"),
        ]
        for name, stand_in, words in cases:
            with self.subTest(name):
                browser.open(server.url, granted=1)
                browser.choose_file(hex_path)
                browser.set_stand_in(**stand_in)
                headline, reason = browser.download()
                self.assertEqual(headline, ERROR)
                self.assertIn("after data report 5 of 2048", reason)
                self.assertIn("incomplete firmware", reason)
                self.assertIn(words, reason)
                # The command, data reports 0..4, the one not taken, and nothing after it.
                time.sleep(0.3)
                self.assertEqual(browser.stand_in("hid.attempts"), 1 + 5 + 1)
                self.assertEqual(browser.stand_in("hid.sent.length"), 1 + 5)
                self.assertLess(int(browser.element("progress").get_attribute("value")), 10000)
                record = browser.records()[-1]
                self.assertEqual((record["result"], record["reason"]), ("error", reason))

    def test_worker_writes_the_device_chosen_among_alike_ones(self):
        # Two granted devices alike in all but their names; the operator chose the second.
        browser.open(server.url, devices=2, pick=1)
        browser.element("connect").click()
        browser.wait(lambda _: "Stand-in flasher 2" in browser.text("device"),
                     harness.PAGE_TIMEOUT_S, "Connect chose no device")
        browser.choose_file(write("worked.hex", WORKED_EXAMPLE))
        self.assertEqual(browser.download()[0], SUCCESS)
        self.assertEqual({report["device"] for report in browser.stand_in("hid.log()")}, {1})
        self.assertEqual(browser.records()[-1]["device"], "Stand-in flasher 2 (0E8F:310D)")

    def test_device_that_cannot_be_opened(self):
        hex_path = write("worked.hex", WORKED_EXAMPLE)
        cases = [
            # name, page settings, Connect pressed, stand-in settings, words the reason holds
            ("none chosen", {}, False, {}, "press Connect"),
            ("chooser cancelled", {"choose": 0}, True, {}, "press Connect"),
            ("open refused", {"granted": 1}, False, {"failOpen": "Failed to open the device."},
             "Failed to open the device"),
        ]
        for name, query, connect, stand_in, words in cases:
            with self.subTest(name):
                browser.open(server.url, **query)
                if connect:
                    browser.element("connect").click()
                    browser.wait(lambda _: browser.stand_in("hid.requests.length") == 1,
                                 harness.PAGE_TIMEOUT_S, "Connect asked for no device")
                browser.set_stand_in(**stand_in)
                browser.choose_file(hex_path)
                headline, reason = browser.download()
                self.assertEqual(headline, NO_DEVICE)
                self.assertIn(words, reason)
                self.assertEqual(browser.stand_in("hid.attempts"), 0)

    def test_device_line_follows_unplug_and_plug(self):
        browser.open(server.url, granted=1)
        self.assertIn("Stand-in flasher", browser.text("device"))
        browser.stand_in("hid.unplug()")
        browser.wait(lambda _: "Stand-in flasher" not in browser.text("device"),
                     harness.PAGE_TIMEOUT_S, "the device line kept the unplugged device")
        browser.choose_file(write("worked.hex", WORKED_EXAMPLE))
        self.assertEqual(browser.download()[0], NO_DEVICE)
        browser.stand_in("hid.plug()")
        browser.wait(lambda _: "Stand-in flasher" in browser.text("device"),
                     harness.PAGE_TIMEOUT_S, "the device line missed the plugged device")

    def test_browser_without_webhid_says_so(self):
        browser.open(server.url, absent=1)
        self.assertFalse(browser.driver.execute_script("return 'hid' in navigator"))
        self.assertTrue(browser.element("no-webhid").is_displayed())
        self.assertFalse(browser.element("connect").is_enabled())
        browser.choose_file(write("worked.hex", WORKED_EXAMPLE))
        self.assertEqual(browser.download()[0], NO_DEVICE)

    def test_no_file_chosen(self):
        browser.open(server.url, granted=1)
        self.assertEqual(browser.download()[0], NO_FILE)
        self.assertEqual(browser.stand_in("hid.attempts"), 0)

    def test_lang_shows_the_cores_texts_in_that_language(self):
        # ?lang= overrides the browser's preferences (English in the harness).
        for lang, headline in (("de", "Sie müssen eine Datei auswählen!"),
                               ("zh_CN", "您必须选择一个文件！")):
            with self.subTest(lang):
                browser.driver.get(server.url + "?hid-granted=1&lang=" + lang)
                browser.wait_ready()
                # The page's own words too, where the core's lookup has them.
                self.assertNotEqual(browser.text("file-name"), "none chosen")
                self.assertEqual(browser.download()[0], headline)
                self.assertEqual(
                    browser.driver.execute_script("return document.documentElement.lang"),
                    lang.replace("_", "-"))

    def test_file_with_findings_is_sent_only_when_ticked(self):
        # Data the device can take, and one record with a wrong checksum.
        hex_path = write("findings.hex", ":0400000001020304F2\n:0100100022CC\n" + END)
        browser.open(server.url, granted=1)
        browser.choose_file(hex_path)
        self.assertEqual(len(browser.findings()), 1)
        force = browser.element("force")
        self.assertTrue(force.is_enabled())
        self.assertFalse(force.is_selected())

        self.assertNotEqual(browser.download()[0], SUCCESS)
        self.assertEqual(browser.stand_in("hid.attempts"), 0)

        force.click()
        self.assertEqual(browser.download()[0], SUCCESS)
        self.assertEqual(browser.stand_in("hid.sent.length"), 1 + harness.DATA_REPORTS)

        # The browser's flash records: the refusal, then the forced flash.
        refused, sent = browser.records()[-2:]
        self.assertEqual((refused["file"], refused["result"], refused.get("forced"),
                          refused["reason"], refused["seconds"]),
                         ("findings.hex", "refused", None,
                          "findings.hex has findings; nothing was sent", 0))
        self.assertEqual((sent["file"], sent["checksum"], sent["result"], sent.get("forced"),
                          sent["mode"]),
                         ("findings.hex", browser.text("checksum"), "success", True, "web"))


class ChangedFileTest(unittest.TestCase):
    def test_file_rewritten_after_it_was_chosen_is_refused(self):
        # The page's own comparison of the chosen file; the refusal and its reason are the core's.
        path = write("rewritten.hex", WORKED_EXAMPLE)
        browser.open(server.url, granted=1)
        browser.choose_file(path)
        time.sleep(0.05)  # a later modification time than the chosen file's
        write("rewritten.hex", ":0100000022DD\n" + END)
        headline = browser.download()[0]
        self.assertEqual(headline, "rewritten.hex changed since it was loaded; nothing was sent.")
        self.assertEqual(browser.stand_in("hid.attempts"), 0)
        record = browser.records()[-1]
        self.assertEqual((record["result"], record["reason"]), ("refused", headline))


class CoreChecksTest(unittest.TestCase):
    def test_core_answers_the_shared_table_as_the_engine_does(self):
        # The checks before a flash (tests/data/flash_checks.json), their records, the forced
        # rule and the transfer plan, through the page's core under node (core_checks.cjs).
        result = subprocess.run(["node", os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                      "core_checks.cjs"), harness.site_folder(),
                                 sys.executable],
                                capture_output=True, text=True, timeout=120, check=False)
        self.assertEqual(result.returncode, 0, result.stderr)


class DiagnosisTest(unittest.TestCase):
    def test_checksum_and_findings_agree_with_bravik_cli(self):
        browser.open(server.url)
        for name, text in DIAGNOSIS_CASES:
            with self.subTest(name):
                path = write(name, text)
                status, checksum, _ = run_cli(scratch.name, "checksum", name)
                self.assertEqual(status, 0)
                status, check, _ = run_cli(scratch.name, "check", name)
                # Every line but the closing one ("N findings", "no findings, checksum ...").
                findings = check.splitlines()[:-1]
                self.assertEqual(bool(findings), status != 0)

                browser.choose_file(path)
                self.assertEqual(browser.text("checksum"), checksum.strip())
                # The file's SHA-256 from WebCrypto, whole in its tooltip, as bravik-cli gives it.
                _, sha256, _ = run_cli(scratch.name, "checksum", "--sha256", name)
                self.assertEqual(browser.element("sha256").get_attribute("title"), sha256.strip())
                self.assertEqual(browser.findings(), findings)
                self.assertEqual(browser.element("force").is_enabled(), bool(findings))

    def test_unreadable_file_gives_the_readers_reason(self):
        browser.open(server.url)
        path = write("cut.hex", ":0400100001020\n")
        status, _, error = run_cli(scratch.name, "check", "cut.hex")
        self.assertNotEqual(status, 0)
        browser.choose_file(path)
        self.assertEqual(browser.text("checksum"), "")
        self.assertEqual(browser.text("message").split("\n")[1:], [error.strip()])


class OfflineTest(unittest.TestCase):
    def test_page_loads_and_reads_files_with_the_server_stopped(self):
        # A server of its own, at another port: another origin, whose first load this is.
        own_server = harness.SiteServer(harness.site_folder())
        try:
            browser.open(own_server.url, granted=1)
            browser.wait_for_service_worker()
            own_server.stop()

            browser.driver.refresh()
            browser.wait_ready()
            browser.choose_file(write("offline.hex", WORKED_EXAMPLE))
            self.assertEqual(browser.text("checksum"), "BA43")
            self.assertEqual(browser.download()[0], SUCCESS)
        finally:
            own_server.stop()


if __name__ == "__main__":
    harness.main(__doc__)
