#!/usr/bin/python3
"""The page in each language at 400 CSS px wide, in headless Chromium: its own words come from
the catalogue (index.html's marked texts, the lines app.js builds), and nothing overflows its box
or makes the page scroll sideways when it shows the most text (a file with findings, a device,
a refusal and its record, the question before an unsigned file, the no-WebHID warning).

With BRAVIK_LANGUAGE_SCREENSHOTS naming a folder, the page at 400 px in German and Chinese is saved
there as languages-page-de.png and languages-page-zh_CN.png (docs/images, docs/languages.md).

Usage: tests/web/layout_test.py [--cli PATH] [--site FOLDER] [unittest arguments]
  --site defaults to build/web/site (scripts/web builds it). Debian's python3 (python3-selenium),
  chromium, chromium-driver, and fonts-noto-cjk for the Chinese texts.
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

# The narrowest window the page is made for (a phone held upright, a side-by-side half screen).
WIDTH_PX = 400
HEIGHT_PX = 900
LANGUAGES = ("en", "de", "zh_CN")
END = ":00000001FF\n"
# A file whose every line is a finding (a wrong checksum), so that the list is long, with a name
# long enough to wrap.
FINDINGS_HEX = "".join(":01%04X0011FF\n" % (address * 16) for address in range(6)) + END
FINDINGS_NAME = "bravik-firmware-release-candidate-with-findings.hex"

# Every visible element that holds text (or is a control) and does not fit: its text wider than
# its box (scrollWidth over clientWidth, for boxes that are not inline), or the element reaching
# past the viewport's sides. An element cut on purpose (text-overflow: ellipsis, its whole text
# in its tooltip: the SHA-256) is left out. Also the page's own sideways scrolling.
OVERFLOW_SCRIPT = """
const problems = [];
const root = document.documentElement;
const width = root.clientWidth;
if (root.scrollWidth > width) {
  problems.push(`the page scrolls sideways: ${root.scrollWidth} px for ${width} px`);
}
const describe = (element) => element.id ? `#${element.id}`
  : `${element.tagName.toLowerCase()} "${element.textContent.trim().slice(0, 40)}"`;
