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
//   {type: 'done', opened, detail, outcome}  `opened` false: the device could not be found or
//                                   opened (`detail` says why); else runPlan's outcome
import { deviceKind, measureClockStep, runPlan } from './transfer.js';

// Progress is drawn once a frame on the page: more messages would only cost the paced loop time.
const PROGRESS_INTERVAL_MS = 16;

function message(error) {
  // The browser's message ends in a period of its own; the core's line adds one.
  return (error && error.message ? error.message : String(error)).replace(/\.$/, '');
}

async function findDevice({ kind, index }) {
  const alike = (await navigator.hid.getDevices()).filter((device) => deviceKind(device) === kind);
  return alike[index] ?? null;
}

async function transfer({ device: chosen, plan }) {
  let device;
  try {
    device = await findDevice(chosen);
    if (!device) return { type: 'done', opened: false, detail: 'the device is no longer granted' };
    if (!device.opened) await device.open();
  } catch (error) {
    return { type: 'done', opened: false, detail: message(error) };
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
    return { type: 'done', opened: true, outcome };
  } finally {
    try {
      await device.close();
    } catch {
      // Deliberately quiet: a device that went away needs no closing.
    }
  }
}

// This worker's own clock: a worker of a cross-origin isolated page is isolated too.
const clockStep = measureClockStep();

addEventListener('message', async (event) => {
  if (event.data?.type !== 'transfer') return;
  postMessage(await transfer(event.data));
});
postMessage({ type: 'hello', hid: 'hid' in navigator, clockStep });
