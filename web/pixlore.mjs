// pixlore in the browser and in Node: GIF files checked as pixlor checks
// them, by libpixlore compiled to WebAssembly, and their frames as browsers
// compose them. Nothing is sent anywhere: the bytes stay in this process.
import createPixloreModule from './pixlore_module.mjs';

// The module, made at the first call. Its checks run one at a time: a check
// that waits for its bytes holds the module's stack until they come.
let loaded = null;
let queue = Promise.resolve();
let nextJob = 1;

function module() {
  if (loaded === null) {
    loaded = createPixloreModule().then((m) => {
      m.pixloreJobs = new Map();
      return m;
    });
  }
  return loaded;
}

function oneAtATime(call) {
  const run = queue.then(call);
  queue = run.catch(() => {});
  return run;
}

// ---- inputs: bytes, a Blob, a stream ----

// Blobs are read in slices of this size, and handed on in the pieces the
// check asks for: memory stays this, whatever the file's size. In Chromium
// each slice is a trip to the browser's process: 4 MiB ones check a large
// file 1.3 times as fast as 1 MiB ones, where Node is as fast with either.
const blobSlice = 1 << 22;

// A source hands out its bytes in order: read(heap, at, capacity) copies
// up to `capacity` of them to heap[at...] and returns how many (0 at the
// end), or returns a promise of the next bytes when none are at hand.
class ByteSource {
  constructor(bytes) {
    this.bytes = bytes;
    this.at = 0;
  }

  read(heap, at, capacity) {
    const piece = this.bytes.subarray(this.at, this.at + capacity);
    heap.set(piece, at);
    this.at += piece.length;
    return piece.length;
  }
}

// Chunks that come one at a time from `next()` (a promise of a Uint8Array,
// or of null at the end), kept until the check has read them.
class ChunkSource {
  constructor(next) {
    this.next = next;
    this.chunk = new Uint8Array(0);
    this.ended = false;
  }

  read(heap, at, capacity) {
    if (this.chunk.length === 0 && !this.ended) {
      return this.next().then((chunk) => {
        if (chunk === null) this.ended = true;
        this.chunk = chunk ?? new Uint8Array(0);
        return this.take(capacity);
      });
    }
    const piece = this.take(capacity);
    heap.set(piece, at);
    return piece.length;
  }

  take(capacity) {
    const piece = this.chunk.subarray(0, capacity);
    this.chunk = this.chunk.subarray(piece.length);
    return piece;
  }
}

function asBytes(chunk) {
  if (chunk instanceof Uint8Array) return chunk;
  if (chunk instanceof ArrayBuffer) return new Uint8Array(chunk);
  if (ArrayBuffer.isView(chunk)) return new Uint8Array(chunk.buffer, chunk.byteOffset, chunk.byteLength);
  throw new TypeError('pixlore: a stream gave something other than bytes');
}

function blobSource(blob) {
  let at = 0;
  return new ChunkSource(async () => {
    if (at >= blob.size) return null;
    const slice = blob.slice(at, at + blobSlice);
    at += blobSlice;
    return new Uint8Array(await slice.arrayBuffer());
  });
}

function streamSource(stream) {
  const reader = stream.getReader();
  return new ChunkSource(async () => {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) return null;
      const bytes = asBytes(value);
      if (bytes.length !== 0) return bytes;
    }
  });
}

function iterableSource(iterable) {
  const iterator = iterable[Symbol.asyncIterator]();
  return new ChunkSource(async () => {
    for (;;) {
      const { done, value } = await iterator.next();
      if (done) return null;
      const bytes = asBytes(value);
      if (bytes.length !== 0) return bytes;
    }
  });
}

function sourceOf(input) {
  if (input instanceof ArrayBuffer) return new ByteSource(new Uint8Array(input));
  if (ArrayBuffer.isView(input)) return new ByteSource(asBytes(input));
  if (typeof Blob !== 'undefined' && input instanceof Blob) return blobSource(input);
  if (input !== null && typeof input === 'object') {
    if (typeof input.getReader === 'function') return streamSource(input);
    if (typeof input[Symbol.asyncIterator] === 'function') return iterableSource(input);
  }
  throw new TypeError(
    'pixlore: the input must be bytes (a Uint8Array or an ArrayBuffer), a Blob, a ReadableStream or an async iterable of bytes');
}

// ---- options ----

const checkOptions = ['name', 'strict', 'ignore', 'error', 'maxPixels', 'maxFrames', 'maxBytes',
  'colors', 'brief'];
const framesOptions = ['strict', 'ignore', 'error', 'maxPixels', 'maxFrames', 'maxBytes', 'onFrame'];

