#!/usr/bin/python3
"""Builds src/data/earth_data.cpp: the 100 x 100 picture of the Earth from space that
the homes screen glides into its starfield, as embedded image-block words.

Run from the repository root:  /usr/bin/python3 tools/earth/make_earth.py
It reads NASA's Visible Earth map that Debian's xplanet-images package ships and
needs python3-pil to decode it.  See README.md beside this file.
"""
import argparse
import math
import os
import sys

try:
    from PIL import Image
except ImportError:  # pragma: no cover - only a developer runs this
    sys.exit("make_earth: needs PIL (apt-get install python3-pil, run with /usr/bin/python3)")

SOURCE = "/usr/share/xplanet/images/earth.jpg"

PALETTE = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
    (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
    (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF),
]
BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, LIGHT_GREY = range(8)
DARK_GREY, LIGHT_BLUE, LIGHT_GREEN, LIGHT_CYAN, LIGHT_RED, LIGHT_MAGENTA, YELLOW, WHITE = range(8, 16)

SIZE = 100
# The disc is 91 pixels across: pixel centres (x + 0.5, y + 0.5) within RADIUS of the
# centre, which puts it on columns 4..94 and rows 5..95.
CENTRE_X, CENTRE_Y, RADIUS = 49.5, 50.5, 45.5
RIM = 1.5          # the limb band, in pixels, that gets the speckled atmosphere

# The Atlantic face: Africa to the right, the bulge of Brazil to the left.
VIEW_LAT, VIEW_LON = 5.0, -8.0
# Sunlight from the upper left and a little in front; the lower right is in shade.
LIGHT = (-0.35, 0.35, 0.87)

# Cloud is made up, not taken from the map (which has none): a fractal noise over the
# sphere, solid above CLOUD_THICK and thinning out to nothing at CLOUD_THIN.  The seed
# was picked among a few for clouds that leave the continents readable.
CLOUD_THICK, CLOUD_THIN = 0.70, 0.63
CLOUD_SCALE, CLOUD_SEED = 7.0, 42
# Land darker than DRY_LOW (mean of r, g, b) is fully green, from there it turns brown.
DRY_LOW = 45.0
# The desert ramp's starting point: lower gives more purple shade, less sand.
DESERT_TONE = 0.55
# Sand toned above SAND_BRIGHT glitters yellow here and there.
SAND_BRIGHT = 0.85

# Sea in less light than OCEAN_DUSK shades through magenta to black; GLINT is the
# share of light blue speckle where the sun is brightest.
OCEAN_DUSK, GLINT = 0.27, 0.20

SUBSAMPLES = 4     # per axis, per pixel

BAYER4 = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]


def bayer(x, y):
    return (BAYER4[y % 4][x % 4] + 0.5) / 16.0


def hash01(*values):
    """A fixed pseudo-random number in [0, 1) for integer coordinates."""
    h = 0x9E3779B9
    for v in values:
        h ^= (v & 0xFFFFFFFF)
        h = (h * 0x85EBCA6B) & 0xFFFFFFFF
        h ^= h >> 13
        h = (h * 0xC2B2AE35) & 0xFFFFFFFF
        h ^= h >> 16
    return h / 4294967296.0


def smooth(t):
    return t * t * (3.0 - 2.0 * t)


def value_noise(x, y, z, seed):
    ix, iy, iz = math.floor(x), math.floor(y), math.floor(z)
    fx, fy, fz = smooth(x - ix), smooth(y - iy), smooth(z - iz)
    def corner(dx, dy, dz):
        return hash01(ix + dx, iy + dy, iz + dz, seed)
    def lerp(a, b, t):
        return a + (b - a) * t
    x00 = lerp(corner(0, 0, 0), corner(1, 0, 0), fx)
    x10 = lerp(corner(0, 1, 0), corner(1, 1, 0), fx)
    x01 = lerp(corner(0, 0, 1), corner(1, 0, 1), fx)
    x11 = lerp(corner(0, 1, 1), corner(1, 1, 1), fx)
    return lerp(lerp(x00, x10, fy), lerp(x01, x11, fy), fz)


