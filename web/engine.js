// The page's side of the engine: a Web Worker running the WebAssembly engine, fed UCI commands
// through a ring of bytes in shared memory and answering with lines.
const RING_SIZE = 65536;

// Starts the engine: the threaded build (four search threads) or the one-thread build.
// onLine(text) gets every line it writes. Returns { send(command), threads }.
export function engineStart({ threads, onLine, onError }) {
  const worker = new Worker('engine-worker.js');
  const encoder = new TextEncoder();
  let ring = null;
  let waiting = [];

  // Copies bytes into the ring as room allows; the rest waits for the engine to read.
  function flush() {
    while (ring && waiting.length > 0) {
      const bytes = waiting[0];
      const written = Atomics.load(ring.header, 0);
      const room = RING_SIZE - ((written - Atomics.load(ring.header, 1)) >>> 0);
      if (room < bytes.length) {
        setTimeout(flush, 10);
        return;
      }
      for (let i = 0; i < bytes.length; i++) ring.data[(written + i) & (RING_SIZE - 1)] = bytes[i];
      Atomics.store(ring.header, 0, (written + bytes.length) | 0);
      Atomics.notify(ring.header, 0);
      waiting.shift();
    }
  }

  worker.onmessage = (event) => {
    const message = event.data;
    if (message.ring) {
      const { buffer, base } = message.ring;
      ring = {
        header: new Int32Array(buffer, base, 4),
        data: new Uint8Array(buffer, base + 16, RING_SIZE),
      };
      flush();
    } else if (message.line !== undefined) {
      onLine(message.line);
    } else if (message.error !== undefined && onError) {
      onError(message.error);
    }
  };
  worker.onerror = (event) => onError && onError(String(event.message || event));

  const start = { threads };
  if (!threads) start.ring = new SharedArrayBuffer(16 + RING_SIZE);
  worker.postMessage(start);

  return {
    threads,
    send(command) {
      waiting.push(encoder.encode(command + '\n'));
      flush();
    },
    terminate() {
      worker.terminate();
    },
  };
}
