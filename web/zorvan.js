#!/usr/bin/env node
// The WebAssembly engine under Node, speaking UCI on standard input and output as the native
// engines do, so that any UCI client or match runner can drive it:
//
//     node build/web/zorvan.js             the one-thread build (engine1's)
//     node build/web/zorvan.js --threads   the threaded build (engine4's)
//
// The engine reads its input from a ring of bytes in shared memory (see src/platform/web.cpp).
// Node's main thread runs the one-thread engine and stays in it, so a thread of its own reads
// standard input with blocking reads and copies what arrives into the ring; the engine, also
// in the middle of a search, sees it there at its next look.
'use strict';
const fs = require('fs');
const path = require('path');
const { Worker } = require('worker_threads');

const RING_SIZE = 65536;
const threaded = process.argv.slice(2).includes('--threads');

// The reader thread: blocking reads of file descriptor 0, each piece copied into the ring as
// room allows, and the end of input marked by the ring's closed flag.
const reader = `
const { workerData } = require('worker_threads');
const fs = require('fs');
const header = new Int32Array(workerData.buffer, workerData.base, 4);
const data = new Uint8Array(workerData.buffer, workerData.base + 16, ${RING_SIZE});
const piece = Buffer.alloc(${RING_SIZE});
const pause = new Int32Array(new SharedArrayBuffer(4));
for (;;) {
  let n = 0;
  try {
    n = fs.readSync(0, piece, 0, piece.length, null);
  } catch (e) {
    // A descriptor left non-blocking by the parent: wait a little and try again.
    if (e.code === 'EAGAIN') { Atomics.wait(pause, 0, 0, 5); continue; }
    n = 0;
  }
  if (n === 0) break;
  for (let done = 0; done < n;) {
    const written = Atomics.load(header, 0);
    const room = ${RING_SIZE} - ((written - Atomics.load(header, 1)) >>> 0);
    if (room === 0) { Atomics.wait(header, 1, Atomics.load(header, 1), 50); continue; }
    const count = Math.min(room, n - done);
    for (let i = 0; i < count; i++) data[(written + i) & ${RING_SIZE - 1}] = piece[done + i];
    Atomics.store(header, 0, (written + count) | 0);
    Atomics.notify(header, 0);
    done += count;
  }
}
Atomics.store(header, 2, 1);
Atomics.notify(header, 0);
`;

function startReader(buffer, base) {
  const worker = new Worker(reader, { eval: true, workerData: { buffer, base } });
  // The reader must not keep the process alive: the engine ends it ("quit", end of input).
  worker.unref();
}

// Every line the engine writes goes out at once, whole, with its LF: the engine's own thread
// may be the one writing, and it does not return to the event loop while it searches.
const write = (fd) => (line) => fs.writeSync(fd, line + '\n');

const moduleOptions = {
  print: write(1),
  printErr: write(2),
  locateFile: (file) => path.join(__dirname, file),
};

if (threaded) {
  // The ring lives in the engine's shared memory; the engine's main() runs on a thread of its
  // own, so Node's main thread is free to start the reader once the runtime is up.
  moduleOptions.onRuntimeInitialized = function () {
    startReader(this.HEAPU8.buffer, this._zorvan_input_ring());
  };
  require(path.join(__dirname, 'engine-4.js'))(moduleOptions);
} else {
  const buffer = new SharedArrayBuffer(16 + RING_SIZE);
  moduleOptions.zorvanInput = {
    header: new Int32Array(buffer, 0, 4),
    data: new Uint8Array(buffer, 16, RING_SIZE),
  };
  startReader(buffer, 0);
  require(path.join(__dirname, 'engine-1.js'))(moduleOptions);
}
