#!/usr/bin/python3
"""Signed firmware on the page, in headless Chromium against the WebHID stand-in: a site that
trusts the test key (its keys.json made by web/keys_json.py, as scripts/web --key makes it), a
HEX file chosen with its signature, a valid one sent, a refused one asked about (no: a refusal
record; yes: sent, recorded as forced with its signature), signature files chosen without
their HEX file, and a site whose keys.json is missing, which reads no file.

Usage: tests/web/signing_test.py [--cli PATH] [--site FOLDER] [unittest arguments]
  --site defaults to build/web/site (scripts/web builds it); --cli is accepted and not needed.
  Debian's python3 (python3-selenium), chromium and chromium-driver.
"""

import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import NO_FILE, SUCCESS  # noqa: E402

SIGNATURES = os.path.join(harness.ROOT, "tests", "data", "signatures")
KEYS_JSON = os.path.join(harness.ROOT, "web", "keys_json.py")

suite = harness.Suite("signing", server=False)


def site_copy(name):
    """The built site copied into the scratch folder as `name`; returns its folder."""
    folder = os.path.join(suite.scratch.name, name)
    shutil.copytree(harness.site_folder(), folder)
    return folder


def setUpModule():
    """The built site copied, trusting maker.pem, served at an origin of its own."""
    global server
    suite.set_up()
    folder = site_copy("site")
    with open(os.path.join(folder, "keys.json"), "w", encoding="utf-8") as keys:
        subprocess.run([sys.executable, KEYS_JSON, os.path.join(SIGNATURES, "keys", "maker.pem")],
                       stdout=keys, check=True)
    server = harness.SiteServer(folder)


def tearDownModule():
    server.stop()
    suite.tear_down()


def copy(source, name):
    """tests/data/signatures' file `source` in the scratch folder as `name`: a signature is
    chosen by the name its HEX file gives it."""
    path = os.path.join(suite.scratch.name, name)
    shutil.copyfile(os.path.join(SIGNATURES, source), path)
    return path


class SigningTest(unittest.TestCase):
    def setUp(self):
        suite.browser.open(server.url, granted=1)

    def test_valid_signature_is_sent_and_recorded(self):
        browser = suite.browser
        browser.choose_file(copy("signed.hex", "signed.hex"), copy("signed.hex.sig", "signed.hex.sig"))
        self.assertEqual(browser.text("signature"), "valid maker")

        self.assertEqual(browser.download()[0], SUCCESS)
        record = browser.records()[-1]
        self.assertEqual((record["result"], record["signature"], "forced" in record),
                         ("success", "valid maker", False))

    def test_refused_signature_is_sent_only_when_the_operator_says_so(self):
        browser = suite.browser
        # The signed file changed by one byte, chosen with the signature it had.
        hex_path = copy("tampered.hex", "tampered.hex")
        browser.choose_file(hex_path, copy("signed.hex.sig", "tampered.hex.sig"))
        self.assertEqual(browser.text("signature"), "signature does not match")

        # Enter, on the answer that has the focus, sends nothing.
        question, message = browser.download_asked(None)
        self.assertEqual(question, "tampered.hex: signature does not match.")
        self.assertEqual(message, ["tampered.hex: signature does not match; nothing was sent"])
        self.assertEqual(browser.stand_in("hid.attempts"), 0)
        refused = browser.records()[-1]
        self.assertEqual((refused["result"], refused["signature"], "forced" in refused),
                         ("refused", "signature does not match", False))

        _, message = browser.download_asked("yes")
        self.assertEqual(message[0], SUCCESS)
        sent = browser.records()[-1]
        self.assertEqual((sent["result"], sent["signature"], sent.get("forced")),
                         ("success", "signature does not match", True))

    def test_file_without_its_signature_is_refused_and_a_signature_alone_is_not_read(self):
        browser = suite.browser
        browser.choose_file(copy("signed.hex", "alone.hex"))
        self.assertEqual(browser.text("signature"), "no signature")

        cases = [
            # the files chosen together, what the page says
            (["signed.hex.sig"], "signed.hex.sig is a signature: choose it together with its "
                                 "HEX file, signed.hex."),
            (["signed.hex", "other.hex.sig"], "other.hex.sig is not the signature of "
                                              "signed.hex, which is signed.hex.sig."),
        ]
        for names, said in cases:
            with self.subTest(names=names):
                browser.choose_file(*(copy(name, name) for name in names))
                self.assertEqual(browser.text("message"), said)
                self.assertEqual((browser.text("checksum"), browser.text("signature")), ("", ""))


    def test_site_whose_keys_cannot_be_read_reads_no_file(self):
        # An upload that lost keys.json: no file is let through as unsigned.
        folder = site_copy("no-keys")
        os.remove(os.path.join(folder, "keys.json"))
        keyless = harness.SiteServer(folder)
        self.addCleanup(keyless.stop)
        browser = suite.browser
        browser.open(keyless.url, granted=1)
        browser.choose_file(copy("signed.hex", "keyless.hex"))
        self.assertIn("keys.json could not be loaded (HTTP 404)", browser.text("message"))
        self.assertEqual(browser.download(), [NO_FILE])


if __name__ == "__main__":
    harness.main(__doc__)
