#include "device/draw.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "device/failure.h"

namespace korval {

namespace {

constexpr int MAX_COLOR = 15;
constexpr int MAX_RADIUS = 32767;
// 2 pi as the nearest single-precision value; angles up to it are accepted.
constexpr float FULL_TURN = 6.2831855f;

// An omitted colour draws in the current colour; one above the palette draws in the
// highest colour rather than failing, since only setColor is strict about it.
std::uint8_t resolveColor(const Screen& s, std::optional<int> color) {
    int c = color.value_or(s.currentColor);
    if (c < 0) fail(failure::ILLEGAL_FUNCTION_CALL);
    return static_cast<std::uint8_t>(std::min(c, MAX_COLOR));
}

std::uint8_t clampColor(int c) {
    if (c < 0) fail(failure::ILLEGAL_FUNCTION_CALL);
    return static_cast<std::uint8_t>(std::min(c, MAX_COLOR));
}

// Rounds to the nearest integer, halves to the even neighbour, independent of the
// floating-point environment's rounding mode.
double roundHalfEven(double v) {
    double f = std::floor(v);
    double diff = v - f;
    if (diff > 0.5) return f + 1;
    if (diff < 0.5) return f;
    return std::fmod(f, 2.0) == 0 ? f : f + 1;
}

// The line tracer without the lastPoint bookkeeping, so that the circle's radius
// lines and the box edges can share it.
void traceLine(Framebuffer& fb, Point a, Point b, std::uint8_t c) {
    if (a.x > b.x) std::swap(a, b);
    const int dx = b.x - a.x;
    const int dy = std::abs(b.y - a.y);
    const int sy = b.y >= a.y ? 1 : -1;
    int x = a.x;
    int y = a.y;
    if (dx >= dy) {
        int err = 2 * dy - dx;
        for (int i = 0; i <= dx; ++i) {
            fb.plot(x, y, c);
            if (err >= 0) {
                y += sy;
                err -= 2 * (dx - dy);
            } else {
                err += 2 * dy;
            }
            ++x;
        }
    } else {
        int err = 2 * dx - dy;
        for (int i = 0; i <= dy; ++i) {
            fb.plot(x, y, c);
            if (err >= 0) {
                ++x;
                err -= 2 * (dy - dx);
            } else {
                err += 2 * dx;
            }
            y += sy;
        }
    }
}

// A scaled offset keeps its sign; scaling the magnitude keeps the shape symmetric
// about its centre, which truncating a negative product would not.
int scaleOffset(int d, int ratio) {
    const auto m = static_cast<int>((static_cast<long long>(std::abs(d)) * ratio + 128) / 256);
    return d < 0 ? -m : m;
}

// The angle of an outline offset counterclockwise on the screen (y grows downwards),
// in [0, 2 pi).
double offsetAngle(int dx, int dy) {
    double a = std::atan2(static_cast<double>(-dy), static_cast<double>(dx));
    if (a < 0) a += 2 * std::numbers::pi;
    return a;
}

void checkAngle(std::optional<float> a) {
    if (a && !(std::fabs(*a) <= FULL_TURN)) fail(failure::ILLEGAL_FUNCTION_CALL);
}

std::size_t blockByteIndex(int width, int x, int y, int plane) {
    const std::size_t perPlane = static_cast<std::size_t>((width + 7) / 8);
    return 4 + (static_cast<std::size_t>(y) * 4 + static_cast<std::size_t>(plane)) * perPlane +
           static_cast<std::size_t>(x / 8);
}

std::uint8_t blockByte(const BlockStore& b, std::size_t i) {
    const auto word = static_cast<std::uint16_t>(b[i / 2]);
    return static_cast<std::uint8_t>(i % 2 ? word >> 8 : word & 0xFF);
}

void setBlockByte(BlockStore& b, std::size_t i, std::uint8_t v) {
    auto word = static_cast<std::uint16_t>(b[i / 2]);
    if (i % 2)
        word = static_cast<std::uint16_t>((word & 0x00FF) | (v << 8));
    else
        word = static_cast<std::uint16_t>((word & 0xFF00) | v);
    b[i / 2] = static_cast<std::int16_t>(word);
}

std::int16_t asWord(int v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v)); }

