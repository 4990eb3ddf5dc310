// The page's transfer worker: opens the device the operator chose on the page (WebHID is exposed
// to dedicated workers), runs the core's plan on it and posts its progress, so that the page's
// drawing never delays a pause. The page keeps the choosing, the texts and the records.
//
// Messages from the page:
//   {type: 'transfer', device: {kind, index}, plan: {reportId, writeTimeoutMs, steps}}
//     `kind` is deviceKind() of the chosen device, `index` its place among the granted devices of
//     that kind in getDevices() order (the worker's HIDDevice objects are its own).
// Messages to the page:
//   {type: 'hello', hid, clockStep}  once, when loaded: whether this worker has navigator.hid,
//                                   and the step of its clock
//   {type: 'progress', value}       at most once a frame, while the plan runs
//   {type: 'alive'}                 every ALIVE_INTERVAL_MS while a transfer runs, so that the
//                                   page can tell a worker that died from a slow device
//   {type: 'done', opened, detail, outcome}  `opened` false: the device could not be found or
//                                   opened (`detail` says why); else runPlan's outcome
//   {type: 'done', busy: true}     another tab or window holds the device's lock: nothing sent
import { closeWithin, deviceKind, measureClockStep, runPlan, withDeviceLock } from './transfer.js';

// Progress is drawn once a frame on the page: more messages would only cost the paced loop time.
const PROGRESS_INTERVAL_MS = 16;
// How often a running transfer says it is alive (the page gives up after a few silent ones).
const ALIVE_INTERVAL_MS = 250;

function message(error) {
  // The browser's message ends in a period of its own; the core's line adds one.
  return (error && error.message ? error.message : String(error)).replace(/\.$/, '');
}

async function findDevice({ kind, index }) {
  const alike = (await navigator.hid.getDevices()).filter((device) => deviceKind(device) === kind);
  return alike[index] ?? null;
}

async function transfer({ device: chosen, plan }) {
  const device = await findDevice(chosen);
  if (!device) return { type: 'done', opened: false, detail: 'the device is no longer granted' };
  const done = await withDeviceLock(device, () => openAndRun(device, plan));
  return { type: 'done', ...done };
}

// Opens `device`, runs `plan` on it and closes it: the lock is held around all of it.
async function openAndRun(device, plan) {
  try {
    if (!device.opened) await device.open();
  } catch (error) {
    return { opened: false, detail: message(error) };
  }
  let lastPost = -Infinity;
  const onProgress = (value) => {
    const now = performance.now();
    if (now - lastPost < PROGRESS_INTERVAL_MS) return;
    lastPost = now;
    postMessage({ type: 'progress', value });
  };
  try {
    const outcome = await runPlan({ device, plan, clockStep, onProgress });
    return { opened: true, outcome };
  } finally {
    await closeWithin(device);
  }
}

// This worker's own clock: a worker of a cross-origin isolated page is isolated too.
const clockStep = measureClockStep();

addEventListener('message', async (event) => {
  if (event.data?.type !== 'transfer') return;
  const alive = setInterval(() => postMessage({ type: 'alive' }), ALIVE_INTERVAL_MS);
  try {
    postMessage(await transfer(event.data));
  } finally {
    clearInterval(alive);
  }
});
postMessage({ type: 'hello', hid: 'hid' in navigator, clockStep });
