// The engine's Web Worker: it runs one of the two WebAssembly builds and passes its lines out
// as messages. Commands do not come in as messages: the page writes them straight into the
// engine's input ring in shared memory (see engine.js), which the engine reads also while it
// searches, when this worker's thread is busy and could not take a message.
'use strict';

self.onmessage = (event) => {
  const { threads, ring } = event.data;
  const options = {
    print: (line) => postMessage({ line }),
    printErr: (line) => postMessage({ error: line }),
  };
  if (threads) {
    // The engine's main() runs on a thread of its own, so this one stays free for the calls
    // the engine's threads hand to it (their output); the ring is in the engine's memory.
    options.mainScriptUrlOrBlob = 'engine-4.js';
    options.onRuntimeInitialized = function () {
      postMessage({ ring: { buffer: this.HEAPU8.buffer, base: this._zorvan_input_ring() } });
    };
    importScripts('engine-4.js');
    self.ZorvanEngine4(options);
  } else {
    // The one-thread engine runs here and waits on the ring the page made.
    options.zorvanInput = {
      header: new Int32Array(ring, 0, 4),
      data: new Uint8Array(ring, 16, 65536),
    };
    options.onRuntimeInitialized = () => postMessage({ ring: { buffer: ring, base: 0 } });
    importScripts('engine-1.js');
    self.ZorvanEngine1(options);
  }
};