// Pixel x of the block row whose four plane rows start at rowByte.
int rowPixel(const BlockStore& b, std::size_t rowByte, std::size_t perPlane, int x) {
    const std::size_t byte = rowByte + static_cast<std::size_t>(x / 8);
    const int bit = 7 - x % 8;
    int c = 0;
    for (int plane = 0; plane < 4; ++plane)
        c |= ((blockByte(b, byte + static_cast<std::size_t>(plane) * perPlane) >> bit) & 1) << plane;
    return c;
}

} // namespace

void setScreenMode(Screen& s) {
    s.fb.clear(BLACK);
    s.currentColor = WHITE;
    s.cursorRow = 1;
    s.cursorCol = 1;
}

void clearScreen(Screen& s) {
    s.fb.clear(BLACK);
    s.cursorRow = 1;
    s.cursorCol = 1;
}

void setColor(Screen& s, int color) {
    if (color < 0 || color > MAX_COLOR) fail(failure::ILLEGAL_FUNCTION_CALL);
    s.currentColor = color;
}

void drawLine(Screen& s, Point from, Point to, std::optional<int> color) {
    traceLine(s.fb, from, to, resolveColor(s, color));
    s.lastPoint = to;
}

void drawLineTo(Screen& s, Point to, std::optional<int> color) { drawLine(s, s.lastPoint, to, color); }

void drawBox(Screen& s, Point a, Point b, std::optional<int> color) {
    const std::uint8_t c = resolveColor(s, color);
    traceLine(s.fb, {a.x, a.y}, {b.x, a.y}, c);
    traceLine(s.fb, {a.x, b.y}, {b.x, b.y}, c);
    traceLine(s.fb, {a.x, a.y}, {a.x, b.y}, c);
    traceLine(s.fb, {b.x, a.y}, {b.x, b.y}, c);
    s.lastPoint = b;
}

void fillBox(Screen& s, Point a, Point b, std::optional<int> color) {
    const std::uint8_t c = resolveColor(s, color);
    const int x0 = std::max(std::min(a.x, b.x), 0);
    const int x1 = std::min(std::max(a.x, b.x), Framebuffer::W - 1);
    const int y0 = std::max(std::min(a.y, b.y), 0);
    const int y1 = std::min(std::max(a.y, b.y), Framebuffer::H - 1);
    if (x0 <= x1) {
        for (int y = y0; y <= y1; ++y) {
            std::uint8_t* row = s.fb.row(y);
            std::fill(row + x0, row + x1 + 1, c);
        }
    }
    s.lastPoint = b;
}

namespace {

// The aspect as 256ths on the axis that shrinks: vertical up to 1, horizontal above.
// The cap only keeps the arithmetic in range: at 2^16 a one-pixel offset already
// stretches 256 times, far past any aspect that still shows a shape.
struct Squash {
    bool vertical = true;
    int ratio = 256;
    Point offset(int dx, int dy) const {
        return vertical ? Point{dx, scaleOffset(dy, ratio)} : Point{scaleOffset(dx, ratio), dy};
    }
};

Squash squashFor(std::optional<float> aspectOption) {
    const float aspect = aspectOption.value_or(1.0f);
    if (std::isnan(aspect)) fail(failure::ILLEGAL_FUNCTION_CALL);
    const bool vertical = aspect <= 1.0f;
    const double exactRatio =
        std::fabs(roundHalfEven(vertical ? static_cast<double>(aspect) * 256.0 : 256.0 / static_cast<double>(aspect)));
    return {vertical, static_cast<int>(std::min(exactRatio, 65536.0))};
}

// The angles an arc covers; without either angle, the whole circle.
struct ArcRange {
    bool partial = false;
    double start = 0;
    double end = 0;
    bool contains(int dx, int dy) const {
        if (!partial) return true;
        const double a = offsetAngle(dx, dy);
        return start <= end ? (a >= start && a <= end) : (a >= start || a <= end);
    }
};

ArcRange arcRangeFor(const ArcOptions& arc) {
    return {arc.start || arc.end, std::fabs(static_cast<double>(arc.start.value_or(0.0f))),
            arc.end ? std::fabs(static_cast<double>(*arc.end)) : 2 * std::numbers::pi};
}

// The midpoint circle of radius r, each point of the first octant put in all eight.
template <class Put>
void traceCircle(int r, Put put) {
    int x = 0;
    int y = r;
    int decision = 1 - r;
    for (;;) {
        put(x, y), put(-x, y), put(x, -y), put(-x, -y);
        put(y, x), put(-y, x), put(y, -x), put(-y, -x);
        if (x >= y) break;
        if (decision >= 0) {
            decision += 2 * (x - y) + 5;
            --y;
        } else {
            decision += 2 * x + 3;
        }
        ++x;
    }
}

} // namespace

