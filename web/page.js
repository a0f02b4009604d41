// The page: files chosen or dropped are checked one after another, each
// row of the table a file's verdict; a file chosen in the table shows its
// findings, a mended copy to download when it has errors that can be
// mended, and its frames, played on a canvas as a browser plays them.
import { checkLine, fix, frames } from './pixlore.mjs';

// Frames are kept for the file shown up to this many bytes of pixels; a
// longer animation shows its first frames and says so.
const framesMemory = 512 * 1024 * 1024;

const $ = (id) => document.getElementById(id);

const state = {
  files: [], // { file, line, result } in the order they came
  sortKey: null,
  ascending: true,
  shown: null, // the entry whose details are shown
  frames: [],
  at: 0,
  playing: null, // the timer of the next frame while playing
  checking: Promise.resolve(),
};

function element(tag, properties = {}, ...children) {
  const made = Object.assign(document.createElement(tag), properties);
  made.append(...children);
  return made;
}

function say(text, isError = false) {
  $('status').textContent = text;
  $('status').classList.toggle('error', isError);
}

function checkOptions() {
  const ignore = $('ignore').value.trim();
  return { strict: $('strict').checked, ...(ignore === '' ? {} : { ignore }) };
}

// ---- checking ----

async function checkEntry(entry, options) {
  entry.line = await checkLine(entry.file, { ...options, name: entry.file.name });
  entry.result = JSON.parse(entry.line);
}

function addFiles(list) {
  const added = Array.from(list, (file) => ({ file, line: null, result: null }));
  if (added.length === 0) return;
  state.files.push(...added);
  checkAll(added);
}

// Checks `entries` (all files when options change) in turn, the table
// drawn again as each is done. A bad option stops the run and is told.
function checkAll(entries) {
  const options = checkOptions();
  state.checking = state.checking.then(async () => {
    let done = 0;
    for (const entry of entries) {
      say(`Checking ${entry.file.name} (${done + 1} of ${entries.length})…`);
      try {
        await checkEntry(entry, options);
      } catch (error) {
        say(error.message, true);
        return;
      }
      ++done;
      drawTable();
    }
    say(`${state.files.length} ${state.files.length === 1 ? 'file' : 'files'} checked.`);
    if (state.shown !== null) showDetail(state.shown);
  });
}

// ---- the table ----

const sortValue = {
  file: (r) => r.file,
  verdict: (r) => r.verdict,
  errors: (r) => r.summary.errors,
  warnings: (r) => r.summary.warnings,
  images: (r) => r.summary.images,
  played: (r) => r.summary.played_ms,
};

function sortedEntries() {
  const entries = state.files.filter((entry) => entry.result !== null);
  if (state.sortKey === null) return entries;
  const value = sortValue[state.sortKey];
  const order = state.ascending ? 1 : -1;
  return entries.slice().sort((a, b) => {
    const x = value(a.result);
    const y = value(b.result);
    return (x < y ? -1 : x > y ? 1 : 0) * order;
  });
}

function seconds(ms) {
  return `${(ms / 1000).toFixed(2)} s`;
}

function drawTable() {
  const body = $('table').tBodies[0];
  body.replaceChildren(...sortedEntries().map((entry) => {
    const r = entry.result;
    const name = element('button', { type: 'button', textContent: r.file });
    name.addEventListener('click', () => showDetail(entry));
    const row = element('tr', {},
      element('td', { className: 'file' }, name),
      element('td', { className: `verdict-${r.verdict}`, textContent: r.verdict }),
      element('td', { className: 'number', textContent: r.summary.errors }),
      element('td', { className: 'number', textContent: r.summary.warnings }),
      element('td', { className: 'number', textContent: r.summary.images }),
      element('td', { className: 'number', textContent: seconds(r.summary.played_ms) }));
    if (entry === state.shown) row.setAttribute('aria-current', 'true');
    return row;
  }));
  for (const th of $('table').tHead.rows[0].cells) {
    const sorted = th.dataset.key === state.sortKey;
    th.setAttribute('aria-sort', sorted ? (state.ascending ? 'ascending' : 'descending') : 'none');
  }
  $('results').hidden = state.files.length === 0;
}

function sortBy(key) {
  state.ascending = state.sortKey === key ? !state.ascending : true;
  state.sortKey = key;
  drawTable();
}

