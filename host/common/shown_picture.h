#pragma once
// The copy of the picture a host shows, and where a new picture differs from it. Every
// host presents the same way: only the areas that changed are converted and sent, and a
// picture redrawn identically (or not redrawn at all) costs nothing. A host with several
// buffers keeps one of these for each, so each buffer is brought up to date by its own
// changes.
#include <cstdint>
#include <memory>
#include <vector>

#include "common/changed_rows.h"
#include "device/framebuffer.h"

namespace korval::host {

class ShownPicture {
public:
    // The bands where `fb` differs from the shown picture, which is brought up to `fb`.
    // Empty when nothing changed: the same framebuffer at the same generation, or pixels
    // rewritten with what they held. The first update, and the first after forget(),
    // gives the whole picture as one band.
    const std::vector<Band>& update(const Framebuffer& fb) {
        if (&fb == source_ && fb.generation() == generation_ && !whole_) {
            bands_.clear();
            return bands_;
        }
        source_ = &fb;
        generation_ = fb.generation();
        if (whole_) {
            whole_ = false;
            bands_.assign(1, Band{0, SCREEN_HEIGHT - 1, 0, SCREEN_WIDTH - 1});
            *shown_ = fb;
            return bands_;
        }
        changedBands(fb, *shown_, bands_);
        copyBands(fb, *shown_, bands_);
        return bands_;
    }

    // What is shown is no longer known (a new buffer, a lost texture): the next update
    // gives the whole picture.
    void forget() { whole_ = true; }

    // The picture as last shown, for a screenshot of exactly what is on screen.
    const Framebuffer& picture() const { return *shown_; }

private:
    std::unique_ptr<Framebuffer> shown_ = std::make_unique<Framebuffer>();
    const Framebuffer* source_ = nullptr;
    std::uint64_t generation_ = 0;
    bool whole_ = true;
    std::vector<Band> bands_;
};

} // namespace korval::host
