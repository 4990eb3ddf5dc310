// The flash records of this browser: one per download that had a file, with the fields of the
// desktop flash log in its order ("mode": "web"; no station or user, which a page cannot know),
// kept in localStorage and saved as a .jsonl file.

const STORAGE_KEY = 'bravik.flash-log';

// ISO 8601 local time with milliseconds and the offset from UTC, as the flash log writes it:
// 2026-12-15T09:30:00.123+01:00.
export function formatLocalTime(date) {
  const pad = (n, width = 2) => String(n).padStart(width, '0');
  const offset = -date.getTimezoneOffset();
  const sign = offset >= 0 ? '+' : '-';
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}` +
    `T${pad(date.getHours())}:${pad(date.getMinutes())}:${pad(date.getSeconds())}` +
    `.${pad(date.getMilliseconds(), 3)}` +
    `${sign}${pad(Math.floor(Math.abs(offset) / 60))}:${pad(Math.abs(offset) % 60)}`;
}

// {time, file, checksum, device, port, result, seconds[, reason][, forced], mode}: the optional
// fields are left out when empty, as in the flash log.
export function makeRecord({ started, file, checksum, device, result, seconds, reason, forced }) {
  const record = {
    time: formatLocalTime(started),
    file,
    checksum,
    device: device || '',
    port: '',
    result,
    seconds: Math.round(seconds * 100) / 100,
  };
  if (reason) record.reason = reason;
  if (forced) record.forced = true;
  record.mode = 'web';
  return record;
}

export function loadRecords() {
  try {
    const lines = (localStorage.getItem(STORAGE_KEY) || '').split('\n').filter(Boolean);
    return lines.map((line) => JSON.parse(line));
  } catch {
    return [];  // storage that cannot be read (blocked, or not ours) starts an empty list
  }
}

// Appends one record; returns false when the browser refused to store it (full, or blocked).
export function appendRecord(record) {
  try {
    const kept = localStorage.getItem(STORAGE_KEY) || '';
    localStorage.setItem(STORAGE_KEY, kept + JSON.stringify(record) + '\n');
    return true;
  } catch {
    return false;
  }
}

export function recordsAsJsonl(records) {
  return records.map((record) => JSON.stringify(record) + '\n').join('');
}
