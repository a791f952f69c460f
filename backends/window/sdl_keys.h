#pragma once
// SDL key events to PC keyboard input. Character keys without Ctrl or Alt come from SDL's
// text input, so that the user's keyboard layout gives the right characters; everything
// else is decided here from the key symbol, the scan code and the modifier state.

#include "pc/machine.h"

#include <SDL.h>

#include <string_view>
#include <vector>

namespace backends::window {

enum class KeyAction : uint8_t {
    Nothing,          // a key the PC has no code for: it went down, but gives no key
    TypeKey,          // put `key` into the keyboard buffer
    WaitForText,      // a character key: its character arrives as text input
    ModifierDown,     // Shift, Ctrl, Alt or a lock key alone: a key going down, but no key
    ToggleFullscreen, // Alt+Enter
    SaveScreen,       // Print Screen: saves the screen, and is a key going down
};

struct KeyDown {
    KeyAction action = KeyAction::Nothing;
    pc::Key key;
};

// Only reads the fields of `keysym`; needs no SDL initialisation.
KeyDown TranslateKeyDown(const SDL_Keysym &keysym);

// The keys a text input event gives: one per character that code page 437 has.
std::vector<pc::Key> TranslateText(std::string_view utf8);

} // namespace backends::window
