#!/usr/bin/env python3
"""Generate the 8 x 16 code page 437 font table of korval from a console PSF font.

The console fonts carry a Unicode table rather than a code page, so every code
page 437 code is looked up through its Unicode character. The result is written
as src/data/font.cpp; run from anywhere:

    python3 tools/fontgen/fontgen.py [--font FILE.psf[.gz] ...] [--out src/data/font.cpp]

Only the Python standard library is used, so the table can be rebuilt on any
machine that has the console-setup-linux package installed.
"""

import argparse
import gzip
import os
import struct
import sys
import unicodedata

# Two faces of the same VGA design. FullGreek has the real double-line box drawing
# and the triangles that Uni2 only approximates; Uni2 fills in the few Western
# letters FullGreek leaves out (a ring, i grave, A ring, o grave).
DEFAULT_FONTS = [
    "/usr/share/consolefonts/FullGreek-VGA16.psf.gz",
    "/usr/share/consolefonts/Uni2-VGA16.psf.gz",
]
REPO_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEFAULT_OUT = os.path.join(REPO_ROOT, "src", "data", "font.cpp")

# Code page 437 to Unicode. None marks the codes drawn blank on purpose: 0 (NUL),
# 32 (space) and 255 (no-break space) have no pixels on the PC either. Codes 1 to 31
# and 127 are the PC's picture characters, not control codes, because the screen
# shows whatever glyph a byte selects.
CP437 = [
    None, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
] + [None] + list(range(0x21, 0x7F)) + [
    0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, None,
]
assert len(CP437) == 256

# Look-alikes used when a font lacks the exact character: the PC's pointers at 16
# and 17 are the triangles of Unicode in every VGA font.
ALTERNATES = {16: [0x25B6], 17: [0x25C0]}

# The program prints these; a table without any of them is useless.
REQUIRED = list(range(0x21, 0x7F)) + [250]

WIDTH, HEIGHT = 8, 16


class FontError(Exception):
    pass


