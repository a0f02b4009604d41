"""GIF files built byte by byte for the browser tests.

A file is a list of blocks (bytes), so that a test can spoil one of them,
put a byte between two of them or cut the file inside one, and still know
which pixels each image was meant to show.
"""

import struct
from dataclasses import dataclass, field


def word(value):
    return struct.pack("<H", value)


def table_bits(entries):
    """The 3-bit size field of a colour table that holds `entries` colours."""
    bits = 0
    while (2 << bits) < entries:
        bits += 1
    return bits


def color_table(colors):
    """The table's bytes, padded with black to the size its field can say."""
    size = 2 << table_bits(len(colors))
    padded = list(colors) + [(0, 0, 0)] * (size - len(colors))
    return b"".join(bytes(color) for color in padded)


def sub_blocks(data):
    """`data` as data sub-blocks of at most 255 bytes, and the terminator."""
    chunks = [data[at:at + 255] for at in range(0, len(data), 255)]
    return b"".join(bytes([len(chunk)]) + chunk for chunk in chunks) + b"\0"


def extension(label, *sub_block_data):
    """'!', the label, one sub-block per argument, and the terminator."""
    body = b"".join(bytes([len(data)]) + data for data in sub_block_data)
    return b"!" + bytes([label]) + body + b"\0"


def graphic_control(delay_cs=10, disposal=0, transparent=None, size=4):
    packed = (disposal << 2) | (1 if transparent is not None else 0)
    fields = bytes([packed]) + word(delay_cs) + bytes([transparent or 0])
    return extension(0xF9, (fields + b"\0" * size)[:size])


def loop_extension(count=0):
    return extension(0xFF, b"NETSCAPE2.0", b"\1" + word(count))


def plain_text(text=b"hi"):
    """A plain text extension: a 12-byte header (a 4x4 grid at 0,0 of 4x4
    cells, colours 1 and 0), then the text."""
    return extension(0x01, bytes([0, 0, 0, 0, 4, 0, 4, 0, 4, 4, 1, 0]), text)


class _Bits:
    """Codes packed least significant bit first, as GIF's LZW data are."""

    def __init__(self):
        self.out = bytearray()
        self.value = 0
        self.count = 0

    def write(self, code, width):
        self.value |= code << self.count
        self.count += width
        while self.count >= 8:
            self.out.append(self.value & 0xFF)
            self.value >>= 8
            self.count -= 8

    def flushed(self):
        if self.count:
            self.out.append(self.value & 0xFF)
        return bytes(self.out)


def lzw_data(indices, code_size, end=True, bad_code=False):
    """The LZW codes of `indices`, as a GIF encoder writes them.

    The width grows as giflib's encoder grows it (the decoder adds each
    entry one code later, and reads the next code one bit wider when its
    next entry no longer fits), but never right after a clear code: at code
    sizes 0 and 1 the first free entry is already past 2^width there, and
    browsers still read the next code at the code size plus one. bad_code ends the data, after the pixels,
    with a clear code and then a code beyond the next free entry."""
    clear = 1 << code_size
    end_code = clear + 1
    bits = _Bits()
    width = code_size + 1
    next_code = end_code + 1
    table = {}

    def emit(code):
        nonlocal width
        bits.write(code, width)
        if code != clear and next_code >= (1 << width) and width < 12:
            width += 1

    emit(clear)
    prefix = None
    for index in indices:
        if prefix is None:
            prefix = index
            continue
        if (prefix, index) in table:
            prefix = table[prefix, index]
            continue
        emit(prefix)
        table[prefix, index] = next_code
        next_code += 1
        if next_code == 4095:
            # A full table: start again, as giflib does.
            emit(clear)
            table, next_code, width = {}, end_code + 1, code_size + 1
        prefix = index
    if prefix is not None:
        emit(prefix)
    if bad_code:
        bits.write(clear, width)
        bits.write((1 << (code_size + 1)) - 1, code_size + 1)
    elif end:
        emit(end_code)
    return bits.flushed()


