/*
 * Works out where a picture goes in a window and stretches its rows to that width. Both rectangle
 * functions keep the aspect and centre the result; they differ in when they give up whole-number
 * scaling. scaleRow then turns one row of palette indices into colours.
 */
#include "common/scaling.h"

#include <algorithm>

namespace korval::host {

int integerScale(int w, int h, int picW, int picH) {
    if (picW <= 0 || picH <= 0) return 1;
    // Never below 1, so in a window smaller than the picture the result does not fit.
    return std::max(1, std::min(w / picW, h / picH));
}

Rect fitPicture(int outW, int outH, int picW, int picH) {
    if (outW <= 0 || outH <= 0 || picW <= 0 || picH <= 0) return {};
    const int scale = std::min(outW / picW, outH / picH);
    long long w = 0, h = 0;
    if (scale >= 1) {
        w = static_cast<long long>(picW) * scale;
        h = static_cast<long long>(picH) * scale;
    } else {
        // Fill the limiting side; the other follows from the aspect, rounded down so the
        // rectangle never spills out of the window.
        const long long hForFullWidth = static_cast<long long>(outW) * picH / picW;
        // A 320 x 200 picture in a 300 x 300 window gets 300 * 200 / 320 = 187 rows, which fit, so
        // the width is the limiting side.
        if (hForFullWidth <= outH) {
            w = outW;
            h = hForFullWidth;
        } else {
            h = outH;
            w = static_cast<long long>(outH) * picW / picH;
        }
    }
    return {static_cast<int>((outW - w) / 2), static_cast<int>((outH - h) / 2), static_cast<int>(w),
            static_cast<int>(h)};
}

Rect fillPicture(int outW, int outH, int picW, int picH) {
    if (outW <= 0 || outH <= 0 || picW <= 0 || picH <= 0) return {};
    // The largest size that fits, the limiting side filled and the other rounded down.
    long long w = outW, h = static_cast<long long>(outW) * picH / picW;
    if (h > outH) {
        h = outH;
        w = static_cast<long long>(outH) * picW / picH;
    }
    const long long scale = std::min(outW / picW, outH / picH);
    constexpr long long SHARE_NUM = 4, SHARE_DEN = 5;
    // The whole multiple wins if it reaches 4/5 of the full width. For 320 x 200 in 700 x 500, 640
    // * 5 = 3200 beats 700 * 4 = 2800, so 640 x 400 is used; in 900 x 600, 3200 is below 3600 and
    // 900 x 562 stays.
    if (scale >= 1 && scale * picW * SHARE_DEN >= w * SHARE_NUM) {
        w = scale * picW;
        h = scale * picH;
    }
    return {static_cast<int>((outW - w) / 2), static_cast<int>((outH - h) / 2), static_cast<int>(w),
            static_cast<int>(h)};
}

void scaleRow(const std::uint8_t* src, int srcW, std::uint32_t* dst, int dstW,
              const std::array<std::uint32_t, 16>& colours) {
    if (srcW <= 0 || dstW <= 0) return;
    if (dstW % srcW == 0) {
        const int scale = dstW / srcW;
        for (int sx = 0; sx < srcW; ++sx, dst += scale) std::fill_n(dst, scale, colours[src[sx] & 0x0F]);
        return;
    }
    for (int dx = 0; dx < dstW; ++dx) {
        // Going from 3 pixels to 5 reads sources 0, 0, 1, 1, 2. The wide product cannot overflow,
        // and dx below dstW keeps the index below srcW.
        dst[dx] = colours[src[static_cast<long long>(dx) * srcW / dstW] & 0x0F];
    }
}

} // namespace korval::host
