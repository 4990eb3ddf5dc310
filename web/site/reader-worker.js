// The page's file reader: a classic worker with its own instance of the core, which reads a chosen
// HEX file with the product's reader away from the page's thread, so that a large file never
// freezes the page. The page's core adopts what it read (adoptFirmware) and stays the one that
// decides. It also keeps the bytes of the last file it read, so that before each Download the
// page can ask whether the chosen file still reads the same.
//
// The file's signature is verified here, with WebCrypto only: the keys the site trusts
// (keys.json, written by scripts/web --key) are imported at start, the core turns the DER
// signature into the r||s form WebCrypto takes (rawP256Signature), and each key is tried on the
// file's bytes. The reading carries the signature and the key that verified it; the page's core
// judges them (adoptFirmware, JudgeSignature), never this worker.
//
// Messages from the page (each answered with the same `id`):
//   {type: 'start', coreUrl}           loads the core from coreUrl and the keys beside it;
//                                      answered with {type: 'started', keys: [{name, sha256}]}
//                                      (each key's name and fingerprint, for setTrustedKeys), or
//                                      {type: 'failed', error} when the keys cannot be used
//   {type: 'read', id, file, name, signature}
//                                      reads `file` (a File or Blob) as `name`, and `signature`
//                                      (its FILE.sig, a File or Blob; null: none); answers
//                                      {type: 'read', id, reading} with loadHexFile's result and
//                                      {signature (bytes or null), verifiedBy (a key's name or
//                                      null)}, or {ok: false, error} when a file could not be read
//   {type: 'compare', id, file}        whether `file` still gives the bytes of the last reading:
//                                      {type: 'compare', id, changed, readable}
// Reads take turns; a pick that came later wins on the page, which drops older answers.
/* global createBravikCore */

// The in-memory folder of the module's file system where a chosen file is written to be read.
const HEX_FOLDER = '/hex';

// A signature file larger than this is not one (the engine reads none larger beside a file).
const MAX_SIGNATURE_BYTES = 64 * 1024;
const ECDSA_P256 = { name: 'ECDSA', namedCurve: 'P-256' };

let core = null;
let keys = [];  // the trusted keys: {name, sha256 (its fingerprint), key (a CryptoKey)}
let lastBytes = null;  // of the last file read, whether it loaded or not

function bytesOfBase64(text) {
  return Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
}

// The site's trusted keys, imported for verifying, each with its fingerprint (keys.json's
// "sha256", the SHA-256 of its DER SubjectPublicKeyInfo, which the records name it by). Throws,
// with what is wrong, when keys.json cannot be read, a key cannot be imported or its fingerprint
// is not its own: a page that cannot check signatures reads no file, rather than let every file
// through as unsigned, and a record never names a key that did not verify it.
async function importKeys(coreUrl) {
  const response = await fetch(new URL('keys.json', coreUrl), { cache: 'no-cache' });
  if (!response.ok) throw new Error(`keys.json could not be loaded (HTTP ${response.status})`);
  const listed = (await response.json()).keys;
  if (!Array.isArray(listed)) throw new Error('keys.json lists no keys');
  if (listed.length && !(globalThis.crypto && crypto.subtle)) {
    throw new Error('this browser gives no WebCrypto to check signatures here (serve the page ' +
      'over HTTPS)');
  }
  return Promise.all(listed.map(async ({ name, spki, sha256 }) => {
    let key;
    let bytes;
    try {
      bytes = bytesOfBase64(spki);
      key = await crypto.subtle.importKey('spki', bytes, ECDSA_P256, false, ['verify']);
    } catch (error) {
      throw new Error(`keys.json: the key ${name} could not be imported (${error})`);
    }
    if (sha256 !== await sha256Hex(bytes)) {
      throw new Error(`keys.json: the key ${name} comes with a fingerprint that is not its own ` +
        '(build the site again with scripts/web --key)');
    }
    return { name: String(name), sha256, key };
  }));
}