void drawCircle(Screen& s, Point centre, float radius, std::optional<int> color, ArcOptions arc) {
    checkAngle(arc.start);
    checkAngle(arc.end);
    if (!(radius >= 0)) fail(failure::ILLEGAL_FUNCTION_CALL);
    const double rounded = roundHalfEven(radius);
    if (rounded > MAX_RADIUS) fail(failure::OVERFLOW);
    const int r = static_cast<int>(rounded);
    const std::uint8_t c = resolveColor(s, color);
    s.lastPoint = centre;

    const Squash squash = squashFor(arc.aspect);
    const ArcRange range = arcRangeFor(arc);
    traceCircle(r, [&](int dx, int dy) {
        if (!range.contains(dx, dy)) return;
        const Point o = squash.offset(dx, dy);
        s.fb.plot(centre.x + o.x, centre.y + o.y, c);
    });

    // A negative angle also joins its end of the arc to the centre.
    auto radiusLine = [&](float angle) {
        const double a = std::fabs(static_cast<double>(angle));
        const int dx = static_cast<int>(roundHalfEven(r * std::cos(a)));
        const int dy = static_cast<int>(roundHalfEven(-r * std::sin(a)));
        const Point o = squash.offset(dx, dy);
        traceLine(s.fb, centre, {centre.x + o.x, centre.y + o.y}, c);
    };
    if (arc.start && *arc.start < 0) radiusLine(*arc.start);
    if (arc.end && *arc.end < 0) radiusLine(*arc.end);
}

void floodFill(Screen& s, Point p, int fillColor, int borderColor) {
    const std::uint8_t fill = clampColor(fillColor);
    const std::uint8_t border = clampColor(borderColor);
    s.lastPoint = p;
    Framebuffer& fb = s.fb;
    if (!Framebuffer::contains(p.x, p.y) || fb.at(p.x, p.y) == border) return;

    // The fill colour may differ from the border colour and may already be present in
    // the region, so painted pixels cannot mark progress; a visited map does. Both
    // buffers are kept between calls so that a fill does not allocate.
    constexpr int W = Framebuffer::W;
    constexpr int H = Framebuffer::H;
    static thread_local std::vector<std::uint8_t> visited;
    static thread_local std::vector<Point> seeds;
    visited.assign(static_cast<std::size_t>(W) * H, 0);
    seeds.clear();
    auto seen = [&](int x, int y) -> std::uint8_t& { return visited[static_cast<std::size_t>(y) * W + x]; };

    seeds.push_back(p);
    while (!seeds.empty()) {
        const Point q = seeds.back();
        seeds.pop_back();
        if (seen(q.x, q.y)) continue;
        // A span runs between border pixels, so it is either wholly filled already or
        // not at all.
        int left = q.x;
        while (left > 0 && fb.at(left - 1, q.y) != border) --left;
        int right = q.x;
        while (right < W - 1 && fb.at(right + 1, q.y) != border) ++right;
        for (int x = left; x <= right; ++x) {
            seen(x, q.y) = 1;
            fb.set(x, q.y, fill);
        }
        for (int ny : {q.y - 1, q.y + 1}) {
            if (ny < 0 || ny >= H) continue;
            bool inRun = false;
            for (int x = left; x <= right; ++x) {
                const bool open = fb.at(x, ny) != border && !seen(x, ny);
                if (open && !inRun) seeds.push_back({x, ny});
                inRun = open;
            }
        }
    }
}

void setPixel(Screen& s, Point p, std::optional<int> color) {
    s.fb.plot(p.x, p.y, resolveColor(s, color));
    s.lastPoint = p;
}

