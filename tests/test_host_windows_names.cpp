// Windows' device names and path splitting, plain code that every build tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/windows_names.h"

using korval::host::isWindowsDeviceName;
using korval::host::splitWindowsPath;

// Tables of literal inputs pin down the device-name check and the path split; a mismatch is
// reported with its input, and the remaining rows still run.
TEST(WindowsNames, DeviceNamesInAnyCaseWithAnyExtension) {
    struct Case {
        const char* name;
        bool device;
    };
    // The part before the first dot decides, without trailing blanks: "COM1 .dat" counts as COM1,
    // while ".NUL" has nothing before its dot. A port takes exactly one digit, and the UTF-8
    // superscripts one and three count as digits too, so COM0, COM10 and a bare LPT are ordinary
    // names.
    const std::vector<Case> cases = {
        {"NUL", true},         {"nul", true},          {"Con", true},       {"AUX", true},           {"PRN", true},
        {"COM1", true},        {"com9", true},         {"LPT1", true},      {"lpt9", true},          {"NUL.txt", true},
        {"con.tar.gz", true},  {"NUL ", true},         {"COM1 .dat", true}, {"CONIN$", true},        {"conout$", true},
        {"COM\xC2\xB9", true}, {"LPT\xC2\xB3", true},  {"COM0", false},     {"COM10", false},        {"LPT", false},
        {"NULL", false},       {"CONFIG", false},      {"xNUL", false},     {"KORVALDT.DAT", false}, {"", false},
        {".NUL", false},       {"COM\xC2\xB4", false}, {"AUX1", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isWindowsDeviceName(c.name), c.device) << '"' << c.name << '"';
}

TEST(WindowsNames, APathSplitsBeforeItsFileName) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
    };
    // The folder keeps its closing slash, backslash or drive colon, so folder plus name gives back
    // the path: "C:KORVALDT.DAT" splits after the colon, and "dir\\" leaves an empty name.
    const std::vector<Case> cases = {
        {"KORVALDT.DAT", "", "KORVALDT.DAT"},
        {"C:\\clock\\KORVALDT.DAT", "C:\\clock\\", "KORVALDT.DAT"},
        {"clock/KORVALDT.DAT", "clock/", "KORVALDT.DAT"},
        {"C:KORVALDT.DAT", "C:", "KORVALDT.DAT"},
        {"C:\\a/b\\x", "C:\\a/b\\", "x"},
        {"\\\\?\\C:\\x", "\\\\?\\C:\\", "x"},
        {"dir\\", "dir\\", ""},
    };
    for (const auto& c : cases) {
        const auto split = splitWindowsPath(c.path);
        EXPECT_EQ(split.folder, c.folder) << c.path;
        EXPECT_EQ(split.name, c.name) << c.path;
    }
}
