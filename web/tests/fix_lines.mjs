// Whether `out`, the lines pixlor --fix prints of the file `name` mended
// into `copyName`, are what fix() gave: a line per change under the file's
// name, then the copy's summary line under the copy's, with its verdict. A
// file that is not a GIF gets its check-mode lines instead, the last its
// summary line.
export function sameLines(out, name, copyName, result) {
  if (result.copy === null) {
    const last = out.slice(out.lastIndexOf('\n', out.length - 2) + 1);
    return result.changes.length === 0 && last.startsWith(`${name}: ${result.verdict}: `);
  }
  const expected = result.changes.map((c) =>
    `${name}:${c.offset}: ${c.fixed ? 'fixed' : 'not fixed'}: ${c.what} [${c.id}]\n`).join('') +
    `${copyName}: ${result.verdict}: `;
  return out.startsWith(expected) && out.indexOf('\n', expected.length) === out.length - 1;
}
