// GIF files built byte by byte for the module's tests: a screen, images
// and extensions, each a piece of bytes that a test may cut or spoil.

const word = (value) => [value & 0xff, value >> 8];

// LZW codes packed least significant bit first.
function packed(codes, width) {
  const out = [];
  let value = 0;
  let count = 0;
  for (const code of codes) {
    value |= code << count;
    count += width;
    while (count >= 8) {
      out.push(value & 0xff);
      value >>>= 8;
      count -= 8;
    }
  }
  if (count !== 0) out.push(value & 0xff);
  return out;
}

// `indexes` as LZW data of minimum code size 2: a clear code before every
// two literals, so that the width stays 3 bits and no string is reused.
export function lzw(indexes, { end = true } = {}) {
  const codes = [];
  indexes.forEach((index, i) => {
    if (i % 2 === 0) codes.push(4);
    codes.push(index);
  });
  if (end) codes.push(5);
  return packed(codes, 3);
}

export function subBlocks(data) {
  const out = [];
  for (let at = 0; at < data.length; at += 255) {
    const chunk = data.slice(at, at + 255);
    out.push(chunk.length, ...chunk);
  }
  return [...out, 0];
}

// The header and screen of `width` x `height` with a global table of four
// colours: red, green, blue, white.
export function screen(width, height, version = '89a') {
  return [...new TextEncoder().encode(`GIF${version}`), ...word(width), ...word(height), 0x81, 0, 0,
    255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255];
}

export function control({ delay = 10, disposal = 0, transparent = null } = {}) {
  return [0x21, 0xf9, 4, (disposal << 2) | (transparent === null ? 0 : 1), ...word(delay),
    transparent ?? 0, 0];
}

export function image(left, top, width, height, indexes, options = {}) {
  return [0x2c, ...word(left), ...word(top), ...word(width), ...word(height), 0, 2,
    ...subBlocks(lzw(indexes, options))];
}

export const trailer = [0x3b];

export function gif(...pieces) {
  return new Uint8Array(pieces.flat());
}
