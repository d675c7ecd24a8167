// The headless host: key scripts, the command line, the virtual clock and the screen
// dumps.
#include <gtest/gtest.h>

#include "sim_helpers.h"

// ---------------------------------------------------------------- key scripts

TEST(SimScript, GoodScriptsGiveKeysAndArrivalTimes) {
    struct Case {
        const char* script;
        std::vector<ScriptKey> keys;
    };
    // A time applies to the keys after it until the next one, and keys before any time arrive at
    // 0. Blanks, tabs and line ends separate keys and are not typed. "@.5" and "@3." show that a
    // digit may be missing on one side of the point, but not on both.
    const std::vector<Case> cases = {
        {"", {}},
        {"  \n\t ", {}},
        {"q", {ch(0, 'q')}},
        {"abc{Enter}", {ch(0, 'a'), ch(0, 'b'), ch(0, 'c'), ch(0, 13)}},
        {"u @5 4217332692117{Enter} @2.5 y",
         {ch(0, 'u'), ch(5, '4'), ch(5, '2'), ch(5, '1'), ch(5, '7'), ch(5, '3'), ch(5, '3'), ch(5, '2'), ch(5, '6'),
          ch(5, '9'), ch(5, '2'), ch(5, '1'), ch(5, '1'), ch(5, '7'), ch(5, 13), ch(2.5, 'y')}},
        {"@.5 {Up}{F1}x{F10}", {ext(0.5, 72), ext(0.5, 59), ch(0.5, 'x'), ext(0.5, 68)}},
        {"a\tb\nc", {ch(0, 'a'), ch(0, 'b'), ch(0, 'c')}},
        {"@0 @3. Q", {ch(3, 'Q')}},
        // Characters beyond ASCII are typed as their code page 437 codes.
        {"\xC3\xA9\xC2\xBD", {ch(0, 130), ch(0, 171)}},
    };
    for (const auto& c : cases) {
        const ScriptParse p = parseScript(c.script);
        ASSERT_TRUE(p.ok()) << c.script << ": " << p.error;
        EXPECT_EQ(p.keys, c.keys) << c.script;
    }
}

TEST(SimScript, EveryNamedKey) {
    // Keys with a character carry its code and scan 0. Extended keys carry character 0 and their
    // scan code, so the pair tells the two kinds apart.
    const std::vector<std::pair<const char*, KeyPress>> names = {
        {"Enter", {13, 0}},     {"Esc", {27, 0}},   {"Backspace", {8, 0}},   {"Tab", {9, 0}},
        {"Space", {32, 0}},     {"Ctrl+C", {3, 0}}, {"Up", {0, 72}},         {"Down", {0, 80}},
        {"Left", {0, 75}},      {"Right", {0, 77}}, {"Home", {0, 71}},       {"End", {0, 79}},
        {"Ins", {0, 82}},       {"Del", {0, 83}},   {"Ctrl+Left", {0, 115}}, {"Ctrl+Right", {0, 116}},
        {"Ctrl+End", {0, 117}}, {"F1", {0, 59}},    {"F2", {0, 60}},         {"F5", {0, 63}},
        {"F9", {0, 67}},        {"F10", {0, 68}},
    };
    for (const auto& [name, key] : names) {
        const ScriptParse p = parseScript(std::string("{") + name + "}");
        ASSERT_TRUE(p.ok()) << name << ": " << p.error;
        ASSERT_EQ(p.keys.size(), 1u) << name;
        EXPECT_EQ(p.keys[0].key.ch, key.ch) << name;
        EXPECT_EQ(p.keys[0].key.scan, key.scan) << name;
    }
}

