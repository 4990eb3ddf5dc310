#!/usr/bin/python3
"""The page sends what it shows and writes a device from one tab at a time, in headless Chromium
against the WebHID stand-in (hid_stand_in.js): a file rebuilt on disk, chosen again or not; a
file that cannot be read after one with findings; a large file read away from the page's
thread; two windows of one browser pressing Download on one device; a device with report IDs;
a close() that never settles; a transfer worker that dies part-way.

Usage: tests/web/sending_test.py [--cli PATH] [--site FOLDER] [unittest arguments]
  --cli is accepted as every page suite takes it, and not needed here; --site defaults to
  build/web/site (scripts/web builds it). Debian's python3 (python3-selenium), chromium and
  chromium-driver.
"""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import ERROR, NO_DEVICE, NO_FILE, SUCCESS  # noqa: E402

# The page's own lines (web/site/app.js).
OTHER_WRITER = "Another tab or window of this browser is writing to this device."
WORKER_DIED = "the page's transfer worker stopped answering"
NOT_READ = "The file could not be read."

END = ":00000001FF\n"
# Two versions of one firmware file, and a file with a finding (a record's checksum is wrong).
FIRST = harness.intel_hex(bytes([0x11] * 16))
REBUILT = harness.intel_hex(bytes([0x22] * 32))
WITH_FINDINGS = ":0100000011FF\n" + END


suite = harness.Suite("sending")
tearDownModule, write = suite.tear_down, suite.write


def setUpModule():
    global server, browser, scratch
    server, browser, scratch = suite.set_up()


def rewrite(path, text):
    # A later modification time than the chosen file's, whatever the file system's resolution.
    time.sleep(0.05)
    write(os.path.basename(path), text)


def first_data_report():
    return browser.stand_in("hid.log()")[1]["bytes"]


class ChangedFileTest(unittest.TestCase):
    def test_file_rebuilt_on_disk_is_sent_only_as_it_reads_now(self):
        cases = [
            # the file's name, whether it is chosen again before Download: when not, Download
            # refuses it and records the refusal; once chosen again, it is read again and sent
            ("rebuilt.hex", True),
            ("not-chosen-again.hex", False),
        ]
        for name, chosen_again in cases:
            with self.subTest(name):
                path = write(name, FIRST)
                browser.open(server.url, granted=1)
                browser.choose_file(path)
                first = browser.text("checksum")
                rewrite(path, REBUILT)
                if not chosen_again:
                    self.assert_refused_as_changed(name, first)

                browser.choose_file(path)
                rebuilt = browser.text("checksum")
                self.assertNotIn(rebuilt, ("", first))
                self.assertEqual(browser.download()[0], SUCCESS)
                self.assertTrue(first_data_report().startswith("22" * 8))
                self.assertEqual(browser.records()[-1]["checksum"], rebuilt)

    def assert_refused_as_changed(self, name, first):
        headline = browser.download()[0]
        self.assertEqual(headline, name + " changed since it was loaded; nothing was sent.")
        self.assertEqual(browser.stand_in("hid.attempts"), 0)
        record = browser.records()[-1]
        self.assertEqual((record["result"], record["checksum"]), ("refused", first))
        # Chromium no longer reads a file changed since it was chosen: nothing stays loaded (or,
        # where it reads it, the new one is shown), never the old image.
        self.assertNotEqual(browser.text("checksum"), first)
        if not browser.text("checksum"):
            self.assertEqual(browser.download(), [NO_FILE])
            self.assertEqual(browser.stand_in("hid.attempts"), 0)


class FailedLoadTest(unittest.TestCase):
    def test_file_that_cannot_be_read_leaves_nothing_to_send(self):
        findings = write("findings.hex", WITH_FINDINGS)
        cases = [
            # name, the file that is not read, words of its reason
            ("cut short", write("cut.hex", ":0400000001\n" + END), "the record ends too early"),
            # Sparse on disk: the page refuses it by its size, without reading it.
            ("300 MB", self.sparse("huge.hex", 300 * 1024 * 1024), "more than any HEX file"),
        ]
        for name, path, words in cases:
            with self.subTest(name):
                browser.open(server.url, granted=1)
                browser.choose_file(findings)
                browser.element("force").click()
                self.assertTrue(browser.element("force").is_selected())
                records_before = len(browser.records())

                browser.choose_file(path)
                headline, reason = browser.text("message").split("\n")
                self.assertEqual(headline, NOT_READ)
                self.assertIn(words, reason)
                self.assertEqual((browser.text("checksum"), browser.findings()), ("", []))
                self.assertFalse(browser.element("force").is_selected())
                self.assertFalse(browser.element("force").is_enabled())

                self.assertEqual(browser.download(), [NO_FILE])
                self.assertEqual(browser.stand_in("hid.attempts"), 0)
                self.assertEqual(len(browser.records()), records_before)

    @staticmethod
    def sparse(name, size):
        path = os.path.join(scratch.name, name)
        with open(path, "wb") as file:
            file.truncate(size)
        return path


