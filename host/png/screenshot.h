#pragma once
// F12 in a desktop window: the picture on screen saved as korval-YYYYMMDD-HHMMSS.png in
// the user's pictures folder (common/pictures_folder.h), never over a file that is
// there, and what the window's title then says. A failure is also said on standard
// error; the picture on screen stays as it is either way.
#include <string>

#include "device/framebuffer.h"
#include "device/host.h"

namespace korval::host {

struct ScreenshotOutcome {
    bool saved = false;
    std::string notice; // for the title: "saved NAME in FOLDER" or "could not save ..."
};

// Saves `shown` as taken at `taken` in the user's pictures folder (userPicturesFolder()).
ScreenshotOutcome saveScreenshot(const Framebuffer& shown, const LocalTime& taken);

} // namespace korval::host
