// The records beside the download: the newest of this browser's flash records (records.js), their
// total, a line that says at once when a record cannot be kept, and Save. Only what changed is
// read again after a flash here or in another tab.
import { RecordStore, storageProblem } from './records.js';

// How many records the list shows: the newest; Save gives them all.
const SHOWN = 50;
const COUNT = new Intl.NumberFormat('en');

const $ = (id) => document.getElementById(id);

let store = null;
let openProblem = '';
let newestKey = null;  // the newest record shown, or null before the first
const items = new Map();  // key -> its <li>, the shown ones
// Refreshes run one after the other, so that none adds a record another already added.
let refreshing = Promise.resolve();

function showNote(text) {
  $('records-note').textContent = text;
  $('records-note').hidden = false;
}

function field(tag, className, text) {
  const element = document.createElement(tag);
  element.className = className;
  element.textContent = text;
  return element;
}

// One record as the list shows it. Names (the file, the reason, which may name a device) are
// isolated in <bdi>, so that a right-to-left override in one cannot reorder the fields after it.
function recordItem(key, line) {
  const item = document.createElement('li');
  item.dataset.key = String(key);
  let record = null;
  try {
    record = JSON.parse(line);
  } catch {
    // Deliberately quiet: a line that is not ours is shown as it is.
  }
  if (!record || typeof record !== 'object') {
    item.append(field('bdi', 'line', line));
    return item;
  }
  item.append(field('span', 'time', record.time), ' ', field('bdi', 'file', record.file), ' ',
    field('span', 'checksum', record.checksum), ' ', field('span', 'result', record.result));
  if (record.forced) item.append(' ', field('span', 'forced', 'forced'));
  if (record.reason) item.append(' (', field('bdi', 'reason', record.reason), ')');
  return item;
}

function showTotal(total) {
  $('records').start = total;
  $('records-total').textContent = total > items.size
    ? `${COUNT.format(items.size)} of ${COUNT.format(total)} records`
    : `${COUNT.format(total)} record${total === 1 ? '' : 's'}`;
}

// Adds the records newer than those shown, re-reads `changedKey` when it is shown, drops what
// falls off the end and updates the total.
async function refreshNow(changedKey) {
  const [fresh, total] = await Promise.all([store.latest(SHOWN, newestKey), store.count()]);
  const list = $('records');
  const newest = fresh.reverse();  // oldest of them first, so each goes on top
  for (const { key, line } of newest) {
    const item = recordItem(key, line);
    items.set(key, item);
    list.prepend(item);
    newestKey = key;
  }
  const stale = items.get(changedKey);
  if (stale && !newest.some(({ key }) => key === changedKey)) {
    const item = recordItem(changedKey, await store.get(changedKey));
    stale.replaceWith(item);
    items.set(changedKey, item);
  }
  while (list.children.length > SHOWN) {
    items.delete(Number(list.lastElementChild.dataset.key));
    list.lastElementChild.remove();
  }
  showTotal(total);
}

function refresh(changedKey = null) {
  refreshing = refreshing.then(() => refreshNow(changedKey)).catch((error) => {
    showNote(`The records could not be read: ${storageProblem(error)}.`);
  });
  return refreshing;
}

// Opens this browser's records and shows the newest; a browser that keeps none is said at once.
export async function startRecords() {
  try {
    store = await RecordStore.open();
  } catch (error) {
    openProblem = storageProblem(error);
    showNote(`Flash records cannot be kept in this browser: ${openProblem}.`);
    return;
  }
  store.onChange((key) => refresh(key));
  await refresh();
}

// Keeps one record line and shows it; with `key` (what an earlier keepRecord resolved to) it
// replaces that record. Resolves to the record's key, or null when it could not be kept, which
// the note beside the records then says.
export async function keepRecord(line, key = null) {
  if (!store) {
    showNote(`This flash's record could not be kept: ${openProblem}.`);
    return null;
  }
  try {
    const kept = key === null ? await store.add(line) : await store.replace(key, line);
    await refresh(kept);
    return kept;
  } catch (error) {
    showNote(`This flash's record could not be kept: ${storageProblem(error)}.`);
    return null;
  }
}

// Saves every record, oldest first, as bravik-flash-log.jsonl.
export async function saveRecords() {
  let blob;
  try {
    blob = store ? await store.asJsonl() : new Blob([], { type: 'application/x-ndjson' });
  } catch (error) {
    showNote(`The records could not be read: ${storageProblem(error)}.`);
    return;
  }
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = 'bravik-flash-log.jsonl';
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 0);
}