TEST(SimScript, MalformedScriptsAreErrors) {
    // Names are matched with their exact case, so {enter} is unknown. Times take plain digits with
    // one point: no sign, exponent or unit. An @ must begin a word, which rules out "H@4622" and
    // "@1@2". "\xC3" is the first half of a two-byte UTF-8 character, and "\xFF" never occurs in
    // UTF-8.
    const char* bad[] = {
        "{Foo}",  "{enter}",   "{}",   "{F11}", "{F0}", "ab{Enter",
        "{",      "a}b",       "@",    "@-1",   "@+1",  "@1e3",
        "@abc",   "@1.2.3",    "@inf", "@nan",  "@5s",  "q @x",
        "H@4622", "{Enter}@2", "@1@2", "\xFF",  "\xC3", "\xE2\x82\xAC" /* euro sign: not in the code page */,
    };
    for (const char* script : bad) {
        const ScriptParse p = parseScript(script);
        EXPECT_FALSE(p.ok()) << "accepted: " << script;
        // Keys read before the mistake are dropped too: "ab{Enter" must not leave a and b behind.
        EXPECT_TRUE(p.keys.empty()) << script;
        EXPECT_EQ(p.error.find('\n'), std::string::npos) << script;
    }
}

// ---------------------------------------------------------------- command line

TEST(SimOptions, GoodCommandLines) {
    // 3723.45 seconds is 01:02:03.45. It is built from decimal text because a double literal would
    // already carry its own rounding, and the comparisons below are exact.
    const LocalTime real = at(2024, 7, 4, extFromDecimal("3723.45"));
    {
        const CommandLine cl = parseCommandLine({}, real);
        ASSERT_TRUE(cl.ok()) << cl.error;
        EXPECT_FALSE(cl.help);
        EXPECT_EQ(cl.options.start.year, 2024);
        EXPECT_EQ(cl.options.start.secondsOfDay, extFromDecimal("3723.45"));
        EXPECT_EQ(cl.options.seconds, 60);
        EXPECT_TRUE(cl.options.dir.empty() && cl.options.png.empty() && cl.options.text.empty() &&
                    cl.options.colors.empty() && cl.options.framesDir.empty() && cl.options.keys.empty());
    }
    struct Case {
        std::vector<std::string> args;
        int year, month, day;
        Ext secondsOfDay;
    };
    // Date and time are set independently, and whichever is missing comes from the real clock. The
    // hour may have one digit: 7:05:09.5 is 7 * 3600 + 5 * 60 + 9.5 = 25509.5. Both 1992 and 2000
    // are leap years, the latter because it is divisible by 400.
    const std::vector<Case> times = {
        {{"--date", "03-15-1993", "--time", "12:00:00"}, 1993, 3, 15, 43200},
        {{"--time", "23:59:59.99"}, 2024, 7, 4, extFromDecimal("86399.99")},
        {{"--time", "7:05:09.5"}, 2024, 7, 4, Ext(25509.5)},
        {{"--time", "00:00:00.07"}, 2024, 7, 4, extFromDecimal("0.07")},
        {{"--date", "3-7-1993"}, 1993, 3, 7, extFromDecimal("3723.45")}, // the time of day stays the real one
        {{"--date", "02-29-1992"}, 1992, 2, 29, extFromDecimal("3723.45")},
        {{"--date", "02-29-2000"}, 2000, 2, 29, extFromDecimal("3723.45")},
        {{"--date", "12-31-1999", "--date", "01-01-2000"},
         2000,
         1,
         1,
         extFromDecimal("3723.45")}, // the last one counts
    };
    for (const auto& c : times) {
        const CommandLine cl = parseCommandLine(c.args, real);
        // The second argument serves as the label in messages, so a case here needs at least two
        // arguments.
        ASSERT_TRUE(cl.ok()) << c.args[1] << ": " << cl.error;
        EXPECT_EQ(cl.options.start.year, c.year) << c.args[1];
        EXPECT_EQ(cl.options.start.month, c.month) << c.args[1];
        EXPECT_EQ(cl.options.start.day, c.day) << c.args[1];
        EXPECT_EQ(cl.options.start.secondsOfDay, c.secondsOfDay) << c.args[1];
    }

    const CommandLine all =
        parseCommandLine({"--keys", "@1 q", "--seconds", "2.5", "--dir", "d", "--png", "-", "--text", "t.txt",
                          "--colors", "c.txt", "--frames", "f", "--every", "0.5"},
                         real);
    ASSERT_TRUE(all.ok()) << all.error;
    EXPECT_EQ(all.options.keys, std::vector<ScriptKey>{ch(1, 'q')});
    EXPECT_EQ(all.options.seconds, 2.5);
    EXPECT_EQ(all.options.dir, "d");
    EXPECT_EQ(all.options.png, "-");
    EXPECT_EQ(all.options.text, "t.txt");
    EXPECT_EQ(all.options.colors, "c.txt");
    EXPECT_EQ(all.options.framesDir, "f");
    EXPECT_EQ(all.options.every, 0.5);

    const CommandLine steps =
        parseCommandLine({"--clock-step", "10:-3600", "--clock-step", "2.5:+300", "--clock-step", "0:0.5"}, real);
    ASSERT_TRUE(steps.ok()) << steps.error;
    // The steps stay in the order given and are not sorted by time. The sign of a step is
    // optional, so 300 comes from "+300" and 0.5 from "0.5".
    EXPECT_EQ(steps.options.clockSteps, (std::vector<ClockStep>{{10, -3600}, {2.5, 300}, {0, 0.5}}));

    EXPECT_TRUE(parseCommandLine({"--help"}, real).help);
    EXPECT_TRUE(parseCommandLine({"--version"}, real).version);
    EXPECT_FALSE(parseCommandLine({"--png", "--version"}, real).ok()); // a flag is no file name
    EXPECT_TRUE(parseCommandLine({"--seconds", "0"}, real).ok());
    // The two text dumps may share "-". The picture may not: the list of bad command lines has
    // --png and --text both on it.
    EXPECT_TRUE(parseCommandLine({"--text", "-", "--colors", "-"}, real).ok());
}

