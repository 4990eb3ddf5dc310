#!/usr/bin/python3
"""The page's flash records in headless Chromium: two tabs saving at once, a tab closed during a
transfer, 20,000 records, storage that refuses them, records moved over from localStorage, and a
hostile file name in a narrow window.

Usage: tests/web/records_test.py [--cli PATH] [--site FOLDER] [unittest arguments]
  --cli is accepted as by the other suites and not used. --site defaults to build/web/site
  (scripts/web builds it). Debian's python3 (python3-selenium), chromium and chromium-driver.
"""

import json
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import NO_DEVICE  # noqa: E402

HEX = ":0400000001020304F2\n:043FFE001122334415\n:00000001FF\n"
SHOWN = 50

# Loads HEX under `prefix`-0.hex, -1.hex... and presses Download for each, one after the other,
# without a device: each press keeps one record. Started, not awaited: window.__saving is its end.
SAVE_MANY_SCRIPT = """
const [prefix, text, count] = arguments;
window.__saving = (async () => {
  const bytes = new TextEncoder().encode(text);
  for (let i = 0; i < count; i++) {
    await bravik.loadBytes(`${prefix}-${i}.hex`, bytes);
    document.getElementById('download').click();
    await bravik.download;
  }
})();
"""

# Puts `count` records into the page's store in one transaction, as an earlier page would have.
FILL_SCRIPT = """
const [count, done] = [arguments[0], arguments[arguments.length - 1]];
const request = indexedDB.open('bravik');
request.onsuccess = () => {
  const transaction = request.result.transaction('flash-log', 'readwrite');
  const store = transaction.objectStore('flash-log');
  for (let i = 1; i <= count; i++) {
    store.add(JSON.stringify({time: '2026-12-15T09:30:00.000+01:00',
      file: `f-${String(i).padStart(5, '0')}.hex`, checksum: 'BA43', device: '', port: '',
      result: 'success', seconds: 2.6, mode: 'web'}));
  }
  transaction.oncomplete = () => { request.result.close(); done(true); };
};
"""

# The list as shown: each item's fields by class.
LIST_SCRIPT = """
return Array.from(document.querySelectorAll('#records li'), (item) => Object.fromEntries(
  Array.from(item.children, (field) => [field.className, field.textContent])));
"""


suite = harness.Suite("records", browser=False)
tearDownModule = suite.tear_down


def setUpModule():
    global server
    server = suite.set_up()[0]