def interlaced_rows(height):
    """The order in which an interlaced image stores its rows."""
    return [row for start, step in ((0, 8), (4, 8), (2, 4), (1, 2))
            for row in range(start, height, step)]


@dataclass
class Frame:
    """One image: its place, its pixels (colour indices, row by row, top
    row first) and the graphic control extension before it."""
    width: int
    height: int
    indices: list
    left: int = 0
    top: int = 0
    local_colors: list = None
    interlaced: bool = False
    delay_cs: int = 10
    disposal: int = 0
    transparent: int = None
    min_code_size: int = None  # else the smallest that holds the table

    def descriptor(self, reserved=0):
        flags = reserved | (0x40 if self.interlaced else 0)
        if self.local_colors is not None:
            flags |= 0x80 | table_bits(len(self.local_colors))
        table = b"" if self.local_colors is None else color_table(self.local_colors)
        return (b"," + word(self.left) + word(self.top) + word(self.width) +
                word(self.height) + bytes([flags]) + table)

    def stored_indices(self):
        if not self.interlaced:
            return list(self.indices)
        return [self.indices[row * self.width + column]
                for row in interlaced_rows(self.height) for column in range(self.width)]

    def code_size(self, colors):
        if self.min_code_size is not None:
            return self.min_code_size
        return max(2, table_bits(len(self.local_colors or colors)) + 1)

    def image(self, colors, reserved=0, pixels=None, tail=b"", **lzw):
        """The image block: descriptor, local table, code size and data,
        of only the first `pixels` in stored order when given, with `tail`
        after the LZW codes."""
        code_size = self.code_size(colors)
        data = lzw_data(self.stored_indices()[:pixels], code_size, **lzw) + tail
        return self.descriptor(reserved) + bytes([code_size]) + sub_blocks(data)

    def control_block(self):
        return graphic_control(self.delay_cs, self.disposal, self.transparent)

    def rgba(self, colors):
        """The image's own pixels as a browser draws them, row by row. An
        index beyond the table has no colour: browsers draw it black."""
        table = self.local_colors or colors

        def pixel(index):
            if index == self.transparent:
                return (0, 0, 0, 0)
            return (*(table[index] if index < len(table) else (0, 0, 0)), 255)
        return bytes(value for index in self.indices for value in pixel(index))


@dataclass
class Animation:
    """A file as its blocks: the header and logical screen (with the global
    table), then for each frame its graphic control extension and image
    block, then the trailer. `blocks` can be edited before `bytes()`."""
    width: int
    height: int
    colors: list
    frames: list
    loop: bool = True
    version: bytes = b"89a"
    background: int = 0
    blocks: list = field(default_factory=list)

    def __post_init__(self):
        self.blocks = [self.header()]
        if self.loop:
            self.blocks.append(loop_extension())
        for frame in self.frames:
            self.blocks.append(frame.control_block())
            self.blocks.append(frame.image(self.colors))
        self.blocks.append(b";")

    def header(self):
        flags = 0 if self.colors is None else 0x80 | 0x70 | table_bits(len(self.colors))
        table = b"" if self.colors is None else color_table(self.colors)
        return (b"GIF" + self.version + word(self.width) + word(self.height) +
                bytes([flags, self.background, 0]) + table)

    def image_block(self, number):
        """The position in `blocks` of image `number` (0-based)."""
        images = [at for at, block in enumerate(self.blocks) if block[:1] == b","]
        return images[number]

    def rewrite_image(self, number, frame=None, **image):
        """Writes image `number`'s block again, `frame`'s in its place or its
        own, with Frame.image's options (pixels, tail, reserved, LZW's)."""
        written = frame or self.frames[number]
        self.blocks[self.image_block(number)] = written.image(self.colors, **image)
        return self

    def insert_before_image(self, number, block):
        """Puts `block` right before image `number` (after its control)."""
        self.blocks.insert(self.image_block(number), block)
        return self

    def cut(self, end):
        """Keeps the file's bytes up to `end` (a slice's end)."""
        self.blocks = [self.bytes()[:end]]
        return self

    def bytes(self):
        return b"".join(self.blocks)
