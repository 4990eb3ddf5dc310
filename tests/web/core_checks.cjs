// The checks before a flash and their records, run through the page's WebAssembly core under
// node: every case of tests/data/flash_checks.json must give the engine's refusal, reason and
// record, as the desktop programs give them. Usage: node core_checks.cjs SITE_FOLDER PYTHON
// (PYTHON: the interpreter that runs web/keys_json.py, the one the caller runs under).
// Exits 1 with one line per disagreement.
const fs = require('fs');
const path = require('path');

const site = process.argv[2];
const python = process.argv[3];
const table = JSON.parse(fs.readFileSync(
  path.join(__dirname, '..', 'data', 'flash_checks.json'), 'utf8'));
const createBravikCore = require(path.resolve(site, 'bravik-core.js'));

const failures = [];
function expect(what, actual, expected) {
  if (JSON.stringify(actual) !== JSON.stringify(expected)) {
    failures.push(`${what}: ${JSON.stringify(actual)}, expected ${JSON.stringify(expected)}`);
  }
}

// What the flash log writes, in its order (flashlog/flash_record.h).
const FIELD_ORDER = ['time', 'file', 'checksum', 'file_sha256', 'image_sha256', 'signature',
  'key', 'device', 'port', 'result', 'seconds', 'reason', 'forced', 'expected', 'pin', 'mode', 'version'];

const sha256 = (bytes) => require('crypto').createHash('sha256').update(bytes).digest('hex');

function checkTable(core) {
  for (const c of table.cases) {
    const name = `${c.file}.hex`;  // the page's records name the file as chosen
    core.FS.writeFile(name, table.files[c.file]);
    const reading = core.loadHexFile(name, name);
    expect(`${c.name}: loaded`, reading.ok, true);
    // What the page hands over after each load: WebCrypto's SHA-256 of the file and of the image
    // (a SHA-256 pin is met or not by them).
    expect(`${c.name}: SHA-256 taken`, core.setSha256(sha256(Buffer.from(table.files[c.file])),
      sha256(Buffer.from(reading.image))), true);
    expect(`${c.name}: pin taken`, core.setPin(c.pin ?? ''), true);
    // "changed since loaded": the page passes its own comparison of the chosen file.
    const check = core.check(c.consent, 'rewrite' in c);
    // Filled without a replacement pattern: a "$" in a name stays itself.
    const reason = c.reason.split('{file}').join(name);
    expect(`${c.name}: refusal`, check.refusal, c.refusal);
    expect(`${c.name}: reason`, check.reason, reason);

    const started = Date.now();
    const line = check.allowed
      ? core.flashRecord(started, 'Stand-in (0E8F:310D)', 'success', 2.613, '', true)
      : core.refusalRecord(started, '');
    const record = JSON.parse(line);
    expect(`${c.name}: result`, record.result, c.sent ? 'success' : 'refused');
    expect(`${c.name}: record reason`, record.reason ?? '', reason);
    expect(`${c.name}: forced`, record.forced ?? false, c.forced);
    expect(`${c.name}: expected`, record.expected ?? null, c.pin);
    expect(`${c.name}: seconds`, record.seconds, c.sent ? 2.61 : 0);
    expect(`${c.name}: file, mode`, [record.file, record.mode], [name, 'web']);
    expect(`${c.name}: field order`, Object.keys(record),
      FIELD_ORDER.filter((field) => field in record));
    core.FS.unlink(name);
  }
}

// "forced" only for a device that took some of a file with findings: not for a failure before
// the command report was taken, nor for a run without a device.
function checkForcedRule(core) {
  core.FS.writeFile('f.hex', table.files.findings);
  core.loadHexFile('f.hex', 'f.hex');
  core.setPin('');
  expect('forced check', core.check(true, false).forced, true);
  const forced = (sentSome) =>
    JSON.parse(core.flashRecord(Date.now(), '', 'error', 0.1, 'why', sentSome)).forced ?? false;
  expect('forced, part sent', forced(true), true);
  expect('forced, nothing sent', forced(false), false);
  // The record kept while the transfer runs: the device may have taken some of it.
  const open = JSON.parse(core.interruptedRecord(Date.now(), 'D', 'closed'));
  expect('interrupted record', [open.result, open.reason, open.forced, open.seconds],
    ['interrupted', 'closed', true, 0]);
  expect('not a pin', core.setPin('12345'), false);
}

