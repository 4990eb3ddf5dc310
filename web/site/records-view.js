// The records beside the download: the newest of this browser's flash records (records.js), their
// total, a line that says at once when a record cannot be kept, and Save. Only what changed is
// read again after a flash here or in another tab. The list is shown in the page's language; the
// records themselves and the saved file stay English.
import { RecordStore, storageProblem } from './records.js';

// How many records the list shows: the newest; Save gives them all.
const SHOWN = 50;
const COUNT = new Intl.NumberFormat('en');

const $ = (id) => document.getElementById(id);

// N_() marks a text for the catalogue (scripts/update-pot extracts it); it changes nothing. Texts
// with values are marked qt-format, as in app.js.
const N_ = (text) => text;

const TEXT = {
  // xgettext:qt-format
  someOfAll: N_('%1 of %2 records'),
  one: N_('1 record'),
  // xgettext:qt-format
  all: N_('%1 records'),
  forced: N_('forced'),
  // xgettext:qt-format
  notRead: N_('The records could not be read: %1.'),
  // xgettext:qt-format
  notKept: N_('Flash records cannot be kept in this browser: %1.'),
  // xgettext:qt-format
  flashNotKept: N_('This flash\'s record could not be kept: %1.'),
};
// A record's result as the list shows it (the record keeps the English word).
const RESULTS = {
  success: N_('success'),
  error: N_('error'),
  busy: N_('busy'),
  refused: N_('refused'),
  interrupted: N_('interrupted'),
};

// The page's translation of an English text (app.js's shown), given by startRecords.
let shown = (text) => text;

// `template` with %1, %2... replaced by `values` in one pass.
function fill(template, ...values) {
  return template.replace(/%(\d)/g, (placeholder, n) => (
    n >= 1 && n <= values.length ? String(values[n - 1]) : placeholder));
}

// A note in the page's language: `template` (one of TEXT) with the browser's reason.
function say(template, ...values) {
  return fill(shown(template), ...values);
}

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
  const result = Object.hasOwn(RESULTS, record.result) ? shown(RESULTS[record.result]) : record.result;
  item.append(field('span', 'time', record.time), ' ', field('bdi', 'file', record.file), ' ',
    field('span', 'checksum', record.checksum), ' ', field('span', 'result', result));
  if (record.forced) item.append(' ', field('span', 'forced', shown(TEXT.forced)));
  if (record.reason) item.append(' (', field('bdi', 'reason', shown(record.reason)), ')');
  return item;
}

function showTotal(total) {
  $('records').start = total;
  let text = say(TEXT.all, COUNT.format(total));
  if (total > items.size) text = say(TEXT.someOfAll, COUNT.format(items.size), COUNT.format(total));
  else if (total === 1) text = shown(TEXT.one);
  $('records-total').textContent = text;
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
    showNote(say(TEXT.notRead, storageProblem(error)));
  });
  return refreshing;
}

// Opens this browser's records and shows the newest; a browser that keeps none is said at once.
// `translate`: the page's translation of an English text into its language.
export async function startRecords(translate) {
  shown = translate;
  try {
    store = await RecordStore.open();
  } catch (error) {
    openProblem = storageProblem(error);
    showNote(say(TEXT.notKept, openProblem));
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
    showNote(say(TEXT.flashNotKept, openProblem));
    return null;
  }
  try {
    const kept = key === null ? await store.add(line) : await store.replace(key, line);
    await refresh(kept);
    return kept;
  } catch (error) {
    showNote(say(TEXT.flashNotKept, storageProblem(error)));
    return null;
  }
}

// Saves every record, oldest first, as bravik-flash-log.jsonl.
export async function saveRecords() {
  let blob;
  try {
    blob = store ? await store.asJsonl() : new Blob([], { type: 'application/x-ndjson' });
  } catch (error) {
    showNote(say(TEXT.notRead, storageProblem(error)));
    return;
  }
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = 'bravik-flash-log.jsonl';
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 0);
}
