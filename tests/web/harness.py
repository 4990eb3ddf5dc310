"""What the page's tests and its pacing benchmark share: the built site served on 127.0.0.1 from a
thread, headless Chromium driven by chromedriver with the WebHID stand-in (hid_stand_in.js) put
into every page before its scripts, and the page's controls by their ids."""

import argparse
import functools
import http.server
import json
import os
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
DEFAULT_SITE = os.path.join(ROOT, "build", "web", "site")
CHROMIUM = os.environ.get("BRAVIK_CHROMIUM", "/usr/bin/chromium")
CHROMEDRIVER = os.environ.get("BRAVIK_CHROMEDRIVER", "/usr/bin/chromedriver")

# The page's texts (the engine's, as every front end shows them).
SUCCESS = "Download successful!"
NO_DEVICE = "Can't open device!"
ERROR = "Download error!"
NO_FILE = "You must select a file!"

# The protocol as the page must follow it.
DATA_REPORTS = 2048
PAUSE_AFTER_COMMAND_MS = 100
PAUSE_AFTER_FIRST_DATA_MS = 300
PAUSE_AFTER_DATA_MS = 1
PAUSES_MS = PAUSE_AFTER_COMMAND_MS + PAUSE_AFTER_FIRST_DATA_MS + (DATA_REPORTS - 1) * PAUSE_AFTER_DATA_MS

# Hang guards only, never a verdict on speed.
PAGE_TIMEOUT_S = 30
TRANSFER_TIMEOUT_S = 60


def site_folder():
    return os.environ.get("BRAVIK_WEB_SITE", DEFAULT_SITE)


def main(doc):
    """Runs the calling suite's tests with the two arguments every page suite takes, as
    scripts/test and ctest pass them: --cli (bravik-cli of the native build, for the suites that
    compare with it) and --site (the built site, default build/web/site); the rest goes to
    unittest. `doc`: the suite's docstring, whose first line describes it."""
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    parser.add_argument("--cli", default=os.environ.get("BRAVIK_CLI", ""),
                        help="bravik-cli of the native build (only the suites that compare with it)")
    parser.add_argument("--site", default=None, help="the built site (default build/web/site)")
    options, rest = parser.parse_known_args()
    Suite.cli = os.path.abspath(options.cli) if options.cli else ""
    if options.site:
        os.environ["BRAVIK_WEB_SITE"] = os.path.abspath(options.site)
    unittest.main(module="__main__", argv=[sys.argv[0], *rest])


class Suite:
    """What a page suite's module shares, started once for all its tests by its setUpModule
    (set_up returns them: server, browser, scratch) and ended by its tearDownModule (tear_down): a
    scratch folder, and as asked the built site served, a browser, and bravik-cli (`cli`, from
    --cli) checked."""

    cli = os.environ.get("BRAVIK_CLI", "")

    def __init__(self, name, server=True, browser=True, needs_cli=False):
        self._name = name
        self._wants_server = server
        self._wants_browser = browser
        self._needs_cli = needs_cli
        self.scratch = None
        self.server = None
        self.browser = None

    def set_up(self):
        site = site_folder()
        if not os.path.isfile(os.path.join(site, "index.html")):
            raise RuntimeError("no page in %s: build it with scripts/web" % site)
        if self._needs_cli and not os.access(self.cli, os.X_OK):
            raise RuntimeError("bravik-cli not found: pass --cli PATH")
        self.scratch = tempfile.TemporaryDirectory(prefix="bravik-web-%s-" % self._name)
        if self._wants_server:
            self.server = SiteServer(site)
        if self._wants_browser:
            self.browser = Browser()
        return self.server, self.browser, self.scratch

    def tear_down(self):
        if self.browser:
            self.browser.quit()
        if self.server:
            self.server.stop()
        self.scratch.cleanup()

    def write(self, name, text):
        """Writes `text` as the scratch folder's file `name`, byte for byte; returns its path."""
        path = os.path.join(self.scratch.name, name)
        with open(path, "w", encoding="ascii", newline="") as file:
            file.write(text)
        return path


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".js": "text/javascript",
        ".wasm": "application/wasm",
        ".webmanifest": "application/manifest+json",
    }

    def log_message(self, *args):
        pass


