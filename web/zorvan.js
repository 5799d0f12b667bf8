#!/usr/bin/env node
// The WebAssembly engine under Node, speaking UCI on standard input and output as the native
// engines do, so that any UCI client or match runner can drive it:
//
//     node build/web/zorvan.js             the one-thread build (engine1's)
//     node build/web/zorvan.js --threads   the threaded build (engine4's)
//
// The engine reads its input from a ring of bytes in shared memory (see src/platform/web.cpp).
// Node's main thread reads standard input as events and copies what arrives into the ring,
// where the engine, also in the middle of a search, sees it at its next look. So the engine
// runs on other threads: the one-thread build on a worker thread of its own, the threaded
// build's main() on one of its own threads. Nothing ever waits in a read that would keep the
// process from ending when the engine ends it ("quit", the end of input).
'use strict';
const fs = require('fs');
const path = require('path');
const { Worker, isMainThread, workerData } = require('worker_threads');

const RING_SIZE = 65536;

// Every line the engine writes goes out at once, whole, with its LF, from whichever thread
// writes it.
const options = {
  print: (line) => fs.writeSync(1, line + '\n'),
  printErr: (line) => fs.writeSync(2, line + '\n'),
  locateFile: (file) => path.join(__dirname, file),
};

function ringView(buffer, base) {
  return {
    header: new Int32Array(buffer, base, 4),
    data: new Uint8Array(buffer, base + 16, RING_SIZE),
  };
}

// Standard input into the ring, as room allows; the end of input sets the ring's closed flag.
function inputCopy(ring) {
  let piece = null;
  let offset = 0;
  function copy() {
    while (piece) {
      const written = Atomics.load(ring.header, 0);
      const room = RING_SIZE - ((written - Atomics.load(ring.header, 1)) >>> 0);
      if (room === 0) {
        setTimeout(copy, 2);
        return;
      }
      const count = Math.min(room, piece.length - offset);
      for (let i = 0; i < count; i++) ring.data[(written + i) & (RING_SIZE - 1)] = piece[offset + i];
      Atomics.store(ring.header, 0, (written + count) | 0);
      Atomics.notify(ring.header, 0);
      offset += count;
      if (offset === piece.length) {
        piece = null;
        process.stdin.resume();
      }
    }
  }
  process.stdin.on('data', (data) => {
    process.stdin.pause();
    piece = data;
    offset = 0;
    copy();
  });
  process.stdin.on('end', () => {
    const close = () => {
      if (piece) return setTimeout(close, 2);
      Atomics.store(ring.header, 2, 1);
      Atomics.notify(ring.header, 0);
    };
    close();
  });
}

if (!isMainThread) {
  // The one-thread engine, on its worker thread: it ends the thread with its exit status,
  // which the main thread makes the process's.
  options.zorvanInput = ringView(workerData.buffer, 0);
  require(path.join(__dirname, 'engine-1.js'))(options);
} else if (process.argv.slice(2).includes('--threads')) {
  // The ring lives in the engine's shared memory; the engine ends the process itself.
  options.onRuntimeInitialized = function () {
    inputCopy(ringView(this.HEAPU8.buffer, this._zorvan_input_ring()));
  };
  require(path.join(__dirname, 'engine-4.js'))(options);
} else {
  const buffer = new SharedArrayBuffer(16 + RING_SIZE);
  const engine = new Worker(__filename, { workerData: { buffer }, stdout: false, stderr: false });
  engine.on('exit', (status) => process.exit(status));
  engine.on('error', (error) => {
    fs.writeSync(2, String(error && error.stack ? error.stack : error) + '\n');
    process.exit(1);
  });
  inputCopy(ringView(buffer, 0));
}
