// The flash records of this browser: one line each, as the core writes it (the flash log's own
// line, "mode": "web"), kept in IndexedDB and saved as a .jsonl file. Each record is written in a
// transaction of its own, so that tabs writing at the same moment never lose one; another tab
// hears of each write on a BroadcastChannel.

const DATABASE = 'bravik';
const DATABASE_VERSION = 1;
const STORE = 'flash-log';
// Where the page kept its records before (one string of lines in localStorage): moved over once.
const OLD_STORAGE_KEY = 'bravik.flash-log';
const CHANNEL = 'bravik.records';
// Lines read in one request while saving: the whole log is never held twice as objects.
const SAVE_BATCH = 2000;

// Why a record could not be kept, in the operator's words, from the browser's error.
export function storageProblem(error) {
  const name = error && error.name;
  if (name === 'QuotaExceededError') return 'the browser\'s storage for this site is full';
  if (name === 'NotSupportedError') return 'this browser has no IndexedDB';
  // Chromium's answer when site data is blocked is an UnknownError; others say SecurityError or
  // InvalidStateError (a private window).
  if (name === 'SecurityError' || name === 'InvalidStateError' || name === 'UnknownError') {
    return 'this browser does not let the page keep data (site data blocked)';
  }
  const detail = error && error.message ? error.message : String(error);
  return `the browser refused to keep it (${detail})`;
}

function completion(transaction) {
  return new Promise((resolve, reject) => {
    transaction.addEventListener('complete', () => resolve());
    transaction.addEventListener('abort', () => reject(transaction.error));
    transaction.addEventListener('error', () => reject(transaction.error));
  });
}

function result(request) {
  return new Promise((resolve, reject) => {
    request.addEventListener('success', () => resolve(request.result));
    request.addEventListener('error', () => reject(request.error));
  });
}

function oldLines() {
  try {
    return (localStorage.getItem(OLD_STORAGE_KEY) || '').split('\n').filter((line) => line);
  } catch {
    return [];  // storage that cannot be read (blocked) has nothing to move
  }
}

// The database is created once, by one tab (a version change runs alone): the records kept in
// localStorage before go into it in that same transaction, so no two tabs move them twice.
function openDatabase() {
  return new Promise((resolve, reject) => {
    let request;
    try {
      request = indexedDB.open(DATABASE, DATABASE_VERSION);
    } catch (error) {
      reject(error);
      return;
    }
    let moved = false;
    request.addEventListener('upgradeneeded', () => {
      const store = request.result.createObjectStore(STORE, { autoIncrement: true });
      for (const line of oldLines()) store.add(line);
      moved = true;
    });
    request.addEventListener('success', () => {
      if (moved) {
        try {
          localStorage.removeItem(OLD_STORAGE_KEY);
        } catch {
          // Deliberately quiet: the lines are in the database; the old copy is never read again.
        }
      }
      resolve(request.result);
    });
    request.addEventListener('error', () => reject(request.error));
    // Only an older page's connection can block it, and that page closes its own on a version
    // change; waiting is right.
  });
}

// The records of this browser. Every operation returns a Promise that rejects with the
// browser's error when the store cannot do it (see storageProblem).
export class RecordStore {
  constructor(database) {
    this.database = database;
    // A newer page that changes the database waits for this connection: let it go.
    database.addEventListener('versionchange', () => database.close());
    this.channel = 'BroadcastChannel' in self ? new BroadcastChannel(CHANNEL) : null;
  }

  // Opens the store; rejects when the browser keeps no data for the page.
  static async open() {
    if (!('indexedDB' in self) || !self.indexedDB) {
      throw new DOMException('IndexedDB is not available', 'NotSupportedError');
    }
    return new RecordStore(await openDatabase());
  }

  async write(change) {
    // Strict: a record is an audit trail, kept through a crash of the system too.
    const transaction = this.database.transaction(STORE, 'readwrite', { durability: 'strict' });
    // Resolved once the transaction is committed, not merely when the request succeeded.
    const [written] = await Promise.all([
      result(change(transaction.objectStore(STORE))), completion(transaction)]);
    if (this.channel) this.channel.postMessage({ key: written });
    return written;
  }

  // Keeps one line (without its line feed); resolves to its key once it is committed.
  add(line) {
    return this.write((store) => store.add(line));
  }

  // Replaces the line under `key` (a record opened by add) with its final one.
  replace(key, line) {
    return this.write((store) => store.put(line, key));
  }

  // Calls `listener(key)` for each record another tab adds or replaces.
  onChange(listener) {
    if (this.channel) this.channel.addEventListener('message', (event) => listener(event.data.key));
  }

  async count() {
    return result(this.database.transaction(STORE).objectStore(STORE).count());
  }

  async get(key) {
    return result(this.database.transaction(STORE).objectStore(STORE).get(key));
  }

  // Up to `limit` records, newest first, as [{key, line}]: those after `afterKey` when given.
  latest(limit, afterKey = null) {
    const range = afterKey === null ? null : IDBKeyRange.lowerBound(afterKey, true);
    const request = this.database.transaction(STORE).objectStore(STORE).openCursor(range, 'prev');
    const found = [];
    return new Promise((resolve, reject) => {
      request.addEventListener('success', () => {
        const cursor = request.result;
        if (!cursor || found.length === limit) {
          resolve(found);
          return;
        }
        found.push({ key: cursor.key, line: cursor.value });
        cursor.continue();
      });
      request.addEventListener('error', () => reject(request.error));
    });
  }

  // Every record, oldest first, as a .jsonl Blob: read in batches, each line added to the Blob's
  // parts as it comes.
  async asJsonl() {
    const parts = [];
    let range = null;
    for (;;) {
      const store = this.database.transaction(STORE).objectStore(STORE);
      const [keys, lines] = await Promise.all([
        result(store.getAllKeys(range, SAVE_BATCH)), result(store.getAll(range, SAVE_BATCH))]);
      for (const line of lines) parts.push(line, '\n');
      if (keys.length < SAVE_BATCH) break;
      range = IDBKeyRange.lowerBound(keys[keys.length - 1], true);
    }
    return new Blob(parts, { type: 'application/x-ndjson' });
  }
}