def read_psf(path):
    """Returns (glyphs, unicode_map): a list of glyph bitmaps (bytes, one per row for
    8-pixel-wide fonts) and a dict from code point to glyph index."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] == b"\x1f\x8b":
        data = gzip.decompress(data)

    if data[:2] == b"\x36\x04":
        mode, charsize = data[2], data[3]
        count = 512 if mode & 0x01 else 256
        has_table = bool(mode & 0x06)
        width, height, header = 8, charsize, 4
        glyph_bytes = charsize
        end = header + count * glyph_bytes
        table = parse_psf1_table(data[end:], count) if has_table else {}
    elif data[:4] == b"\x72\xb5\x4a\x86":
        (_version, header, flags, count, glyph_bytes, height, width) = struct.unpack_from("<7I", data, 4)
        end = header + count * glyph_bytes
        table = parse_psf2_table(data[end:], count) if flags & 0x01 else {}
    else:
        raise FontError(f"{path}: not a PSF font")

    if (width, height) != (WIDTH, HEIGHT) or glyph_bytes != HEIGHT:
        raise FontError(f"{path}: {width} x {height} font, need {WIDTH} x {HEIGHT}")
    if not table:
        raise FontError(f"{path}: the font has no Unicode table")
    glyphs = [data[header + i * glyph_bytes: header + (i + 1) * glyph_bytes] for i in range(count)]
    return glyphs, table


def parse_psf1_table(raw, count):
    # Per glyph: 16-bit code points, then 0xFFFE before combining sequences, 0xFFFF ends.
    table, pos = {}, 0
    for index in range(count):
        in_sequence = False
        while True:
            if pos + 2 > len(raw):
                raise FontError("truncated Unicode table")
            (u,) = struct.unpack_from("<H", raw, pos)
            pos += 2
            if u == 0xFFFF:
                break
            if u == 0xFFFE:
                in_sequence = True
            elif not in_sequence:
                table.setdefault(u, index)
    return table


def parse_psf2_table(raw, count):
    # Per glyph: UTF-8 characters, then 0xFE before combining sequences, 0xFF ends.
    table, pos = {}, 0
    for index in range(count):
        stop = raw.index(b"\xff", pos)
        singles = raw[pos:stop].split(b"\xfe")[0]
        pos = stop + 1
        for ch in singles.decode("utf-8"):
            table.setdefault(ord(ch), index)
    return table


def build_table(fonts):
    """Returns (font, missing): 256 glyphs of 16 bytes and the codes without a glyph.
    `fonts` is a list of (glyphs, unicode_map) in order of preference; a code takes
    its glyph from the first font that has the character or one of its look-alikes."""
    blank = bytes(HEIGHT)
    font, missing = [], []
    for code, u in enumerate(CP437):
        glyph = blank
        if u is not None:
            wanted = [u] + ALTERNATES.get(code, [])
            found = [glyphs[table[w]] for glyphs, table in fonts for w in wanted if w in table]
            if found:
                glyph = found[0]
            else:
                missing.append(code)
        font.append(glyph)
    return font, missing


def check(font, missing):
    """Fails when a printed character is absent, blank or shares its glyph with another
    printed character: the headless text dump tells cells apart by their pixels alone."""
    errors = []
    for code in REQUIRED:
        if code in missing:
            errors.append(f"code {code} (U+{CP437[code]:04X}) has no glyph in the font")
        elif not any(font[code]):
            errors.append(f"code {code} (U+{CP437[code]:04X}) has a blank glyph")
    seen = {}
    for code in REQUIRED:
        other = seen.setdefault(font[code], code)
        if other != code:
            errors.append(f"codes {other} and {code} have identical glyphs")
    return errors


def describe(code):
    u = CP437[code]
    if u is None:
        return f"{code:3d} blank"
    return f"{code:3d} U+{u:04X} {unicodedata.name(chr(u), '')}"


def render(font, font_paths):
    names = ", then ".join(os.path.basename(p) for p in font_paths)
    lines = [
        "// Generated by tools/fontgen/fontgen.py from the console fonts",
        f"// {names}",
        "// of the Debian package console-setup-linux; their licence is in",
        "// tools/fontgen/LICENSE-VGA16.txt. Do not edit: regenerate with",
        "//     python3 tools/fontgen/fontgen.py",
        "// Code page 437, one glyph per code, 16 rows each, bit 7 the leftmost pixel.",
        '#include "data/font.h"',
        "",
        "namespace korval {",
        "",
        "const std::array<Glyph, 256> FONT_8X16{{",
    ]
    for code, glyph in enumerate(font):
        row = ", ".join(f"0x{b:02X}" for b in glyph)
        lines.append(f"    {{{{{row}}}}},  // {describe(code)}")
    lines += ["}};", "", "} // namespace korval", ""]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--font", action="append", dest="fonts", metavar="FILE",
                        help="PSF font (v1 or v2, may be gzipped); repeat to give fallbacks "
                             "in order of preference (default: %s)" % ", ".join(DEFAULT_FONTS))
    parser.add_argument("--out", default=DEFAULT_OUT, help="the C++ source to write")
    args = parser.parse_args()
    paths = args.fonts or DEFAULT_FONTS

    try:
        fonts = [read_psf(p) for p in paths]
    except (OSError, FontError, ValueError) as e:
        sys.exit(f"fontgen: {e}")
    font, missing = build_table(fonts)
    errors = check(font, missing)
    if errors:
        sys.exit("fontgen: " + "\nfontgen: ".join(errors))
    for code in missing:
        print(f"fontgen: note: drawn blank, no glyph in the fonts: {describe(code)}", file=sys.stderr)

    with open(args.out, "w", encoding="ascii", newline="\n") as f:
        f.write(render(font, paths))
    print(f"fontgen: wrote {args.out}", file=sys.stderr)


if __name__ == "__main__":
    main()