class RecordsTest(unittest.TestCase):
    def browser(self, **options):
        browser = harness.Browser(**options)
        self.addCleanup(browser.quit)
        return browser

    def shown(self, browser):
        return browser.driver.execute_script(LIST_SCRIPT)

    def note(self, browser):
        return browser.driver.execute_script(
            "const note = document.getElementById('records-note');"
            "return note.hidden || note.offsetHeight === 0 ? '' : note.textContent")

    def test_two_tabs_saving_at_once_keep_every_record_once(self):
        count = 150
        browser = self.browser()
        driver = browser.driver
        browser.open(server.url)
        tabs = {"a": driver.current_window_handle}
        driver.switch_to.new_window("window")
        browser.open(server.url)
        tabs["b"] = driver.current_window_handle
        for prefix, handle in tabs.items():
            driver.switch_to.window(handle)
            driver.execute_script(SAVE_MANY_SCRIPT, prefix, HEX, count)
        for handle in tabs.values():
            driver.switch_to.window(handle)
            driver.execute_async_script("window.__saving.then(arguments[0])")

        files = sorted(record["file"] for record in browser.records())
        self.assertEqual(files, sorted("%s-%d.hex" % (prefix, i)
                                       for prefix in tabs for i in range(count)))
        # Each tab shows the other's records too, without a reload.
        for handle in tabs.values():
            driver.switch_to.window(handle)
            browser.wait(lambda _: browser.text("records-total") == "50 of 300 records",
                         harness.PAGE_TIMEOUT_S, "a tab did not show the other's records")
            self.assertEqual(len(self.shown(browser)), SHOWN)

    def test_a_tab_closed_during_a_transfer_leaves_an_interrupted_record(self):
        browser = self.browser()
        driver = browser.driver
        # The stand-in is in the first window only: the transfer runs there.
        browser.open(server.url, granted=1)
        flashing = driver.current_window_handle
        driver.switch_to.new_window("window")
        browser.open(server.url)
        watcher = driver.current_window_handle
        driver.switch_to.window(flashing)
        browser.set_stand_in(hangAtData=20)
        driver.execute_script("return bravik.loadBytes('held.hex', new TextEncoder()"
                              ".encode(arguments[0]))", HEX)
        browser.element("download").click()
        browser.wait(lambda _: driver.execute_script(
            "return document.getElementById('progress').value > 0"), harness.PAGE_TIMEOUT_S,
            "the transfer did not start")
        driver.close()  # well within the write timeout: the stand-in still holds report 20

        driver.switch_to.window(watcher)
        # The other tab saw the record when the transfer started; a new page finds it kept.
        browser.wait(lambda _: [r.get("result") for r in self.shown(browser)] == ["interrupted"],
                     harness.PAGE_TIMEOUT_S, "the other tab did not show the open record")
        driver.refresh()
        browser.wait_ready()
        [record] = browser.records()
        self.assertEqual((record["file"], record["result"]), ("held.hex", "interrupted"))
        self.assertIn("closed or reloaded during the transfer", record["reason"])
        self.assertEqual(self.shown(browser)[0]["result"], "interrupted")

    def test_the_newest_of_20000_records_show_and_save_gives_them_all(self):
        total = 20000
        browser = self.browser()
        driver = browser.driver
        browser.open(server.url)
        driver.execute_async_script(FILL_SCRIPT, total)
        started = time.monotonic()
        driver.refresh()
        browser.wait_ready()
        shown_after = time.monotonic() - started
        sys.stderr.write("\n20,000 records: page ready with the newest shown in %.2f s\n"
                         % shown_after)

        self.assertEqual(browser.text("records-total"), "50 of 20,000 records")
        files = [item["file"] for item in self.shown(browser)]
        self.assertEqual(files, ["f-%05d.hex" % i for i in range(total, total - SHOWN, -1)])

        # One more: on top, the oldest shown drops off, the total follows.
        driver.execute_script("return bravik.loadBytes('new.hex', new TextEncoder()"
                              ".encode(arguments[0]))", HEX)
        self.assertEqual(browser.download()[0], NO_DEVICE)
        self.assertEqual(browser.text("records-total"), "50 of 20,001 records")
        files = [item["file"] for item in self.shown(browser)]
        self.assertEqual(files[:2], ["new.hex", "f-%05d.hex" % total])
        self.assertEqual(len(files), SHOWN)

        saved = browser.save_records()
        self.assertTrue(saved.endswith("\n"))
        self.assertEqual(saved.splitlines(), browser.record_lines())
        self.assertEqual(len(saved.splitlines()), total + 1)
        self.assertEqual(json.loads(saved.splitlines()[0])["file"], "f-00001.hex")

    def test_a_record_that_cannot_be_kept_is_said_at_once(self):
        blocked = {"profile.default_content_setting_values.cookies": 2}
        full = ("IDBObjectStore.prototype.add = function () {"
                " throw new DOMException('full', 'QuotaExceededError'); };")
        # name, browser options, stub put into the page, what the note says before a flash
        cases = [
            ("site data blocked", {"prefs": blocked}, None, "cannot be kept in this browser"),
            ("storage full", {}, full, ""),
        ]
        for name, options, stub, at_start in cases:
            with self.subTest(name):
                browser = self.browser(**options)
                if stub:
                    browser.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                                   {"source": stub})
                browser.open(server.url)
                if at_start:
                    self.assertIn(at_start, self.note(browser))
                else:
                    self.assertEqual(self.note(browser), "")
                browser.driver.execute_script("return bravik.loadBytes('lost.hex', new "
                                              "TextEncoder().encode(arguments[0]))", HEX)
                # The flash's own message still shows, and the note says the record is lost.
                self.assertEqual(browser.download()[0], NO_DEVICE)
                self.assertIn("This flash's record could not be kept", self.note(browser))

    def test_records_in_local_storage_are_moved_over_once(self):
        lines = [json.dumps({"time": "2026-12-01T10:00:00.000+01:00", "file": name,
                             "checksum": "BA43", "device": "", "port": "", "result": "success",
                             "seconds": 2.6, "mode": "web"}) for name in ("one.hex", "two.hex")]
        browser = self.browser()
        driver = browser.driver
        driver.get(server.url + "manifest.webmanifest")  # the origin, before the page's first run
        driver.execute_script("localStorage.setItem('bravik.flash-log', arguments[0])",
                              "\n".join(lines) + "\n")
        for _ in range(2):
            browser.open(server.url)
            self.assertEqual(browser.record_lines(), lines)
            self.assertEqual([item["file"] for item in self.shown(browser)],
                             ["two.hex", "one.hex"])
        self.assertIsNone(driver.execute_script(
            "return localStorage.getItem('bravik.flash-log')"))

    def test_a_hostile_file_name_keeps_the_fields_in_order_and_the_list_narrow(self):
        browser = self.browser(window_size="400,900")
        driver = browser.driver
        browser.open(server.url)
        names = ["\u202eevil.hex", "long-" + "x" * 300 + ".hex"]
        for name in names:
            driver.execute_script("return bravik.loadBytes(arguments[0], new TextEncoder()"
                                  ".encode(arguments[1]))", name, HEX)
            self.assertEqual(browser.download()[0], NO_DEVICE)

        # Where each field of the override's record is drawn: still left to right, in order.
        # Where each field of the override's record starts, as (line, left): in reading order.
        starts = driver.execute_script("""
            const item = document.querySelector('#records li:last-child');
            return ['time', 'file', 'checksum', 'result'].map((name) => {
              const box = item.querySelector('.' + name).getClientRects()[0];
              return [Math.round(box.top), box.left];
            });""")
        self.assertEqual(starts, sorted(starts))
        self.assertEqual(len(set(map(tuple, starts))), 4)
        widths = driver.execute_script("""
            const list = document.getElementById('records');
            return [list.scrollWidth, list.clientWidth, document.documentElement.scrollWidth,
                    window.innerWidth];""")
        self.assertLessEqual(widths[0], widths[1])
        self.assertLessEqual(widths[2], widths[3])
        label = driver.execute_script(
            "return document.getElementById(document.getElementById('records')"
            ".getAttribute('aria-labelledby')).textContent")
        self.assertEqual(label, "Records of this browser")


if __name__ == "__main__":
    harness.main(__doc__)