TEST(SimOptions, BadCommandLinesAreRefusedWithOneLine) {
    // 1900 was no leap year, as a century must be divisible by 400. Dates need the month first and
    // four digits of year; minutes and seconds need two digits, and a fraction has one or two.
    // --frames and --every are refused without each other. In a clock step the moment must not be
    // negative, though the step itself may be.
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"},
        {"positional"},
        {"--date"},
        {"--png", "--seconds", "3"},
        {"--date", "02-29-1900"},
        {"--date", "02-29-1993"},
        {"--date", "04-31-1993"},
        {"--date", "00-10-1993"},
        {"--date", "13-01-1993"},
        {"--date", "03-00-1993"},
        {"--date", "03-15-93"},
        {"--date", "03/15/1993"},
        {"--date", "1993-03-15"},
        {"--date", "03-15-1993x"},
        {"--time", "24:00:00"},
        {"--time", "12:60:00"},
        {"--time", "12:00:60"},
        {"--time", "12:00"},
        {"--time", "12:0:00"},
        {"--time", "12:00:00."},
        {"--time", "12:00:00.123"},
        {"--time", "-1:00:00"},
        {"--seconds", "-1"},
        {"--seconds", "abc"},
        {"--seconds", ""},
        {"--seconds", "1e3"},
        {"--every", "0", "--frames", "f"},
        {"--frames", "f"},
        {"--every", "1"},
        {"--frames", "-", "--every", "1"},
        {"--keys", "{Bad}"},
        {"--png", "-", "--text", "-"},
        {"--png", ""},
        {"--clock-step", "10"},
        {"--clock-step", "10:"},
        {"--clock-step", ":-3600"},
        {"--clock-step", "-1:3600"},
        {"--clock-step", "10:--3600"},
        {"--clock-step", "10:1h"},
        {"--clock-step", "10:-3600:5"},
        {"--clock-step"},
    };
    for (const auto& args : bad) {
        // An empty start time will do here, since the options of a refused line are not looked at.
        const CommandLine cl = parseCommandLine(args, LocalTime{});
        std::string shown;
        for (const auto& a : args) shown += a + " ";
        EXPECT_FALSE(cl.ok()) << "accepted: " << shown;
        // The message must stay on one line even when it concerns a bad key script inside the
        // arguments.
        EXPECT_EQ(cl.error.find('\n'), std::string::npos) << shown;
    }
}

