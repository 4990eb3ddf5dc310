// The transfer over WebHID: the command report and the 2048 data reports that the WebAssembly
// module builds, sent through the page's own device object, with the protocol's pauses.
//
// Pacing: each pause starts when the previous sendReport has resolved (the system has taken the
// report), as the native tools pause after each write returns, and ends no earlier than that
// moment plus the pause. Timers alone are too coarse (setTimeout runs late and nested ones are
// clamped to 4 ms), so the last stretch of every wait polls performance.now() through a
// MessageChannel, whose messages are neither clamped nor block the page.

// Longer waits sleep in setTimeout until this long before their deadline: a timer may run late,
// never this much early.
const TIMER_MARGIN_MS = 8;
// A cross-origin isolated page has a finer sleep: Atomics.waitAsync on a SharedArrayBuffer with a
// timeout, which is not clamped. It sleeps until this long before the deadline; the polling
// does the rest. Sleeping instead of polling matters on a busy machine, where a page that polls
// competes for the processor with the browser's own threads.
const SLEEP_MARGIN_MS = 0.25;
const sleeper = typeof SharedArrayBuffer === 'function' && self.crossOriginIsolated &&
  typeof Atomics.waitAsync === 'function' ? new Int32Array(new SharedArrayBuffer(4)) : null;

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

// The smallest step of performance.now() in this page: 5 us where the page is cross-origin
// isolated, 100 us or more where it is not. A deadline is read on that clock, so a pause could
// come out up to one step short of its length; each pause is lengthened by one step so that it
// never does.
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

// Resolves once performance.now() >= deadline, without freezing the page.
export function waitUntil(deadline) {
  return new Promise((resolve) => {
    const check = () => {
      const left = deadline - performance.now();
      if (left <= 0) {
        resolve();
      } else if (left > TIMER_MARGIN_MS) {
        setTimeout(check, left - TIMER_MARGIN_MS);
      } else if (sleeper && left > SLEEP_MARGIN_MS) {
        // Nobody notifies the sleeper: it always sleeps out its timeout.
        const wait = Atomics.waitAsync(sleeper, 0, 0, left - SLEEP_MARGIN_MS);
        if (wait.async) wait.value.then(check);
        else nextTask(check);
      } else {
        nextTask(check);
      }
    };
    check();
  });
}

// The output report length L of report ID 0 as the native tools count it: the report ID byte
// plus the bytes of its items (WebHID's sendReport takes the L - 1 bytes after the ID).
// 0 when the device's collections describe no output report 0.
export function outputReportLength(device) {
  let bits = -1;
  const visit = (collections) => {
    for (const collection of collections || []) {
      for (const report of collection.outputReports || []) {
        if (report.reportId !== 0) continue;
        let reportBits = 0;
        for (const item of report.items || []) reportBits += item.reportSize * item.reportCount;
        bits = Math.max(bits, reportBits);
      }
      visit(collection.children);
    }
  };
  visit(device.collections);
  return bits < 0 ? 0 : 1 + Math.ceil(bits / 8);
}

// A report the system has not taken within this long ends the transfer, as the desktop
// programs' HID write timeout does (a device that stopped reading would hold the page forever).
export const WRITE_TIMEOUT_MS = 5000;
const TIMED_OUT = new Error(`the device took no report for ${WRITE_TIMEOUT_MS / 1000} s`);

function sendWithin(device, reportId, data) {
  let timer;
  const late = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(TIMED_OUT), WRITE_TIMEOUT_MS);
  });
  return Promise.race([device.sendReport(reportId, data), late])
    .finally(() => clearTimeout(timer));
}

// The browser's reason for a failed write, e.g. "NetworkError: Failed to write the report", without
// a final period: the core's line goes on after it.
function reason(error) {
  if (error === TIMED_OUT) return error.message;
  const text = error && error.message ? `${error.name || 'Error'}: ${error.message}` : String(error);
  return text.replace(/\.$/, '');
}

// Sends the loaded image to the open `device`. `length` is its output report length (see
// outputReportLength). `onProgress(value)` gets 0..progressDone as the native tools compute it.
// Returns {ok: true} or {ok: false, kind, written, detail} with `kind` the core's
// TransferFailureKind and `written` the data reports the device took before it stopped.
export async function sendFirmware({ core, constants, device, length, onProgress, clockStep }) {
  const { TransferFailureKind } = core;
  const fail = (kind, written, detail) => ({ ok: false, kind, written, detail });
  if (length < constants.minReportLength) return fail(TransferFailureKind.ShortReports, 0, '');

  // Every report is built before the first is sent, so that nothing but the sends and the
  // waits runs between two reports.
  const command = core.commandReport(length).subarray(1);
  const data = [];
  for (let k = 0; k < constants.dataReportCount; ++k) {
    data.push(core.dataReport(k, length).subarray(1));
  }
  const step = clockStep ?? 0;
  onProgress(0);

  try {
    await sendWithin(device, constants.reportId, command);
  } catch (error) {
    return fail(TransferFailureKind.CommandRefused, 0, reason(error));
  }
  await waitUntil(performance.now() + constants.pauseAfterCommandMs + step);

  for (let k = 0; k < data.length; ++k) {
    try {
      await sendWithin(device, constants.reportId, data[k]);
    } catch (error) {
      if (error === TIMED_OUT) return fail(TransferFailureKind.TimedOut, k, error.message);
      return fail(TransferFailureKind.WriteFailed, k, reason(error));
    }
    const taken = performance.now();
    onProgress(core.progressAfterReport(k));
    const pause = k === 0 ? constants.pauseAfterFirstDataMs : constants.pauseAfterDataMs;
    await waitUntil(taken + pause + step);
  }
  // Only a complete transfer fills the bar: a failed one stays where it stopped.
  onProgress(constants.progressDone);
  return { ok: true };
}