def fractal(x, y, z, seed):
    total, amp, freq, norm = 0.0, 1.0, 1.0, 0.0
    for octave in range(4):
        total += amp * value_noise(x * freq, y * freq, z * freq, seed + octave)
        norm += amp
        amp *= 0.5
        freq *= 2.03
    return total / norm


def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


class Map:
    """The equirectangular source map, sampled bilinearly by latitude and longitude."""

    def __init__(self, path):
        image = Image.open(path).convert("RGB")
        self.w, self.h = image.size
        self.px = image.load()

    def sample(self, lat, lon):
        fx = (lon + 180.0) / 360.0 * self.w - 0.5
        fy = (90.0 - lat) / 180.0 * self.h - 0.5
        x0, y0 = math.floor(fx), math.floor(fy)
        tx, ty = fx - x0, fy - y0
        out = [0.0, 0.0, 0.0]
        for dy, wy in ((0, 1 - ty), (1, ty)):
            yy = min(self.h - 1, max(0, y0 + dy))
            for dx, wx in ((0, 1 - tx), (1, tx)):
                c = self.px[(x0 + dx) % self.w, yy]
                for i in range(3):
                    out[i] += c[i] * wx * wy
        return out


def unproject(u, v):
    """Screen offsets (u right, v up, in radii) to latitude, longitude and depth."""
    z = math.sqrt(max(0.0, 1.0 - u * u - v * v))
    p0 = math.radians(VIEW_LAT)
    lat = math.degrees(math.asin(clamp(z * math.sin(p0) + v * math.cos(p0), -1.0, 1.0)))
    lon = VIEW_LON + math.degrees(math.atan2(u, z * math.cos(p0) - v * math.sin(p0)))
    lon = (lon + 180.0) % 360.0 - 180.0
    return lat, lon, z


def is_water(c):
    r, g, b = c
    return b > max(r, g) + 12 and max(r, g) < 120


def is_ice(c, lat):
    # The Weddell Sea ice reaches furthest north on this side of the globe; it is drawn
    # out to 56 degrees south so that the cap shows at this size.
    return lat < -56 or (abs(lat) > 55 and min(c) > 150)


def in_box(lat, lon, lat_lo, lat_hi, lon_lo, lon_hi):
    return lat_lo <= lat <= lat_hi and lon_lo <= lon <= lon_hi


def dryness(c, lat, lon):
    """0 for rain forest, 1 for sand: from the map's brightness, pushed by the regions
    whose look the picture is known by."""
    r, g, b = c
    d = clamp(((r + g + b) / 3.0 - DRY_LOW) / 60.0)
    if in_box(lat, lon, 14, 36, -18, 60):        # Sahara and Arabia
        d = max(d, 0.95)
    if in_box(lat, lon, 11, 14, -18, 40):         # the Sahel, drying to the north
        d = max(d, 0.6)
    if in_box(lat, lon, -17, -2, -48, -34):       # the bulge of Brazil
        d = max(d, 0.85)
    if in_box(lat, lon, -20, -8, -55, -44):       # the Cerrado behind it
        d = max(d, 0.6)
    if in_box(lat, lon, -55, -28, -72, -62):      # the Monte and Patagonia
        d = max(d, 0.8)
    if in_box(lat, lon, -12, 11, -18, 38):        # the green belt south of the Sahel
        d = min(d, 0.25)
    if in_box(lat, lon, -3, 12, 38, 52):          # the Horn of Africa
        d = max(d, 0.8)
    if in_box(lat, lon, -30, -16, 12, 27):        # the Namib and the Kalahari
        d = max(d, 0.8)
    return d


def cloudiness(lat, lon):
    la, lo = math.radians(lat), math.radians(lon)
    x, y, z = math.cos(la) * math.cos(lo), math.cos(la) * math.sin(lo), math.sin(la)
    n = fractal(x * CLOUD_SCALE + 7.0, y * CLOUD_SCALE + 3.0, z * CLOUD_SCALE + 5.0, CLOUD_SEED)
    # Cloud belts: the tropical convergence just north of the equator and the storm
    # tracks of both middle latitudes; the subtropical highs stay mostly clear.
    belt = (0.06 * math.exp(-((lat - 6.0) / 6.0) ** 2)
            + 0.10 * math.exp(-((lat + 52.0) / 9.0) ** 2)
            + 0.08 * math.exp(-((lat - 52.0) / 10.0) ** 2)
            - 0.10 * math.exp(-((abs(lat) - 24.0) / 8.0) ** 2))
    return n + belt