class ReadingTest(unittest.TestCase):
    def test_large_file_is_read_off_the_page_and_a_later_pick_wins(self):
        # Just under the page's limit (16 MiB): the same record over and over, long enough a read
        # to watch the page while it runs.
        record = ":10000000" + "00" * 16 + "F0\n"
        big = write("big.hex", record * (16 * 1024 * 1024 // len(record) - 1) + END)
        small = write("small.hex", FIRST)
        browser.open(server.url, granted=1)
        browser.driver.execute_script(
            "window.__ticks = 0; setInterval(() => { ++window.__ticks; }, 5);")

        browser.element("file").send_keys(big)
        browser.wait(lambda _: browser.driver.execute_script(
            "return document.body.dataset.state") == "reading", harness.PAGE_TIMEOUT_S,
            "the page never showed that it reads the file")
        self.assertEqual(browser.text("file-name"), "Reading big.hex…")
        self.assertFalse(browser.element("download").is_enabled())
        # The page's timer keeps ticking while the file is read: each sample is a task of the
        # page's own thread, which a reading on that thread would hold up until it ends.
        samples = []
        while True:
            state, ticks = browser.driver.execute_script(
                "return [document.body.dataset.state, window.__ticks]")
            if state != "reading":
                break
            samples.append(ticks)
            time.sleep(0.05)
        self.assertGreater(len(samples), 2)
        self.assertGreater(samples[-1], samples[0])

        # A second pick while the first is still read: the second one is what stays loaded.
        browser.element("file").send_keys(big)
        browser.wait(lambda _: browser.text("file-name") == "Reading big.hex…",
                     harness.PAGE_TIMEOUT_S, "the page did not read the file again")
        browser.choose_file(small)
        self.assertEqual(browser.text("file-name"), "small.hex")
        self.assertNotEqual(browser.driver.execute_script("return document.body.dataset.state"),
                            "reading")
        self.assertEqual(browser.download()[0], SUCCESS)
        self.assertTrue(first_data_report().startswith("11" * 8))


class OneWriterTest(unittest.TestCase):
    def test_second_window_sends_nothing_while_the_first_writes(self):
        path = write("shared.hex", FIRST)
        driver = browser.driver
        browser.open(server.url, granted=1)
        browser.choose_file(path)
        first = driver.current_window_handle
        second = browser.new_window()
        self.addCleanup(self.close_window, first)
        browser.open(server.url, granted=1)
        browser.choose_file(path)

        driver.switch_to.window(first)
        browser.element("download").click()
        browser.wait(lambda _: driver.execute_script("return window.bravik.busy"),
                     harness.PAGE_TIMEOUT_S, "the first window did not start")
        driver.switch_to.window(second)
        self.assertEqual(browser.download(), [NO_DEVICE, OTHER_WRITER])
        self.assertEqual(browser.stand_in("hid.attempts"), 0)
        self.assertEqual((browser.records()[-1]["result"], browser.records()[-1]["reason"]),
                         ("busy", OTHER_WRITER))

        driver.switch_to.window(first)
        browser.wait(lambda _: not driver.execute_script("return window.bravik.busy"),
                     harness.TRANSFER_TIMEOUT_S, "the first window's download did not end")
        self.assertEqual(browser.text("message").split("\n")[0], SUCCESS)
        self.assertEqual(browser.stand_in("hid.sent.length"), 1 + harness.DATA_REPORTS)

        # Once the first is done, the device is free for the second.
        driver.switch_to.window(second)
        self.assertEqual(browser.download()[0], SUCCESS)

    @staticmethod
    def close_window(back_to):
        if browser.driver.current_window_handle != back_to:
            browser.driver.close()
        browser.driver.switch_to.window(back_to)


class DeviceTest(unittest.TestCase):
    def test_device_with_report_ids_gets_its_report_length_and_id(self):
        browser.open(server.url, granted=1, report=32, **{"report-id": 3})
        browser.choose_file(write("ids.hex", FIRST))
        self.assertEqual(browser.download()[0], SUCCESS)
        sent = browser.stand_in("hid.log()")
        self.assertEqual({report["reportId"] for report in sent}, {3})
        self.assertEqual({len(report["bytes"]) for report in sent}, {2 * 32})
        self.assertEqual(bytes.fromhex(sent[0]["bytes"][:16]), b"DOWNLOAD")

    def test_close_that_never_settles_is_given_up(self):
        path = write("close.hex", FIRST)
        for settings in ({}, {"worker": 0}):
            with self.subTest(in_worker=not settings):
                browser.open(server.url, granted=1, **settings)
                browser.choose_file(path)
                browser.set_stand_in(hangClose=True)
                self.assertEqual(browser.download()[0], SUCCESS)
                self.assertFalse(browser.driver.execute_script("return window.bravik.busy"))
                # And the page goes on: the next download runs too.
                self.assertEqual(browser.download()[0], SUCCESS)

    def test_worker_dying_part_way_ends_the_download(self):
        path = write("dies.hex", FIRST)
        for how in ("close", "throw"):
            with self.subTest(how):
                browser.open(server.url, granted=1)
                browser.choose_file(path)
                browser.set_stand_in(dieAtData=5, dieHow=how)
                headline, reason = browser.download()
                self.assertEqual(headline, ERROR)
                self.assertIn(WORKER_DIED, reason)
                self.assertEqual(browser.records()[-1]["result"], "error")

                browser.set_stand_in(dieAtData=None)
                self.assertEqual(browser.download()[0], SUCCESS)


if __name__ == "__main__":
    harness.main(__doc__)
