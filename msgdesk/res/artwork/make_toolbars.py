#!/usr/bin/env python3
"""Writes the menus' command images as two toolbar strips of 16 by 16 cells
(run once; the SVG files are kept in the source tree): toolbar191.svg for
the commands of the tray menu and the dialogs, toolbar192.svg for the
submenu images. Each cell is a rounded tile in the command's colour with a
small white glyph."""

import os

TOOLBAR_191 = [1110, 1111, 1112, 1113, 137, 1109, 1120, 1121, 1124, 1125, 1126, 1115, 1117, 1122,
               1123, 1119, 1118, 1154, 1150, 2350, 2351, 1151, 1153, 1152, 1127, 1129, 1130, 1131,
               2319, 1155, 1132]
TOOLBAR_192 = [2318, 2311, 2317, 2316, 2315, 2314]

# Glyphs in a 16 by 16 cell, as SVG path data.
GLYPHS = {
    1110: "M5 4l7 4-7 4z",                              # start a product: play
    1111: "M4 8a4 4 0 1 0 8 0a4 4 0 1 0-8 0M8 4v8",     # linked product
    1112: "M4 11l4-7 4 7z",                             # product: triangle
    1113: "M3 5h10v7H3zM3 5l5 4 5-4",                   # view: an envelope
    137: "M4 6h6a3 3 0 0 1 0 6H6l-2 2z",                # balloon
}
COLOURS = ["#1f5fa8", "#2e8b57", "#b8860b", "#6a3d9a", "#c0392b", "#00838f"]


def cell(index, command):
    x = index * 16
    colour = COLOURS[index % len(COLOURS)]
    glyph = GLYPHS.get(command, "M5 5h6v6H5z")
    return (f'  <g transform="translate({x} 0)">\n'
            f'    <rect x="0.5" y="0.5" width="15" height="15" rx="3" fill="{colour}"/>\n'
            f'    <path d="{glyph}" fill="none" stroke="#ffffff" stroke-width="1.4" '
            f'stroke-linejoin="round"/>\n  </g>\n')


def write(name, commands):
    width = 16 * len(commands)
    body = "".join(cell(i, c) for i, c in enumerate(commands))
    text = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="16" '
            f'viewBox="0 0 {width} 16">\n  <!-- commands: {" ".join(map(str, commands))} -->\n'
            f'{body}</svg>\n')
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), name), "w") as out:
        out.write(text)


write("toolbar191.svg", TOOLBAR_191)
write("toolbar192.svg", TOOLBAR_192)
