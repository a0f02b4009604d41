// The module's calls on small files of their own, held to what pixlor
// prints for the same bytes and options: the options, every kind of input,
// the errors, and frames as pixlor --frames composes them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
// Node.js 18, Debian's, has File in node:buffer only.
import { File } from 'node:buffer';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { sameLines } from './fix_lines.mjs';
import { control, gif, image, screen, trailer } from './gif.mjs';
import { readPng } from './png.mjs';

const { check, checkLine, fix, frames, version } = await import(process.env.PIXLORE_MODULE);
const pixlor = process.env.PIXLOR;

// Two frames; the second's transparent index is past the table (a
// warning), and the first pixel of the second is index 3.
const twoFrames = gif(screen(3, 2), control({ delay: 25 }), image(0, 0, 3, 2, [0, 1, 2, 3, 0, 1]),
  [0x21, 0xf9, 4, 1, 0, 0, 9, 0], image(1, 0, 2, 1, [3, 2]), trailer);
// One image of 16 pixels whose file ends inside its data, after 4 of their
// 10 bytes.
const cut = gif(screen(4, 4), image(0, 0, 4, 4, [0, 1, 2, 3, 3, 2, 1, 0, 0, 1, 2, 3, 3, 2, 1, 0]).slice(0, 16));

const scratch = mkdtempSync(join(tmpdir(), 'pixlore-web-api-'));
process.on('exit', () => rmSync(scratch, { recursive: true, force: true }));
let files = 0;

function saved(bytes) {
  const file = join(scratch, `${++files}.gif`);
  writeFileSync(file, bytes);
  return file;
}

// pixlor's output for `bytes` with `args`, the file named "-".
function pixlorOf(bytes, args) {
  return spawnSync(pixlor, [...args, '-'], { input: bytes, encoding: 'utf8' });
}

test('check() and checkLine() are pixlor -j with the same options', async () => {
  const cases = [
    [{}, []],
    [{ strict: true }, ['--strict']],
    [{ ignore: 'transparent-index' }, ['--ignore=transparent-index']],
    [{ ignore: ['transparent-index', 'no-trailer'] }, ['--ignore=transparent-index,no-trailer']],
    [{ error: 'transparent-index' }, ['--error=transparent-index']],
    [{ maxPixels: 5 }, ['--max-pixels=5']],
    [{ maxFrames: 1 }, ['--max-frames=1']],
    [{ maxBytes: 40 }, ['--max-bytes=40']],
    [{ colors: true }, ['-d']],
    [{ brief: true }, ['--brief']],
  ];
  for (const bytes of [twoFrames, cut]) {
    for (const [options, args] of cases) {
      const run = pixlorOf(bytes, ['-j', ...args]);
      assert.equal(run.stderr, '', args.join(' '));
      assert.equal(await checkLine(bytes, options), run.stdout, args.join(' '));
      assert.deepEqual(await check(bytes, options), JSON.parse(run.stdout), args.join(' '));
    }
  }
  const named = await check(twoFrames, { name: 'a "name".gif' });
  assert.equal(named.file, 'a "name".gif');
  assert.equal(named.pixlor, await version());
});

test('every kind of input gives the same line, however it is cut', async () => {
  const line = pixlorOf(twoFrames, ['-j']).stdout;
  const pieces = (size) => {
    const out = [];
    for (let at = 0; at < twoFrames.length; at += size) out.push(twoFrames.slice(at, at + size));
    return out;
  };
  async function* iterate(list) {
    for (const piece of list) yield piece;
  }
  const stream = (list) => new ReadableStream({
    pull(controller) {
      if (list.length === 0) controller.close();
      else controller.enqueue(list.shift());
    },
  });
  const inputs = {
    bytes: twoFrames,
    arrayBuffer: twoFrames.slice().buffer,
    dataView: new DataView(twoFrames.buffer),
    blob: new Blob([twoFrames]),
    'stream of 1 byte': stream(pieces(1)),
    'stream of 7 bytes and empty chunks': stream(pieces(7).flatMap((p) => [p, new Uint8Array(0)])),
    'async iterable': iterate(pieces(5)),
  };
  for (const [kind, input] of Object.entries(inputs)) assert.equal(await checkLine(input), line, kind);
  // The file's own name comes with a File.
  assert.equal((await check(new File([twoFrames], 'chosen.gif'))).file, 'chosen.gif');
});

