// Key translation shared by the hosts: key-downs, typed text and the key names.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "common/cp437.h"
#include "common/key_queue.h"
#include "common/keys.h"

using korval::KeyPress;
using namespace korval::host;

namespace {

KeyAction queued(unsigned char ch, unsigned char sc = 0) { return {Command::Queue, {ch, sc}}; }

std::string codes(const std::vector<KeyPress>& keys) {
    std::string out;
    for (const KeyPress& k : keys) out += static_cast<char>(k.ch);
    return out;
}

struct KeyCase {
    const char* what;
    KeyDown down;
    KeyAction expected;
};

const KeyCase KEY_CASES[] = {
    {"Enter", {Key::Enter}, queued(13)},
    {"Esc", {Key::Escape}, queued(27)},
    {"Backspace", {Key::Backspace}, queued(8)},
    {"Tab", {Key::Tab}, queued(9)},
    {"Up", {Key::Up}, queued(0, 72)},
    {"Down", {Key::Down}, queued(0, 80)},
    {"Left", {Key::Left}, queued(0, 75)},
    {"Right", {Key::Right}, queued(0, 77)},
    {"Home", {Key::Home}, queued(0, 71)},
    {"End", {Key::End}, queued(0, 79)},
    {"PgUp", {Key::PageUp}, queued(0, 73)},
    {"PgDn", {Key::PageDown}, queued(0, 81)},
    {"Ins", {Key::Insert}, queued(0, 82)},
    {"Del", {Key::Delete}, queued(0, 83)},
    {"F1", {Key::F1}, queued(0, 59)},
    {"F5", {Key::F5}, queued(0, 63)},
    {"F10", {Key::F10}, queued(0, 68)},
    {"Ctrl+Left", {Key::Left, true}, queued(0, 115)},
    {"Ctrl+Right", {Key::Right, true}, queued(0, 116)},
    {"Ctrl+End", {Key::End, true}, queued(0, 117)},
    {"Ctrl+C", {Key::LetterC, true}, queued(3)},
    {"held Up repeats", {Key::Up, false, false, true}, queued(0, 72)},
    {"plain c comes from text only", {Key::LetterC}, {}},
    {"AltGr+C is not a break", {Key::LetterC, true, true}, {}},
    {"other keys give nothing", {Key::Other}, {}},
    {"F11", {Key::F11}, {Command::ToggleFullscreen, {}}},
    {"Alt+Enter", {Key::Enter, false, true}, {Command::ToggleFullscreen, {}}},
    {"held F11 toggles only once", {Key::F11, false, false, true}, {}},
    {"held Alt+Enter is no Enter either", {Key::Enter, false, true, true}, {}},
    {"F12", {Key::F12}, {Command::Screenshot, {}}},
    {"held F12 saves only once", {Key::F12, false, false, true}, {}},
};

} // namespace

TEST(Keymap, KeyDownGivesCharactersScanCodesOrWindowCommands) {
    for (const KeyCase& c : KEY_CASES) {
        KeyTranslator t;
        const KeyAction a = t.keyDown(c.down);
        EXPECT_EQ(a, c.expected) << c.what << ": got command " << static_cast<int>(a.command) << " ch "
                                 << int(a.press.ch) << " scan " << int(a.press.scan);
    }
}

TEST(Keymap, TextBecomesCodePage437AndDropsWhatItCannotShow) {
    struct {
        const char* utf8;
        std::string expected;
    } cases[] = {
        {"q", "q"},
        {"Q ~", "Q ~"},
        {"\xC3\xA9", "\x82"}, // e acute
        {"\xC3\x9C\xC2\xA3", "\x9A\x9C"}, // U umlaut, pound
        {"\xE2\x96\x91", "\xB0"}, // light shade
        {"\xC2\xA0", "\xFF"}, // no-break space
        {"a\xE2\x82\xAC"
         "b",
         "ab"}, // euro sign has no code
        {"\xE2\x99\xA5", ""}, // heart: its code would be Ctrl+C
        {"\xE2\x99\xAA", ""}, // note: its code would be Enter
        {"\x7F", ""},
        {"\xC0\xAF"
         "x",
         "x"}, // overlong slash
        {"\xC3"
         "x",
         "x"}, // truncated sequence, next byte kept
        {"\xFF"
         "y\xE2\x82",
         "y"}, // stray byte, truncated end
        {"\xF0\x9F\x98\x80", ""}, // outside the basic plane
    };
    for (const auto& c : cases) {
        KeyTranslator t;
        EXPECT_EQ(codes(t.text(c.utf8)), c.expected) << c.utf8;
    }
}