async function start(coreUrl) {
  importScripts(coreUrl);
  core = await createBravikCore({ locateFile: (path) => new URL(path, coreUrl).href });
  core.FS.mkdir(HEX_FOLDER);
  core.FS.chdir(HEX_FOLDER);
  keys = await importKeys(coreUrl);
}

// The name of the first trusted key that verifies `signature` (DER) over `bytes`, or null.
async function verifiedBy(signature, bytes) {
  const raw = signature && core.rawP256Signature(signature);
  if (!raw) return null;
  for (const { name, key } of keys) {
    if (await crypto.subtle.verify({ name: 'ECDSA', hash: 'SHA-256' }, key, raw, bytes)) {
      return name;
    }
  }
  return null;
}

// The bytes of the signature file chosen with the file (null: none); throws when it cannot be
// read or is too large to be a signature.
async function readSignature(signatureFile, name) {
  if (!signatureFile) return null;
  const what = `${name}.sig`;
  if (signatureFile.size > MAX_SIGNATURE_BYTES) {
    throw new Error(`${what} is ${signatureFile.size} bytes: no signature is that large`);
  }
  try {
    return new Uint8Array(await signatureFile.arrayBuffer());
  } catch (error) {
    throw new Error(`${what}: ${readError(error)}`);
  }
}

// The browser's reason why a file could not be read, e.g. "NotReadableError: ...".
function readError(error) {
  return error && error.message ? `${error.name || 'Error'}: ${error.message}` : String(error);
}

// Reads `bytes` with the core's HEX reader under `name`, so that its findings and errors name the
// file as the operator knows it.
function readHex(name, bytes) {
  // The module's file system takes any name but "/" inside one, "." and "..".
  const fileName = name.replaceAll('/', '_').replace(/^\.{1,2}$/, '_') || 'firmware.hex';
  core.FS.writeFile(fileName, bytes);
  try {
    return core.loadHexFile(fileName, name);
  } finally {
    core.FS.unlink(fileName);
  }
}

// The SHA-256 of `bytes` as 64 lower-case hex digits, by WebCrypto (the core has no crypto of its
// own); '' where the browser gives no WebCrypto (a page not served over HTTPS or from localhost),
// and the records then leave the fingerprints out.
async function sha256Hex(bytes) {
  if (!globalThis.crypto || !crypto.subtle) return '';
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  return Array.from(digest, (byte) => byte.toString(16).padStart(2, '0')).join('');
}

async function read({ file, name, signature: signatureFile }) {
  let bytes;
  let signature;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch (error) {
    lastBytes = null;
    return { ok: false, error: readError(error) };
  }
  lastBytes = bytes;
  try {
    signature = await readSignature(signatureFile, name);
  } catch (error) {
    return { ok: false, error: error.message };
  }
  const result = readHex(name, bytes);
  if (result.ok) {
    result.fileSha256 = await sha256Hex(bytes);
    result.imageSha256 = await sha256Hex(new Uint8Array(result.image));
    result.signature = signature;
    result.verifiedBy = keys.length ? await verifiedBy(signature, bytes) : null;
  }
  return result;
}

function sameBytes(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
  return true;
}

// A file changed since it was chosen either refuses to be read (Chromium's NotReadableError) or
// gives other bytes.
async function compare({ file }) {
  try {
    const now = new Uint8Array(await file.arrayBuffer());
    return { changed: !lastBytes || !sameBytes(now, lastBytes), readable: true };
  } catch {
    return { changed: true, readable: false };
  }
}

// One message at a time, in the order they came: a read never overtakes another.
let queue = Promise.resolve();
addEventListener('message', (event) => {
  const request = event.data;
  queue = queue.then(async () => {
    if (request.type === 'start') {
      try {
        await start(request.coreUrl);
        postMessage({ type: 'started', keys: keys.map(({ name, sha256 }) => ({ name, sha256 })) });
      } catch (error) {
        postMessage({ type: 'failed', error: error && error.message ? error.message : String(error) });
      }
    } else if (request.type === 'read') {
      postMessage({ type: 'read', id: request.id, reading: await read(request) });
    } else if (request.type === 'compare') {
      postMessage({ type: 'compare', id: request.id, ...(await compare(request)) });
    }
  });
});
