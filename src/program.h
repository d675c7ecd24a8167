#pragma once
// The program's whole state: one struct that every procedure of every room works on.
// Field names are the names the procedures use.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "device/device.h"

namespace korval {

inline constexpr double DEFAULT_DEFICIT = 483000000000.0;
inline constexpr double DEFAULT_START_DEBT = 4217332692117.0;
inline constexpr float DEFAULT_TAXPAYERS = 112492216.0f;
inline constexpr const char* FIGURES_FILE = "KORVALDT.DAT";

// What a command asks of the live loop when it is done.
enum class Next : std::uint8_t { Continue, Reload, Quit };

struct Program {
    // The host's display, keys and clock, its storage, and where the figures file is.
    Program(Host& host, Storage& storage, std::string figuresFile)
        : dev(host, storage), figuresPath(std::move(figuresFile)) {}

    Device dev;
    const std::string figuresPath;

    // Figures.
    double deficit = 0;
    double startDebt = 0;
    float taxpayers = 0;

    // Clock state.
    double currentDebt = 0;
    double tickIncrement = 0;
    double nextCarThreshold = 0;
    float perTaxpayer = 0;
    float perCapita = 0;
    float population = 0; // POPULATION, set before each use
    float nextTickTime = 0;

    // Key texts; each screen has its own so its keys are never dispatched as commands.
    std::string pendingKey;
    std::string screenKey;
    std::string pagerKey;
    std::string homesKey;

    // Car animation.
    std::int16_t autosMode = 0;
    float carX = 263;
    std::int16_t carY = 68;
    std::int16_t carCount = 0;
    std::int16_t carChoice = 0;
    float screenfulStart = 0;
    float screenfulSeconds = 0;
    std::int16_t screenfulCount = 0;

    // Chart marker phase; survives reloads.
    std::int16_t markerLit = 0;

    // Homes figures and screen entries.
    double homeMiles = 0;
    std::int16_t earthLaps = 0;
    std::int16_t continueEntry = 0;
    std::string saveAnswer;

    // Pager state.
    std::int16_t lineIndex = 0;
    std::int16_t lastLine = 0;
    float pageRow = 0;
    std::int16_t textColumn = 20;

    // Resources filled once at start-up; index 0 unused so numbering matches the texts.
    BlockStore earthPicture = BlockStore(5204);
    std::vector<std::string> slText = std::vector<std::string>(101);
    std::vector<std::string> porkText = std::vector<std::string>(141);
    std::array<BlockStore, 7> carSprites;
    std::array<BlockStore, 11> digitGlyphs;
};

inline constexpr float POPULATION = 248709872.0f;

} // namespace korval
