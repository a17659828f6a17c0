#!/usr/bin/env python3
"""Writes the page's two small icons as GIF files (run once; the GIFs are kept
in the source tree): images/internet.gif, a globe for web links, and
images/UpArrow.gif, an arrow for program launches."""

import os
import struct

SIZE = 16


def lzw(indices, min_code_size):
    """GIF's variable-width LZW, emitting a clear code before the table fills."""
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    out, bit_buffer, bit_count = bytearray(), 0, 0
    width = min_code_size + 1

    def emit(code):
        nonlocal bit_buffer, bit_count
        bit_buffer |= code << bit_count
        bit_count += width
        while bit_count >= 8:
            out.append(bit_buffer & 0xFF)
            bit_buffer >>= 8
            bit_count -= 8

    table = {(i,): i for i in range(clear)}
    next_code = end + 1
    emit(clear)
    current = ()
    for index in indices:
        candidate = current + (index,)
        if candidate in table:
            current = candidate
            continue
        emit(table[current])
        if next_code < 4096:
            table[candidate] = next_code
            next_code += 1
            if next_code > (1 << width) and width < 12:
                width += 1
        else:
            emit(clear)
            table = {(i,): i for i in range(clear)}
            next_code, width = end + 1, min_code_size + 1
        current = (index,)
    if current:
        emit(table[current])
    emit(end)
    if bit_count:
        out.append(bit_buffer & 0xFF)
    return bytes(out)


def gif(pixels, palette):
    """pixels: rows of palette indices; palette index 0 is transparent."""
    colours = palette + [(0, 0, 0)] * (8 - len(palette))
    data = bytearray(b"GIF89a")
    data += struct.pack("<HHBBB", SIZE, SIZE, 0xF2, 0, 0)  # global table of 8 colours
    for r, g, b in colours:
        data += bytes((r, g, b))
    data += bytes((0x21, 0xF9, 4, 0x01, 0, 0, 0, 0))  # transparent index 0
    data += b"\x2c" + struct.pack("<HHHHB", 0, 0, SIZE, SIZE, 0)
    data.append(3)
    stream = lzw([i for row in pixels for i in row], 3)
    for start in range(0, len(stream), 255):
        block = stream[start:start + 255]
        data.append(len(block))
        data += block
    data += b"\x00\x3b"
    return bytes(data)


def globe():
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            dx, dy = x - 7.5, y - 7.5
            r = (dx * dx + dy * dy) ** 0.5
            if r > 7.3:
                row.append(0)
            elif r > 6.3 or abs(dx) < 0.6 or abs(dy) < 0.6:
                row.append(1)  # outline, meridian, equator
            elif abs(abs(dx) - 3.6 * (1 - (dy / 7.5) ** 2) ** 0.5) < 0.55:
                row.append(1)  # the two curved meridians
            else:
                row.append(2)
        rows.append(row)
    return gif(rows, [(255, 255, 255), (10, 92, 173), (160, 205, 245)])


def up_arrow():
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            head = 1 <= y <= 8 and abs(x - 7.5) <= y - 0.5
            stem = 8 < y <= 14 and 5 <= x <= 10
            row.append(1 if head or stem else 0)
        rows.append(row)
    return gif(rows, [(255, 255, 255), (31, 136, 61)])


if __name__ == "__main__":
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "images")
    os.makedirs(here, exist_ok=True)
    for name, image in (("internet.gif", globe()), ("UpArrow.gif", up_arrow())):
        with open(os.path.join(here, name), "wb") as f:
            f.write(image)
