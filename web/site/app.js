// The page: the file, the device, the download and the records, over the WebAssembly core
// (createBravikCore from bravik-core.js), which decides whether a flash may start, plans the
// transfer and writes the records. A chosen file is read by a second instance of the core in
// the reader worker (reader-worker.js), away from drawing. The transfer runs in a dedicated
// worker (transfer-worker.js), or on the page where workers have no WebHID. The hooks on
// window.bravik are described in web/README.md.
import {
  closeWithin, deviceKind, measureClockStep, outputReport, runPlan, withDeviceLock,
} from './transfer.js';
import { keepRecord, saveRecords, startRecords } from './records-view.js';
import { loadCore } from './core-loader.js';
import { showWithNames } from './names.js';

const $ = (id) => document.getElementById(id);

// N_() marks a text for the catalogue (scripts/update-pot extracts it); it changes nothing. The
// text stays English where it is recorded and is shown through shown(). A text with values (%1,
// %2...) is marked "xgettext:qt-format" as well, so that msgfmt --check (scripts/update-pot --check)
// catches a translation that loses or adds one.
const N_ = (text) => text;

// Words of the page's own; the four outcomes and the reasons come from the core (flash/texts.h,
// flash/loaded_firmware.cpp, download/failure.cpp), as in the desktop programs.
const TEXT = {
  noDeviceChosen: N_('No 0E8F:310D device chosen: press Connect.'),
  findingsHowTo: N_('Tick "Send it anyway" to send it all the same.'),
  fileNotRead: N_('The file could not be read.'),
  busyLeaving: N_('A download is running: leaving now leaves the device with incomplete ' +
    'firmware.'),
  // The reason of the record kept while a transfer runs: it stays only if the page goes first.
  interrupted: N_('The page was closed or reloaded during the transfer: the device may hold ' +
    'incomplete firmware.'),
  otherWriter: N_('Another tab or window of this browser is writing to this device.'),
  workerDied: N_('the page\'s transfer worker stopped answering'),
  reloaded: N_('It was read again as it is now: check its checksum, then press Download again.'),
  chooseAgain: N_('Choose it again to load it as it is now.'),
  noFileChosen: N_('none chosen'),
  noReader: N_('This page could not start its file reader (a worker): reload it.'),
  oneFile: N_('Choose one HEX file, and with it its signature (FILE.sig) if it has one.'),
  noWebHid: N_('This browser has no WebHID: use Chrome, Edge or Opera, or the desktop ' +
    'programs.'),
  notStarted: N_('This page could not start: '),
  // xgettext:qt-format
  device: N_('Device: %1'),
  noWebHidDevice: N_('No WebHID in this browser: no device can be chosen here.'),
  // xgettext:qt-format
  tooLarge: N_('%1 is %2 bytes, more than any HEX file of this device\'s firmware (at most %3 ' +
    'bytes are read).'),
  // xgettext:qt-format
  noReaderBecause: N_('This page could not start its file reader (a worker): reload it. (%1)'),
  // xgettext:qt-format
  signatureAlone: N_('%1 is a signature: choose it together with its HEX file, %2.'),
  // xgettext:qt-format
  signatureOfOther: N_('%1 is not the signature of %2, which is %3.'),
  // xgettext:qt-format
  reading: N_('Reading %1…'),
  // TRANSLATORS: the question before sending a file whose signature is refused: the file's name,
  // then what its signature says ("signature does not match").
  // xgettext:qt-format
  signatureQuestion: N_('%1: %2.'),
  // xgettext:qt-format
  connectFailed: N_('Connect: %1'),
  // xgettext:qt-format
  version: N_('Bravik %1, build %2'),
  versionUnknown: N_('Bravik, version unknown'),
};

