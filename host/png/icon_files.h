#pragma once
// The Earth icon as the files the desktops take: a PNG for the freedesktop icon theme,
// and one .ico holding every size for Windows, where the programs carry it as a
// resource and the Start menu and Explorer show it.
#include <vector>

#include "common/earth_icon.h"

namespace korval::host {

// The icon as a PNG file with its clear pixels fully transparent; empty when it cannot
// be encoded (no pixels, or larger than the screen).
std::vector<unsigned char> encodeIconPng(const Icon& icon);

// The icons as one .ico file, in the order given. Up to 64 x 64 each is a 32-bit bitmap
// with its transparency mask, which every version of Windows reads; a larger one is
// stored as PNG, as Windows takes it from Vista on, at a fraction of the bitmap's size.
// Empty when there is no icon, one is larger than 256 x 256 (the format's limit) or
// cannot be encoded.
std::vector<unsigned char> encodeIco(const std::vector<Icon>& icons);

} // namespace korval::host