class SiteServer:
    """The site folder over HTTP on 127.0.0.1 at a free port (a secure context, as WebHID needs),
    from a thread of this process, like any static host."""

    def __init__(self, folder):
        handler = functools.partial(_QuietHandler, directory=folder)
        self._server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self._server.daemon_threads = True
        self.url = "http://127.0.0.1:%d/" % self._server.server_address[1]
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()

    def stop(self):
        if self._thread is None:
            return
        self._server.shutdown()
        self._server.server_close()
        self._thread.join()
        self._thread = None


class Browser:
    """Headless Chromium with a profile of its own, the stand-in in every page it opens."""

    def __init__(self, window_size="1000,900", prefs=None):
        """`prefs`: Chromium's preferences for the profile, e.g. content settings."""
        self._scratch = tempfile.TemporaryDirectory(prefix="bravik-web-browser-")
        home = self._scratch.name
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for argument in ("--headless=new", "--disable-gpu", "--disable-dev-shm-usage",
                         "--no-first-run", "--no-default-browser-check", "--window-size=" + window_size):
            options.add_argument(argument)
        options.add_argument("--user-data-dir=" + os.path.join(home, "profile"))
        if prefs:
            options.add_experimental_option("prefs", prefs)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        # Chromium keeps some state under HOME and the XDG folders (its certificate store, caches):
        # all of it goes into this browser's scratch folder, never into the user's.
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_DATA_HOME=os.path.join(home, "data"))
        self.driver = webdriver.Chrome(service=Service(executable_path=CHROMEDRIVER, env=env),
                                       options=options)
        self.driver.set_script_timeout(TRANSFER_TIMEOUT_S)
        with open(os.path.join(HERE, "hid_stand_in.js"), encoding="utf-8") as script:
            self._stand_in = script.read()
        self._put_stand_in()

    def _put_stand_in(self):
        """Puts the stand-in into every page the current window loads from now on."""
        self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                    {"source": self._stand_in})

    def new_window(self):
        """Opens another window of this browser (same profile, same origins' storage and locks),
        with the stand-in of its own, and switches to it. Returns its handle."""
        self.driver.switch_to.new_window("window")
        self._put_stand_in()
        return self.driver.current_window_handle

    def quit(self):
        try:
            self.driver.quit()
        finally:
            self._scratch.cleanup()

    # The page.

    def open(self, url, **query):
        """Loads the page with the stand-in's settings (see hid_stand_in.js) and waits until it
        is ready: its core loaded and its controls wired."""
        settings = urllib.parse.urlencode({"hid-" + name: value for name, value in query.items()})
        self.driver.get(url + ("?" + settings if settings else ""))
        self.wait_ready()

    def open_from_service_worker(self, url, **query):
        """Loads the page as from the second visit on: once its service worker holds the site,
        again, now served by the worker (cross-origin isolated, with a fine clock)."""
        self.open(url, **query)
        self.wait_for_service_worker()
        self.driver.refresh()
        self.wait_ready()

    def wait_for_service_worker(self):
        self.wait(lambda driver: driver.execute_script(
            "return navigator.serviceWorker.controller !== null"), PAGE_TIMEOUT_S,
            "no service worker took the page")

    def isolated(self):
        return self.driver.execute_script("return self.crossOriginIsolated === true")

    def wait_ready(self):
        self.wait(lambda driver: driver.execute_script(
            "return document.body.dataset.state === 'ready'"), PAGE_TIMEOUT_S,
            "the page did not get ready (its core or scripts did not load)")

    def wait(self, condition, timeout, what=""):
        return WebDriverWait(self.driver, timeout, poll_frequency=0.05).until(condition, what)

    def element(self, element_id):
        return self.driver.find_element(By.ID, element_id)

    def text(self, element_id):
        return self.driver.execute_script(
            "return document.getElementById(arguments[0]).textContent", element_id)

    def choose_file(self, *paths):
        """Chooses `paths` together in the file input (a HEX file, and its signature), as the
        operator does, and waits until the page shows what it read (its checksum, or why it could
        not read it)."""
        self.driver.execute_script(
            "document.getElementById('checksum').textContent = '';"
            "document.getElementById('message').textContent = '';")
        self.element("file").send_keys("\n".join(os.path.abspath(path) for path in paths))
        self.wait(lambda driver: self.text("checksum") or self.text("message"), PAGE_TIMEOUT_S,
                  "the page showed neither a checksum nor a message for %s" % ", ".join(paths))

    def findings(self):
        return self.driver.execute_script(
            "return Array.from(document.querySelectorAll('#findings li'), (item) => item.textContent)")

    def record_lines(self):
        """The flash records the page keeps in this browser's IndexedDB, as lines, oldest first."""
        return self.driver.execute_async_script(RECORD_LINES_SCRIPT)

    def records(self):
        """The flash records the page keeps in this browser, as objects, oldest first."""
        return [json.loads(line) for line in self.record_lines()]

    def save_records(self):
        """Clicks Save and returns the text of the file the browser saved."""
        folder = os.path.join(self._scratch.name, "saved-%d" % time.monotonic_ns())
        self.driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                                    {"behavior": "allow", "downloadPath": folder})
        self.element("save-records").click()
        path = os.path.join(folder, "bravik-flash-log.jsonl")

        def finished(driver):
            # The file can be there before Chromium has written all of it (seen with 20,000
            # records on a busy machine): done once no partial download is beside it and its
            # size has held for a moment.
            if not os.path.exists(path) or any(name.endswith(".crdownload")
                                               for name in os.listdir(folder)):
                return False
            size = os.path.getsize(path)
            time.sleep(0.5)
            return os.path.getsize(path) == size

        self.wait(finished, PAGE_TIMEOUT_S, "no records were saved")
        with open(path, encoding="utf-8") as saved:
            return saved.read()

    def download(self):
        """Clicks Download and waits for the final text. Returns its lines: the headline, then
        the reason if any."""
        self.element("download").click()
        self.wait(lambda driver: driver.execute_script(
            "return document.getElementById('message').textContent !== ''"
            " && !document.getElementById('download').disabled"), TRANSFER_TIMEOUT_S,
            "the download did not end with a message")
        return self.text("message").split("\n")

    def download_asked(self, answer):
        """Clicks Download on a file whose signature is refused, waits for the page's question
        and answers it: "yes" (send it anyway), "no", or None (Enter on what has the focus: the
        default answer). Returns the question's text and the final text's lines."""
        self.element("download").click()
        self.wait(lambda driver: driver.execute_script(
            "return document.getElementById('unsigned-question').open"), PAGE_TIMEOUT_S,
            "Download did not ask whether to send it anyway")
        question = self.text("unsigned-question-text")
        if answer is None:
            self.driver.switch_to.active_element.send_keys(Keys.ENTER)
        else:
            self.element("unsigned-" + answer).click()
        self.wait(lambda driver: driver.execute_script(
            "return document.getElementById('message').textContent !== ''"
            " && !document.getElementById('download').disabled"), TRANSFER_TIMEOUT_S,
            "the download did not end with a message")
        return question, self.text("message").split("\n")

    def stand_in(self, expression):
        """Evaluates `expression` on window.__hidStandIn (named `hid` in it)."""
        return self.driver.execute_script("const hid = window.__hidStandIn; return " + expression)

    def set_stand_in(self, **fields):
        self.driver.execute_script("Object.assign(window.__hidStandIn, arguments[0])", fields)


