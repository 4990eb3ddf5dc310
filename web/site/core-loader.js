// Starts the WebAssembly core (createBravikCore from bravik-core.js, bravik-core.wasm) and, when it
// cannot start, says which file failed and why in words the operator can act on, so that the
// page can show it instead of waiting for ever.

const CORE_SCRIPT = 'bravik-core.js';
const CORE_BINARY = 'bravik-core.wasm';

// An error whose message is the line the page shows.
function failure(text) {
  return new Error(text);
}

async function compileCore(imports) {
  let response;
  try {
    response = await fetch(new URL(CORE_BINARY, document.baseURI));
  } catch (error) {
    throw failure(`${CORE_BINARY} could not be loaded (${error.message || error})`);
  }
  if (!response.ok) {
    throw failure(`${CORE_BINARY} could not be loaded (HTTP ${response.status})`);
  }
  try {
    return await WebAssembly.instantiate(await response.arrayBuffer(), imports);
  } catch (error) {
    throw failure(`${CORE_BINARY} is not a working WebAssembly module (${error.message || error})`);
  }
}

// Resolves to the core's module; rejects with an Error saying why it could not start.
export function loadCore() {
  if (typeof createBravikCore !== 'function') {
    return Promise.reject(failure(`${CORE_SCRIPT} could not be loaded`));
  }
  return new Promise((resolve, reject) => {
    createBravikCore({
      // The binary fetched here, so that a missing or broken file is told apart from the rest.
      instantiateWasm(imports, receive) {
        compileCore(imports).then(({ instance, module }) => receive(instance, module), reject);
        return {};
      },
    }).then(resolve, (error) => {
      reject(failure(`the core could not start (${error.message || error})`));
    });
  });
}