function readOptions(options, known) {
  if (options === undefined || options === null) return {};
  if (typeof options !== 'object') throw new TypeError('pixlore: the options must be an object');
  for (const key of Object.keys(options)) {
    if (!known.includes(key)) {
      throw new TypeError(`pixlore: unknown option "${key}" (options: ${known.join(', ')})`);
    }
  }
  return options;
}

// Ids as the C API takes them, separated by commas; null for none.
function idList(option, ids) {
  if (ids === undefined || ids === null) return null;
  if (Array.isArray(ids)) return ids.join(',');
  if (typeof ids === 'string') return ids;
  throw new TypeError(`pixlore: ${option} must be ids in a string, separated by commas, or an array of them`);
}

// The library's word on an id list, told in pixlor's words for --ignore
// and --error.
function validateIds(m, option, ids) {
  if (ids === null) return;
  const found = m._malloc(8);
  try {
    const result = m.ccall('pixlore_validate_ids', 'number', ['string', 'number', 'number'],
      [ids, found, found + 4]);
    if (result === 0) return;
    const [offset, length] = new Uint32Array(m.HEAPU8.buffer, found, 2);
    const id = utf8.decode(new TextEncoder().encode(ids).subarray(offset, offset + length));
    throw new Error(`${option}: no finding has the id "${id}"`);
  } finally {
    m._free(found);
  }
}

// A limit as the C API takes it: 0 for none.
function limit(option, value) {
  if (value === undefined || value === null) return 0;
  if (!Number.isSafeInteger(value) || value < 0) {
    throw new TypeError(`pixlore: ${option} must be a whole number, 0 or more`);
  }
  return value;
}

// ---- calls ----

function callError(m, result, job) {
  if (job.error !== undefined) return job.error;
  return new Error(`pixlore: ${m.UTF8ToString(m._pixlore_result_text(result))}`);
}

// Runs `call(m, jobId)` on the module with `job` (its read, write and frame
// hooks) for `input`; returns what `done(result)` makes of the result.
function run(input, job, call) {
  const source = sourceOf(input);
  return oneAtATime(async () => {
    const m = await module();
    const id = nextJob++;
    job.read = (heap, at, capacity) => {
      const got = source.read(heap, at, capacity);
      if (typeof got === 'number') return got;
      return got.catch((error) => {
        job.error = error;
        throw error;
      });
    };
    m.pixloreJobs.set(id, job);
    try {
      return await call(m, id);
    } finally {
      m.pixloreJobs.delete(id);
    }
  });
}

/**
 * Checks a GIF file and gives the line `pixlor -j` prints for it, byte for
 * byte, ended by a newline. `input` is its bytes (a Uint8Array, an
 * ArrayBuffer), a Blob or File, a ReadableStream or an async iterable of
 * bytes (a Node stream); those are read piece by piece, never held whole.
 */
export async function checkLine(input, options = undefined) {
  const given = readOptions(options, checkOptions);
  // A File is a Blob with a name (Node.js 18 has File only in node:buffer).
  const isFile = typeof Blob !== 'undefined' && input instanceof Blob && typeof input.name === 'string';
  const name = given.name ?? (isFile ? input.name : '-');
  const ignore = idList('ignore', given.ignore);
  const error = idList('error', given.error);
  const limits = ['maxPixels', 'maxFrames', 'maxBytes'].map((key) => limit(key, given[key]));
  const pieces = [];
  const job = {
    write(bytes) {
      pieces.push(bytes);
      return 0;
    },
  };
  return run(input, job, async (m, id) => {
    validateIds(m, 'ignore', ignore);
    validateIds(m, 'error', error);
    const result = await m.ccall('pixlore_web_json', 'number',
      ['number', 'string', 'number', 'string', 'string', 'number', 'number', 'number', 'number', 'number'],
      [id, String(name), given.strict ? 1 : 0, ignore, error, ...limits, given.colors ? 1 : 0,
        given.brief ? 1 : 0],
      { async: true });
    if (result < 0 || job.error !== undefined) throw callError(m, result, job);
    return utf8.decode(joined(pieces));
  });
}

/** The object that JSON.parse makes of checkLine's line. */
export async function check(input, options = undefined) {
  return JSON.parse(await checkLine(input, options));
}

const utf8 = new TextDecoder();

function joined(pieces) {
  const bytes = new Uint8Array(pieces.reduce((size, piece) => size + piece.length, 0));
  let at = 0;
  for (const piece of pieces) {
    bytes.set(piece, at);
    at += piece.length;
  }
  return bytes;
}