// `template` (English, or its translation) with %1, %2... replaced by `values` in one pass, as
// i18n's FillTemplate does: a value is never read again, and a "$" in one stays itself.
function fill(template, ...values) {
  return template.replace(/%(\d)/g, (placeholder, n) => (
    n >= 1 && n <= values.length ? String(values[n - 1]) : placeholder));
}

// The largest file the page reads. The fullest honest HEX file of a 16,384-byte image, one data
// byte per record with CR LF line ends, is under 300 KB; this leaves room fifty times over for
// comments, repeated records and data outside the image. A larger file is not firmware for this
// device, and refusing it at once spares the operator a long read and the page its memory.
const MAX_HEX_FILE_BYTES = 16 * 1024 * 1024;
// A transfer worker that has said nothing for this long (it says it is alive every 250 ms) has
// died: the download ends with "Download error!" and a fresh worker takes over.
const WORKER_SILENCE_MS = 5000;

let core = null;
let constants = null;
// The language the page shows the core's texts in: "de", "zh_CN" or "en" (core.chooseLanguage).
let language = 'en';
let clockStep = 0;
// The transfer worker once it said hello with navigator.hid, else null (the page transfers).
let worker = null;
let workerClockStep = 0;
// The last file that loaded: {name, findingCount, file, signatureFile, signatureShown}.
let loaded = null;
let reader = null;  // the reader worker, started with the page
let readerProblem = '';  // why the reader worker could not start, when it said
let trustedKeys = [];  // the keys the site trusts (keys.json): {name, sha256}
let readerRequests = 0;
let picks = 0;  // files chosen so far: only the last one's reading is shown
let reading = null;  // the name of the file being read, or null
let device = null;  // the chosen HIDDevice, or null
let busy = false;
let lastDownload = null;

function isTarget(candidate) {
  return core.isTarget(candidate.vendorId, candidate.productId);
}

function deviceName(chosen) {
  return chosen.productName ? `${chosen.productName} (${constants.targetTitle})` : constants.targetTitle;
}

// The names a text of the page may hold: the loaded file's (as chosen, and as the core's file
// system holds it) and the device's.
function knownNames() {
  return [loaded && loaded.name, loaded && loaded.fileName, device && device.productName];
}

function showDevice() {
  const text = device ? fill(shown(TEXT.device), deviceName(device)) : shown(TEXT.noDeviceChosen);
  showWithNames($('device'), text, knownNames());
}

// The final text: the headline on the first line, the reason (if any) on the second. `names`:
// those it may hold, each shown isolated (the loaded file's and the device's by default).
// A text in the page's language (English until the core is there).
function shown(text) {
  return core ? core.translate(language, text) : text;
}

// The same text as the catalogue holds it, as web/page_texts.py extracts it from index.html:
// runs of white space as one space.
function key(text) {
  return text.trim().replace(/\s+/g, ' ');
}

// The page's own words written in index.html, in the page's language: the text of each element
// marked data-i18n (its English text is the key) and each attribute data-i18n-attr names.
function translatePage() {
  for (const element of document.querySelectorAll('[data-i18n]')) {
    element.textContent = shown(key(element.textContent));
  }
  for (const element of document.querySelectorAll('[data-i18n-attr]')) {
    for (const name of element.dataset.i18nAttr.split(' ')) {
      element.setAttribute(name, shown(key(element.getAttribute(name))));
    }
  }
}

// Both come in English (as the records keep them) and are shown in the page's language.
function showMessage(headline, reason = '', names = knownNames()) {
  showWithNames($('message'), reason ? `${shown(headline)}\n${shown(reason)}` : shown(headline),
                names);
  document.body.dataset.state = 'done';
  return { headline, reason };
}

// The bar follows the transfer once a frame: the value of every report would be drawn at most
// once a frame anyway, and the pacing loop is spared the work. flushProgress shows the last one
// at once (a tab in the background draws no frames).
let progressValue = 0;
let progressFramePending = false;
function showProgress(value) {
  progressValue = value;
  if (progressFramePending) return;
  progressFramePending = true;
  requestAnimationFrame(() => {
    progressFramePending = false;
    $('progress').value = progressValue;
  });
}
function flushProgress() {
  $('progress').value = progressValue;
}

