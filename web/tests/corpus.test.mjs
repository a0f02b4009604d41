// Every file of the shared corpus (PIXLORE_CORPUS_DIR; skipped when it is
// not there): check() against the line `pixlor -j` prints for it,
// frames() against the pictures `pixlor --frames` writes of it, and fix()
// against the copy and the lines of `pixlor --fix`.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import {
  existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, symlinkSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { sameLines } from './fix_lines.mjs';
import { readPng } from './png.mjs';

const { check, checkLine, fix, frames } = await import(process.env.PIXLORE_MODULE);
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
    // A Blob of the file's bytes: Node.js 18, Debian's, has no openAsBlob.
    const parsed = await check(new Blob([readFileSync(file)]), { name: file });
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
  // A rejected file's line gives the reason it is rejected there, not
  // where browsers stop.
  if (verdict !== 'rejected' && made.stopped !== (stopped ?? '')) tell(`stopped "${made.stopped}"`);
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

// pixlor --fix-suffix writes each copy beside its file: the files are
// named by links in a scratch folder, and the copies made there.
test('fix() is pixlor --fix for every corpus file: the copy, its lines, its status', { skip }, async () => {
  const scratch = mkdtempSync(join(tmpdir(), 'pixlore-web-fix-'));
  const differ = [];
  try {
    const links = files.map((file, i) => {
      const link = join(scratch, `${String(i).padStart(5, '0')}.gif`);
      symlinkSync(file, link);
      return link;
    });
    const run = spawnSync(pixlor, ['--fix-suffix=.fixed', '--files0-from=-'], {
      input: links.map((link) => `${link}\0`).join(''),
      maxBuffer: 1 << 30,
      encoding: 'utf8',
    });
    assert.equal(run.stderr, '');
    // The output in the order of the names, each file's lines under its
    // name or its copy's.
    const lines = run.stdout.split(/(?<=\n)/);
    let at = 0;
    for (const [i, file] of files.entries()) {
      const link = links[i];
      let out = '';
      while (at < lines.length && (lines[at].startsWith(`${link}:`) || lines[at].startsWith(`${link}.fixed:`))) {
        out += lines[at++];
      }
      const got = await fix(readFileSync(file));
      const copy = `${link}.fixed`;
      if (!sameLines(out, link, copy, got)) differ.push(`${file}: lines ${JSON.stringify(out)} ${JSON.stringify(got.changes)}`);
      const written = existsSync(copy) ? new Uint8Array(readFileSync(copy)) : null;
      if (written === null ? got.copy !== null : !Buffer.from(written).equals(Buffer.from(got.copy ?? []))) {
        differ.push(`${file}: copy`);
      }
      // The copy keeps an error (4) whatever its verdict: flagged, or truncated.
      if (got.status !== (got.verdict === 'ok' ? 0 : got.verdict === 'rejected' ? 1 : 4)) {
        differ.push(`${file}: status ${got.status} ${got.verdict}`);
      }
    }
    assert.equal(at, lines.length);
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
  assert.deepStrictEqual(differ, []);
});