// ---------------------------------------------------------------- virtual clock

TEST(SimHost, StartsExactlyAndDeliversKeysWhenDueInScriptOrder) {
    // The keys are out of time order on purpose: c is due at 1 s but stands behind b, due at 2 s.
    // The queue keeps the order of the script, so c cannot overtake b.
    SimHost host(at(1993, 3, 15, 43200), {ch(0, 'a'), ch(2, 'b'), ch(1, 'c')}, 60);
    EXPECT_EQ(host.now().secondsOfDay, 43200);
    ASSERT_TRUE(host.takeKey().has_value());
    EXPECT_FALSE(host.takeKey().has_value()); // b is not due yet, and c waits behind it

    // A sleep until far ahead wakes when b arrives.
    host.idleUntil(at(1993, 3, 15, 43210));
    // The sleep asked for 10 s but ended at 2 s, when b came due. At that moment c is overdue as
    // well, so both can be taken without any more time passing.
    EXPECT_EQ(host.elapsed(), 2.0);
    EXPECT_EQ(host.takeKey()->ch, 'b');
    EXPECT_EQ(host.takeKey()->ch, 'c');
    EXPECT_FALSE(host.takeKey().has_value());
    host.idleUntil(at(1993, 3, 15, 43210));
    // With no keys left the sleep runs its full length. Here the elapsed time is worked out from a
    // time of day, so a small rounding error is allowed.
    EXPECT_NEAR(static_cast<double>(host.elapsed()), 10.0, 1e-5);
}

TEST(SimHost, CrossesMidnightIntoTheNextYear) {
    SimHost host(at(1993, 12, 31, extFromDecimal("86399.99")), {}, 60);
    // The target lies 0.51 s ahead but has a smaller time of day than the start, so the wait has
    // to take the date into account and not just the seconds.
    host.idleUntil(at(1994, 1, 1, 0.5));
    const LocalTime t = host.now();
    EXPECT_EQ(t.year, 1994);
    EXPECT_EQ(t.month, 1);
    EXPECT_EQ(t.day, 1);
    EXPECT_NEAR(static_cast<double>(t.secondsOfDay), 0.5, 1e-5);
}

TEST(SimHost, EndsAtTheTimeLimit) {
    SimHost host(at(1993, 3, 15, 100), {}, 2);
    // The limit of 2 s falls at 102. This first sleep ends at 101 and returns normally; the next
    // one asks for 105 and is cut short by the exception.
    host.idleUntil(at(1993, 3, 15, 101));
    try {
        host.idleUntil(at(1993, 3, 15, 105));
        FAIL() << "the limit did not end the run";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.status, 0);
    }
    EXPECT_EQ(host.elapsed(), 2.0);
    // Time stops exactly at the limit and does not run on to the 105 that was asked for.
    EXPECT_EQ(host.now().secondsOfDay, 102);
}

TEST(SimHost, ASleepThatNeverEndsStillLetsTimePass) {
    SimHost host(at(1993, 3, 15, 100), {}, 60);
    // Each call asks to sleep until the present moment, a wait of zero length. If that never moved
    // the clock, a program that polls this way would hang. The count bounds the loop, so such a
    // failure is reported and does not run forever.
    for (int i = 0; i < 100000 && host.elapsed() == 0; ++i) host.idleUntil(host.now());
    EXPECT_GT(host.elapsed(), 0.0);
}

