// The figures file: what is written, what is read back, and what survives failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <fstream>
#include <memory>
#include <sstream>

#include "clock/figures.h"
#include "device/files.h"
#include "common/disk_storage.h"
#include "fake_host.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using namespace korval;

namespace {

// Each test gets its own directory, storage and program, so a figures file left by one cannot be
// seen by another. Tests set the program's fields directly, then call the save and load functions
// on it and compare the raw bytes on disk.
class FiguresFile : public ::testing::Test {
protected:
    void SetUp() override {
        program_ = std::make_unique<Program>(host_, storage_, figures());
        program_->dev.armHandler();
    }
    std::string figures() const { return (dir_.path() / FIGURES_FILE).string(); }
    void writeFile(const std::string& bytes) const { std::ofstream(figures(), std::ios::binary) << bytes; }
    // A file that cannot be opened reads as an empty string, so a match with a non-empty line also
    // proves that the file exists.
    std::string readFile() const {
        std::ifstream in(figures(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    Program& p() { return *program_; }

    // Members are destroyed in reverse order: the program goes before the storage and host it was
    // built on, and the directory is removed last.
    test::TempDir dir_{"korval-app"};
    test::FakeHost host_;
    host::DiskStorage storage_;
    std::unique_ptr<Program> program_;
};

TEST_F(FiguresFile, DefaultsSaveAsTheFortyOneByteLineAndReadBackWithSevenDigitTaxpayers) {
    useDefaultFigures(p());
    writeFiguresFile(p());
    EXPECT_EQ(readFile(), "483000000000,4217332692117,1.124922E+08\r\n");
    // 12 + 13 + 12 characters for the three numbers, two commas and the CR LF pair make 41.
    EXPECT_EQ(readFile().size(), 41u);
    // Cleared so that the values checked below can only come from the file. Taxpayers returns as
    // 112492200 because the line keeps just seven digits, 1.124922E+08.
    p().deficit = p().startDebt = 0;
    p().taxpayers = 0;
    ASSERT_TRUE(loadFigures(p()));
    EXPECT_EQ(p().deficit, 483000000000.0);
    EXPECT_EQ(p().startDebt, 4217332692117.0);
    EXPECT_EQ(p().taxpayers, 112492200.0f);
    EXPECT_FALSE(fs::exists(figures() + ".new"));
}

TEST_F(FiguresFile, CentsAndLargeValuesRoundTrip) {
    p().deficit = 1e16;
    p().startDebt = 4217332692117.25;
    p().taxpayers = 3;
    writeFiguresFile(p());
    // 1e16 needs 17 digits in plain form, so it is written with an exponent; doubles use D there,
    // singles E.
    EXPECT_EQ(readFile(), "1D+16,4217332692117.25,3\r\n");
    ASSERT_TRUE(loadFigures(p()));
    EXPECT_EQ(p().deficit, 1e16);
    EXPECT_EQ(p().startDebt, 4217332692117.25);
}

struct ReadCase {
    const char* name;
    // A std::string, not a C string, so that a case can hold a NUL byte.
    std::string bytes;
    double deficit, startDebt;
    float taxpayers;
};
// Names the case in test listings, where gtest would otherwise print its raw bytes.
std::ostream& operator<<(std::ostream& os, const ReadCase& c) { return os << c.name; }

// Takes the fixture's SetUp and helpers, so each case starts with a fresh directory and program.
class FiguresRead : public FiguresFile, public ::testing::WithParamInterface<ReadCase> {};

// Figures not read keep their previous values: 7, 8, 9 here.
TEST_P(FiguresRead, ReadsWhatItCanAndKeepsTheRest) {
    const ReadCase& c = GetParam();
    writeFile(c.bytes);
    p().deficit = 7;
    p().startDebt = 8;
    p().taxpayers = 9;
    // True means that a file was there, not that it held usable figures: the empty case returns
    // true as well.
    EXPECT_TRUE(loadFigures(p()));
    EXPECT_EQ(p().deficit, c.deficit);
    EXPECT_EQ(p().startDebt, c.startDebt);
    EXPECT_EQ(p().taxpayers, c.taxpayers);
}

// Text that is no number reads as 0, while &H10 reads as 16 and &HFFFFFFFF as the signed 32-bit
// value -1. An overflow ends the read: in "1,1e999,3" the 1 is stored, then the debt stays 8 and
// the taxpayers 9, though a valid 3 follows. 1e39 would fit a double but not the single that holds
// the taxpayers. The NUL case passes its length, 6, because the literal would otherwise end at the
// NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, FiguresRead,
    ::testing::Values(ReadCase{"commas", "1,2,3\r\n", 1, 2, 3}, ReadCase{"blanks", "1 2 3\r\n", 1, 2, 3},
                      ReadCase{"noLineEnd", "1,2,3", 1, 2, 3}, ReadCase{"linesEach", "1\r\n2\r\n3\r\n", 1, 2, 3},
                      ReadCase{"onlyTwoThenEnd", "1,2", 1, 2, 9}, ReadCase{"onlyOne", "5\r\n", 5, 8, 9},
                      ReadCase{"empty", "", 7, 8, 9}, ReadCase{"garbage", "abc,x1,&H10\r\n", 0, 0, 16},
                      ReadCase{"overflowSkipsTheRest", "1,1e999,3\r\n", 1, 8, 9},
                      ReadCase{"singleOverflow", "1,2,1e39\r\n", 1, 2, 9},
                      ReadCase{"nulBytes", std::string("4\0,5,6", 6), 4, 5, 6},
                      ReadCase{"negative", "-1,-2.5,-3\r\n", -1, -2.5, -3},
                      ReadCase{"hexPattern", "&HFFFFFFFF,2,3", -1, 2, 3},
                      ReadCase{"hugeLine", std::string(100000, '9') + ",2,3", 7, 8, 9}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FiguresFile, MissingFileMeansDefaultsAndCreatesNothing) {
    EXPECT_FALSE(loadFigures(p()));
    EXPECT_FALSE(fs::exists(figures()));
}

TEST_F(FiguresFile, DirectoryOfThatNameSkipsTheReadAndKeepsTheFigures) {
    fs::create_directory(figures());
    p().deficit = 7;
    // Something of that name exists, so the result differs from that for a missing file, and the
    // caller's figures stay as they were.
    EXPECT_TRUE(loadFigures(p()));
    EXPECT_EQ(p().deficit, 7);
    useDefaultFigures(p());
    writeFiguresFile(p()); // fails silently
    EXPECT_TRUE(fs::is_directory(figures()));
}

TEST_F(FiguresFile, FailedSaveLeavesTheOldFileByteForByte) {
    writeFile("1,2,3\r\n");
    // On POSIX systems, adding or renaming an entry needs write permission on the directory,
    // whatever the file's own permissions are.
    fs::permissions(dir_.path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    useDefaultFigures(p());
    writeFiguresFile(p());
    fs::permissions(dir_.path(), fs::perms::owner_all, fs::perm_options::add);
    // As root the directory stays writable, so the save may succeed; either way the
    // file is whole.
    const std::string now = readFile();
    EXPECT_TRUE(now == "1,2,3\r\n" || now == "483000000000,4217332692117,1.124922E+08\r\n") << now;
}

TEST(FileChannel, ReadingPastTheEndAndClosingUnopenedChannels) {
    host::DiskStorage storage;
    FileChannel ch(storage);
    EXPECT_NO_THROW(ch.close());
    try {
        // No file has been opened on this channel yet, which gives code 52; opening a path that
        // does not exist gives 53 below.
        ch.readNumber(Precision::Double);
        FAIL();
    } catch (const RunTimeFailure& e) {
        EXPECT_EQ(e.code, 52);
    }
    try {
        ch.openForInput("/nonexistent-korval-dir/KORVALDT.DAT");
        FAIL();
    } catch (const RunTimeFailure& e) {
        EXPECT_EQ(e.code, 53);
    }
}

TEST(FileChannel, AWriteThatFailsNeverReplacesTheTarget) {
    test::TempDir dir("korval-channel");
    const std::string target = dir / "F.DAT";
    std::ofstream(target) << "old\r\n";
    {
        // The inner scope destroys the channel and storage before the file is read back, so the
        // check sees their final effect.
        host::DiskStorage storage;
        FileChannel ch(storage);
        ch.openForOutput(target);
        ch.close(); // nothing written: the old file stays
    }
    std::ifstream in(target);
    std::string line;
    std::getline(in, line);
    // getline removes only the line feed, so the carriage return stays in the string.
    EXPECT_EQ(line, "old\r");
}

} // namespace

namespace {
// The largest double rounds to 16 digits just past the double range; the file must
// still hold a number it reads back.
TEST_F(FiguresFile, TheLargestFiguresStillReadBack) {
    p().deficit = 1.7976931348623157e308;
    p().startDebt = -1.7976931348623157e308;
    p().taxpayers = 3.4028235e38f;
    writeFiguresFile(p());
    // Rounded to 16 digits, 1.7976931348623157 would become 1.797693134862316, which is above the
    // largest double, so the last digit written is 5. The single needs no such care: 3.4028235
    // comes out as 3.402823, still in range.
    EXPECT_EQ(readFile(), "1.797693134862315D+308,-1.797693134862315D+308,3.402823E+38\r\n");
    p().deficit = p().startDebt = 0;
    ASSERT_TRUE(loadFigures(p()));
    // Compared with the digits in the file, since those past the sixteenth are lost in saving.
    EXPECT_DOUBLE_EQ(p().deficit, 1.797693134862315e308);
    EXPECT_DOUBLE_EQ(p().startDebt, -1.797693134862315e308);
    EXPECT_FLOAT_EQ(p().taxpayers, 3.402823e38f);
}
} // namespace