/**
 * The frames of a GIF file as browsers show them, as `pixlor --frames`
 * draws them: { width, height, frames, damaged, stopped, status, verdict }.
 * Each frame is the whole canvas, `rgba` ready for `new ImageData(rgba,
 * width, height)`, with its `damage` map where its data stop early (else
 * null), its delay and its place. With `onFrame`, each frame goes to it
 * instead of the list (return false to stop). A canvas over `maxPixels`
 * (default 64,000,000) is refused with an Error.
 */
export async function frames(input, options = undefined) {
  const given = readOptions(options, framesOptions);
  const ignore = idList('ignore', given.ignore);
  const error = idList('error', given.error);
  const maxPixels = limit('maxPixels', given.maxPixels);
  const limits = ['maxFrames', 'maxBytes'].map((key) => limit(key, given[key]));
  const list = [];
  const made = {};
  const job = {
    frame(frame) {
      if (given.onFrame === undefined) {
        list.push(frame);
        return 0;
      }
      try {
        return given.onFrame(frame) === false ? 1 : 0;
      } catch (error) {
        job.error = error;
        return 1;
      }
    },
    framesEnd(summary) {
      Object.assign(made, summary);
    },
  };
  return run(input, job, async (m, id) => {
    validateIds(m, 'ignore', ignore);
    validateIds(m, 'error', error);
    const result = await m.ccall('pixlore_web_frames', 'number',
      ['number', 'number', 'string', 'string', 'number', 'number', 'number'],
      [id, given.strict ? 1 : 0, ignore, error, maxPixels, ...limits], { async: true });
    const stoppedByCaller = result === -2 && job.error === undefined && given.onFrame !== undefined;
    if ((result < 0 && !stoppedByCaller) || job.error !== undefined) throw callError(m, result, job);
    if (made.refused) {
      const limit = maxPixels === 0 ? 64000000 : maxPixels;
      throw new Error(`the canvas is ${grouped(made.width)}×${grouped(made.height)}, ` +
        `${grouped(made.width * made.height)} pixels, over the limit of ${grouped(limit)} (maxPixels): no frames`);
    }
    return {
      width: made.width ?? 0, height: made.height ?? 0, frames: list, damaged: made.damaged ?? 0,
      stopped: made.stopped ?? '', status: stoppedByCaller ? null : result,
      verdict: stoppedByCaller ? null : m.UTF8ToString(m._pixlore_verdict(result)),
    };
  });
}

function grouped(value) {
  return String(value).replace(/\B(?=(\d{3})+$)/g, ',');
}

// The whole file, which the repair reads twice: bytes as they are, a Blob
// read into memory.
async function wholeBytes(input) {
  if (input instanceof ArrayBuffer) return new Uint8Array(input);
  if (ArrayBuffer.isView(input)) return asBytes(input);
  if (typeof Blob !== 'undefined' && input instanceof Blob) return new Uint8Array(await input.arrayBuffer());
  throw new TypeError('pixlore: fix() needs the whole file: a Uint8Array, an ArrayBuffer or a Blob');
}

/**
 * A mended copy of a GIF file, as `pixlor --fix` writes it: { copy,
 * changes, status, verdict, summary }. `copy` is its bytes (a Uint8Array;
 * null for a file that is not a GIF); `changes` what `pixlor --fix` prints a
 * line of each, { offset, fixed, what, id }, in the order of their offsets
 * (`fixed` false for an error the copy keeps); `status` the exit status
 * `pixlor --fix` gives the file (0: the copy has no error, 4: it keeps one,
 * 1: not a GIF); `verdict` and `summary` the copy's own check, as the last
 * line of `pixlor --fix` says it. `input` is the file's bytes or a Blob,
 * held whole: the repair reads it twice.
 */
export async function fix(input) {
  const bytes = await wholeBytes(input);
  const pieces = [];
  const changes = [];
  let checked = null;
  const job = {
    write(piece) {
      pieces.push(piece);
      return 0;
    },
    change(change) {
      changes.push(change);
    },
    summary(summary) {
      checked = summary;
    },
  };
  return run(bytes, job, async (m, id) => {
    const at = m._malloc(Math.max(bytes.length, 1));
    if (at === 0) throw callError(m, -4, job);
    try {
      m.HEAPU8.set(bytes, at);
      const result = m.ccall('pixlore_web_fix', 'number', ['number', 'number', 'number'],
        [id, at, bytes.length]);
      if (result < 0) throw callError(m, result, job);
      return {
        copy: result === 1 ? null : joined(pieces), changes, status: result,
        verdict: checked.verdict, summary: checked,
      };
    } finally {
      m._free(at);
    }
  });
}

/** The library's version, as `pixlor --version` and the JSON's "pixlor" key give it. */
export async function version() {
  const m = await module();
  return m.UTF8ToString(m._pixlore_version());
}
