#!/usr/bin/python3
"""Takes docs/images/web.png: the page in headless Chromium after a download of docs/sample.hex
into the stand-in device of the page's tests (tests/web: a script in place of navigator.hid that
takes every report at once). Run by scripts/web --screenshot after the build.
Usage: screenshot.py SITE_FOLDER OUTPUT.png
"""
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "web"))
import harness  # noqa: E402


def main():
    site, output = sys.argv[1], sys.argv[2]
    server = harness.SiteServer(site)
    browser = harness.Browser(window_size="820,900")
    try:
        browser.driver.execute_cdp_cmd("Emulation.setScrollbarsHidden", {"hidden": True})
        browser.open(server.url, granted=1, name="ZR04170 ISP")
        browser.choose_file(str(ROOT / "docs" / "sample.hex"))
        browser.download()
        browser.driver.save_screenshot(output)
    finally:
        browser.quit()
        server.stop()


if __name__ == "__main__":
    main()
