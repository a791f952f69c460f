/*
 * Checks how SDL key presses and typed text turn into the PC keys the program takes. A table pairs
 * a key press, built by Sym, with the action it must give and, where that action types a key, with
 * the key itself; one loop puts each row through TranslateKeyDown. Presses that answer WaitForText
 * give no key there, and a second test covers TranslateText, which makes keys from the text.
 */
#include "backends/window/sdl_keys.h"

#include <gtest/gtest.h>

namespace backends::window {
namespace {

// The empty braces zero the struct, so no field is left undefined. The keypad digit rows pass a
// scancode as well.
SDL_Keysym Sym(SDL_Keycode sym, Uint16 mod = KMOD_NONE,
               SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN) {
    SDL_Keysym k{};
    k.sym = sym;
    k.mod = mod;
    k.scancode = scancode;
    return k;
}

// `key` counts only when `action` is TypeKey; the other rows leave it empty and the loop does not
// compare it.
struct KeyDownCase {
    const char *name;
    SDL_Keysym keysym;
    KeyAction action;
    pc::Key key;
};

// A key is its character, then its extended code, and one of the two is 0. Ctrl+C gives {3, 0}, C
// being the third letter; Alt+A gives {0, 30}. Shift undoes NumLock on keypad 3, so that row
// expects the same {0, 81} as PgDn.
const KeyDownCase kCases[] = {
    {"PgDn", Sym(SDLK_PAGEDOWN), KeyAction::TypeKey, {0, 81}},
    {"ctrl_PgUp", Sym(SDLK_PAGEUP, KMOD_LCTRL), KeyAction::TypeKey, {0, 132}},
    {"F11", Sym(SDLK_F11), KeyAction::TypeKey, {0, 133}},
    {"shift_F2", Sym(SDLK_F2, KMOD_RSHIFT), KeyAction::TypeKey, {0, 85}},
    {"escape", Sym(SDLK_ESCAPE), KeyAction::TypeKey, {27, 0}},
    {"keypad_enter", Sym(SDLK_KP_ENTER), KeyAction::TypeKey, {13, 0}},
    {"letter_comes_as_text", Sym(SDLK_a), KeyAction::WaitForText, {}},
    {"space_comes_as_text", Sym(SDLK_SPACE, KMOD_SHIFT), KeyAction::WaitForText, {}},
    {"ctrl_letter", Sym(SDLK_c, KMOD_LCTRL), KeyAction::TypeKey, {3, 0}},
    {"alt_letter", Sym(SDLK_a, KMOD_LALT), KeyAction::TypeKey, {0, 30}},
    {"altgr_letter_is_text", Sym(SDLK_q, KMOD_RALT), KeyAction::WaitForText, {}},
    {"keypad_9_numlock_on",
     Sym(SDLK_KP_9, KMOD_NUM, SDL_SCANCODE_KP_9),
     KeyAction::WaitForText,
     {}},
    {"keypad_9_numlock_off",
     Sym(SDLK_KP_9, KMOD_NONE, SDL_SCANCODE_KP_9),
     KeyAction::TypeKey,
     {0, 73}},
    {"keypad_3_shift_inverts_numlock",
     Sym(SDLK_KP_3, KMOD_NUM | KMOD_LSHIFT, SDL_SCANCODE_KP_3),
     KeyAction::TypeKey,
     {0, 81}},
    {"keypad_point_numlock_off",
     Sym(SDLK_KP_PERIOD, KMOD_NONE, SDL_SCANCODE_KP_PERIOD),
     KeyAction::TypeKey,
     {0, 83}},
    {"shift_alone", Sym(SDLK_LSHIFT, KMOD_LSHIFT), KeyAction::ModifierDown, {}},
    {"ctrl_alone", Sym(SDLK_RCTRL, KMOD_RCTRL), KeyAction::ModifierDown, {}},
    {"alt_alone", Sym(SDLK_LALT, KMOD_LALT), KeyAction::ModifierDown, {}},
    {"alt_enter", Sym(SDLK_RETURN, KMOD_LALT), KeyAction::ToggleFullscreen, {}},
    {"print_screen", Sym(SDLK_PRINTSCREEN), KeyAction::SaveScreen, {}},
    {"caps_lock", Sym(SDLK_CAPSLOCK), KeyAction::ModifierDown, {}},
    {"scroll_lock", Sym(SDLK_SCROLLLOCK), KeyAction::ModifierDown, {}},
    {"num_lock", Sym(SDLK_NUMLOCKCLEAR), KeyAction::ModifierDown, {}},
    {"keypad_minus_is_text",
     Sym(SDLK_KP_MINUS, KMOD_NONE, SDL_SCANCODE_KP_MINUS),
     KeyAction::WaitForText,
     {}},
    {"layout_letter_is_text", Sym(0xE9), KeyAction::WaitForText, {}},
};

TEST(SdlKeys, KeyDownsBecomePcKeysOrActions) {
    for (const auto &c : kCases) {
        const KeyDown down = TranslateKeyDown(c.keysym);
        // Compared as ints, so that a mismatch prints as two numbers.
        EXPECT_EQ(int(down.action), int(c.action)) << c.name;
        if (c.action == KeyAction::TypeKey) {
            EXPECT_EQ(down.key, c.key)
                << c.name << " gave " << int(down.key.character) << "," << int(down.key.extended);
        }
    }
}

TEST(SdlKeys, TextBecomesCodePage437Characters) {
    // The two UTF-8 bytes of é must become one key, 0x82, while a and 9 keep their ASCII values.
    EXPECT_EQ(backends::window::TranslateText("aé9"),
              (std::vector<pc::Key>{{'a', 0}, {0x82, 0}, {'9', 0}}));
    // Such characters are dropped with no substitute, so the list is empty.
    EXPECT_EQ(backends::window::TranslateText("€😀"), std::vector<pc::Key>{})
        << "characters code page 437 lacks";
}

} // namespace
} // namespace backends::window