// The core hashes nothing: the page hands it WebCrypto's SHA-256 of the file and of the image, and
// the records carry them, as "expected" carries a SHA-256 pin; a pin that is not met names both.
function checkSha256(core) {
  const text = table.files.clean;
  core.FS.writeFile('s.hex', text);
  const reading = core.loadHexFile('s.hex', 's.hex');
  const fileSha256 = sha256(Buffer.from(text));
  const imageSha256 = sha256(Buffer.from(reading.image));
  expect('no SHA-256 before the page gives it',
    'file_sha256' in JSON.parse(core.refusalRecord(Date.now(), '')), false);
  expect('upper case refused', core.setSha256(fileSha256.toUpperCase(), imageSha256), false);
  expect('SHA-256 taken', core.setSha256(fileSha256, imageSha256), true);
  expect('SHA-256 pin taken', core.setPin(fileSha256.toUpperCase()), true);
  expect('SHA-256 pin met', core.check(false, false).allowed, true);
  const record = JSON.parse(
    core.flashRecord(Date.now(), 'Stand-in (0E8F:310D)', 'success', 1, '', true));
  expect('record SHA-256', [record.file_sha256, record.image_sha256, record.expected],
    [fileSha256, imageSha256, fileSha256]);
  const other = '0'.repeat(64);
  expect('other SHA-256 pin taken', core.setPin(other), true);
  const refused = core.check(true, false);
  expect('SHA-256 pin not met', [refused.refusal, refused.reason], ['pin not met',
    `The file's SHA-256 is ${fileSha256}, not the expected ${other}; nothing was sent.`]);
  expect('63 digits no pin', core.setPin(other.slice(1)), false);
  core.setPin('');
  core.FS.unlink('s.hex');
}

// Signed firmware as the page judges it: the keys as scripts/web builds them into keys.json
// (web/keys_json.py), the signature verified with WebCrypto as the reader worker does (the core
// gives the r||s form), the core's judgement, check and records. Every case of
// tests/data/signatures/cases.json, with the keys trusted and with none. A valid signature's
// records name its key by the fingerprint openssl gives of maker.pem.
async function checkSignatures(core) {
  const { execFileSync, spawnSync } = require('child_process');
  const { subtle } = require('crypto').webcrypto;
  const folder = path.join(__dirname, '..', 'data', 'signatures');
  const signatures = JSON.parse(fs.readFileSync(path.join(folder, 'cases.json'), 'utf8'));
  const keysJson = path.join(__dirname, '..', '..', 'web', 'keys_json.py');
  const keyFolder = path.join(folder, signatures.keys);
  const keyFiles = fs.readdirSync(keyFolder).filter((name) => name.endsWith('.pem')).sort();
  // A key that is not P-256 makes no site: scripts/web refuses it, naming it.
  for (const problem of signatures.problems) {
    const run = spawnSync(python, [keysJson, path.join(keyFolder, problem)], { encoding: 'utf8' });
    expect(`${problem} refused`, [run.status, run.stderr.includes(problem)], [1, true]);
  }
  const trusted = keyFiles.filter((name) => !signatures.problems.includes(name));
  const makerKey = sha256(execFileSync('openssl', ['pkey', '-pubin', '-outform', 'DER', '-in',
    path.join(keyFolder, 'maker.pem')]));
  const site = JSON.parse(execFileSync(python, [keysJson, ...trusted.map((name) =>
    path.join(keyFolder, name))], { encoding: 'utf8' }));
  expect('keys.json fingerprint', site.keys.find(({ name }) => name === 'maker').sha256, makerKey);
  const keys = await Promise.all(site.keys.map(async ({ name, spki, sha256: fingerprint }) => ({
    name,
    sha256: fingerprint,
    key: await subtle.importKey('spki', Buffer.from(spki, 'base64'),
      { name: 'ECDSA', namedCurve: 'P-256' }, false, ['verify']),
  })));
  const verifiedBy = async (signature, bytes) => {
    const raw = signature && core.rawP256Signature(signature);
    for (const { name, key } of raw ? keys : []) {
      if (await subtle.verify({ name: 'ECDSA', hash: 'SHA-256' }, key, raw, bytes)) return name;
    }
    return null;
  };
  core.setPin('');
  // As the reader worker hands them to the page's core: each key's name and fingerprint.
  const siteKeys = keys.map(({ name, sha256: fingerprint }) => ({ name, sha256: fingerprint }));
  for (const trustedKeys of [siteKeys, []]) {
    core.setTrustedKeys(trustedKeys);
    for (const c of signatures.cases) {
      const what = `${c.name}${trustedKeys.length ? '' : ', no key trusted'}`;
      const bytes = fs.readFileSync(path.join(folder, c.hex));
      const signature = c.sig === null ? null : fs.readFileSync(path.join(folder, c.sig));
      core.FS.writeFile(c.hex, bytes);
      core.loadHexFile(c.hex, c.hex);
      core.FS.unlink(c.hex);
      const judged = core.setSignature(signature, await verifiedBy(signature, bytes));
      const text = trustedKeys.length ? c.signature : 'unsigned';
      const refused = trustedKeys.length ? c.refused : false;
      // With keys trusted the only signature not refused is a valid one, named by its key.
      const key = trustedKeys.length && !c.refused ? makerKey : '';
      // What the page shows: where nothing can be checked, it does not say "unsigned".
      const shownText = trustedKeys.length ? c.signature
        : 'not checked (no trusted key on this computer)';
      expect(`${what}: signature`, [judged.text, judged.shown, judged.key, judged.refused],
        [text, shownText, key, refused]);
      const check = core.check({ findings: false, unsigned: false }, false);
      expect(`${what}: refusal`, [check.refusal, check.reason],
        refused ? ['signature', `${c.hex}: ${text}; nothing was sent`] : ['none', '']);
      if (refused) {
        const record = JSON.parse(core.refusalRecord(Date.now(), ''));
        expect(`${what}: refusal record`, [record.result, record.signature], ['refused', text]);
      }
      // Sent on the operator's word: forced, and its signature recorded.
      const sent = core.check({ findings: false, unsigned: true }, false);
      expect(`${what}: sent anyway`, [sent.allowed, sent.forced], [true, refused]);
      const record = JSON.parse(core.flashRecord(Date.now(), 'D', 'success', 1, '', true));
      expect(`${what}: record`, [record.signature, record.key ?? '', record.forced ?? false],
        [text, key, refused]);
    }
  }
  // A name the site does not trust never makes a signature valid.
  core.setTrustedKeys([{ name: 'maker', sha256: makerKey }]);
  core.FS.writeFile('u.hex', fs.readFileSync(path.join(folder, 'signed.hex')));
  core.loadHexFile('u.hex', 'u.hex');
  const signed = fs.readFileSync(path.join(folder, 'signed.hex.sig'));
  expect('untrusted name', core.setSignature(signed, 'stranger').text, 'signature does not match');
  // A fingerprint that is not one is never recorded as the key's.
  core.setTrustedKeys([{ name: 'maker', sha256: makerKey.toUpperCase() }]);
  const badFingerprint = core.setSignature(signed, 'maker');
  expect('malformed fingerprint', [badFingerprint.text, badFingerprint.key], ['valid maker', '']);
  core.setTrustedKeys([{ name: 'maker', sha256: makerKey }]);
  // A file adopted from the reader with no word on its signature is refused, never let through.
  const reading = core.loadHexFile('u.hex', 'u.hex');
  expect('adopted, no signature', core.adoptFirmware('u.hex', reading).signature.text,
    'no signature');
  core.FS.unlink('u.hex');
  core.setTrustedKeys([]);
  return signatures.cases.length;
}