TEST(Keymap, EveryShowableCodeHasExactlyItsOwnCharacter) {
    std::set<unsigned char> reached;
    for (char32_t c = 0; c < 0x10000; ++c) {
        if (const auto code = typedCp437(c)) {
            ASSERT_FALSE(*code < 0x20 || *code == 0x7F)
                << "control code from U+" << std::hex << static_cast<unsigned>(c);
            reached.insert(*code);
        }
    }
    EXPECT_EQ(reached.size(), 95u + 128u); // printable ASCII and the whole upper half
    EXPECT_EQ(typedCp437(0x00C7), 0x80);
    EXPECT_EQ(typedCp437(0x20A7), 0x9E);
    EXPECT_EQ(typedCp437(0x2591), 0xB0);
    EXPECT_EQ(typedCp437(0x256C), 0xCE);
    EXPECT_EQ(typedCp437(0x2580), 0xDF);
    EXPECT_EQ(typedCp437(0x00DF), 0xE1);
    EXPECT_EQ(typedCp437(0x03B2), 0xE1);
    EXPECT_EQ(typedCp437(0x25A0), 0xFE);
}

// A chord's own key-down decides what it means; any text a platform sends after it is
// not typed a second time.
TEST(Keymap, TextAfterACtrlChordIsNotDeliveredTwice) {
    KeyTranslator t;
    EXPECT_EQ(t.keyDown({Key::LetterC, true}), queued(3));
    EXPECT_EQ(codes(t.text("c")), "");
    EXPECT_EQ(t.keyDown({Key::Other, true}), KeyAction{}); // Ctrl+Q
    EXPECT_EQ(codes(t.text("q")), "");
    // Only the text right after the chord goes; typing on without Ctrl is untouched.
    EXPECT_EQ(t.keyDown({Key::Other}), KeyAction{});
    EXPECT_EQ(codes(t.text("q")), "q");
    EXPECT_EQ(codes(t.text("\xC3\xA9")), "\x82"); // a composed character without its own key-down
    // AltGr arrives as Ctrl+Alt on some systems and must still type its character.
    EXPECT_EQ(t.keyDown({Key::Other, true, true}), KeyAction{});
    EXPECT_EQ(codes(t.text("@")), "@");
}

// On a layout without Latin letters the command keys still work by their position; what
// the code page can show is typed as it is, whatever the layout.
TEST(Keymap, TextTheCodePageCannotShowFallsBackToTheKeysUsLetter) {
    KeyDown h{Key::Other};
    h.letter = usLetterAt(11); // the H position
    KeyDown shiftedQ{Key::Other};
    shiftedQ.letter = usLetterAt(20); // the Q position
    shiftedQ.upper = true;
    KeyDown letterless{Key::Other};
    const struct {
        const char* what;
        KeyDown down;
        const char* utf8;
        std::string expected;
    } cases[] = {
        {"Cyrillic er on the H key", h, "\xD1\x80", "h"},
        {"Cyrillic capital short i on the Q key", shiftedQ, "\xD0\x99", "Q"},
        {"Latin text keeps its letter, not the position's", h, "j", "j"},
        {"a code page letter is typed as it is", h, "\xC3\xA9", "\x82"},
        {"a glyph that would arrive as a control code", h, "\xE2\x99\xA5", "h"},
        {"no letter at that position: nothing", letterless, "\xD1\x80", ""},
        {"several characters are an input method's, not the key's", h, "\xD1\x80\xD1\x83", ""},
    };
    for (const auto& c : cases) {
        KeyTranslator t;
        EXPECT_EQ(t.keyDown(c.down), KeyAction{}) << c.what;
        EXPECT_EQ(codes(t.text(c.utf8)), c.expected) << c.what;
    }
    // The fallback belongs to the text of that one key-down only.
    KeyTranslator t;
    (void)t.keyDown(h);
    EXPECT_EQ(codes(t.text("\xD1\x80")), "h");
    EXPECT_EQ(codes(t.text("\xD1\x80")), "");
    // Every letter position and nothing else.
    EXPECT_EQ(usLetterAt(4), 'a');
    EXPECT_EQ(usLetterAt(29), 'z');
    for (const int usage : {0, 3, 30, 40, 224}) EXPECT_EQ(usLetterAt(usage), 0) << usage;
    // Linux key codes (Wayland's): the first and last of each letter row, the keys
    // beside the rows ([ after P, ; after L, the comma after M) and none of them.
    const std::pair<int, char> linux[] = {{16, 'q'}, {25, 'p'}, {26, 0}, {30, 'a'}, {38, 'l'}, {39, 0},
                                          {44, 'z'}, {50, 'm'}, {51, 0}, {15, 0},   {29, 0},   {43, 0}};
    for (const auto& [code, letter] : linux) EXPECT_EQ(usLetterAtLinuxKey(code), letter) << code;
    // Every letter once, at its US position.
    std::string all;
    for (int code = 0; code < 256; ++code)
        if (const char c = usLetterAtLinuxKey(code)) all += c;
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, "abcdefghijklmnopqrstuvwxyz");
}