// What each control allows and the page's state, from what runs now: a download, a reading.
function showState() {
  for (const id of ['file', 'save-records']) $(id).disabled = busy;
  $('connect').disabled = busy || !('hid' in navigator);
  $('download').disabled = busy || reading !== null;
  $('force').disabled = busy || reading !== null || !loaded || loaded.findingCount === 0;
  if (busy) document.body.dataset.state = 'busy';
  else if (reading !== null) document.body.dataset.state = 'reading';
  else document.body.dataset.state = $('message').textContent ? 'done' : 'ready';
}

function setBusy(value) {
  busy = value;
  showState();
}

// Asks the reader worker `request`; resolves to its answer.
function askReader(request) {
  const id = ++readerRequests;
  return new Promise((resolve) => {
    const listen = (event) => {
      if (event.data.id !== id) return;
      reader.removeEventListener('message', listen);
      resolve(event.data);
    };
    reader.addEventListener('message', listen);
    reader.postMessage({ ...request, id });
  });
}

function showFindings(findings) {
  $('findings').replaceChildren(...findings.map((finding) => {
    const item = document.createElement('li');
    // "FILE:LINE: text" made in English (as records and --json keep it): the text is shown in
    // the page's language, the file's name and line number in front of it as they are.
    const where = finding.formatted.slice(0, finding.formatted.length - finding.text.length);
    showWithNames(item, where + shown(finding.text), knownNames());
    return item;
  }));
}

// Nothing is loaded: the engine forgets its firmware, the page shows no file, no checksum, no
// findings, and "Send it anyway" is cleared.
function forgetLoaded() {
  core.forget();
  loaded = null;
  $('file-name').textContent = shown(TEXT.noFileChosen);
  $('checksum').textContent = '';
  showSha256('');
  showSignature(null);
  showFindings([]);
  $('force').checked = false;
  showState();
}

// What the loaded file's signature says, as the core judged it for the operator ("valid maker",
// "not checked (no trusted key on this computer)", "no signature", ...), marked when Download
// will ask before sending it, and the fingerprint of the key that verified it (as the records
// name the key: its first digits shown, all 64 in the tooltip and copied when selected); null:
// nothing loaded.
function showSignature(signature) {
  $('signature').textContent = signature ? shown(signature.shown) : '';
  $('signature').classList.toggle('refused', Boolean(signature && signature.refused));
  const key = signature ? signature.key : '';
  $('signature-key').textContent = key;
  $('signature-key').title = key;
  $('signature-key-term').hidden = !key;
  $('signature-key-line').hidden = !key;
}

// The file's SHA-256 under the checksum: the first digits shown, the whole value in the tooltip
// and in the text itself (style.css cuts it short), so that selecting it copies all 64 digits.
function showSha256(sha256) {
  $('sha256').textContent = sha256;
  $('sha256').title = sha256;
}

// Holds what the reader worker read of `name` as the loaded firmware, or, when it could not be
// read, holds nothing and says why. `file`: the File it came from, read again before each
// Download, with `signatureFile`, the FILE.sig chosen with it (null: none).
function adopt(name, result, file, signatureFile = null) {
  const held = result.ok ? core.adoptFirmware(name, result) : { ok: false };
  if (!held.ok) {
    forgetLoaded();
    showMessage(TEXT.fileNotRead, result.error || '', [name]);
    showState();
    return false;
  }
  loaded = {
    name, findingCount: result.findingCount, file, signatureFile, signatureShown: held.signature.shown,
  };
  showWithNames($('file-name'), name, [name]);
  $('checksum').textContent = held.checksumText;
  // The records carry what WebCrypto computed: the core has no crypto of its own.
  if (result.fileSha256 && core.setSha256(result.fileSha256, result.imageSha256 || '')) {
    showSha256(result.fileSha256);
  } else {
    showSha256('');
  }
  showSignature(held.signature);
  showFindings(result.findings);
  // "Send it anyway" holds for this file only.
  $('force').checked = false;
  showProgress(0);
  flushProgress();
  $('message').textContent = '';
  showState();
  return true;
}