void captureBlock(Screen& s, Point a, Point b, BlockStore& store) {
    const int x0 = std::min(a.x, b.x);
    const int y0 = std::min(a.y, b.y);
    const int w = std::max(a.x, b.x) - x0 + 1;
    const int h = std::max(a.y, b.y) - y0 + 1;
    if (w > 0xFFFF || h > 0xFFFF || store.size() < blockWords(w, h)) fail(failure::ILLEGAL_FUNCTION_CALL);

    store[0] = asWord(w);
    store[1] = asWord(h);
    const int perPlane = (w + 7) / 8;
    for (int y = 0; y < h; ++y) {
        for (int plane = 0; plane < 4; ++plane) {
            for (int byte = 0; byte < perPlane; ++byte) {
                std::uint8_t v = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    const int x = byte * 8 + bit;
                    if (x < w && (s.fb.get(x0 + x, y0 + y) >> plane & 1)) v |= static_cast<std::uint8_t>(0x80 >> bit);
                }
                setBlockByte(store, blockByteIndex(w, byte * 8, y, plane), v);
            }
        }
    }
    s.lastPoint = b;
}

void putBlock(Screen& s, Point topLeft, const BlockStore& store, BlockMode mode) {
    if (store.size() < 2) fail(failure::ILLEGAL_FUNCTION_CALL);
    const int w = blockWidth(store);
    const int h = blockHeight(store);
    if (store.size() < blockWords(w, h)) fail(failure::ILLEGAL_FUNCTION_CALL);
    const int farX = topLeft.x + std::max(w, 1) - 1;
    const int farY = topLeft.y + std::max(h, 1) - 1;
    if (!Framebuffer::contains(topLeft.x, topLeft.y) || !Framebuffer::contains(farX, farY))
        fail(failure::ILLEGAL_FUNCTION_CALL);

    // Cars go onto the panel every second of the live loop: decode eight pixels at a
    // time from the four plane bytes and keep the mode out of the inner loop.
    const auto combine = [&](auto op) {
        const std::size_t perPlane = static_cast<std::size_t>((w + 7) / 8);
        for (int y = 0; y < h; ++y) {
            const std::size_t rowByte = blockByteIndex(w, 0, y, 0);
            std::uint8_t* row = s.fb.row(topLeft.y + y) + topLeft.x;
            for (std::size_t bi = 0; bi < perPlane; ++bi) {
                const unsigned p0 = blockByte(store, rowByte + bi);
                const unsigned p1 = blockByte(store, rowByte + perPlane + bi);
                const unsigned p2 = blockByte(store, rowByte + 2 * perPlane + bi);
                const unsigned p3 = blockByte(store, rowByte + 3 * perPlane + bi);
                const int x0 = static_cast<int>(bi) * 8;
                const int n = std::min(8, w - x0);
                for (int k = 0; k < n; ++k) {
                    const int bit = 7 - k;
                    const auto c = static_cast<std::uint8_t>(((p0 >> bit) & 1) | (((p1 >> bit) & 1) << 1) |
                                                             (((p2 >> bit) & 1) << 2) | (((p3 >> bit) & 1) << 3));
                    row[x0 + k] = op(row[x0 + k], c);
                }
            }
        }
    };
    using U8 = std::uint8_t;
    switch (mode) {
    case BlockMode::Or: combine([](U8 a, U8 c) { return static_cast<U8>(a | c); }); break;
    case BlockMode::Xor: combine([](U8 a, U8 c) { return static_cast<U8>(a ^ c); }); break;
    case BlockMode::And: combine([](U8 a, U8 c) { return static_cast<U8>(a & c); }); break;
    case BlockMode::Copy: combine([](U8, U8 c) { return c; }); break;
    case BlockMode::InvertedCopy: combine([](U8, U8 c) { return static_cast<U8>(c ^ 15); }); break;
    }
    s.lastPoint = topLeft;
}

int roundCoordinate(float v) {
    // Coordinates are 16-bit: anything that does not round into that range overflows.
    const double r = roundHalfEven(v);
    if (!(r >= -32768.0 && r <= 32767.0)) fail(failure::OVERFLOW);
    return static_cast<int>(r);
}

int blockWidth(const BlockStore& b) { return static_cast<std::uint16_t>(b.at(0)); }
int blockHeight(const BlockStore& b) { return static_cast<std::uint16_t>(b.at(1)); }

int blockPixel(const BlockStore& b, int x, int y) {
    const int w = blockWidth(b);
    const int h = blockHeight(b);
    if (x < 0 || y < 0 || x >= w || y >= h || b.size() < blockWords(w, h)) return 0;
    return rowPixel(b, blockByteIndex(w, 0, y, 0), static_cast<std::size_t>((w + 7) / 8), x);
}

std::size_t blockWords(int width, int height) {
    return 2 + 2 * static_cast<std::size_t>(height) * static_cast<std::size_t>((width + 7) / 8);
}

} // namespace korval
