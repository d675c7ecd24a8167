#pragma once
// What the headless host's tests share: keys of a script, dates, reading dumps back,
// and painting glyphs to read.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "memory_storage.h"
#include "temp_dir.h"
#include "common/version.h"
#include "device/device.h"
#include "data/font.h"
#include "device/decimal.h"
#include "device/timer.h"
#include "sim/dump.h"
#include "sim/options.h"
#include "sim/run.h"
#include "sim/script.h"
#include "sim/sim_host.h"

using namespace korval;
using namespace korval::sim;
namespace fs = std::filesystem;

namespace {

inline ScriptKey ch(Ext at, unsigned char c) { return {at, KeyPress{c, 0}}; }
inline ScriptKey ext(Ext at, unsigned char code) { return {at, KeyPress{0, code}}; }

inline LocalTime at(int year, int month, int day, Ext secondsOfDay) { return {year, month, day, secondsOfDay}; }

inline std::size_t codePoints(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

using korval::test::readFile;
using korval::test::TempDir;

inline std::vector<std::string> readLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Draws a glyph of `font` opaquely into a cell, the way text output does.
inline void paintGlyph(Framebuffer& fb, int row, int col, const Glyph& g, int color) {
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x)
            fb.set(col * 8 + x, row * 16 + y, (g[y] & (0x80 >> x)) ? static_cast<std::uint8_t>(color) : 0);
}

} // namespace