test('a stream is read as the check goes, never whole', async () => {
  // A comment that never ends, given 64 KiB at a time: only the limit
  // stops the check, which must not have read the stream to its end first.
  let given = 0;
  const endless = new ReadableStream({
    pull(controller) {
      const chunk = new Uint8Array(1 << 16).fill(7);
      if (given === 0) chunk.set([...screen(1, 1), 0x21, 0xfe]);
      given += chunk.length;
      controller.enqueue(chunk);
    },
  }, { highWaterMark: 0 });
  const limit = 10 << 20;
  const result = await check(endless, { maxBytes: limit });
  assert.deepEqual([result.bytes, result.findings.map((f) => f.id)], [limit, ['over-limit']]);
  assert.ok(given <= limit + (4 << 16), `${given} bytes taken from the stream`);
});

test('errors are Errors in the program\'s words', async () => {
  const words = (args) => pixlorOf(twoFrames, ['-j', ...args]).stderr.replace(/^[^:]*: --/, '').trim();
  await assert.rejects(check(twoFrames, { ignore: 'gce-size,no-such-id' }),
    { name: 'Error', message: words(['--ignore=gce-size,no-such-id']) });
  await assert.rejects(frames(twoFrames, { error: 'no-such-id' }),
    { name: 'Error', message: words(['--error=no-such-id']) });
  await assert.rejects(check(twoFrames, { ignored: 'gce-size' }), TypeError);
  await assert.rejects(check(twoFrames, { maxBytes: -1 }), TypeError);
  await assert.rejects(check('GIF89a'), TypeError);
  // A source that fails: its own error, and the module works on after it.
  const failing = new ReadableStream({
    start(controller) {
      controller.enqueue(twoFrames.slice(0, 20));
      controller.error(new RangeError('the disk went away'));
    },
  });
  await assert.rejects(check(failing), { name: 'RangeError', message: 'the disk went away' });
  assert.equal(await checkLine(twoFrames), pixlorOf(twoFrames, ['-j']).stdout);
});

// pixlor --frames of `bytes`: its line and its pictures, by name.
function pixlorFrames(bytes, args = []) {
  const file = saved(bytes);
  const directory = mkdtempSync(join(scratch, 'frames-'));
  const run = spawnSync(pixlor, [`--frames=${directory}`, ...args, file], { encoding: 'utf8' });
  const picture = (name) => readPng(readFileSync(join(directory, name))).rgba;
  return { run, picture, stem: String(files) };
}

test('frames() are the pictures of pixlor --frames, with delay, place and damage', async () => {
  const { run, picture, stem } = pixlorFrames(twoFrames);
  assert.equal(run.status, 0);
  const made = await frames(twoFrames);
  assert.deepEqual([made.width, made.height, made.frames.length, made.damaged, made.stopped,
    made.status, made.verdict], [3, 2, 2, 0, '', 0, 'ok']);
  made.frames.forEach((frame, i) => {
    assert.deepEqual(frame.rgba, picture(`${stem}-000${i + 1}.png`), `frame ${i + 1}`);
    assert.equal(frame.damage, null);
  });
  const [first, second] = made.frames;
  // The second frame's first pixel is white, drawn at (1, 0) over the first.
  assert.deepEqual([...second.rgba.subarray(4, 8)], [255, 255, 255, 255]);
  assert.deepEqual([first.number, first.delay_cs, second.delay_cs, second.left, second.image_width,
    second.pixels_shown, second.transparent_index], [1, 25, 0, 1, 2, 2, 9]);

  const damaged = pixlorFrames(cut);
  const [only] = (await frames(cut)).frames;
  assert.deepEqual(only.rgba, damaged.picture(`${damaged.stem}-0001.png`));
  assert.deepEqual(only.damage, damaged.picture(`${damaged.stem}-0001-damage.png`));
  assert.ok(only.pixels_shown < 16);
});

