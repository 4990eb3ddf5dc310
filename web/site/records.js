// The flash records of this browser: one line each, as the core writes it (the flash log's own
// line, "mode": "web"), kept in localStorage and saved as a .jsonl file.

const STORAGE_KEY = 'bravik.flash-log';

function storedText() {
  try {
    return localStorage.getItem(STORAGE_KEY) || '';
  } catch {
    return '';  // storage that cannot be read (blocked) starts an empty list
  }
}

// The records as objects, oldest first; a line that is not JSON (not ours) is passed over.
export function loadRecords() {
  const records = [];
  for (const line of storedText().split('\n')) {
    if (!line) continue;
    try {
      records.push(JSON.parse(line));
    } catch {
      // Deliberately quiet: a foreign line is kept in storage, only not listed.
    }
  }
  return records;
}

// Appends one line of the core's (without its line feed); returns false when the browser refused
// to store it (full, or blocked).
export function appendRecord(line) {
  try {
    localStorage.setItem(STORAGE_KEY, storedText() + line + '\n');
    return true;
  } catch {
    return false;
  }
}

// Every record as the lines were written, for saving as a .jsonl file.
export function recordsAsJsonl() {
  return storedText();
}
