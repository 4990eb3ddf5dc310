// The page's file reader: a classic worker with its own instance of the core, which reads a chosen
// HEX file with the product's reader away from the page's thread, so that a large file never
// freezes the page. The page's core adopts what it read (adoptFirmware) and stays the one that
// decides. It also keeps the bytes of the last file it read, so that before each Download the
// page can ask whether the chosen file still reads the same.
//
// Messages from the page (each answered with the same `id`):
//   {type: 'start', coreUrl}           loads the core from coreUrl; answered with {type: 'started'}
//   {type: 'read', id, file, name}     reads `file` (a File or Blob) as `name`; answers
//                                      {type: 'read', id, reading} with loadHexFile's result, or
//                                      {ok: false, error} when the file could not be read
//   {type: 'compare', id, file}        whether `file` still gives the bytes of the last reading:
//                                      {type: 'compare', id, changed, readable}
// Reads take turns; a pick that came later wins on the page, which drops older answers.
/* global createBravikCore */

// The in-memory folder of the module's file system where a chosen file is written to be read.
const HEX_FOLDER = '/hex';

let core = null;
let lastBytes = null;  // of the last file read, whether it loaded or not

async function start(coreUrl) {
  importScripts(coreUrl);
  core = await createBravikCore({ locateFile: (path) => new URL(path, coreUrl).href });
  core.FS.mkdir(HEX_FOLDER);
  core.FS.chdir(HEX_FOLDER);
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

async function read({ file, name }) {
  let bytes;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch (error) {
    lastBytes = null;
    return { ok: false, error: readError(error) };
  }
  lastBytes = bytes;
  const result = readHex(name, bytes);
  if (result.ok) {
    result.fileSha256 = await sha256Hex(bytes);
    result.imageSha256 = await sha256Hex(new Uint8Array(result.image));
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
      await start(request.coreUrl);
      postMessage({ type: 'started' });
    } else if (request.type === 'read') {
      postMessage({ type: 'read', id: request.id, reading: await read(request) });
    } else if (request.type === 'compare') {
      postMessage({ type: 'compare', id: request.id, ...(await compare(request)) });
    }
  });
});