// Reads `blob` (a File, or the bytes given to the loadBytes hook) as `name` in the reader worker,
// with `signature` (its FILE.sig, null: none), and shows it: "Reading NAME…" meanwhile, with
// Download off. A later pick wins: the answer of an earlier one is dropped. Resolves to whether
// this pick loaded.
async function read(name, blob, file, signature = null) {
  const pick = ++picks;
  const tooLarge = fill(TEXT.tooLarge, name, blob.size, MAX_HEX_FILE_BYTES);
  const noReader = readerProblem ? fill(TEXT.noReaderBecause, readerProblem) : TEXT.noReader;
  const refusal = blob.size > MAX_HEX_FILE_BYTES ? tooLarge : !reader ? noReader : null;
  if (refusal) {
    reading = null;
    adopt(name, { ok: false, error: refusal }, file);
    return false;
  }
  reading = name;
  showWithNames($('file-name'), fill(shown(TEXT.reading), name), [name]);
  $('checksum').textContent = '';
  showSha256('');
  showSignature(null);
  showFindings([]);
  $('force').checked = false;
  showState();
  const answer = await askReader({ type: 'read', file: blob, name, signature });
  if (pick !== picks) return false;
  reading = null;
  return adopt(name, answer.reading, file, signature);
}

function loadBytes(name, bytes, signature) {
  if (busy) return Promise.resolve(false);
  return read(name, new Blob([bytes]), null, signature ? new Blob([signature]) : null);
}

// The page cannot look beside a file as the desktop programs do: its signature is chosen (or
// dropped) together with it. Of `files`, one is the firmware and at most one its signature,
// named as the signing tool names it (FILE.sig). Returns {file, signature (null: none)}, or
// {error, names} when the files are not such a pair.
function pairFiles(files) {
  const signatures = files.filter((file) => file.name.endsWith('.sig'));
  const firmware = files.filter((file) => !file.name.endsWith('.sig'));
  if (firmware.length > 1 || signatures.length > 1) {
    return { error: TEXT.oneFile, names: files.map((file) => file.name) };
  }
  const [signature = null] = signatures;
  if (firmware.length === 0) {
    const hex = signature.name.slice(0, -'.sig'.length);
    return {
      error: fill(TEXT.signatureAlone, signature.name, hex),
      names: [signature.name, hex],
    };
  }
  const [file] = firmware;
  if (signature && signature.name !== `${file.name}.sig`) {
    return {
      error: fill(TEXT.signatureOfOther, signature.name, file.name, `${file.name}.sig`),
      names: [signature.name, file.name],
    };
  }
  return { file, signature };
}

// Loads what the operator chose or dropped: a HEX file, with its FILE.sig when it has one. A
// choice that is not such a pair leaves nothing loaded and says why.
function loadFiles(files) {
  if (busy || files.length === 0) return Promise.resolve(false);
  const { file, signature, error, names } = pairFiles(files);
  if (error) {
    ++picks;  // an earlier pick still being read is not shown over this answer
    reading = null;
    forgetLoaded();
    showMessage(error, '', names);
    showState();
    return Promise.resolve(false);
  }
  return read(file.name, file, file, signature);
}

// Asks whether to send the loaded file although its signature is refused. The question's default
// is no: Escape, or Enter on the focused "Don't send", sends nothing. Resolves to the answer.
function askSendUnsigned() {
  const dialog = $('unsigned-question');
  showWithNames($('unsigned-question-text'),
    fill(shown(TEXT.signatureQuestion), loaded.name, shown(loaded.signatureShown)), [loaded.name]);
  return new Promise((resolve) => {
    dialog.addEventListener('close', () => resolve(dialog.returnValue === 'yes'), { once: true });
    dialog.returnValue = '';
    dialog.showModal();
    $('unsigned-no').focus();
  });
}