for (const element of document.querySelectorAll('body *')) {
  if (!element.checkVisibility()) continue;
  const ownText = Array.from(element.childNodes).some(
    (node) => node.nodeType === Node.TEXT_NODE && node.textContent.trim() !== '');
  const control = element.matches('button, input, progress, label');
  if (!ownText && !control) continue;
  const style = getComputedStyle(element);
  if (style.textOverflow === 'ellipsis' && element.title) continue;
  if (style.display !== 'inline' && element.scrollWidth > element.clientWidth) {
    problems.push(`${describe(element)}: its text is ${element.scrollWidth} px wide in a box of ` +
                  `${element.clientWidth} px`);
  }
  for (const box of element.getClientRects()) {
    if (box.left < -0.5 || box.right > width + 0.5) {
      problems.push(`${describe(element)}: reaches from ${Math.round(box.left)} to ` +
                    `${Math.round(box.right)} px of ${width} px`);
    }
  }
}
return problems;
"""

# The marked texts of index.html as the page shows them, beside their English (the page's source
# read again, white space collapsed as the catalogue holds it).
MARKED_SCRIPT = """
const done = arguments[arguments.length - 1];
const key = (text) => text.trim().replace(/\\s+/g, ' ');
fetch('index.html').then((response) => response.text()).then((html) => {
  const source = new DOMParser().parseFromString(html, 'text/html');
  const pairs = [];
  const shown = document.querySelectorAll('[data-i18n]');
  source.querySelectorAll('[data-i18n]').forEach((element, i) => {
    pairs.push([key(element.textContent), shown[i].textContent]);
  });
  const attributed = document.querySelectorAll('[data-i18n-attr]');
  source.querySelectorAll('[data-i18n-attr]').forEach((element, i) => {
    for (const name of element.dataset.i18nAttr.split(' ')) {
      pairs.push([key(element.getAttribute(name)), attributed[i].getAttribute(name)]);
    }
  });
  done(pairs);
});
"""

# Words the page builds in app.js and records-view.js, per language: the device line, the
# refusal's headline part, the records' total, the refused record's result and the first finding
# (its file name and line number as they are, the rest translated).
BUILT = {
    "en": ("Device: ", "has findings; nothing was sent", "1 record", "refused",
           FINDINGS_NAME + ":1: wrong checksum: the record says FF, its bytes give EE"),
    "de": ("Gerät: ", "hat Befunde; es wurde nichts gesendet", "1 Eintrag", "abgelehnt",
           FINDINGS_NAME + ":1: falsche Prüfsumme: der Datensatz nennt FF, seine Bytes ergeben EE"),
    "zh_CN": ("设备：", "存在问题；未发送任何内容", "1 条记录", "已拒绝",
              FINDINGS_NAME + ":1: 校验和错误：记录写的是 FF，其字节算得 EE"),
}

suite = harness.Suite("layout")
tearDownModule = suite.tear_down


def setUpModule():
    global server, browser, scratch
    server, browser, scratch = suite.set_up()
    # The viewport exactly 400 CSS px wide, whatever the window around it.
    browser.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": WIDTH_PX, "height": HEIGHT_PX, "deviceScaleFactor": 1, "mobile": False})


def open_page(language, **stand_in):
    query = "&".join(["lang=" + language] + ["hid-%s=%s" % item for item in stand_in.items()])
    browser.driver.get(server.url + "?" + query)
    browser.wait_ready()


def show_most_text(path):
    """A device chosen (granted earlier), the file with findings loaded, Download refused for
    them (the message and the refusal's record)."""
    browser.choose_file(path)
    browser.download()


def overflows():
    return browser.driver.execute_script(OVERFLOW_SCRIPT)


def save_screenshot(folder, name):
    """The whole page at 400 px wide, as tall as its content."""
    height = browser.driver.execute_script("return document.documentElement.scrollHeight")
    browser.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": WIDTH_PX, "height": height, "deviceScaleFactor": 1, "mobile": False})
    try:
        browser.driver.save_screenshot(os.path.join(folder, name))
    finally:
        browser.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": WIDTH_PX, "height": HEIGHT_PX, "deviceScaleFactor": 1, "mobile": False})


class LayoutTest(unittest.TestCase):
    maxDiff = None

    def test_every_language_fits_400_px_with_the_most_text(self):
        path = suite.write(FINDINGS_NAME, FINDINGS_HEX)
        shots = os.environ.get("BRAVIK_LANGUAGE_SCREENSHOTS", "")
        for language in LANGUAGES:
            with self.subTest(language=language, state="file, device, refusal, record"):
                # A fresh origin each time: only this language's one record in the list.
                fresh = harness.SiteServer(harness.site_folder())
                self.addCleanup(fresh.stop)
                browser.driver.get(fresh.url + "?lang=%s&hid-granted=1" % language)
                browser.wait_ready()
                show_most_text(path)
                self.assertEqual(len(browser.findings()), 6)
                self.assertEqual(overflows(), [])

                device, refusal, total, result, finding = BUILT[language]
                self.assertEqual(browser.findings()[0], finding)
                self.assertTrue(browser.text("device").startswith(device), browser.text("device"))
                self.assertIn(refusal, browser.text("message"))
                self.assertEqual(browser.text("records-total"), total)
                self.assertEqual(browser.driver.execute_script(
                    "return document.querySelector('#records .result').textContent"), result)
                self.assertEqual(browser.driver.execute_script(
                    "return document.documentElement.lang"), language.replace("_", "-"))
                pairs = browser.driver.execute_async_script(MARKED_SCRIPT)
                self.assertGreater(len(pairs), 15)
                if language == "en":
                    self.assertEqual([shown for _, shown in pairs], [english for english, _ in pairs])
                else:
                    # Every marked text translated ("SHA-256" and the like are not marked).
                    self.assertEqual([english for english, shown in pairs if english == shown], [])
                if shots and language != "en":
                    save_screenshot(shots, "languages-page-%s.png" % language)

            with self.subTest(language=language, state="the question before an unsigned file"):
                browser.driver.execute_script(
                    "document.getElementById('unsigned-question-text').textContent = arguments[0];"
                    "document.getElementById('unsigned-question').showModal();",
                    FINDINGS_NAME + ": signature does not match.")
                self.assertEqual(overflows(), [])
                browser.driver.execute_script("document.getElementById('unsigned-question').close()")

            with self.subTest(language=language, state="no WebHID"):
                open_page(language, absent=1)
                self.assertFalse(browser.element("no-webhid").get_attribute("hidden"))
                self.assertEqual(overflows(), [])


if __name__ == "__main__":
    harness.main(__doc__)