// ---- a file's findings and frames ----

function findingItem(f) {
  return element('li', { className: f.severity },
    element('span', { className: 'offset', textContent: `offset ${f.offset}` }), ': ',
    element('span', { className: 'severity', textContent: f.severity }), `: ${f.message} `,
    element('span', { className: 'id', textContent: `[${f.id}]` }));
}

function summaryText(r) {
  const parts = [r.verdict, r.version ?? 'no version'];
  if (r.screen !== null) parts.push(`${r.screen.width}×${r.screen.height}`);
  parts.push(`${r.summary.images} ${r.summary.images === 1 ? 'image' : 'images'}`,
    `${r.summary.errors} errors`, `${r.summary.warnings} warnings`,
    `played ${seconds(r.summary.played_ms)}`, `${r.bytes} bytes`);
  return parts.join(', ');
}

async function showDetail(entry) {
  stop();
  state.shown = entry;
  const r = entry.result;
  $('detail').hidden = false;
  $('detail-name').textContent = r.file;
  $('detail-summary').textContent = summaryText(r);
  const items = r.findings.map(findingItem);
  if (r.findings_omitted) items.push(element('li', { textContent: `${r.findings_omitted} more findings` }));
  $('findings').replaceChildren(...items);
  $('no-findings').hidden = items.length !== 0;
  drawTable();
  await loadFix(entry);
  await loadFrames(entry);
}

// ---- a mended copy ----

// The copy's name: the file's, with "-fixed" before its extension.
function copyName(name) {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? `${name.slice(0, dot)}-fixed${name.slice(dot)}` : `${name}-fixed.gif`;
}

function changeItem(c) {
  return element('li', { className: c.fixed ? 'fixed' : 'not-fixed' },
    element('span', { className: 'offset', textContent: `offset ${c.offset}` }),
    `: ${c.fixed ? 'fixed' : 'not fixed'}: ${c.what} `,
    element('span', { className: 'id', textContent: `[${c.id}]` }));
}

// A file with errors is mended as pixlor --fix mends it; a copy that
// mends at least one of them is offered for download. The check's own
// options do not apply: the repair has none.
async function loadFix(entry) {
  const link = $('fix-download');
  if (link.href !== '') URL.revokeObjectURL(link.href);
  link.removeAttribute('href');
  link.hidden = true;
  const r = entry.result;
  $('mending').hidden = r.summary.errors === 0 || r.verdict === 'rejected';
  $('changes').replaceChildren();
  if ($('mending').hidden) return;
  $('fix-status').textContent = 'Mending…';
  let mended;
  try {
    mended = await fix(entry.file);
  } catch (error) {
    if (state.shown === entry) $('fix-status').textContent = error.message;
    return;
  }
  if (state.shown !== entry) return;
  $('changes').replaceChildren(...mended.changes.map(changeItem));
  if (!mended.changes.some((c) => c.fixed)) {
    $('fix-status').textContent = 'Nothing here can be mended without changing what browsers show.';
    return;
  }
  const copy = mended.summary;
  $('fix-status').textContent = `The copy: ${mended.verdict}, ${copy.images} ` +
    `${copy.images === 1 ? 'image' : 'images'}, ${copy.errors} errors, ${copy.warnings} warnings.`;
  link.href = URL.createObjectURL(new Blob([mended.copy], { type: 'image/gif' }));
  link.download = copyName(entry.file.name);
  link.textContent = `Download the mended copy (${link.download})`;
  link.hidden = false;
}

async function loadFrames(entry) {
  state.frames = [];
  state.at = 0;
  $('player').hidden = true;
  $('frames-status').textContent = 'Decoding…';
  let kept = 0;
  let cut = false;
  try {
    const made = await frames(entry.file, {
      onFrame(frame) {
        kept += frame.rgba.length + (frame.damage?.length ?? 0);
        if (kept > framesMemory && state.frames.length !== 0) {
          cut = true;
          return false;
        }
        state.frames.push(frame);
        return true;
      },
    });
    if (state.shown !== entry) return;
    $('frames-status').textContent = framesText(made, cut);
  } catch (error) {
    if (state.shown === entry) $('frames-status').textContent = error.message;
    return;
  }
  if (state.frames.length === 0) return;
  const canvas = $('frame');
  canvas.width = state.frames[0].width;
  canvas.height = state.frames[0].height;
  // Small pictures are shown larger, each pixel a square.
  const scale = Math.max(1, Math.min(8, Math.floor(320 / Math.max(canvas.width, canvas.height))));
  canvas.style.width = `${canvas.width * scale}px`;
  $('player').hidden = false;
  drawFrame();
}