// Whether the loaded file no longer reads as it did when loaded, and whether it can still be
// read: the reader worker compares it with the bytes it read.
async function loadedFileChanged() {
  if (!loaded || !loaded.file) return { changed: false, readable: true };
  const { changed, readable } = await askReader({ type: 'compare', file: loaded.file });
  return { changed, readable };
}

// Runs `plan` on `chosen` on the page, holding the device's lock from before the open to after
// the close.
async function transferOnPage(chosen, plan) {
  return withDeviceLock(chosen, async () => {
    try {
      if (!chosen.opened) await chosen.open();
    } catch (error) {
      // The browser's message ends in a period of its own; the core's line adds one.
      const detail = (error && error.message ? error.message : String(error)).replace(/\.$/, '');
      return { opened: false, detail };
    }
    try {
      const outcome = await runPlan({ device: chosen, plan, clockStep, onProgress: showProgress });
      return { opened: true, outcome };
    } finally {
      await closeWithin(chosen);
    }
  });
}

// The worker died (its error event, or silence): it is let go, a fresh one is started for the
// next download (the page transfers itself until it is ready).
function replaceWorker(dead) {
  dead.terminate();
  if (worker === dead) worker = null;
  startWorker().then((started) => { if (!worker) worker = started; });
}

// Runs `plan` on `chosen` in the worker, which opens its own handle on the same device. Resolves
// to the worker's answer, or to {died: true, lastProgress} when it died part-way.
async function transferInWorker(chosen, plan) {
  const kind = deviceKind(chosen);
  const alike = (await navigator.hid.getDevices()).filter((other) => deviceKind(other) === kind);
  const steps = plan.steps.map(({ bytes, pauseMs, progress }) => ({ bytes, pauseMs, progress }));
  const running = worker;
  return new Promise((resolve) => {
    let lastProgress = null;
    let silence;
    const end = (answer) => {
      clearTimeout(silence);
      running.removeEventListener('message', listen);
      running.removeEventListener('error', died);
      resolve(answer);
    };
    const died = () => {
      end({ died: true, lastProgress });
      replaceWorker(running);
    };
    const heard = () => {
      clearTimeout(silence);
      silence = setTimeout(died, WORKER_SILENCE_MS);
    };
    const listen = (event) => {
      heard();
      if (event.data.type === 'progress') {
        lastProgress = event.data.value;
        showProgress(event.data.value);
      } else if (event.data.type === 'done') {
        end(event.data);
      }
    };
    running.addEventListener('message', listen);
    running.addEventListener('error', died);
    heard();
    running.postMessage({
      type: 'transfer',
      device: { kind, index: Math.max(0, alike.indexOf(chosen)) },
      plan: { reportId: plan.reportId, writeTimeoutMs: plan.writeTimeoutMs, steps },
    });
  });
}

// The step a transfer whose worker died stopped at, as far as the page saw: the one after the
// last whose progress reached the page (the command when none did).
function stepAfter(plan, lastProgress) {
  if (lastProgress === null) return 0;
  let seen = 0;
  plan.steps.forEach((step, i) => { if (step.progress <= lastProgress) seen = i; });
  return Math.min(seen + 1, plan.steps.length - 1);
}

async function download() {
  if (busy || reading !== null) return null;
  $('message').textContent = '';
  const started = Date.now();
  const t0 = performance.now();
  const seconds = () => (performance.now() - t0) / 1000;
  const named = device ? deviceName(device) : '';
  setBusy(true);
  try {
    return await checkAndSend(started, seconds, named);
  } finally {
    setBusy(false);
    // The button was disabled while the transfer ran, which took the focus away.
    $('download').focus();
  }
}

