// Smoke check of the built module under node: it loads, reads a HEX file through its in-memory
// file system and gives that file's checksum. Usage: node smoke.cjs SITE_FOLDER FILE.hex CHECKSUM
const fs = require('fs');
const path = require('path');

const [site, hexFile, expected] = process.argv.slice(2);
const createBravikCore = require(path.resolve(site, 'bravik-core.js'));
// The module's own loader fetches the .wasm by URL, which node's fetch refuses for a file path:
// hand it the bytes.
createBravikCore({ wasmBinary: fs.readFileSync(path.resolve(site, 'bravik-core.wasm')) })
  .then((core) => {
    core.FS.writeFile('smoke.hex', fs.readFileSync(hexFile));
    const result = core.loadHexFile('smoke.hex', 'smoke.hex');
    if (!result.ok || result.checksumText !== expected) {
      console.error(`smoke check: ${hexFile} gave ${JSON.stringify(result)}, not ${expected}`);
      process.exit(1);
    }
    const [command] = core.transferPlan(65).steps;
    const word = String.fromCharCode(...command.bytes.subarray(0, 8));
    if (command.bytes.length !== 64 || word !== 'DOWNLOAD') {
      console.error('smoke check: the command report is not right');
      process.exit(1);
    }
  })
  .catch((error) => {
    console.error(`smoke check: the module did not load: ${error}`);
    process.exit(1);
  });
