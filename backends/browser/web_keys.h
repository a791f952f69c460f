#pragma once
// Browser key events to PC keyboard input, from a keydown event's `key` (what the user's
// keyboard layout makes of the key, with NumLock and Shift applied) and `code` (the
// physical key, named after its place on a US keyboard). The codes come from the same
// table as the window's (pc/key_map.h). Needs no browser: the page hands the two
// names over as text.

#include "pc/machine.h"

#include <string>
#include <string_view>

namespace backends::browser {

enum class KeyAction : uint8_t {
    LeaveToBrowser,   // no PC key, or the browser's (Ctrl, Alt or Meta held, F5, F11, F12, Tab)
    TypeKey,          // put `key` into the keyboard buffer; the browser does nothing with it
    ModifierDown,     // Shift, Ctrl, Alt or a lock key alone: a key going down, but no key
    ToggleFullscreen, // Alt+Enter
    SaveScreen,       // Print Screen: also a key going down
};

struct KeyDown {
    KeyAction action = KeyAction::LeaveToBrowser;
    pc::Key key;
};

// The event's modifier state, as KeyboardEvent.getModifierState gives it.
struct HeldModifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool altGraph = false; // AltGr: the layout's third level, characters and not Alt codes
    bool meta = false;
};

KeyDown TranslateKeyDown(std::string_view key, std::string_view code, HeldModifiers held);

// The word of a key script (ParseKeyScript) for a key that TranslateKeyDown types: "PgDn",
// "Shift+Tab", "x"; empty for one that it does not type or that no word of a link can hold
// (the comma, which separates a link's words).
std::string ScriptWordOf(std::string_view key, std::string_view code, HeldModifiers held);

} // namespace backends::browser
