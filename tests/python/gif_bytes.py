"""Small GIF files built in the tests, byte by byte."""

import struct


def lzw_codes(indexes, min_code_size):
    """LZW data that any decoder reads: a clear code before every run of
    literals short enough that the code width never grows."""
    clear = 1 << min_code_size
    width = min_code_size + 1
    run = (1 << min_code_size) - 2
    codes = []
    for start in range(0, len(indexes), run):
        codes.append(clear)
        codes.extend(indexes[start : start + run])
    codes.append(clear + 1)
    bits = 0
    count = 0
    out = bytearray()
    for code in codes:
        bits |= code << count
        count += width
        while count >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            count -= 8
    if count:
        out.append(bits & 0xFF)
    return bytes(out)


def sub_blocks(data, size=255):
    out = bytearray()
    for start in range(0, len(data), size):
        piece = data[start : start + size]
        out.append(len(piece))
        out += piece
    out.append(0)
    return bytes(out)


def image(width, height, pixels=None, min_code_size=2, delay_cs=None):
    """An image block, with a graphic control extension before it when a
    delay is given; `pixels` default to a gradient of 4 colours."""
    if pixels is None:
        pixels = [(x + y) % 4 for y in range(height) for x in range(width)]
    out = bytearray()
    if delay_cs is not None:
        out += b"\x21\xf9\x04\x04" + struct.pack("<H", delay_cs) + b"\x00\x00"
    out += b"," + struct.pack("<HHHHB", 0, 0, width, height, 0)
    out.append(min_code_size)
    out += sub_blocks(lzw_codes(pixels, min_code_size))
    return bytes(out)


def comment(text):
    return b"\x21\xfe" + sub_blocks(text)


def loop_extension(count=0):
    return b"\x21\xff\x0bNETSCAPE2.0\x03\x01" + struct.pack("<H", count) + b"\x00"


def gif(blocks, width=8, height=8, version=b"89a", trailer=b";"):
    """A file: the screen (a global table of 4 colours), `blocks`, the trailer."""
    header = b"GIF" + version + struct.pack("<HHBBB", width, height, 0x81, 0, 0)
    table = bytes([0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255])
    return header + table + b"".join(blocks) + trailer


def animation(frames, width=8, height=8):
    """A looping animation of `frames` frames of 10 cs each."""
    blocks = [loop_extension()]
    blocks += [image(width, height, delay_cs=10) for _ in range(frames)]
    return gif(blocks, width, height)
