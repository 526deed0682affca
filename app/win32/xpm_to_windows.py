#!/usr/bin/env python3
"""Turns one of the program's XPM pictures into the file a Windows resource
needs: an icon (.ico) or a bitmap (.bmp), both with 16 colours at most.

    xpm_to_windows.py ico heart.xpm heart.ico
    xpm_to_windows.py bmp folder.xpm folder.bmp

In a bitmap the transparent colour ("None") becomes purple (#800080), the
colour that the window program treats as transparent in its pictures. In an
icon it becomes a hole in the icon's mask.
"""
import re
import struct
import sys

PURPLE = (0x80, 0x00, 0x80)


def read_xpm(path):
    with open(path, encoding="ascii") as f:
        strings = re.findall(r'"([^"]*)"', f.read())
    width, height, ncolors, cpp = (int(v) for v in strings[0].split()[:4])
    colours = {}
    for line in strings[1:1 + ncolors]:
        key, words = line[:cpp], line[cpp:].split()
        value = words[words.index("c") + 1]
        colours[key] = None if value.lower() == "none" else (
            int(value[1:3], 16), int(value[3:5], 16), int(value[5:7], 16))
    rows = strings[1 + ncolors:1 + ncolors + height]
    pixels = [[colours[row[x * cpp:(x + 1) * cpp]] for x in range(width)]
              for row in rows]
    return width, height, pixels


def palette_of(pixels, transparent):
    palette = []
    for row in pixels:
        for p in row:
            p = transparent if p is None else p
            if p not in palette:
                palette.append(p)
    if len(palette) > 16:
        sys.exit("more than 16 colours")
    return palette + [(0, 0, 0)] * (16 - len(palette))


def padded(row_bytes):
    return row_bytes + b"\0" * (-len(row_bytes) % 4)


def four_bit_rows(pixels, palette, transparent):
    """Bottom-up rows of 4-bit palette indices, each padded to 4 bytes."""
    out = b""
    for row in reversed(pixels):
        idx = [palette.index(transparent if p is None else p) for p in row]
        idx += [0] * (len(idx) % 2)
        out += padded(bytes(idx[i] << 4 | idx[i + 1]
                            for i in range(0, len(idx), 2)))
    return out


def info_header(width, height, image_size):
    # BITMAPINFOHEADER: 4 bits a pixel, 16 colours, uncompressed.
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0,
                       image_size, 0, 0, 16, 0)


def palette_bytes(palette):
    return b"".join(bytes((b, g, r, 0)) for r, g, b in palette)


def bmp(width, height, pixels):
    palette = palette_of(pixels, PURPLE)
    data = four_bit_rows(pixels, palette, PURPLE)
    head = info_header(width, height, len(data)) + palette_bytes(palette)
    offset = 14 + len(head)
    return struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0,
                       offset) + head + data


def ico(width, height, pixels):
    # Transparent pixels get palette entry 0 and a set mask bit.
    palette = palette_of(pixels, (0, 0, 0))
    colour = four_bit_rows(pixels, palette, (0, 0, 0))
    mask = b""
    for row in reversed(pixels):
        bits = "".join("1" if p is None else "0" for p in row)
        bits += "0" * (-len(bits) % 8)
        mask += padded(bytes(int(bits[i:i + 8], 2)
                             for i in range(0, len(bits), 8)))
    # An icon image's header counts the colour and mask rows together.
    image = (info_header(width, 2 * height, len(colour) + len(mask)) +
             palette_bytes(palette) + colour + mask)
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack(
        "<BBBBHHII", width % 256, height % 256, 16, 0, 1, 4, len(image), 22)
    return directory + image


def main():
    kind, source, target = sys.argv[1:4]
    width, height, pixels = read_xpm(source)
    data = {"ico": ico, "bmp": bmp}[kind](width, height, pixels)
    with open(target, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