// The timer locates steps by dividing absolute time; at present-day dates the
// rounding of that division must not leave a woken program one step behind, where
// it would ask to sleep until the same instant again.
TEST(SimHost, WakingAtAStepReadsThatStep) {
    // The second start is 9.63 s before midnight, so its steps cross into the next day. 2000 steps
    // of about 0.055 s take some 110 s, well within the limit of 3600.
    for (const LocalTime start :
         {at(1993, 3, 15, 43200), at(2031, 11, 5, extFromDecimal("86390.37")), at(2099, 6, 30, 0)}) {
        SimHost host(start, {}, 3600);
        Timer timer(host);
        for (long long step = 1; step <= 2000; ++step) {
            host.idleUntil(timer.stepTime(step));
            // Reading one step too few would mean that the sleep woke just before the boundary it
            // was asked for.
            ASSERT_EQ(timer.read().step, step) << start.year;
        }
    }
}

TEST(SimHost, TheDeviceSeesTheTimerStepAndEndsAtTheLimit) {
    SimHost host(at(1993, 3, 15, 49530.5), {ch(0.5, 'q')}, 3);
    test::MemoryStorage storage;
    Device dev(host, storage);
    EXPECT_EQ(dev.timerSeconds(), 49530.5f);
    EXPECT_EQ(dev.dateText(), "03-15-1993");
    std::string key;
    // An empty string means that no key is waiting. The loop ends because polling itself lets
    // virtual time pass until the q comes due.
    while ((key = dev.pollKey()).empty()) {}
    EXPECT_EQ(key, "q");
    // The key arrived mid-step; the timer still shows whole steps of the clock.
    EXPECT_NEAR(static_cast<double>(host.elapsed()), 0.5, 1e-5);
    // Nine steps end at about 0.494 s and the tenth would end at about 0.549 s, so at 0.5 s the
    // timer still shows the ninth.
    EXPECT_FLOAT_EQ(dev.timerSeconds(), 49530.5f + 0.49f); // nine steps of 0.0549 s
    // The loop has no exit of its own. The exception at the 3 s limit is what ends it.
    EXPECT_THROW(for (;;) dev.timerSeconds(), ProgramExit);
    EXPECT_EQ(host.elapsed(), 3.0);
}

// The wall clock steps at its moment; the time of day the program reads runs on
// steadily until it takes the resync, and from then on follows the stepped clock.
TEST(SimHost, AClockStepShowsAfterTheResyncAndVirtualTimeRunsOn) {
    SimHost host(at(1993, 11, 1, 7185), {}, 60);
    // The steps are listed out of time order, and the one at 4 s still takes effect before the one
    // at 10 s. 7185 is 01:59:45, so the larger step moves the clock back an hour.
    host.setClockSteps({{10, -3600}, {4, 0.5}});
    host.idleUntil(at(1993, 11, 1, 7185 + 9.5));
    EXPECT_FALSE(host.takeResync()) << "half a second is no change of the clock";
    host.idleUntil(at(1993, 11, 1, 7185 + 10.5));
    // The hour step is already due, yet the program goes on reading 7185 + 10.5 until it takes the
    // resync.
    EXPECT_NEAR(static_cast<double>(host.now().secondsOfDay), 7195.5, 1e-5);
    ASSERT_TRUE(host.takeResync());
    // Taking the resync clears it, so one change of the clock is reported once.
    EXPECT_FALSE(host.takeResync());
    // The resync brings in the half second as well, although that step was too small to be
    // reported: 7195.5 - 3600 + 0.5 = 3596.
    EXPECT_NEAR(static_cast<double>(host.now().secondsOfDay), 7195.5 - 3600 + 0.5, 1e-5);
    // Sleeping until a time on the new clock takes the virtual seconds up to it.
    host.idleUntil(at(1993, 11, 1, 7185 - 3600 + 12.5));
    // The target is 3597.5 on the new clock, 1.5 s after 3596, and 10.5 + 1.5 makes 12 virtual
    // seconds.
    EXPECT_NEAR(static_cast<double>(host.elapsed()), 12.0, 1e-5);
}