// Download once the page is busy: the engine's check of the file as it reads now, then the
// transfer and its record.
async function checkAndSend(started, seconds, named) {
  // The engine's one decision; the records that follow go by it.
  const { changed, readable } = await loadedFileChanged();
  const findings = $('force').checked;
  let check = core.check({ findings, unsigned: false }, changed);
  // A refused signature is sent only on the operator's word, asked each time; the engine then
  // records it as forced, with its signature.
  if (check.refusal === 'signature' && await askSendUnsigned()) {
    check = core.check({ findings, unsigned: true }, changed);
  }
  if (check.refusal === 'no file') return showMessage(constants.texts.noFile);
  if (!check.allowed) {
    await keepRecord(core.refusalRecord(started, named));
    // The reason names the file as it was loaded, which a reload may replace or forget.
    const names = knownNames();
    let hint = check.refusal === 'findings' ? TEXT.findingsHowTo : '';
    if (check.refusal === 'changed') hint = await reloadChanged(readable);
    return showMessage(check.reason, hint, names);
  }
  // A run that ends before the device took anything (sentSome false) never says "forced". Once
  // a transfer starts, its record is open (`openRecord`, "interrupted") and the end replaces it.
  let openRecord = null;
  const finish = async (headline, reason, sentSome, result = null) => {
    const outcome = result ?? (headline === constants.texts.success ? 'success' : 'error');
    await keepRecord(core.flashRecord(started, named, outcome, seconds(), reason, sentSome),
      openRecord);
    return showMessage(headline, reason);
  };
  if (!device) {
    const why = 'hid' in navigator ? TEXT.noDeviceChosen : TEXT.noWebHid;
    return finish(constants.texts.noDevice, why, false);
  }

  const chosen = device;
  const { reportId, length } = outputReport(chosen);
  const plan = core.transferPlan(length);
  if (!plan.ok) {
    const reason = core.explainTransferFailure(plan.failure, 0, length, '');
    return finish(constants.texts.error, reason, false);
  }
  // A device with report IDs takes the plan's reports under its output report's ID.
  plan.reportId = reportId;
  showProgress(0);
  flushProgress();
  openRecord = await keepRecord(core.interruptedRecord(started, named, TEXT.interrupted));
  const ran = worker ? await transferInWorker(chosen, plan) : await transferOnPage(chosen, plan);
  if (ran.busy) return finish(constants.texts.noDevice, TEXT.otherWriter, false, 'busy');
  if (ran.died) {
    flushProgress();
    const step = plan.steps[stepAfter(plan, ran.lastProgress)];
    return finish(constants.texts.error,
      core.explainTransferFailure(step.failure, step.written, length, TEXT.workerDied),
      step.incomplete);
  }
  if (!ran.opened) {
    const reason = core.explainOpenFailure(core.OpenFailureKind.Other, named, ran.detail);
    return finish(constants.texts.noDevice, `${reason} ${constants.texts.accessHint}`, false);
  }
  const { outcome } = ran;
  if (outcome.ok) {
    // Only a complete transfer fills the bar: a failed one stays where it stopped.
    showProgress(plan.progressDone);
    flushProgress();
    return finish(constants.texts.success, `Written to ${named}`, true);
  }
  flushProgress();
  const step = plan.steps[outcome.step];
  const kind = outcome.timedOut ? plan.timeoutKind : step.failure;
  const detail = outcome.timedOut ? plan.timeoutDetail : outcome.detail;
  return finish(constants.texts.error,
    core.explainTransferFailure(kind, step.written, length, detail), step.incomplete);
}

// After the engine refused a file that changed since it was loaded: the file is read again as it
// is now (its new checksum shown), or, when the browser no longer reads it, nothing stays
// loaded. Returns the line that says which.
async function reloadChanged(readable) {
  if (readable && await read(loaded.name, loaded.file, loaded.file, loaded.signatureFile)) {
    return TEXT.reloaded;
  }
  forgetLoaded();
  return TEXT.chooseAgain;
}