# Reads the page's record store (web/site/records.js) directly; resolves to [] before it exists.
RECORD_LINES_SCRIPT = """
const done = arguments[arguments.length - 1];
const request = indexedDB.open('bravik');
request.onupgradeneeded = () => request.transaction.abort();
request.onerror = () => done([]);
request.onsuccess = () => {
  const database = request.result;
  const all = database.transaction('flash-log').objectStore('flash-log').getAll();
  all.onsuccess = () => { database.close(); done(all.result); };
};
"""


def gaps(sent, closed_at):
    """The pauses the device saw: from each report's acceptance to the next call, and from the
    last one's to close(). Returns (after the command, after data report 0, after the others)."""
    after = [sent[i + 1]["called"] - sent[i]["t"] for i in range(len(sent) - 1)]
    after.append(closed_at - sent[-1]["t"])
    return after[0], after[1], after[2:]


def intel_hex(image, base=0, record=16):
    """Data records for `image` at `base` and the end record, as a HEX file's text."""
    lines = []
    for offset in range(0, len(image), record):
        chunk = image[offset:offset + record]
        address = base + offset
        body = bytes([len(chunk), address >> 8, address & 0xFF, 0]) + chunk
        lines.append(":%s%02X" % (body.hex().upper(), -sum(body) & 0xFF))
    lines.append(":00000001FF")
    return "\n".join(lines) + "\n"