TEST(SimHost, FramesAtEachIntervalShowThePicturePresentedThen) {
    SimHost host(at(1993, 3, 15, 0), {}, 4);
    std::vector<std::pair<long long, std::uint8_t>> frames;
    // The callback notes the top left pixel of each frame, which the test changes between sleeps
    // to tell which picture was shown.
    host.setFrames(1, [&](long long index, const Framebuffer& fb) {
        frames.push_back({index, fb.at(0, 0)});
        return true;
    });
    Framebuffer fb;
    fb.set(0, 0, 1);
    // The picture is presented once, yet later frames show pixels set afterwards. The host
    // therefore reads this framebuffer in place, and it must outlive the sleeps.
    host.present(fb);
    host.idleUntil(at(1993, 3, 15, 0.5)); // passes frame 0
    fb.set(0, 0, 2);
    host.idleUntil(at(1993, 3, 15, 2.5)); // frames 1 and 2
    fb.set(0, 0, 3);
    // Time stands at 2.5 s, so no frame is due and the value 3 never shows up in the list.
    EXPECT_TRUE(host.flushFrames(fb)); // frame 3 is still to come
    fb.set(0, 0, 4);
    EXPECT_THROW(host.idleUntil(at(1993, 3, 15, 9)), ProgramExit); // frame 3, then the limit
    fb.set(0, 0, 5);
    EXPECT_TRUE(host.flushFrames(fb)); // the frame at the limit shows the final picture
    // Frame 3 falls inside the last sleep and shows 4. Frame 4 falls on the limit, where the sleep
    // ends before writing it, and the flush after the exception adds it with 5.
    const std::vector<std::pair<long long, std::uint8_t>> expected = {{0, 1}, {1, 2}, {2, 2}, {3, 4}, {4, 5}};
    EXPECT_EQ(frames, expected);
}

// ---------------------------------------------------------------- screen dumps

TEST(SimDump, TheFontsGlyphsReadBackAsTheirCharacters) {
    Framebuffer fb;
    // 80 codes go into a row, so the 256 glyphs fill rows 0 to 2 and the first 16 cells of row 3.
    // The colour runs from 1 to 15 and leaves out 0, the background, in which a glyph could not be
    // seen.
    for (int code = 0; code < 256; ++code) paintGlyph(fb, code / 80, code % 80, FONT_8X16[code], 1 + code % 15);
    const auto text = decodeText(fb);
    const auto colors = decodeColors(fb);
    ASSERT_EQ(text.size(), 30u);
    ASSERT_EQ(colors.size(), 30u);
    for (int row = 0; row < 30; ++row) {
        // Counted in code points because characters beyond ASCII take several bytes. The colour
        // rows have one byte per cell.
        EXPECT_EQ(codePoints(text[row]), 80u) << row;
        EXPECT_EQ(colors[row].size(), 80u) << row;
    }
    // Printable ASCII must read back as the very same code. Other codes may share a pattern with
    // one of these or look blank, so the next loop compares glyphs and not codes.
    for (int code = 33; code < 127; ++code) {
        const Cell cell = readCell(fb, code / 80, code % 80);
        EXPECT_EQ(cell.kind, Cell::Kind::Glyph) << code;
        EXPECT_EQ(cell.code, code);
        EXPECT_EQ(cell.color, 1 + code % 15);
    }
    // Whatever code a cell reads as, its glyph is the one drawn there.
    for (int code = 0; code < 256; ++code) {
        const Cell cell = readCell(fb, code / 80, code % 80);
        if (cell.kind == Cell::Kind::Glyph)
            EXPECT_EQ(FONT_8X16[cell.code], FONT_8X16[code]) << code;
        else
            EXPECT_EQ(cell.kind, Cell::Kind::Blank) << code;
    }
    EXPECT_EQ(text[4], std::string(80, ' '));
    EXPECT_EQ(colors[4], std::string(80, '.'));

    Framebuffer line;
    const std::string shown = "Debt: $4,217,332,692,117.00 ~ [ok]";
    for (std::size_t i = 0; i < shown.size(); ++i)
        paintGlyph(line, 10, static_cast<int>(i), FONT_8X16[static_cast<unsigned char>(shown[i])], i < 4 ? 14 : 10);
    // Code 32 has an empty glyph, so the blanks within the text read like untouched cells and
    // still come back as spaces.
    EXPECT_EQ(decodeText(line)[10], shown + std::string(80 - shown.size(), ' '));
    // The first four letters are in colour 14, the 'e'. The colon after them is in colour 10, then
    // comes the blank cell, then the dollar sign in colour 10 again.
    EXPECT_EQ(decodeColors(line)[10].substr(0, 7), "eeeea.a");
}

