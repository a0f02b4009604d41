// Every file of the shared corpus (PIXLORE_CORPUS_DIR; skipped when it is
// not there): check() against the line `pixlor -j` prints for it, and
// frames() against the pictures `pixlor --frames` writes of it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, openAsBlob, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { readPng } from './png.mjs';

const { check, checkLine, frames } = await import(process.env.PIXLORE_MODULE);
const pixlor = process.env.PIXLOR;
const corpus = process.env.PIXLORE_CORPUS_DIR ?? '';

function filesUnder(directory) {
  return readdirSync(directory, { withFileTypes: true, recursive: true })
    .filter((entry) => entry.isFile() && !entry.name.endsWith('.md'))
    .map((entry) => join(entry.parentPath ?? entry.path, entry.name))
    .sort();
}

const files = existsSync(corpus) ? filesUnder(corpus) : [];
const skip = files.length === 0 ? `no corpus at "${corpus}"` : false;

test('check() is pixlor -j for every corpus file, from bytes and from a Blob', { skip }, async () => {
  const run = spawnSync(pixlor, ['-j', '--files0-from=-'], {
    input: files.map((file) => `${file}\0`).join(''),
    maxBuffer: 1 << 30,
    encoding: 'utf8',
  });
  const lines = run.stdout.split(/(?<=\n)/);
  assert.equal(lines.length, files.length);
  const differ = [];
  for (const [i, file] of files.entries()) {
    const line = await checkLine(readFileSync(file), { name: file });
    const parsed = await check(await openAsBlob(file), { name: file });
    if (line !== lines[i]) differ.push(`${file}: checkLine`);
    try {
      assert.deepStrictEqual(parsed, JSON.parse(lines[i]));
    } catch {
      differ.push(`${file}: check`);
    }
  }
  assert.deepStrictEqual(differ, []);
});

// pixlor --frames of one file into a folder of its own: its line, status
// and standard error.
function framesRun(file, directory) {
  return new Promise((resolve, reject) => {
    const child = spawn(pixlor, [`--frames=${directory}`, file]);
    let out = '';
    let err = '';
    child.stdout.on('data', (data) => { out += data; });
    child.stderr.on('data', (data) => { err += data; });
    child.on('error', reject);
    child.on('close', (status) => resolve({ out, err, status }));
  });
}

const bytesOf = (pixels) => Buffer.from(pixels.buffer, pixels.byteOffset, pixels.byteLength);
const samePixels = (a, b) => bytesOf(a).equals(bytesOf(b));

const linePattern =
  /: (\w+): (\d+) of \d+ images written as (.*)-NNNN\.png(?:, (\d+) with a damage map)?(?: \((.*)\))?\n$/;

// The frames of `file` as frames() gives them, each held to its picture as
// it comes; what differs is told in `differ`.
async function compareFrames(file, directory, run, differ) {
  const [, verdict, written, stem, damaged, stopped] = run.out.match(linePattern);
  const tell = (what) => differ.push(`${file}: ${what}`);
  if (run.err.includes('over the limit')) {
    await frames(readFileSync(file)).then(() => tell('a canvas refused by pixlor was not'),
      (error) => { if (!/over the limit of 64,000,000/.test(error.message)) tell(error.message); });
    return;
  }
  let count = 0;
  const made = await frames(readFileSync(file), {
    onFrame(frame) {
      ++count;
      const picture = join(directory, `${stem}-${String(frame.number).padStart(4, '0')}`);
      if (!samePixels(readPng(readFileSync(`${picture}.png`)).rgba, frame.rgba)) {
        tell(`frame ${frame.number}`);
      }
      const damage = existsSync(`${picture}-damage.png`) ? readPng(readFileSync(`${picture}-damage.png`)) : null;
      if ((damage === null) !== (frame.damage === null) ||
          (damage !== null && !samePixels(damage.rgba, frame.damage))) {
        tell(`damage of frame ${frame.number}`);
      }
    },
  });
  if (count !== Number(written)) tell(`${count} frames, pixlor wrote ${written}`);
  if (made.damaged !== Number(damaged ?? 0)) tell(`${made.damaged} damaged`);
  if (made.stopped !== (stopped ?? '')) tell(`stopped "${made.stopped}"`);
  if (made.status !== run.status || made.verdict !== verdict) tell(`status ${made.status}`);
}

test('frames() are the pictures of pixlor --frames for every corpus file', { skip }, async () => {
  const scratch = mkdtempSync(join(tmpdir(), 'pixlore-web-frames-'));
  const differ = [];
  try {
    // pixlor writes the next files' pictures while frames() reads these.
    const ahead = 8;
    const runs = new Map();
    const start = (i) => {
      if (i < files.length) runs.set(i, framesRun(files[i], join(scratch, String(i))));
    };
    for (let i = 0; i < ahead; ++i) start(i);
    for (const [i, file] of files.entries()) {
      const run = await runs.get(i);
      runs.delete(i);
      start(i + ahead);
      await compareFrames(file, join(scratch, String(i)), run, differ);
      rmSync(join(scratch, String(i)), { recursive: true, force: true });
    }
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
  assert.deepStrictEqual(differ, []);
});