def pick(colours, t, threshold):
    """Ordered dither along a ramp of colours for t in [0, 1]."""
    t = clamp(t) * (len(colours) - 1)
    i = min(int(t), len(colours) - 2)
    return colours[i + 1] if (t - i) > threshold else colours[i]


def render(source):
    pixels = [[BLACK] * SIZE for _ in range(SIZE)]
    for py in range(SIZE):
        for px in range(SIZE):
            dxc, dyc = px + 0.5 - CENTRE_X, py + 0.5 - CENTRE_Y
            dist = math.hypot(dxc, dyc)
            if dist > RADIUS:
                continue
            thr = bayer(px, py)
            noise = hash01(px, py, 77)
            if dist > RADIUS - RIM:
                pixels[py][px] = pick_rim(noise, dxc, dyc)
                continue
            # Average the map over the pixel's footprint.
            colour = [0.0, 0.0, 0.0]
            water = ice = count = 0
            for sy in range(SUBSAMPLES):
                for sx in range(SUBSAMPLES):
                    u = (px + (sx + 0.5) / SUBSAMPLES - CENTRE_X) / RADIUS
                    v = -(py + (sy + 0.5) / SUBSAMPLES - CENTRE_Y) / RADIUS
                    if u * u + v * v > 1.0:
                        continue
                    lat, lon, _ = unproject(u, v)
                    c = source.sample(lat, lon)
                    count += 1
                    water += is_water(c)
                    ice += is_ice(c, lat)
                    for i in range(3):
                        colour[i] += c[i]
            colour = [c / count for c in colour]
            u, v = dxc / RADIUS, -dyc / RADIUS
            lat, lon, z = unproject(u, v)
            lambert = u * LIGHT[0] + v * LIGHT[1] + z * LIGHT[2]
            light = clamp(lambert / math.sqrt(sum(l * l for l in LIGHT)))
            cloud = cloudiness(lat, lon)
            pixels[py][px] = surface(colour, water / count, ice / count, lat, lon,
                                     light, cloud, thr, noise)
    return pixels


def pick_rim(noise, dxc, dyc):
    """The lit atmosphere at the limb: a speckle of light blues and greys with space
    showing through, brighter on the sunlit upper left."""
    lit = clamp(0.5 - 0.5 * (dxc + dyc) / (RADIUS * 1.41))
    if noise < 0.25:
        return LIGHT_BLUE
    if noise < 0.28 + 0.15 * lit:
        return LIGHT_CYAN
    if noise < 0.50:
        return LIGHT_GREY if lit > 0.35 else CYAN
    if noise < 0.62:
        return CYAN
    if noise < 0.65:
        return LIGHT_MAGENTA
    return BLACK


def surface(colour, water, ice, lat, lon, light, cloud, thr, noise):
    r, g, b = colour
    if cloud > CLOUD_THICK:
        # Thick cloud; its shaded edge shows grey.
        if light < 0.2 and noise < 0.4:
            return LIGHT_GREY
        return WHITE
    thin = cloud > CLOUD_THIN and noise < (cloud - CLOUD_THIN) / (CLOUD_THICK - CLOUD_THIN)
    if ice > 0.5:
        if noise < 0.06:
            return LIGHT_GREY
        if noise > 0.95:
            return LIGHT_CYAN
        return WHITE
    if thin and light > 0.2:
        return WHITE
    if water >= 0.5:
        # Deep water is blue; sunlight and shallows lighten it.
        shallow = clamp((b - 70.0) / 50.0 + (g - 35.0) / 50.0)
        if shallow > 0.5:
            return pick([LIGHT_BLUE, CYAN], shallow, thr)
        if light < OCEAN_DUSK:
            # The sea darkens towards the unlit limb through purple into space.
            return pick([BLUE, MAGENTA, BLACK], (OCEAN_DUSK - light) / OCEAN_DUSK, thr)
        glint = GLINT * clamp((light - 0.75) / 0.25)
        return LIGHT_BLUE if noise < glint else BLUE
    d = dryness(colour, lat, lon)
    brightness = (r + g + b) / 3.0
    if d > thr * 0.9 + 0.05:
        # Desert and dry savanna: brown, bright sand in the sun and purple in shade.
        tone = clamp(DESERT_TONE + 0.9 * (light - 0.55) + (brightness - 150.0) / 300.0)
        if r - b > 100 and noise < 0.05:
            return LIGHT_RED
        if tone < 0.12 and noise < 0.15:
            return RED
        if tone > SAND_BRIGHT and noise < (tone - SAND_BRIGHT) * 1.2:
            return YELLOW
        return pick([MAGENTA, BROWN, BROWN], tone / 0.75, thr)
    tone = clamp(0.45 + 0.7 * (light - 0.55) + (g - 55.0) / 150.0)
    return pick([DARK_GREY, GREEN, GREEN, LIGHT_GREEN], tone, thr)


