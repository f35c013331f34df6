// The game module: delve.wasm fetched and compiled once, as soon as the page
// starts, and each module made from it (the first, and a fresh one after a
// failure) an instance of the same code, so that the page never mixes a
// delve.js with another build's delve.wasm. (With XMLHttpRequest: its
// request starts at once, where fetch() was seen to keep the page's thread
// waiting.)
function compileGame() {
  return new Promise((resolve, reject) => {
    const request = new XMLHttpRequest();
    request.open('GET', 'delve.wasm');
    request.responseType = 'arraybuffer';
    request.onload = () => {
      if (request.status === 200) resolve(request.response);
      else reject(new Error(`delve.wasm: HTTP ${request.status}`));
    };
    request.onerror = () => reject(new Error('delve.wasm could not be fetched'));
    request.send();
  }).then((bytes) => WebAssembly.compile(bytes));
}

// Starts fetching and compiling at once; returns load(host), the promise of a
// new module that calls `host` (web/console_library.js says what it calls).
export function moduleLoader() {
  let compiled = compileGame();
  return (host) => {
    if (compiled === null) compiled = compileGame();
    const made = compiled.then((code) => new Promise((resolve, reject) => {
      window.createDelve({
        delveHost: host,
        instantiateWasm(imports, receive) {
          WebAssembly.instantiate(code, imports).then((instance) => receive(instance, code), reject);
          return {};
        },
      }).then(resolve, reject);
    }));
    made.catch(() => { compiled = null; }); // fetch and compile again next time
    return made;
  };
}
