#!/usr/bin/python3
"""Signed firmware on the page, in headless Chromium against the WebHID stand-in: a site that
trusts the test key (its keys.json made by web/keys_json.py, as scripts/web --key makes it), a
HEX file chosen with its signature, a valid one sent (recorded with its key's fingerprint), a
refused one asked about (no: a refusal record; yes: sent, recorded as forced with its signature),
signature files chosen without their HEX file, a site that trusts no key (nothing checked, said in
the page's language), a site whose keys.json is missing, which reads no file, and key files that
scripts/web --key refuses.

Usage: tests/web/signing_test.py [--cli PATH] [--site FOLDER] [unittest arguments]
  --site defaults to build/web/site (scripts/web builds it); --cli is accepted and not needed.
  Debian's python3 (python3-selenium), chromium and chromium-driver.
"""

import hashlib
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
MAKER_PEM = os.path.join(SIGNATURES, "keys", "maker.pem")
# What the page shows for a file's signature where the site trusts no key (flash/texts.h's
# SIGNATURE_NOT_CHECKED, in English as the catalogue keys it).
NOT_CHECKED = "not checked (no trusted key on this computer)"

# A text of the catalogue in `language`, as the page's own core translates it.
TRANSLATE_SCRIPT = """
const [language, english, done] = arguments;
createBravikCore().then((core) => done(core.translate(language, english)));
"""

suite = harness.Suite("signing", server=False)


def site_copy(name, *keys):
    """The built site copied into the scratch folder as `name`, trusting the PEM files `keys`
    (none: no key) as scripts/web --key builds it; returns its folder."""
    folder = os.path.join(suite.scratch.name, name)
    shutil.copytree(harness.site_folder(), folder)
    with open(os.path.join(folder, "keys.json"), "w", encoding="utf-8") as listed:
        subprocess.run([sys.executable, KEYS_JSON, *keys], stdout=listed, check=True)
    return folder


def fingerprint(pem):
    """A key's fingerprint as openssl gives it: the SHA-256 of its DER SubjectPublicKeyInfo."""
    der = subprocess.run(["openssl", "pkey", "-pubin", "-in", pem, "-outform", "DER"],
                         capture_output=True, check=True).stdout
    return hashlib.sha256(der).hexdigest()


def setUpModule():
    """The built site copied, trusting maker.pem, served at an origin of its own."""
    global server
    suite.set_up()
    server = harness.SiteServer(site_copy("site", MAKER_PEM))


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
        # The key that verified it, as the records name it: whole in the tooltip.
        key = fingerprint(MAKER_PEM)
        self.assertTrue(browser.element("signature-key").is_displayed())
        self.assertEqual(browser.element("signature-key").get_attribute("title"), key)

        self.assertEqual(browser.download()[0], SUCCESS)
        record = browser.records()[-1]
        self.assertEqual((record["result"], record["signature"], record.get("key"),
                          "forced" in record), ("success", "valid maker", key, False))

    def test_refused_signature_is_sent_only_when_the_operator_says_so(self):
        browser = suite.browser
        # The signed file changed by one byte, chosen with the signature it had.
        hex_path = copy("tampered.hex", "tampered.hex")
        browser.choose_file(hex_path, copy("signed.hex.sig", "tampered.hex.sig"))
        self.assertEqual(browser.text("signature"), "signature does not match")
        self.assertFalse(browser.element("signature-key").is_displayed())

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
        self.assertEqual((sent["result"], sent["signature"], sent.get("forced"), "key" in sent),
                         ("success", "signature does not match", True, False))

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


    def test_site_that_trusts_no_key_says_nothing_was_checked_and_records_unsigned(self):
        keyless = harness.SiteServer(site_copy("unkeyed"))
        self.addCleanup(keyless.stop)
        browser = suite.browser
        hex_path = copy("signed.hex", "unkeyed.hex")
        signature = copy("signed.hex.sig", "unkeyed.hex.sig")
        for language in ("en", "de", "zh_CN"):
            with self.subTest(language=language):
                browser.driver.get(keyless.url + "?lang=%s&hid-granted=1" % language)
                browser.wait_ready()
                # Signed as it may be, nothing checked it: the page does not say "unsigned".
                browser.choose_file(hex_path, signature)
                expected = browser.driver.execute_async_script(TRANSLATE_SCRIPT, language,
                                                               NOT_CHECKED)
                self.assertEqual(browser.text("signature"), expected)
                self.assertEqual(browser.element("signature").get_attribute("class"), "")
                self.assertFalse(browser.element("signature-key").is_displayed())
        # Sent without a question; the record keeps its word.
        browser.download()
        record = browser.records()[-1]
        self.assertEqual((record["result"], record["signature"], "key" in record),
                         ("success", "unsigned", False))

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


class KeyFileTest(unittest.TestCase):
    def test_scripts_web_refuses_a_key_file_that_is_not_one_public_key(self):
        two_keys = os.path.join(suite.scratch.name, "two.pem")
        with open(MAKER_PEM, encoding="ascii") as pem:
            key = pem.read()
        with open(two_keys, "w", encoding="ascii") as both:
            both.write(key + key)
        cases = [
            # the key file, what scripts/web says of it
            (two_keys, "holds more than one key (one key per file)"),
            (os.path.join(SIGNATURES, "maker.key"),
             "is a private key (only its public key belongs here)"),
        ]
        for path, said in cases:
            with self.subTest(path=os.path.basename(path)):
                # Refused before anything is built: no site trusts what the file holds.
                run = subprocess.run([os.path.join(harness.ROOT, "scripts", "web"), "--key", path],
                                     capture_output=True, text=True, timeout=60, check=False)
                self.assertEqual(run.returncode, 1, run.stderr)
                self.assertEqual((run.stdout, run.stderr),
                                 ("", "scripts/web: %s %s\n" % (os.path.realpath(path), said)))


if __name__ == "__main__":
    harness.main(__doc__)