test('frames() stops where onFrame says, and refuses a canvas over maxPixels', async () => {
  const told = [];
  const made = await frames(twoFrames, { onFrame: (frame) => told.push(frame.number) && false });
  assert.deepEqual([told, made.frames, made.status], [[1], [], null]);
  // The checks' limits end the frames where they end the check.
  const limited = pixlorFrames(twoFrames, ['--max-frames=1']);
  // A file cut short by a limit has no "of M": the rest was not read.
  const [, verdict, written] = limited.run.stdout.match(/: (\w+): (\d+) (?:of \d+ )?images/);
  const firstOnly = await frames(twoFrames, { maxFrames: 1 });
  assert.deepEqual([firstOnly.frames.length, firstOnly.status, firstOnly.verdict],
    [Number(written), limited.run.status, verdict]);
  // 60 bytes end the file inside its second image: the first is whole. (In
  // pixlor --frames the same value also bounds the pictures' bytes, which
  // frames() does not write.)
  const cutByBytes = await frames(twoFrames, { maxBytes: 60 });
  const checked = pixlorOf(twoFrames, ['-j', '--max-bytes=60']);
  assert.deepEqual([cutByBytes.frames.length, cutByBytes.status, cutByBytes.verdict],
    [1, checked.status, JSON.parse(checked.stdout).verdict]);
  const refused = pixlorFrames(twoFrames, ['--max-pixels=5']);
  assert.equal(refused.run.status, 1);
  const message = refused.run.stderr.replace(/^.*?\.gif: /, '').replace('--max-pixels', 'maxPixels')
    .replace('no frames written', 'no frames').trim();
  await assert.rejects(frames(twoFrames, { maxPixels: 5 }), { name: 'Error', message });
});

test('fix() is pixlor --fix: the copy\'s bytes, its changes, its verdict and the status', async () => {
  const whole = gif(screen(4, 4), image(0, 0, 2, 2, [0, 1, 2, 3]), trailer);
  const cases = [
    cut,
    whole.slice(0, -1),
    gif([...whole, 1, 2, 3]),
    gif(screen(4, 4), [0x21, 0xf9, 5, 0, 10, 0, 0, 0, 0], image(0, 0, 2, 2, [0, 1, 2, 3]), trailer),
    gif(screen(4, 4), image(0, 0, 2, 2, [0, 1, 2, 3], { end: false }), trailer),
    gif(screen(4, 4), trailer),
    twoFrames,
    whole,
  ];
  for (const bytes of cases) {
    const file = saved(bytes);
    const copy = `${file}.fixed`;
    const run = spawnSync(pixlor, [`--fix=${copy}`, file], { encoding: 'utf8' });
    for (const input of [bytes, new Blob([bytes])]) {
      const got = await fix(input);
      assert.ok(sameLines(run.stdout, file, copy, got), `${run.stdout} from ${file}`);
      assert.equal(got.status, run.status, file);
      assert.deepStrictEqual(got.copy, new Uint8Array(readFileSync(copy)), file);
    }
  }
  // Something to mend was there to be found.
  assert.ok((await fix(cut)).changes.some((c) => c.fixed && c.id === 'truncated'));
  assert.equal((await fix(gif(screen(4, 4), trailer))).verdict, 'flagged');
});

test('fix() of a file that is not a GIF gives no copy; of what it cannot hold whole, a TypeError', async () => {
  const text = new TextEncoder().encode('hello');
  const file = saved(text);
  const run = spawnSync(pixlor, [`--fix=${file}.fixed`, file], { encoding: 'utf8' });
  const got = await fix(text);
  assert.equal(got.copy, null);
  assert.equal(got.status, run.status);
  assert.ok(run.stdout.endsWith(`${file}: ${got.verdict}: 1 error\n`), run.stdout);
  assert.deepStrictEqual(got.changes, []);
  await assert.rejects(fix(new ReadableStream()), TypeError);
  await assert.rejects(fix('GIF89a'), TypeError);
});
