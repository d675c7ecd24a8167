#include "png/png_writer.h"

#include <zlib.h>

#include <array>
#include <new>
#include <string_view>
#include <vector>

#include "common/atomic_file.h"
#include "common/palette.h"

// A PNG is a signature and a few chunks around one zlib stream of filtered rows, so zlib
// is all it takes: every system has it, its ABI has not changed in decades, and a
// picture library brings nothing this one file needs.
namespace korval::host {

namespace {

struct Region {
    int x, y, w, h;
    // Not owned. Null means an opaque RGB picture; flags count from the rectangle's corner, not
    // the screen's.
    const std::vector<bool>* clear;
};

constexpr std::array<unsigned char, 8> SIGNATURE = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr unsigned char COLOUR_RGB = 2;
constexpr unsigned char COLOUR_RGB_ALPHA = 6;
constexpr unsigned char FILTER_NONE = 0;
constexpr std::size_t CHUNK_FRAME = 12; // a chunk's length, type and checksum

void putBigEndian(std::vector<unsigned char>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
}

// Length, type, data, and the CRC of type and data.
void putChunk(std::vector<unsigned char>& out, std::string_view type, const unsigned char* data, std::size_t size) {
    putBigEndian(out, static_cast<std::uint32_t>(size));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type.begin(), type.end());
    if (size > 0) out.insert(out.end(), data, data + size);
    const auto* crcFrom = out.data() + typeAt;
    putBigEndian(out, static_cast<std::uint32_t>(crc32(0, crcFrom, static_cast<uInt>(out.size() - typeAt))));
}

// Each row is its filter byte and its pixels, unfiltered: the screens are large areas of
// one colour, which deflate packs as well as any filter would.
std::vector<unsigned char> rawRows(const Framebuffer& fb, const Region& r, std::size_t channels) {
    const auto width = static_cast<std::size_t>(r.w);
    const std::size_t stride = 1 + width * channels;
    std::vector<unsigned char> raw(stride * static_cast<std::size_t>(r.h));
    for (int y = 0; y < r.h; ++y) {
        unsigned char* row = raw.data() + static_cast<std::size_t>(y) * stride;
        row[0] = FILTER_NONE;
        const std::uint8_t* src = fb.data() + static_cast<std::size_t>(r.y + y) * Framebuffer::W + r.x;
        toRgb(src, width, row + 1, channels);
        if (channels == 4) {
            for (std::size_t x = 0; x < width; ++x) {
                row[1 + 4 * x + 3] = (*r.clear)[static_cast<std::size_t>(y) * width + x] ? 0 : 255;
            }
        }
    }
    return raw;
}

std::vector<unsigned char> encodeOrThrow(const Framebuffer& fb, const Region& r) {
    const bool alpha = r.clear != nullptr;
    const std::vector<unsigned char> raw = rawRows(fb, r, alpha ? 4 : 3);
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<unsigned char> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), Z_DEFAULT_COMPRESSION) !=
        Z_OK) {
        return {};
    }
    std::vector<unsigned char> header;
    putBigEndian(header, static_cast<std::uint32_t>(r.w));
    putBigEndian(header, static_cast<std::uint32_t>(r.h));
    // 8 bits a sample, compression and filter method 0 (deflate, per-row filters), no interlace.
    header.insert(header.end(), {8, alpha ? COLOUR_RGB_ALPHA : COLOUR_RGB, 0, 0, 0});

    std::vector<unsigned char> file(SIGNATURE.begin(), SIGNATURE.end());
    file.reserve(SIGNATURE.size() + 3 * CHUNK_FRAME + header.size() + packedSize);
    putChunk(file, "IHDR", header.data(), header.size());
    putChunk(file, "IDAT", packed.data(), packedSize);
    putChunk(file, "IEND", nullptr, 0);
    return file;
}

std::vector<unsigned char> encoded(const Framebuffer& fb, const Region& r) {
    try {
        return encodeOrThrow(fb, r);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

bool write(const std::vector<unsigned char>& file, const std::string& path) {
    if (file.empty()) return false;
    return writeFileAtomically(path, {reinterpret_cast<const char*>(file.data()), file.size()}).ok();
}

} // namespace

std::vector<unsigned char> encodePng(const Framebuffer& fb) {
    return encoded(fb, {0, 0, Framebuffer::W, Framebuffer::H, nullptr});
}

bool writePng(const Framebuffer& fb, const std::string& path) { return write(encodePng(fb), path); }

std::vector<unsigned char> encodePngRegion(const Framebuffer& fb, int x, int y, int w, int h,
                                           const std::vector<bool>* clear) {
    // Corners are inclusive, hence the - 1: a one-pixel rectangle in the last column passes.
    if (w <= 0 || h <= 0 || !Framebuffer::contains(x, y) || !Framebuffer::contains(x + w - 1, y + h - 1)) {
        return {};
    }
    if (clear != nullptr && clear->size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) return {};
    return encoded(fb, {x, y, w, h, clear});
}

bool writePngRegion(const Framebuffer& fb, int x, int y, int w, int h, const std::string& path,
                    const std::vector<bool>* clear) {
    return write(encodePngRegion(fb, x, y, w, h, clear), path);
}

} // namespace korval::host
