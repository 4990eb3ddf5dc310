// The page: the file, the device, the download and the records, over the WebAssembly core
// (createBravikCore from bravik-core.js), which decides whether a flash may start, plans the
// transfer and writes the records. The transfer runs in a dedicated worker
// (transfer-worker.js), or on the page where workers have no WebHID. The hooks on window.bravik
// are described in web/README.md.
import { deviceKind, measureClockStep, outputReportLength, runPlan } from './transfer.js';
import { keepRecord, saveRecords, startRecords } from './records-view.js';
import { loadCore } from './core-loader.js';
import { showWithNames } from './names.js';

const $ = (id) => document.getElementById(id);

// Words of the page's own; the four outcomes and the reasons come from the core (flash/texts.h,
// flash/loaded_firmware.cpp, download/failure.cpp), as in the desktop programs.
const TEXT = {
  noDeviceChosen: 'No 0E8F:310D device chosen: press Connect.',
  findingsHowTo: 'Tick "Send it anyway" to send it all the same.',
  fileNotRead: 'The file could not be read.',
  busyLeaving: 'A download is running: leaving now leaves the device with incomplete firmware.',
  // The reason of the record kept while a transfer runs: it stays only if the page goes first.
  interrupted: 'The page was closed or reloaded during the transfer: the device may hold ' +
    'incomplete firmware.',
  noWebHid: 'This browser has no WebHID: use Chrome, Edge or Opera, or the desktop programs.',
  notStarted: 'This page could not start: ',
};

// The controls that wait for the core: disabled in index.html until it has started.
const CONTROLS = ['file', 'connect', 'download', 'save-records'];

// The in-memory folder of the module's file system where a chosen file is written to be read.
const HEX_FOLDER = '/hex';

let core = null;
let constants = null;
let clockStep = 0;
// The transfer worker once it said hello with navigator.hid, else null (the page transfers).
let worker = null;
let workerClockStep = 0;
let loaded = null;  // the last file that loaded: {name, findingCount, file, bytes}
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
  const text = device ? `Device: ${deviceName(device)}` : TEXT.noDeviceChosen;
  showWithNames($('device'), text, knownNames());
}

// The final text: the headline on the first line, the reason (if any) on the second.
function showMessage(headline, reason = '') {
  showWithNames($('message'), reason ? `${headline}\n${reason}` : headline, knownNames());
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

function setBusy(value) {
  busy = value;
  for (const id of CONTROLS) $(id).disabled = value;
  $('force').disabled = value || !loaded || loaded.findingCount === 0;
  if (value) {
    document.body.dataset.state = 'busy';
  } else {
    document.body.dataset.state = $('message').textContent ? 'done' : 'ready';
  }
}

// Reads `bytes` with the core's HEX reader under `name`, so that its findings and errors name
// the file as the operator knows it. `file`: the File it came from, whose later changes refuse a
// flash. A file that cannot be read changes nothing loaded before.
function loadBytes(name, bytes, file = null) {
  // The module's file system takes any name but "/" inside one, "." and "..".
  const fileName = name.replaceAll('/', '_').replace(/^\.{1,2}$/, '_') || 'firmware.hex';
  core.FS.writeFile(fileName, bytes);
  let result;
  try {
    result = core.loadHexFile(fileName, name);
  } finally {
    core.FS.unlink(fileName);
  }
  if (!result.ok) {
    showMessage(TEXT.fileNotRead, result.error);
    return false;
  }
  loaded = { name, fileName, findingCount: result.findingCount, file, bytes: bytes.slice() };
  showWithNames($('file-name'), name, [name]);
  $('checksum').textContent = result.checksumText;
  $('findings').replaceChildren(...result.findings.map((finding) => {
    const item = document.createElement('li');
    showWithNames(item, finding.formatted, knownNames());
    return item;
  }));
  // "Send it anyway" holds for this file only.
  $('force').checked = false;
  $('force').disabled = busy || result.findingCount === 0;
  showProgress(0);
  flushProgress();
  $('message').textContent = '';
  document.body.dataset.state = 'ready';
  return true;
}

async function loadFile(file) {
  if (busy || !file) return false;
  return loadBytes(file.name, new Uint8Array(await file.arrayBuffer()), file);
}

// Whether the chosen file no longer reads as it did when loaded: the browser refuses to read a
// file changed since it was chosen, or it gives other bytes.
async function loadedFileChanged() {
  if (!loaded || !loaded.file) return false;
  try {
    const now = new Uint8Array(await loaded.file.arrayBuffer());
    return now.length !== loaded.bytes.length || now.some((byte, i) => byte !== loaded.bytes[i]);
  } catch {
    return true;
  }
}

// Runs `plan` on `chosen`: in the worker, which opens its own handle on the same device, or on
// the page. Resolves to {opened: false, detail} or {opened: true, outcome} (runPlan's).
async function transfer(chosen, plan) {
  if (!worker) {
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
      try {
        await chosen.close();
      } catch {
        // Deliberately quiet: a device that went away needs no closing.
      }
    }
  }
  const kind = deviceKind(chosen);
  const alike = (await navigator.hid.getDevices()).filter((other) => deviceKind(other) === kind);
  const steps = plan.steps.map(({ bytes, pauseMs, progress }) => ({ bytes, pauseMs, progress }));
  return new Promise((resolve) => {
    const listen = (event) => {
      if (event.data.type === 'progress') {
        showProgress(event.data.value);
      } else if (event.data.type === 'done') {
        worker.removeEventListener('message', listen);
        resolve(event.data);
      }
    };
    worker.addEventListener('message', listen);
    worker.postMessage({
      type: 'transfer',
      device: { kind, index: Math.max(0, alike.indexOf(chosen)) },
      plan: { reportId: plan.reportId, writeTimeoutMs: plan.writeTimeoutMs, steps },
    });
  });
}