// The key scripts' names give exactly what the same keys give from a keyboard.
TEST(Keymap, NamedKeysAreTheKeyboardsPresses) {
    const struct {
        const char* name;
        KeyDown down;
    } cases[] = {
        {"Enter", {Key::Enter}},   {"Esc", {Key::Escape}},           {"Ins", {Key::Insert}},
        {"PgDn", {Key::PageDown}}, {"Ctrl+C", {Key::LetterC, true}}, {"Ctrl+End", {Key::End, true}},
        {"F10", {Key::F10}},
    };
    for (const auto& c : cases) {
        const auto key = namedKey(c.name);
        ASSERT_TRUE(key.has_value()) << c.name;
        EXPECT_EQ((KeyAction{Command::Queue, *key}), translateKeyDown(c.down)) << c.name;
    }
    EXPECT_EQ(namedKey("Space")->ch, 32);
    // The window's own keys and unknown spellings are no key presses.
    for (const char* name : {"F11", "F12", "enter", "Escape", "", "Ctrl+Q"}) EXPECT_FALSE(namedKey(name)) << name;
}

// A held key's text is its key-down's repeat; text that no key-down brought (an input
// method's) is not.
TEST(Keymap, TextKnowsWhetherItIsAHeldKeysRepeat) {
    KeyTranslator t;
    t.keyDown({Key::Other});
    EXPECT_EQ(codes(t.text("x")), "x");
    EXPECT_FALSE(t.textRepeated());
    t.keyDown({Key::Other, false, false, true});
    EXPECT_EQ(codes(t.text("x")), "x");
    EXPECT_TRUE(t.textRepeated());
    EXPECT_EQ(codes(t.text("y")), "y");
    EXPECT_FALSE(t.textRepeated());
}

// The type-ahead queue: 15 keys like a PC's keyboard buffer, and a held key's repeats
// only into an empty queue, so the key after them is never far behind.
TEST(KeyQueue, HoldsFifteenKeysAndRepeatsOnlyWhenEmpty) {
    KeyQueue q;
    for (int i = 0; i < 20; ++i) EXPECT_EQ(q.push({static_cast<unsigned char>('a' + i), 0}), i < 15) << i;
    EXPECT_EQ(q.size(), 15u);
    EXPECT_EQ(q.take()->ch, 'a');
    EXPECT_FALSE(q.push({'z', 0}, true)); // a repeat behind other keys
    while (q.take()) {}
    EXPECT_TRUE(q.push({'x', 0}, true)); // a repeat into an empty queue
    EXPECT_FALSE(q.push({'x', 0}, true));
    EXPECT_TRUE(q.push({'h', 0}));
    EXPECT_EQ(q.take()->ch, 'x');
    EXPECT_EQ(q.take()->ch, 'h');
    EXPECT_FALSE(q.take().has_value());
}
