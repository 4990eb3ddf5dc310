#!/usr/bin/python3
"""The page's version, its updates and its service worker's bounds, a core that cannot start, and
what every reader needs: the site served from a temporary copy that each test changes between
loads (a new build, a file missing, another program at the address), hostile names, focus,
accessible names and the contrast of every text in both colour schemes.

Usage: tests/web/update_test.py [--cli PATH] [--site FOLDER] [unittest arguments]
  --site defaults to build/web/site (scripts/web builds it); --cli is accepted and not needed.
  Debian's python3 (python3-selenium), chromium and chromium-driver.
"""

import json
import math
import os
import shutil
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import PAGE_TIMEOUT_S, SUCCESS  # noqa: E402

END = ":00000001FF\n"
WORKED_EXAMPLE = ":0400000001020304F2\n:043FFE001122334415\n" + END
WITH_FINDINGS = ":0100000011FF\n" + END  # a wrong checksum on line 1
# A name that would reverse the rest of its line and that a replacement pattern would garble.
HOSTILE_NAME = "evil\u202egnp.$&$'$`.hex"


suite = harness.Suite("update", server=False)
tearDownModule, write = suite.tear_down, suite.write


def setUpModule():
    global browser, scratch
    _, browser, scratch = suite.set_up()


class Site:
    """A copy of the built site served at a port of its own (an origin whose first visit this
    is), which a test changes between loads as an upload to a host would."""

    def __init__(self, name):
        self.folder = os.path.join(scratch.name, name)
        shutil.copytree(harness.site_folder(), self.folder)
        self.server = harness.SiteServer(self.folder)
        self.url = self.server.url

    def path(self, name):
        return os.path.join(self.folder, name)

    def build(self):
        with open(self.path("version.json"), encoding="utf-8") as file:
            return json.load(file)["build"]

    def new_build(self, build):
        """The same site as a new build `build` would upload it: its id in version.json and in
        the service worker's cache name."""
        old = self.build()
        for name in ("version.json", "sw.js"):
            with open(self.path(name), encoding="utf-8") as file:
                text = file.read()
            self.upload(name, text.replace(old, build), os.stat(self.path(name)).st_mtime)

    def replace_with_other_program(self):
        """Bravik gone, another program's page at the same address."""
        replaced = os.stat(self.path("index.html")).st_mtime
        shutil.rmtree(self.folder)
        os.mkdir(self.folder)
        self.upload("index.html",
                    "<!doctype html><title>Another program</title><p>Not Bravik.</p>\n", replaced)

    def upload(self, name, text, replaced):
        """Writes `name` as an upload of a later second than the copy it replaces (modified at
        `replaced`). The server's Last-Modified counts whole seconds: a file rewritten within the
        second the browser last fetched it would be "not modified" to its revalidation. The file
        is written whole under another name and renamed into place, as deploying tools do: a
        browser that fetched it half written would keep that half, "not modified", for the rest
        of the second."""
        upload = self.path(name + ".upload")
        with open(upload, "w", encoding="utf-8") as file:
            file.write(text)
        later = max(time.time(), math.floor(replaced) + 1)
        os.utime(upload, (later, later))
        os.replace(upload, self.path(name))

    def stop(self):
        self.server.stop()


def settle(expression):
    """The value a page's Promise settles to: ['resolved', value] or ['rejected', message]."""
    return browser.driver.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        "Promise.resolve(" + expression + ").then((value) => done(['resolved', value]),"
        " (error) => done(['rejected', String(error && error.message || error)]));")


def reload():
    """Loads the page again and waits until its service worker has done what the load started
    (found a new build's worker, installed it, filled its cache): a test that changes the site
    before then would race the worker's fetches."""
    browser.driver.refresh()
    browser.wait_ready()
    settle("window.bravik.offline")


def footer():
    return browser.text("version")


