// Running the core's transfer plan over WebHID: each step's report sent, then its pause waited out.
// Used by the transfer worker (transfer-worker.js) and, in a browser whose workers have no
// WebHID, by the page itself. What is sent, the pauses, the progress, the write timeout and what
// a failure means are the core's (transferPlan); this file only sends and waits.
//
// Pacing: each pause starts when the previous sendReport has resolved (the system has taken the
// report), as the native tools pause after each write returns, and ends no earlier than that
// moment plus the pause. Timers alone are too coarse (setTimeout runs late and nested ones are
// clamped to 4 ms), so the last stretch of every wait is finer: see waitUntil.

// Longer waits sleep in setTimeout until this long before their deadline: a timer may run late,
// never this much early.
const TIMER_MARGIN_MS = 8;
// The short waits have a finer sleep, on shared memory with a timeout that is not clamped
// (Atomics.wait, Atomics.waitAsync): they sleep until this long before the deadline and poll for
// the rest. Sleeping instead of polling matters on a busy machine, where polling competes for
// the processor with the browser's own threads.
const SLEEP_MARGIN_MS = 0.25;

// A dedicated worker may block: it sleeps in Atomics.wait and polls in a plain loop, with no
// task between the report's acceptance and the next send. The page must not block, so it sleeps
// in Atomics.waitAsync and polls through a MessageChannel, whose messages are not clamped.
const inWorker = typeof WorkerGlobalScope === 'function' && self instanceof WorkerGlobalScope;
const sleeper = makeSleeper();
const canWaitAsync = sleeper && typeof Atomics.waitAsync === 'function';

// What a short wait sleeps on: a SharedArrayBuffer where cross-origin isolated; elsewhere the
// memory of a shared WebAssembly.Memory, which Chromium creates without isolation too (it cannot
// be posted to another thread then, which is all a sleep needs); null where neither exists.
function makeSleeper() {
  if (typeof SharedArrayBuffer === 'function' && self.crossOriginIsolated) {
    return new Int32Array(new SharedArrayBuffer(4));
  }
  try {
    const memory = new WebAssembly.Memory({ initial: 1, maximum: 1, shared: true });
    return new Int32Array(memory.buffer, 0, 1);
  } catch {
    return null;  // deliberately quiet: the waits poll instead
  }
}

const channel = new MessageChannel();
let waiting = [];
channel.port1.onmessage = () => {
  const ready = waiting;
  waiting = [];
  for (const check of ready) check();
};
function nextTask(check) {
  waiting.push(check);
  channel.port2.postMessage(0);
}

// The smallest step of performance.now() here: 5 us where cross-origin isolated, 100 us or more
// where not. A deadline is read on that clock, so a pause could come out up to one step short of
// its length; each pause is lengthened by one step so that it never does.
export function measureClockStep() {
  let step = Infinity;
  let last = performance.now();
  const stop = last + 20;
  for (let seen = 0; seen < 20;) {
    const now = performance.now();
    if (now > last) {
      step = Math.min(step, now - last);
      last = now;
      ++seen;
    }
    if (now > stop) break;
  }
  return Number.isFinite(step) ? step : 1;
}

// The last stretch of a wait in a worker: sleep while it is long enough, then poll.
function finishInWorker(deadline) {
  let left = deadline - performance.now();
  // Nobody notifies the sleeper: it always sleeps out its timeout.
  if (sleeper && left > SLEEP_MARGIN_MS) Atomics.wait(sleeper, 0, 0, left - SLEEP_MARGIN_MS);
  do left = deadline - performance.now(); while (left > 0);
}

// Resolves once performance.now() >= deadline.
export function waitUntil(deadline) {
  const left = deadline - performance.now();
  if (inWorker && left <= TIMER_MARGIN_MS) {
    finishInWorker(deadline);
    return null;  // nothing to await: the deadline has passed
  }
  return new Promise((resolve) => {
    const check = () => {
      const rest = deadline - performance.now();
      if (rest <= 0) {
        resolve();
      } else if (rest > TIMER_MARGIN_MS) {
        setTimeout(check, rest - TIMER_MARGIN_MS);
      } else if (inWorker) {
        finishInWorker(deadline);
        resolve();
      } else if (canWaitAsync && rest > SLEEP_MARGIN_MS) {
        const wait = Atomics.waitAsync(sleeper, 0, 0, rest - SLEEP_MARGIN_MS);
        if (wait.async) wait.value.then(check);
        else nextTask(check);
      } else {
        nextTask(check);
      }
    };
    check();
  });
}