async function connect() {
  if (busy) return;
  try {
    const [chosen] = await navigator.hid.requestDevice({
      filters: [{ vendorId: constants.vendorId, productId: constants.productId }],
    });
    if (chosen) device = chosen;
  } catch (error) {
    $('message').textContent =
      fill(shown(TEXT.connectFailed), error && error.message ? error.message : error);
  }
  showDevice();
}

function wireWebHid() {
  if (!('hid' in navigator)) {
    $('no-webhid').hidden = false;
    $('connect').disabled = true;
    $('device').textContent = shown(TEXT.noWebHidDevice);
    return Promise.resolve();
  }
  navigator.hid.addEventListener('connect', (event) => {
    if (!device && isTarget(event.device)) device = event.device;
    showDevice();
  });
  navigator.hid.addEventListener('disconnect', (event) => {
    if (event.device === device) device = null;
    showDevice();
  });
  // A device granted on an earlier visit needs no second choice.
  return navigator.hid.getDevices().then((granted) => {
    device = device || granted.find(isTarget) || null;
    showDevice();
  });
}

function wireFileInput() {
  const input = $('file');
  // The input is emptied after each pick, so that choosing the same file again (rebuilt on disk
  // since) is a change and reads it again; a cancelled chooser keeps what is loaded.
  input.addEventListener('change', () => {
    const files = Array.from(input.files);
    input.value = '';
    loadFiles(files);
  });
  const zone = document.body;
  zone.addEventListener('dragover', (event) => {
    event.preventDefault();
    $('drop-zone').classList.add('dragging');
  });
  zone.addEventListener('dragleave', () => $('drop-zone').classList.remove('dragging'));
  zone.addEventListener('drop', (event) => {
    event.preventDefault();
    $('drop-zone').classList.remove('dragging');
    loadFiles(Array.from(event.dataTransfer.files));
  });
}

// The registration's worker once it is active (null when it became redundant instead): on a first
// visit it is still installing or waiting.
function activeWorker(registration) {
  const pending = registration.installing || registration.waiting;
  if (!pending) return Promise.resolve(registration.active);
  return new Promise((resolve) => {
    const settle = () => {
      if (pending.state === 'activated') resolve(pending);
      else if (pending.state === 'redundant') resolve(registration.active);
    };
    pending.addEventListener('statechange', settle);
    settle();
  });
}

// Asks the active worker whether its cache holds every file of the site.
function wholeSiteCached(active) {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = (event) => resolve(event.data.whole === true);
    active.postMessage({ type: 'cached?' }, [channel.port2]);
  });
}

// Resolves to true once a service worker is active and holds the whole site, so that the page
// loads offline; false where there is none or its cache lacks a file. sw.js itself never comes
// from the HTTP cache, so that a new build's worker is found on the next load.
async function registerServiceWorker() {
  if (!('serviceWorker' in navigator)) return false;
  try {
    const registration = await navigator.serviceWorker.register('sw.js', {
      updateViaCache: 'none',
    });
    // An existing registration is not checked by register(): a new build's worker is looked for
    // here, so that the answer is about the site this load got.
    await registration.update().catch(() => {});
    const active = await activeWorker(registration);
    return active ? await wholeSiteCached(active) : false;
  } catch {
    // Deliberately quiet: without a service worker (a file:// page, a private window that
    // refuses one) the page works as long as it stays loaded.
    return false;
  }
}