function framesText(made, cut) {
  const count = state.frames.length;
  let text = `${count} ${count === 1 ? 'frame' : 'frames'} of ${made.width}×${made.height}`;
  if (cut) text = `The first ${text} (the rest would not fit in memory)`;
  if (made.damaged !== 0) text += `, ${made.damaged} with damage (data that stop early)`;
  if (made.stopped !== '') text += `; ${made.stopped}`;
  return `${text}.`;
}

function delayMs(frame) {
  // Browsers play a delay of 0 or 1, or none, as 100 ms.
  return frame.delay_cs <= 1 ? 100 : frame.delay_cs * 10;
}

function drawFrame() {
  const frame = state.frames[state.at];
  const damage = $('show-damage').checked && frame.damage !== null;
  const pixels = new ImageData(damage ? frame.damage : frame.rgba, frame.width, frame.height);
  $('frame').getContext('2d').putImageData(pixels, 0, 0);
  const delay = frame.delay_cs < 0 ? 'no delay' : `delay ${frame.delay_cs} cs`;
  const shown = frame.damage === null ? 'whole' :
    `${frame.pixels_shown} of ${frame.image_width * frame.image_height} pixels`;
  $('frame-info').textContent = `Frame ${state.at + 1} of ${state.frames.length}: image ` +
    `${frame.number} at offset ${frame.offset}, ${frame.image_width}×${frame.image_height} at ` +
    `${frame.left},${frame.top}, ${delay} (plays ${delayMs(frame)} ms), disposal ` +
    `${frame.disposal}, ${shown}.`;
}

function step(by) {
  stop();
  state.at = (state.at + by + state.frames.length) % state.frames.length;
  drawFrame();
}

function play() {
  if (state.playing !== null) {
    stop();
    return;
  }
  $('play').textContent = 'Pause';
  const next = () => {
    state.playing = setTimeout(() => {
      state.at = (state.at + 1) % state.frames.length;
      drawFrame();
      next();
    }, delayMs(state.frames[state.at]));
  };
  next();
}

function stop() {
  if (state.playing !== null) clearTimeout(state.playing);
  state.playing = null;
  $('play').textContent = 'Play';
}

// ---- downloads ----

function download() {
  const lines = sortedEntries().map((entry) => entry.line).join('');
  const link = element('a', {
    href: URL.createObjectURL(new Blob([lines], { type: 'application/jsonl' })),
    download: 'pixlor.jsonl',
  });
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 0);
}

function clear() {
  stop();
  state.files = [];
  state.shown = null;
  state.frames = [];
  $('detail').hidden = true;
  $('files').value = '';
  drawTable();
  say('');
}

// ---- wiring ----

$('files').addEventListener('change', (event) => addFiles(event.target.files));
$('strict').addEventListener('change', () => checkAll(state.files));
$('ignore').addEventListener('change', () => checkAll(state.files));
for (const th of $('table').tHead.rows[0].cells) {
  th.querySelector('button').addEventListener('click', () => sortBy(th.dataset.key));
}
$('download').addEventListener('click', download);
$('clear').addEventListener('click', clear);
$('first').addEventListener('click', () => step(-state.at));
$('previous').addEventListener('click', () => step(-1));
$('next').addEventListener('click', () => step(1));
$('play').addEventListener('click', play);
$('show-damage').addEventListener('change', drawFrame);
$('frame').addEventListener('keydown', (event) => {
  const keys = { ArrowLeft: () => step(-1), ArrowRight: () => step(1), ' ': play };
  if (keys[event.key] === undefined) return;
  event.preventDefault();
  keys[event.key]();
});
document.addEventListener('dragover', (event) => {
  event.preventDefault();
  document.body.classList.add('dragging');
});
document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
document.addEventListener('drop', (event) => {
  event.preventDefault();
  document.body.classList.remove('dragging');
  addFiles(event.dataTransfer.files);
});
