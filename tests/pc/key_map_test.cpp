/*
 * Checks how key scripts are read and how keys with modifiers become PC key codes. ParseKeyScript
 * splits a text into words and returns a list of entries, or nothing together with an error
 * message; the tables hold scripts and the entries they must give. Time words and motion prefixes
 * do not stand alone but become part of the entry of the key they belong to. NamedKeyCode and
 * CharacterKeyCode are also called directly, to settle which modifier wins.
 */
#include "pc/key_map.h"

#include <gtest/gtest.h>

namespace pc {
namespace {

struct ScriptCase {
    const char *word;
    // Holds the character first, then the extended code. In this table exactly one of them is
    // nonzero: function key codes go up by ten from Shift to Ctrl to Alt (F1 gives 84, 94, 104),
    // while "é" becomes its code page 437 byte, 0x82.
    Key key;
};

// The PC keyboard interface's codes for named keys, characters and their modified forms.
constexpr ScriptCase kScriptCases[] = {
    {"PgUp", {0, 73}},       {"PgDn", {0, 81}},
    {"Home", {0, 71}},       {"End", {0, 79}},
    {"Up", {0, 72}},         {"Down", {0, 80}},
    {"Left", {0, 75}},       {"Right", {0, 77}},
    {"Ins", {0, 82}},        {"Del", {0, 83}},
    {"F1", {0, 59}},         {"F10", {0, 68}},
    {"F11", {0, 133}},       {"F12", {0, 134}},
    {"Esc", {27, 0}},        {"Enter", {13, 0}},
    {"Space", {32, 0}},      {"Tab", {9, 0}},
    {"Backspace", {8, 0}},   {"pgdn", {0, 81}},
    {"x", {'x', 0}},         {"1", {'1', 0}},
    {"+", {'+', 0}},         {"é", {0x82, 0}},
    {"Shift+F1", {0, 84}},   {"Ctrl+F1", {0, 94}},
    {"Alt+F1", {0, 104}},    {"Shift+F12", {0, 136}},
    {"Alt+F12", {0, 140}},   {"Ctrl+PgDn", {0, 118}},
    {"Ctrl+PgUp", {0, 132}}, {"Alt+Up", {0, 152}},
    {"Ctrl+Left", {0, 115}}, {"Shift+Tab", {0, 15}},
    {"Alt+Esc", {0, 1}},     {"Ctrl+Enter", {10, 0}},
    {"Shift+a", {'A', 0}},   {"Shift+1", {'!', 0}},
    {"Ctrl+c", {3, 0}},      {"Ctrl+Z", {26, 0}},
    {"Alt+a", {0, 30}},      {"Alt+m", {0, 50}},
    {"Alt+q", {0, 16}},      {"Alt+1", {0, 120}},
    {"Alt+0", {0, 129}},     {"Ctrl+Alt+Del", {0, 163}},
    {"Shift++", {'+', 0}},
};

TEST(KeyScript, EveryWordGivesThePcKeyCode) {
    for (const auto &c : kScriptCases) {
        std::string error;
        const auto keys = ParseKeyScript(c.word, error);
        // The list may be read only after this check. An ASSERT leaves the whole test, so words
        // after a failing one are not tried.
        ASSERT_TRUE(keys) << c.word << ": " << error;
        ASSERT_EQ(keys->size(), 1u) << c.word;
        EXPECT_EQ((*keys)[0].key, c.key) << c.word << " gave " << int((*keys)[0].key.character)
                                         << "," << int((*keys)[0].key.extended);
    }
}

TEST(KeyScript, SplitsAtBlanksAndKeepsTheWordsAsWritten) {
    std::string error;
    // Leading, trailing and doubled blanks and the tab must not produce empty words, or the count
    // of four would be wrong.
    const auto keys = ParseKeyScript("  PgDn 1\tx  Esc ", error);
    ASSERT_TRUE(keys) << error;
    ASSERT_EQ(keys->size(), 4u);
    EXPECT_EQ((*keys)[0].text, "PgDn");
    EXPECT_EQ((*keys)[1].key, (Key{'1', 0}));
    EXPECT_EQ((*keys)[3].key, (Key{27, 0}));
    // An empty script is a valid list without keys, not an error.
    EXPECT_TRUE(ParseKeyScript("", error)->empty());
}

TEST(KeyScript, RefusesWordsThatAreNoKey) {
    // Among these are a two-character word, an unknown modifier, combinations without a code, a
    // byte that is not valid UTF-8 and a character that code page 437 lacks.
    for (const char *bad : {"PageDown", "F13", "xy", "Meta+x", "Ctrl+%", "Alt+é", "\xff", "€"}) {
        std::string error;
        // The valid Esc in front shows that one bad word refuses the whole script, and that the
        // message names that word.
        EXPECT_FALSE(ParseKeyScript(std::string("Esc ") + bad, error)) << bad;
        EXPECT_NE(error.find(bad), std::string::npos) << error;
    }
}

struct TimedCase {
    const char *script;
    // Stays empty for keys that give no code of their own, such as CapsLock or Shift; the entry is
    // still made and its text tells which key it is.
    Key key;
    ScriptTiming timing;
    // Seconds are turned into timer ticks, about 18.2 a second, rounded to nearest: 0.5 s is 9.1
    // and gives 9, 3 s is 54.6 and gives 55.
    uint32_t ticks;
    KeyMotion motion;
};

constexpr TimedCase kTimedCases[] = {
    {"x", {'x', 0}, ScriptTiming::WhenAwaited, 0, KeyMotion::Press},
    {"@+0.5s x", {'x', 0}, ScriptTiming::AfterPrevious, 9, KeyMotion::Press},
    {"@+9t PgDn", {0, 81}, ScriptTiming::AfterPrevious, 9, KeyMotion::Press},
    {"@55t Esc", {27, 0}, ScriptTiming::SinceStart, 55, KeyMotion::Press},
    {"@3s Esc", {27, 0}, ScriptTiming::SinceStart, 55, KeyMotion::Press},
    {"@0t @", {'@', 0}, ScriptTiming::SinceStart, 0, KeyMotion::Press},
    {"hold:PgDn", {0, 81}, ScriptTiming::WhenAwaited, 0, KeyMotion::Down},
    {"@+1t RELEASE:pgdn", {0, 81}, ScriptTiming::AfterPrevious, 1, KeyMotion::Up},
    {"CapsLock", {}, ScriptTiming::WhenAwaited, 0, KeyMotion::Press},
    {"hold:Shift", {}, ScriptTiming::WhenAwaited, 0, KeyMotion::Down},
    {"PrtSc", {}, ScriptTiming::WhenAwaited, 0, KeyMotion::Press},
};

TEST(KeyScript, TimeWordsAndMotionsGoWithTheKeyAfterThem) {
    for (const auto &c : kTimedCases) {
        std::string error;
        const auto keys = ParseKeyScript(c.script, error);
        ASSERT_TRUE(keys) << c.script << ": " << error;
        ASSERT_EQ(keys->size(), 1u) << c.script;
        const ScriptKey &entry = (*keys)[0];
        EXPECT_EQ(entry.key, c.key) << c.script;
        EXPECT_EQ(entry.timing, c.timing) << c.script;
        EXPECT_EQ(entry.ticks, c.ticks) << c.script;
        EXPECT_EQ(entry.motion, c.motion) << c.script;
        // The text keeps the time word and the prefix along with the key, in the case they were
        // written in.
        EXPECT_EQ(entry.text, c.script);
    }
}

TEST(KeyScript, RefusesTimeWordsWithoutAKeyOrAUnit) {
    // In turn: no unit, no number, part of a tick, no key after the time, two times in a row, a
    // negative time, prefixes without a valid key, and a malformed number.
    for (const char *bad : {"@5 x", "@+x x", "@5.5t x", "@1s", "@1s @2s x", "@-1s x",
                            "hold:", "release:Meta", "@+1.2.3s x"}) {
        std::string error;
        EXPECT_FALSE(ParseKeyScript(bad, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(KeyMap, ModifierPrecedenceIsAltThenCtrlThenShift) {
    // The third flag is Alt: with it F5 gives 108, four above Alt+F1's 104. Without it Ctrl wins
    // over Shift and gives 98.
    EXPECT_EQ(NamedKeyCode(NamedKey::F5, {true, true, true}), (Key{0, 108}));
    EXPECT_EQ(NamedKeyCode(NamedKey::F5, {true, true, false}), (Key{0, 98}));
    // Ctrl with a letter keeps its low five bits: 'w' is 0x77, which leaves 23.
    EXPECT_EQ(CharacterKeyCode('w', {true, true, false}), (Key{23, 0}));
    EXPECT_EQ(CharacterKeyCode(0, {}), std::nullopt);
}

} // namespace
} // namespace pc