class UpdateTest(unittest.TestCase):
    def test_a_new_build_is_shown_on_the_next_load_even_when_a_file_is_missing(self):
        site = Site("updates")
        try:
            browser.open(site.url, granted=1)
            first = site.build()
            # The first visit: the worker installs, caches every file and says so.
            self.assertEqual(settle("window.bravik.offline"), ["resolved", True])
            self.assertEqual(footer(), "Bravik 2.0.0, build " + first)
            self.assertEqual(settle("window.bravik.version"),
                             ["resolved", {"version": "2.0.0", "build": first}])

            site.new_build("0000beef")
            reload()
            self.assertTrue(browser.driver.execute_script(
                "return navigator.serviceWorker.controller !== null"))
            self.assertEqual(footer(), "Bravik 2.0.0, build 0000beef")

            # A host that dropped one listed file: the new worker still takes over, without it.
            os.remove(site.path("icon-256.png"))
            site.new_build("0000cafe")
            for _ in range(2):
                reload()
                self.assertEqual(footer(), "Bravik 2.0.0, build 0000cafe")
                self.assertEqual(settle("window.bravik.offline"), ["resolved", False])
            browser.wait(lambda driver: settle("caches.keys()")
                         == ["resolved", ["bravik-0000cafe"]], PAGE_TIMEOUT_S,
                         "the new build's cache did not replace the old one")
            browser.choose_file(write("update.hex", WORKED_EXAMPLE))
            self.assertEqual(browser.download()[0], SUCCESS)
            self.assertEqual(browser.records()[-1]["version"], "2.0.0+0000cafe")
        finally:
            site.stop()

    def test_worker_keeps_to_the_sites_files_and_leaves_when_bravik_is_gone(self):
        site = Site("scope")
        try:
            with open(site.path("other.html"), "w", encoding="utf-8") as file:
                file.write("<!doctype html><title>Beside Bravik</title>\n")
            browser.open(site.url)
            self.assertEqual(settle("window.bravik.offline"), ["resolved", True])
            reload()
            self.assertTrue(browser.isolated(), "the worker did not serve the page isolated")

            # A file it does not list, under its folder: passed on as the server sent it.
            browser.driver.get(site.url + "other.html")
            self.assertEqual(browser.driver.title, "Beside Bravik")
            self.assertFalse(browser.isolated())

            site.replace_with_other_program()
            browser.driver.get(site.url)
            self.assertEqual(browser.driver.title, "Another program")
            self.assertFalse(browser.isolated())
            self.assertEqual(settle("navigator.serviceWorker.getRegistrations()"
                                    ".then((all) => all.length)"), ["resolved", 0])
            self.assertEqual(settle("caches.keys()"), ["resolved", []])
            browser.driver.refresh()
            self.assertEqual(browser.driver.title, "Another program")
            self.assertTrue(browser.driver.execute_script(
                "return navigator.serviceWorker.controller === null"))
        finally:
            site.stop()


# A core that cannot start: what is done to the copy, and the reason the page gives.
BROKEN_CORES = [
    ("missing-wasm", lambda site: os.remove(site.path("bravik-core.wasm")),
     "bravik-core.wasm could not be loaded (HTTP 404)"),
    ("broken-wasm", lambda site: write_bytes(site.path("bravik-core.wasm"), b"not a module"),
     "bravik-core.wasm is not a working WebAssembly module"),
    ("missing-js", lambda site: os.remove(site.path("bravik-core.js")),
     "bravik-core.js could not be loaded"),
]


def write_bytes(path, data):
    with open(path, "wb") as file:
        file.write(data)


class CoreFailureTest(unittest.TestCase):
    def test_a_core_that_cannot_start_is_a_visible_failure(self):
        for name, damage, reason in BROKEN_CORES:
            with self.subTest(name):
                site = Site(name)
                try:
                    damage(site)
                    browser.driver.get(site.url)
                    browser.wait(lambda driver: driver.execute_script(
                        "return document.body.dataset.state === 'failed'"), PAGE_TIMEOUT_S,
                        "the page did not say it failed")
                    line = browser.element("not-started")
                    self.assertTrue(line.is_displayed())
                    self.assertIn("This page could not start: " + reason, line.text)
                    self.assertEqual(settle("window.bravik.ready")[0], "rejected")
                    for control in ("file", "connect", "download", "save-records", "force"):
                        self.assertFalse(browser.element(control).is_enabled(), control)
                finally:
                    site.stop()


# The left edge of each character of the text that follows the first <bdi> in `element`, and the
# <bdi>'s right edge: text that follows a name reads left to right after it.
CHARACTER_EDGES = """
const bdi = arguments[0].querySelector('bdi');
let node = bdi.nextSibling;
const range = document.createRange();
const lefts = [];
for (let i = 0; i < Math.min(node.length, 12); ++i) {
  if (node.data[i] === '\\n') break;
  range.setStart(node, i);
  range.setEnd(node, i + 1);
  lefts.push(range.getBoundingClientRect().left);
}
return {right: bdi.getBoundingClientRect().right, lefts, name: bdi.textContent};
"""