async function download() {
  if (busy) return null;
  $('message').textContent = '';
  const started = Date.now();
  const t0 = performance.now();
  const seconds = () => (performance.now() - t0) / 1000;
  const named = device ? deviceName(device) : '';

  // The engine's one decision; the records that follow go by it.
  const changed = await loadedFileChanged();
  if (busy) return null;  // a second press while the file was read: the first one runs
  const check = core.check($('force').checked, changed);
  if (check.refusal === 'no file') return showMessage(constants.texts.noFile);
  if (!check.allowed) {
    await keepRecord(core.refusalRecord(started, named));
    return showMessage(check.reason, check.refusal === 'findings' ? TEXT.findingsHowTo : '');
  }
  // A run that ends before the device took anything (sentSome false) never says "forced". Once
  // a transfer starts, its record is open (`openRecord`, "interrupted") and the end replaces it.
  let openRecord = null;
  const finish = async (headline, reason, sentSome) => {
    const result = headline === constants.texts.success ? 'success' : 'error';
    await keepRecord(core.flashRecord(started, named, result, seconds(), reason, sentSome),
      openRecord);
    return showMessage(headline, reason);
  };
  if (!device) {
    const why = 'hid' in navigator ? TEXT.noDeviceChosen : TEXT.noWebHid;
    return finish(constants.texts.noDevice, why, false);
  }

  const chosen = device;
  const length = outputReportLength(chosen);
  const plan = core.transferPlan(length);
  if (!plan.ok) {
    const reason = core.explainTransferFailure(plan.failure, 0, length, '');
    return finish(constants.texts.error, reason, false);
  }
  setBusy(true);
  showProgress(0);
  flushProgress();
  try {
    openRecord = await keepRecord(core.interruptedRecord(started, named, TEXT.interrupted));
    const ran = await transfer(chosen, plan);
    if (!ran.opened) {
      const reason = core.explainOpenFailure(core.OpenFailureKind.Other, named, ran.detail);
      return await finish(constants.texts.noDevice, `${reason} ${constants.texts.accessHint}`,
        false);
    }
    const { outcome } = ran;
    if (outcome.ok) {
      // Only a complete transfer fills the bar: a failed one stays where it stopped.
      showProgress(plan.progressDone);
      flushProgress();
      return await finish(constants.texts.success, `Written to ${named}`, true);
    }
    flushProgress();
    const step = plan.steps[outcome.step];
    const kind = outcome.timedOut ? plan.timeoutKind : step.failure;
    const detail = outcome.timedOut ? plan.timeoutDetail : outcome.detail;
    return await finish(constants.texts.error,
      core.explainTransferFailure(kind, step.written, length, detail), step.incomplete);
  } finally {
    setBusy(false);
    // The button was disabled while the transfer ran, which took the focus away.
    $('download').focus();
  }
}

async function connect() {
  if (busy) return;
  try {
    const [chosen] = await navigator.hid.requestDevice({
      filters: [{ vendorId: constants.vendorId, productId: constants.productId }],
    });
    if (chosen) device = chosen;
  } catch (error) {
    $('message').textContent = `Connect: ${error && error.message ? error.message : error}`;
  }
  showDevice();
}

function wireWebHid() {
  if (!('hid' in navigator)) {
    $('no-webhid').hidden = false;
    $('connect').disabled = true;
    $('device').textContent = 'No WebHID in this browser: no device can be chosen here.';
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
  $('file').addEventListener('change', () => loadFile($('file').files[0]));
  const zone = document.body;
  zone.addEventListener('dragover', (event) => {
    event.preventDefault();
    $('drop-zone').classList.add('dragging');
  });
  zone.addEventListener('dragleave', () => $('drop-zone').classList.remove('dragging'));
  zone.addEventListener('drop', (event) => {
    event.preventDefault();
    $('drop-zone').classList.remove('dragging');
    loadFile(event.dataTransfer.files[0]);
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
    version ? `Bravik ${version}, build ${build}` : 'Bravik, version unknown';
}

// A core that cannot start leaves a page that says so, its controls disabled.
function showNotStarted(error) {
  $('not-started').textContent = TEXT.notStarted + (error && error.message ? error.message : error);
  $('not-started').hidden = false;
  document.body.dataset.state = 'failed';
}

async function start() {
  const workerReady = startWorker();
  core = await loadCore();
  constants = core.constants();
  core.setBuild((await version).build);
  core.FS.mkdir(HEX_FOLDER);
  core.FS.chdir(HEX_FOLDER);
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
  await startRecords();
  worker = await workerReady;
  for (const id of CONTROLS) $(id).disabled = false;
  await wireWebHid();
  document.body.dataset.state = 'ready';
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
  loadBytes: (name, bytes) => ready.then(() => loadBytes(name, bytes)),
  get busy() { return busy; },
  get download() { return lastDownload; },
  get clockStep() { return worker ? workerClockStep : clockStep; },
  get inWorker() { return worker !== null; },
};