// The output report the transfer uses, as {reportId, length}: `length` L as the native tools
// count it, the report ID byte plus the bytes of its items (WebHID's sendReport takes the L - 1
// bytes after the ID). Report ID 0 when the collections describe it (a device without report
// IDs); else the first output report with an ID of its own, sent with that ID. Length 0 when
// the collections describe no output report.
export function outputReport(device) {
  const reports = [];
  const visit = (collections) => {
    for (const collection of collections || []) {
      reports.push(...(collection.outputReports || []));
      visit(collection.children);
    }
  };
  visit(device.collections);
  const bitsOf = (report) => (report.items || []).reduce(
    (sum, item) => sum + item.reportSize * item.reportCount, 0);
  const unnumbered = reports.filter((report) => report.reportId === 0);
  if (unnumbered.length > 0) {
    const bits = Math.max(...unnumbered.map(bitsOf));
    return { reportId: 0, length: 1 + Math.ceil(bits / 8) };
  }
  if (reports.length === 0) return { reportId: 0, length: 0 };
  return { reportId: reports[0].reportId, length: 1 + Math.ceil(bitsOf(reports[0]) / 8) };
}

// What tells one granted device from another of the same ids across the page and a worker,
// which hold different HIDDevice objects for it: its ids and its top-level collections. Devices
// alike in all of it are told apart by their order in getDevices().
export function deviceKind(device) {
  const collections = (device.collections || []).map((c) => `${c.usagePage}:${c.usage}`);
  return `${device.vendorId}:${device.productId}/${collections.join(',')}`;
}

// The Web Lock that one tab or window holds while it writes to `device`, from before the open to
// after the close: named after what WebHID tells of it (its ids, collections and product name),
// so two devices alike in all of that share one lock.
export function deviceLockName(device) {
  return `bravik-device:${deviceKind(device)}/${device.productName || ''}`;
}

// Runs `write()` holding the device's lock; resolves to what it returns, or to {busy: true}
// without calling it when another tab, window or worker of this browser holds that lock.
// Without Web Locks (an old browser) it simply runs.
export async function withDeviceLock(device, write) {
  if (!self.navigator.locks) return write();
  return navigator.locks.request(deviceLockName(device), { ifAvailable: true },
    (lock) => (lock ? write() : { busy: true }));
}

// A close() of a device that never settles is given up after this long: the transfer is over
// either way, and the page must not stay busy for good.
export const CLOSE_TIMEOUT_MS = 2000;

// Closes `device`, waiting at most CLOSE_TIMEOUT_MS. Never throws.
export async function closeWithin(device) {
  let timer;
  const late = new Promise((resolve) => {
    timer = setTimeout(resolve, CLOSE_TIMEOUT_MS);
  });
  try {
    await Promise.race([device.close(), late]);
  } catch {
    // Deliberately quiet: a device that went away needs no closing.
  } finally {
    clearTimeout(timer);
  }
}

const TIMED_OUT = new Error('timed out');

function sendWithin(device, reportId, data, timeoutMs) {
  let timer;
  const late = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(TIMED_OUT), timeoutMs);
  });
  return Promise.race([device.sendReport(reportId, data), late])
    .finally(() => clearTimeout(timer));
}

// The browser's reason for a failed write, e.g. "NetworkError: Failed to write the report", without
// a final period: the core's line goes on after it.
function reason(error) {
  const text = error && error.message ? `${error.name || 'Error'}: ${error.message}` : String(error);
  return text.replace(/\.$/, '');
}

// Runs `plan` (the core's transferPlan, or its steps as posted to the worker:
// {reportId, writeTimeoutMs, steps: [{bytes, pauseMs, progress}]}) on the open `device`.
// `onProgress(value)` gets each step's progress once its report is taken. Returns {ok: true},
// or {ok: false, step, timedOut, detail}: the index of the step whose report was not taken, and
// whether it was the write timeout (the core's plan says what either means).
export async function runPlan({ device, plan, clockStep, onProgress }) {
  const { steps, reportId, writeTimeoutMs } = plan;
  const step = clockStep ?? 0;
  for (let i = 0; i < steps.length; ++i) {
    try {
      await sendWithin(device, reportId, steps[i].bytes, writeTimeoutMs);
    } catch (error) {
      return { ok: false, step: i, timedOut: error === TIMED_OUT, detail: reason(error) };
    }
    const taken = performance.now();
    onProgress(steps[i].progress);
    // A worker's short wait is over when waitUntil returns (null): no further task to wait for.
    const waiting = waitUntil(taken + steps[i].pauseMs + step);
    if (waiting) await waiting;
  }
  return { ok: true };
}