class ReaderTest(unittest.TestCase):
    def assertNameThenTextInOrder(self, element):
        edges = browser.driver.execute_script(CHARACTER_EDGES, element)
        self.assertEqual(edges["name"], HOSTILE_NAME)
        self.assertGreaterEqual(edges["lefts"][0], edges["right"] - 0.5, edges)
        self.assertEqual(edges["lefts"], sorted(edges["lefts"]), edges)

    def test_hostile_name_is_shown_as_it_is_and_isolated(self):
        site = Site("names")
        try:
            path = write(HOSTILE_NAME, WITH_FINDINGS)
            browser.open(site.url, granted=1)
            browser.choose_file(path)
            self.assertEqual(browser.text("file-name"), HOSTILE_NAME)
            self.assertEqual(browser.driver.execute_script(
                "return document.querySelector('#file-name bdi').textContent"), HOSTILE_NAME)
            finding = browser.driver.find_element("css selector", "#findings li")
            self.assertTrue(finding.get_attribute("textContent").startswith(HOSTILE_NAME + ":1:"))
            self.assertNameThenTextInOrder(finding)

            time.sleep(0.05)  # a later modification time than the chosen file's
            write(HOSTILE_NAME, WORKED_EXAMPLE)
            self.assertEqual(browser.download()[0],
                             HOSTILE_NAME + " changed since it was loaded; nothing was sent.")
            self.assertNameThenTextInOrder(browser.element("message"))
            self.assertEqual(browser.records()[-1]["file"], HOSTILE_NAME)
        finally:
            site.stop()

    def test_download_ends_done_with_the_focus_on_download(self):
        site = Site("focus")
        try:
            browser.open(site.url, granted=1)
            browser.choose_file(write("focus.hex", WORKED_EXAMPLE))
            self.assertEqual(browser.driver.execute_script("return document.body.dataset.state"),
                             "ready")
            self.assertEqual(browser.download()[0], SUCCESS)
            self.assertEqual(browser.driver.execute_script(
                "return [document.body.dataset.state, document.activeElement.id]"),
                ["done", "download"])
        finally:
            site.stop()

    def test_progress_and_device_line_are_named_and_announced(self):
        site = Site("names-of-controls")
        try:
            browser.open(site.url, granted=1)
            tree = browser.driver.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]
            bars = [node for node in tree if node.get("role", {}).get("value") == "progressbar"]
            self.assertEqual([bar["name"]["value"] for bar in bars], ["Download progress"])
            live = browser.driver.execute_script(
                "const line = document.getElementById('device');"
                "return [line.getAttribute('role'), line.getAttribute('aria-live')]")
            self.assertEqual(live, ["status", "polite"])
        finally:
            site.stop()


# Every element's own visible text as [what, colour, background] (opacities folded into the
# colour's alpha, the background the nearest opaque one behind it, else the canvas: arguments[0]).
TEXT_COLOURS = """
const canvas = arguments[0];
function rgba(text) {
  const [r, g, b, a = 1] = text.match(/[\\d.]+/g).map(Number);
  return [r, g, b, a];
}
function background(element) {
  for (let at = element; at; at = at.parentElement) {
    const colour = rgba(getComputedStyle(at).backgroundColor);
    if (colour[3] > 0) return colour;
  }
  return canvas;
}
const found = [];
for (const element of document.body.querySelectorAll('*')) {
  const own = Array.from(element.childNodes).some((n) => n.nodeType === 3 && n.data.trim());
  if (!own || !element.checkVisibility() || element.disabled) continue;
  const colour = rgba(getComputedStyle(element).color);
  for (let at = element; at; at = at.parentElement) {
    colour[3] *= Number(getComputedStyle(at).opacity);
  }
  found.push([element.id || element.tagName + ' ' + element.textContent.trim().slice(0, 20),
              colour, background(element)]);
}
return found;
"""


def luminance(rgb):
    def channel(value):
        value /= 255
        return value / 12.92 if value <= 0.04045 else ((value + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(value) for value in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(colour, back):
    alpha = colour[3]
    seen = [colour[i] * alpha + back[i] * (1 - alpha) for i in range(3)]
    light, dark = sorted((luminance(seen), luminance(back[:3])), reverse=True)
    return (light + 0.05) / (dark + 0.05)


# Chromium's canvas where the page sets no background of its own.
CANVAS = {"light": [255, 255, 255, 1], "dark": [18, 18, 18, 1]}


class ContrastTest(unittest.TestCase):
    def test_every_text_reads_at_aa_in_both_colour_schemes(self):
        site = Site("contrast")
        try:
            for scheme in ("light", "dark"):
                with self.subTest(scheme):
                    browser.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
                        "features": [{"name": "prefers-color-scheme", "value": scheme}]})
                    # Every kind of text the page shows: a finding, a message, the footer.
                    browser.open(site.url, granted=1)
                    browser.choose_file(write("contrast.hex", WITH_FINDINGS))
                    browser.download()
                    texts = browser.driver.execute_script(TEXT_COLOURS, CANVAS[scheme])
                    self.assertTrue(browser.findings() and browser.text("message"))
                    for what, colour, back in texts:
                        self.assertGreaterEqual(round(contrast(colour, back), 2), 4.5,
                                                "%s: %s on %s" % (what, colour, back))
        finally:
            browser.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})
            site.stop()


if __name__ == "__main__":
    harness.main(__doc__)
