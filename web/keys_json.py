#!/usr/bin/python3
"""Writes the page's keys.json: the trusted public keys of `scripts/web --key`, which the page's
reader worker imports into WebCrypto to verify firmware signatures.

Usage: web/keys_json.py [KEY.pem]...  prints {"keys": [{"name", "spki", "sha256"}, ...]}
Each key is named after its file ("maker.pem": "maker") and given as its DER SubjectPublicKeyInfo
in base64, converted by the openssl command line, with its fingerprint: the SHA-256 of that DER,
lower-case hex (what `openssl pkey -pubin -outform DER | sha256sum` prints), which the records
name the key by. A file that is not exactly one PEM ECDSA P-256 public key (a private key, two
keys in one file, another curve), or two keys of one name, is one line on stderr and status 1: a
key that cannot be trusted never makes a site.
"""

import base64
import hashlib
import json
import os
import subprocess
import sys

# A P-256 public key's DER SubjectPublicKeyInfo: this header (id-ecPublicKey, prime256v1, a
# 66-byte bit string, an uncompressed point) and the point's 64 bytes, 91 in all. WebCrypto
# imports exactly this form.
P256_SPKI_HEADER = bytes.fromhex("3059301306072a8648ce3d020106082a8648ce3d03010703420004")
P256_SPKI_LENGTH = 91


def key_entry(path):
    name = os.path.basename(path)
    if name.endswith(".pem"):
        name = name[:-len(".pem")]
    try:
        with open(path, "rb") as file:
            pem = file.read()
    except OSError as error:
        raise ValueError("%s cannot be read (%s)" % (path, error.strerror or error)) from error
    # Said before openssl looks, as the programs say it of a key file: openssl would take the
    # first of two keys and drop the second, and call a private key merely not a public one.
    if b"PRIVATE KEY-----" in pem:
        raise ValueError("%s is a private key (only its public key belongs here)" % path)
    if pem.count(b"-----BEGIN ") > 1:
        raise ValueError("%s holds more than one key (one key per file)" % path)
    converted = subprocess.run(["openssl", "pkey", "-pubin", "-in", path, "-outform", "DER"],
                               capture_output=True, check=False)
    if converted.returncode != 0 or not converted.stdout:
        raise ValueError("%s is not a PEM public key" % path)
    spki = converted.stdout
    if len(spki) != P256_SPKI_LENGTH or not spki.startswith(P256_SPKI_HEADER):
        raise ValueError("%s is not a P-256 (prime256v1) key: the page verifies ECDSA P-256 "
                         "signatures only" % path)
    return {"name": name, "spki": base64.b64encode(spki).decode("ascii"),
            "sha256": hashlib.sha256(spki).hexdigest()}


def main(paths):
    entries = []
    try:
        for path in paths:
            entry = key_entry(path)
            if any(other["name"] == entry["name"] for other in entries):
                raise ValueError("two keys are named %s" % entry["name"])
            entries.append(entry)
    except ValueError as error:
        print("scripts/web: %s" % error, file=sys.stderr)
        return 1
    print(json.dumps({"keys": entries}))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