// The version of the site (version.json, written by scripts/web) is the core's, and every record
// carries it with the build id once the page passed that on.
function checkVersion(core) {
  const siteVersion = JSON.parse(fs.readFileSync(path.resolve(site, 'version.json'), 'utf8'));
  expect('version', core.constants().version, siteVersion.version);
  core.setBuild(siteVersion.build);
  const record = JSON.parse(core.refusalRecord(Date.now(), ''));
  expect('record version', record.version, `${siteVersion.version}+${siteVersion.build}`);
}

// The plan's steps: the command, then every data report, each with its pause and what a failure
// there means.
function checkPlan(core) {
  expect('short reports', core.transferPlan(8).ok, false);
  const plan = core.transferPlan(9);
  const pauses = plan.steps.map((step) => step.pauseMs);
  expect('steps', plan.steps.length, 1 + 2048);
  const further = pauses.slice(2);
  expect('pauses', [pauses[0], pauses[1], Math.min(...further), Math.max(...further)],
    [100, 300, 1, 1]);
  expect('bytes of the command', Buffer.from(plan.steps[0].bytes).toString(), 'DOWNLOAD');
  expect('what a failure leaves', plan.steps.slice(0, 3).map((s) => [s.written, s.incomplete]),
    [[0, false], [0, true], [1, true]]);
  expect('failure kinds', [plan.steps[0].failure, plan.steps[5].failure, plan.timeoutKind],
    [core.TransferFailureKind.CommandRefused, core.TransferFailureKind.WriteFailed,
      core.TransferFailureKind.TimedOut]);
  expect('progress', [plan.steps[1].progress, plan.steps[2048].progress], [0, 9995]);
  expect('write timeout', [plan.writeTimeoutMs, plan.timeoutDetail],
    [5000, 'the device took no report for 5 s']);
}

createBravikCore({ wasmBinary: fs.readFileSync(path.resolve(site, 'bravik-core.wasm')) })
  .then(async (core) => {
    checkVersion(core);
    checkTable(core);
    checkForcedRule(core);
    checkSha256(core);
    checkPlan(core);
    const signed = await checkSignatures(core);
    if (failures.length) {
      console.error(failures.join('\n'));
      process.exit(1);
    }
    console.log(`core checks: ${table.cases.length} cases of the table and ` +
      `${signed} signed files agree with the engine`);
  });