def block_words(pixels):
    """The image-block words: width, height, then per row the four bit planes of 13
    bytes each, laid over 16-bit words low byte first."""
    data = bytearray()
    data += SIZE.to_bytes(2, "little") + SIZE.to_bytes(2, "little")
    row_bytes = (SIZE + 7) // 8
    for row in pixels:
        for plane in range(4):
            plane_row = bytearray(row_bytes)
            for x, colour in enumerate(row):
                if colour >> plane & 1:
                    plane_row[x // 8] |= 0x80 >> (x % 8)
            data += plane_row
    assert len(data) % 2 == 0
    return [data[i] | data[i + 1] << 8 for i in range(0, len(data), 2)]


def write_source(words, path, source):
    records = [",".join("&H%04X" % w for w in words[i:i + 8]) for i in range(0, len(words), 8)]
    assert len(words) == 2602 and len(records) == 326 and records[-1].count(",") == 1
    lines = [
        "// Generated by tools/earth/make_earth.py from " + source + "; do not edit.",
        "// The Earth picture of the homes screen as 2602 image-block words (100 x 100,",
        "// four bit planes a row), eight to a record and two in the last.",
        '#include "data/embedded_data.h"',
        "",
        "namespace korval::data {",
        "",
        "const std::array<std::string_view, 326> EARTH_RECORDS{{",
    ]
    lines += ['    "%s",' % r for r in records]
    lines += ["}};", "", "} // namespace korval::data", ""]
    with open(path, "w", newline="\n") as f:
        f.write("\n".join(lines))


def write_preview(pixels, path, scale):
    image = Image.new("RGB", (SIZE * scale, SIZE * scale))
    px = image.load()
    for y in range(SIZE * scale):
        for x in range(SIZE * scale):
            px[x, y] = PALETTE[pixels[y // scale][x // scale]]
    image.save(path)


def main():
    global VIEW_LAT, VIEW_LON
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", default=SOURCE, help="equirectangular Earth map")
    parser.add_argument("--out", default=os.path.join(root, "src", "data", "earth_data.cpp"))
    parser.add_argument("--preview", default="/tmp/earth-preview.png",
                        help="PNG of the picture, scaled up (empty: none)")
    parser.add_argument("--scale", type=int, default=4)
    parser.add_argument("--lat", type=float, default=VIEW_LAT, help="latitude facing the viewer")
    parser.add_argument("--lon", type=float, default=VIEW_LON, help="longitude facing the viewer")
    args = parser.parse_args()
    VIEW_LAT, VIEW_LON = args.lat, args.lon

    pixels = render(Map(args.source))
    counts = [0] * 16
    for row in pixels:
        for c in row:
            counts[c] += 1
    if args.preview:
        write_preview(pixels, args.preview, args.scale)
    print("colours:", " ".join("%d:%d" % (i, n) for i, n in enumerate(counts)))
    missing = [i for i, n in enumerate(counts) if n == 0]
    if missing:
        sys.exit("make_earth: colours %s do not occur; nothing written" % missing)
    words = block_words(pixels)
    write_source(words, args.out, "xplanet-images " + os.path.basename(args.source))
    print("words >= 0x8000:", sum(w >= 0x8000 for w in words))


if __name__ == "__main__":
    main()
