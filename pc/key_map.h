#pragma once
// The PC keyboard's key codes, as the BIOS keyboard interface hands them out: a character
// code, or character 0 and an extended code. One table serves the headless key script and
// the window's key map, so that a named key means the same in both.

#include "pc/machine.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

// The keys that have a name in key scripts, in the order of the table in key_map.cpp.
enum class NamedKey : uint8_t {
    PgUp,
    PgDn,
    Home,
    End,
    Up,
    Down,
    Left,
    Right,
    Ins,
    Del,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Esc,
    Enter,
    Space,
    Tab,
    Backspace,
};

struct Modifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

// The code of a named key with the modifiers held (Alt wins over Ctrl, Ctrl over Shift, as
// on a PC); nothing for a combination the PC has no code for.
std::optional<Key> NamedKeyCode(NamedKey key, Modifiers modifiers);

// The code of a character key: `character` is the code page 437 character of the key
// without Shift on a US layout (a letter in lower case, a digit, punctuation), or any other
// code page 437 character typed as it is. Shift gives the US shifted character, Ctrl with a
// letter 1-26, Alt with a letter or digit the extended code of that key (Alt+A 0,30).
std::optional<Key> CharacterKeyCode(uint8_t character, Modifiers modifiers);

// The name as written in scripts ("PgDn"), and the key for a name in any letter case.
std::string_view NameOf(NamedKey key);
std::optional<NamedKey> FindNamedKey(std::string_view name);

// Keys that go down without giving any code: a pause still ends when one of them goes down.
// Script names: Shift Ctrl Alt CapsLock NumLock ScrollLock PrtSc.
bool IsCodelessKeyName(std::string_view name);

// When a key of a script goes down, on the machine's clock.
enum class ScriptTiming : uint8_t {
    WhenAwaited,   // no time given: typed when the program waits for a key
    AfterPrevious, // "@+0.5s", "@+9t": that long after the previous entry arrived (or the start)
    SinceStart,    // "@55t", "@3s": at that tick since the program started
};

// What an entry of a script does with its key.
enum class KeyMotion : uint8_t {
    Press, // "PgDn": goes down and up again
    Down,  // "hold:PgDn": goes down and stays down
    Up,    // "release:PgDn": comes up
};

// One entry of a script, with its text as written (for the events log). `key` is {0, 0}
// for a key that gives no code (Shift, Caps Lock, ...).
struct ScriptKey {
    Key key;
    std::string text;
    ScriptTiming timing = ScriptTiming::WhenAwaited;
    uint32_t ticks = 0; // of the timing; 0 when awaited
    KeyMotion motion = KeyMotion::Press;
};

// Parses a script of keys separated by blanks: names, single characters (UTF-8 of a code
// page 437 character), each with any of the prefixes Shift+, Ctrl+ and Alt+, and the
// codeless keys above; "hold:" or "release:" in front of a key, and a time word ("@+0.5s",
// "@+9t", "@55t", "@3s") before it. Seconds are turned into the nearest whole tick of the
// 18.2 Hz clock. Gives back nothing and says which word is wrong in `error` when a word is
// no key or a time word is not followed by one.
std::optional<std::vector<ScriptKey>> ParseKeyScript(std::string_view script, std::string &error);

// A key as the events log names it: its script name ("PgDn", "x"), else its codes.
std::string DescribeKey(Key key);

// The code page 437 code of one UTF-8 character, if it is one.
std::optional<uint8_t> CodePage437FromUtf8(std::string_view text);

} // namespace pc