TEST(SimDump, CellsThatAreNoSingleGlyphReadAsShade) {
    Framebuffer fb;
    const Glyph& a = FONT_8X16['A'];
    paintGlyph(fb, 0, 0, a, 14);
    // Two colours in one cell.
    paintGlyph(fb, 0, 1, a, 14);
    // One pixel at the left edge of column 1 is enough: a cell with two colours besides the
    // background is not taken for a glyph.
    fb.set(8 + 0, 0, 3);
    // One colour, but a pattern no glyph has: a single pixel.
    fb.set(2 * 8 + 3, 5, 9);
    // A glyph in colour 0 on a filled cell is not text on the background.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) fb.set(3 * 8 + x, y, (a[y] & (0x80 >> x)) ? 0 : 12);
    const auto text = decodeText(fb);
    const auto colors = decodeColors(fb);
    EXPECT_EQ(text[0].substr(0, 1), "A");
    // The shade character takes three bytes in UTF-8, so cells 1 to 3 fill bytes 1 to 9 and the 76
    // blank cells start at byte 10.
    EXPECT_EQ(text[0].substr(1, 3 * 3), "\u2592\u2592\u2592");
    EXPECT_EQ(text[0].substr(10), std::string(76, ' '));
    EXPECT_EQ(colors[0].substr(0, 5), "ee9c."); // the commoner colour of the two-colour cell
}

TEST(SimDump, SharedPatternsPreferPrintableThenMiddleDot) {
    // In this made-up font x shares a pattern with 200, 7 with 250 and 3 with 9. The printable
    // code wins first, then 250; between 3 and 9, which are neither, the lower code is chosen.
    std::array<Glyph, 256> font{};
    const Glyph p1{1, 2, 3}, p2{4, 5, 6}, p3{7, 8, 9};
    font[200] = p1;
    font['x'] = p1;
    font[7] = p2;
    font[250] = p2;
    font[9] = p3;
    font[3] = p3;
    const GlyphIndex index(font);
    EXPECT_EQ(index.find(p1), 'x');
    EXPECT_EQ(index.find(p2), 250);
    EXPECT_EQ(index.find(p3), 3);
    // Every code not set above has the empty glyph. It belongs to no character, so that a blank
    // cell is not read as one of them.
    EXPECT_FALSE(index.find(Glyph{}).has_value());

    Framebuffer fb;
    // The last cell of the screen, row 29 and column 79, also checks that decoding reaches both
    // edges.
    paintGlyph(fb, 29, 79, p2, 15);
    // The index passed in replaces the one for the real font, so the pattern reads as code 250,
    // the middle dot of code page 437.
    EXPECT_EQ(decodeText(fb, index)[29], std::string(79, ' ') + "\u00B7");
    EXPECT_EQ(decodeColors(fb, index)[29], std::string(79, '.') + "f");
}
