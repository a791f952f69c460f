#pragma once
// The PC keyboard's key codes, as the BIOS keyboard interface hands them out: a character
// code, or character 0 and an extended code. One table serves the headless key script and
// the window's key map, so that a named key means the same in both.

#include "display/machine.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace display {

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

// One key of a script, with its text as written (for the events log).
struct ScriptKey {
    Key key;
    std::string text;
};

// Parses a script of keys separated by blanks: names, single characters (UTF-8 of a code
// page 437 character), each with any of the prefixes Shift+, Ctrl+ and Alt+. Gives back
// nothing and says which word is wrong in `error` when a word is no key.
std::optional<std::vector<ScriptKey>> ParseKeyScript(std::string_view script, std::string &error);

// The code page 437 code of one UTF-8 character, if it is one.
std::optional<uint8_t> CodePage437FromUtf8(std::string_view text);

} // namespace display
