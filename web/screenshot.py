#!/usr/bin/python3
"""Takes docs/images/web.png: the page in headless Chromium after a download of docs/sample.hex
into a stand-in device (a script in place of navigator.hid that takes every report at once).
Run by scripts/web --screenshot after the build. Usage: screenshot.py SITE_FOLDER OUTPUT.png
"""
import pathlib
import socket
import subprocess
import sys

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

ROOT = pathlib.Path(__file__).resolve().parent.parent

STAND_IN = """
(() => {
  const device = {
    vendorId: 0x0E8F, productId: 0x310D, productName: 'ZR04170 ISP', opened: false,
    collections: [{ outputReports: [{ reportId: 0, items: [{ reportSize: 8, reportCount: 64 }] }],
                    children: [] }],
    async open() { this.opened = true; },
    async close() { this.opened = false; },
    async sendReport() {},
  };
  const hid = new EventTarget();
  hid.requestDevice = async () => [device];
  hid.getDevices = async () => [device];
  Object.defineProperty(Navigator.prototype, 'hid', { get: () => hid, configurable: true });
})();
"""


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def main():
    site, output = sys.argv[1], sys.argv[2]
    port = free_port()
    server = subprocess.Popen([sys.executable, str(ROOT / "web/serve.py"), site, str(port)],
                              stdout=subprocess.DEVNULL)
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ["--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=820,900",
                     "--hide-scrollbars"]:
        options.add_argument(argument)
    browser = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    try:
        browser.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": STAND_IN})
        for _ in range(50):  # the server needs a moment to listen
            try:
                browser.get(f"http://127.0.0.1:{port}/")
                break
            except Exception:
                subprocess.run(["sleep", "0.1"])
        browser.execute_async_script("window.bravik.ready.then(arguments[0])")
        browser.execute_script("localStorage.clear()")
        browser.find_element("id", "file").send_keys(str(ROOT / "docs/sample.hex"))
        browser.execute_async_script(
            "const done = arguments[0];"
            "(function wait() { document.getElementById('checksum').textContent ? done()"
            " : setTimeout(wait, 20); })()")
        browser.find_element("id", "download").click()
        browser.execute_async_script(
            "const done = arguments[0];"
            "(function wait() { window.bravik.download ? window.bravik.download.then(done)"
            " : setTimeout(wait, 20); })()")
        browser.save_screenshot(output)
    finally:
        browser.quit()
        server.terminate()
        server.wait()


if __name__ == "__main__":
    main()