// Resolves once the reader worker has loaded its core, or could not start (reader stays null:
// no file can be read, and the page says so).
function startReader() {
  const coreUrl = new URL('bravik-core.js', document.baseURI).href;
  return new Promise((resolve) => {
    let started;
    try {
      started = new Worker(new URL('reader-worker.js', import.meta.url));
    } catch {
      resolve();
      return;
    }
    const listen = (event) => {
      if (event.data.type === 'failed') {
        readerProblem = event.data.error;
        resolve();
        return;
      }
      if (event.data.type !== 'started') return;
      started.removeEventListener('message', listen);
      trustedKeys = event.data.keys;
      reader = started;
      resolve();
    };
    started.addEventListener('message', listen);
    started.addEventListener('error', () => resolve());
    started.postMessage({ type: 'start', coreUrl });
  });
}

// The transfer worker, once it has said whether it has WebHID: null where it has none (or where
// no worker starts, e.g. a file:// page), and the page transfers itself.
function startWorker() {
  if (!('hid' in navigator)) return Promise.resolve(null);
  return new Promise((resolve) => {
    let started;
    try {
      started = new Worker(new URL('transfer-worker.js', import.meta.url), { type: 'module' });
    } catch {
      resolve(null);
      return;
    }
    started.addEventListener('message', (event) => {
      if (event.data.type !== 'hello') return;
      if (event.data.hid) workerClockStep = event.data.clockStep;
      resolve(event.data.hid ? started : null);
    });
    started.addEventListener('error', () => resolve(null));
  });
}

// The site's version as scripts/web wrote it: {version, build}; empty texts where it cannot be
// read.
async function readVersion() {
  try {
    const response = await fetch('version.json', { cache: 'no-cache' });
    const { version, build } = await response.json();
    return { version: String(version), build: String(build) };
  } catch {
    return { version: '', build: '' };
  }
}

function showVersion({ version, build }) {
  $('version').textContent =
    version ? fill(shown(TEXT.version), version, build) : shown(TEXT.versionUnknown);
}

// A core that cannot start leaves a page that says so, its controls disabled.
function showNotStarted(error) {
  $('not-started').textContent =
    shown(TEXT.notStarted) + (error && error.message ? error.message : error);
  $('not-started').hidden = false;
  document.body.dataset.state = 'failed';
}

async function start() {
  const workerReady = startWorker();
  const readerReady = startReader();
  core = await loadCore();
  constants = core.constants();
  // ?lang=de (or zh_CN, en) overrides the browser's preferences.
  language = core.chooseLanguage(new URLSearchParams(location.search).get('lang') || '',
                                 [...(navigator.languages || [])]);
  document.documentElement.lang = language.replace('_', '-');
  // The page's words written in index.html before any file, in the language now known.
  translatePage();
  if ($('file-name').textContent === TEXT.noFileChosen) {
    $('file-name').textContent = shown(TEXT.noFileChosen);
  }
  const built = await version;
  showVersion(built);
  core.setBuild(built.build);
  clockStep = measureClockStep();

  wireFileInput();
  $('connect').addEventListener('click', connect);
  $('download').addEventListener('click', () => { lastDownload = download(); });
  $('save-records').addEventListener('click', saveRecords);
  window.addEventListener('beforeunload', (event) => {
    if (!busy) return;
    event.preventDefault();
    event.returnValue = TEXT.busyLeaving;
  });
  await startRecords(shown);
  worker = await workerReady;
  await readerReady;
  // The core judges each file's signature against the keys the reader imported, and names the
  // key that verified it by its fingerprint.
  core.setTrustedKeys(trustedKeys);
  await wireWebHid();
  showState();
}

const version = readVersion();
version.then(showVersion);
const ready = start();
ready.catch(showNotStarted);
// The worker is registered once the page has started (or could not), never competing with it.
const offline = ready.catch(() => {}).then(registerServiceWorker);
window.bravik = {
  ready,
  offline,
  version,
  loadBytes: (name, bytes, signature) => ready.then(() => loadBytes(name, bytes, signature)),
  get busy() { return busy; },
  get download() { return lastDownload; },
  get clockStep() { return worker ? workerClockStep : clockStep; },
  get inWorker() { return worker !== null; },
};
