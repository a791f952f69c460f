/*
 * One table of browser key-down events is run through TranslateKeyDown, and each row states the
 * action it must give and, where a key is typed, the PC key. The rows cover extended keys,
 * characters made by the keyboard layout, the keypad, lone modifiers, the emulator's own keys and
 * the keys left to the browser. A single test loops over the table with checks that do not stop at
 * a failure, so one run shows every row that is wrong.
 */
#include "backends/browser/web_keys.h"

#include <gtest/gtest.h>

namespace backends::browser {
namespace {

constexpr backends::browser::HeldModifiers kNone{};
constexpr backends::browser::HeldModifiers kShift{.shift = true};
constexpr backends::browser::HeldModifiers kCtrl{.ctrl = true};
constexpr backends::browser::HeldModifiers kAlt{.alt = true};
// AltGr is given here with Ctrl and Alt set beside it. The translation has to tell this set from a
// plain Ctrl or Alt shortcut: "@" with AltGr types a character, while "l" with Ctrl alone is left
// to the browser.
constexpr backends::browser::HeldModifiers kAltGr{.ctrl = true, .alt = true, .altGraph = true};
constexpr backends::browser::HeldModifiers kMeta{.meta = true};

// One event as the browser describes it, with the outcome expected of it.
struct KeyDownCase {
    const char *name;
    const char *key;  // KeyboardEvent.key
    const char *code; // KeyboardEvent.code
    backends::browser::HeldModifiers held;
    backends::browser::KeyAction action;
    // Character first, extended code second: Escape is {27, 0} and PgDn is {0, 81}. Rows whose
    // action is not TypeKey leave it empty, as it is not compared for them.
    pc::Key pcKey;
};

// The names appear in the failure messages, so they should stay distinct. Characters come in as
// UTF-8 and must go out as one code page 437 byte: C3 A9 becomes 0x82, whereas E2 82 AC has no
// place in that page and types nothing.
const KeyDownCase kCases[] = {
    {"PgDn", "PageDown", "PageDown", kNone, backends::browser::KeyAction::TypeKey, {0, 81}},
    {"PgUp", "PageUp", "PageUp", kNone, backends::browser::KeyAction::TypeKey, {0, 73}},
    {"shift_F2", "F2", "F2", kShift, backends::browser::KeyAction::TypeKey, {0, 85}},
    {"shift_F10", "F10", "F10", kShift, backends::browser::KeyAction::TypeKey, {0, 93}},
    {"escape", "Escape", "Escape", kNone, backends::browser::KeyAction::TypeKey, {27, 0}},
    {"keypad_enter", "Enter", "NumpadEnter", kNone, backends::browser::KeyAction::TypeKey, {13, 0}},
    {"space", " ", "Space", kNone, backends::browser::KeyAction::TypeKey, {32, 0}},
    {"digit", "3", "Digit3", kNone, backends::browser::KeyAction::TypeKey, {'3', 0}},
    // The layout makes the character: a French keyboard's digit row, a German z.
    {"layout_character",
     "\xC3\xA9",
     "Digit2",
     kNone,
     backends::browser::KeyAction::TypeKey,
     {0x82, 0}},
    {"layout_letter", "z", "KeyY", kNone, backends::browser::KeyAction::TypeKey, {'z', 0}},
    {"shifted_character", "A", "KeyA", kShift, backends::browser::KeyAction::TypeKey, {'A', 0}},
    {"altgr_character", "@", "KeyQ", kAltGr, backends::browser::KeyAction::TypeKey, {'@', 0}},
    // The keypad as NumLock leaves it: the browser gives "7" with it on, "Home" off.
    {"keypad_7_numlock_on", "7", "Numpad7", kNone, backends::browser::KeyAction::TypeKey, {'7', 0}},
    {"keypad_7_numlock_off",
     "Home",
     "Numpad7",
     kNone,
     backends::browser::KeyAction::TypeKey,
     {0, 71}},
    {"keypad_3_numlock_off",
     "PageDown",
     "Numpad3",
     kNone,
     backends::browser::KeyAction::TypeKey,
     {0, 81}},
    {"shift_alone", "Shift", "ShiftLeft", kShift, backends::browser::KeyAction::ModifierDown, {}},
    {"ctrl_alone",
     "Control",
     "ControlRight",
     kCtrl,
     backends::browser::KeyAction::ModifierDown,
     {}},
    {"alt_alone", "Alt", "AltLeft", kAlt, backends::browser::KeyAction::ModifierDown, {}},
    {"caps_lock", "CapsLock", "CapsLock", kNone, backends::browser::KeyAction::ModifierDown, {}},
    {"alt_enter", "Enter", "Enter", kAlt, backends::browser::KeyAction::ToggleFullscreen, {}},
    {"print_screen",
     "PrintScreen",
     "PrintScreen",
     kNone,
     backends::browser::KeyAction::SaveScreen,
     {}},
    // The browser's own keys and shortcuts stay the browser's.
    {"reload", "F5", "F5", kNone, backends::browser::KeyAction::LeaveToBrowser, {}},
    {"tab_moves_to_the_buttons",
     "Tab",
     "Tab",
     kNone,
     backends::browser::KeyAction::LeaveToBrowser,
     {}},
    {"full_screen", "F11", "F11", kNone, backends::browser::KeyAction::LeaveToBrowser, {}},
    {"ctrl_letter", "l", "KeyL", kCtrl, backends::browser::KeyAction::LeaveToBrowser, {}},
    {"alt_arrow", "ArrowLeft", "ArrowLeft", kAlt, backends::browser::KeyAction::LeaveToBrowser, {}},
    {"meta_letter", "t", "KeyT", kMeta, backends::browser::KeyAction::LeaveToBrowser, {}},
    {"dead_key", "Dead", "BracketLeft", kNone, backends::browser::KeyAction::LeaveToBrowser, {}},
    {"outside_code_page_437",
     "\xE2\x82\xAC",
     "KeyE",
     kAltGr,
     backends::browser::KeyAction::LeaveToBrowser,
     {}},
    {"media_key",
     "AudioVolumeUp",
     "AudioVolumeUp",
     kNone,
     backends::browser::KeyAction::LeaveToBrowser,
     {}},
};

// The action is compared for every row but the key only for TypeKey, so the table sets no rule for
// the key that comes with another action. The casts to int make a failure print numbers.
TEST(WebKeys, KeyDownsBecomePcKeysOrActions) {
    for (const auto &c : kCases) {
        const backends::browser::KeyDown down = TranslateKeyDown(c.key, c.code, c.held);
        EXPECT_EQ(int(down.action), int(c.action)) << c.name;
        if (c.action == backends::browser::KeyAction::TypeKey) {
            EXPECT_EQ(down.key, c.pcKey)
                << c.name << " gave " << int(down.key.character) << "," << int(down.key.extended);
        }
    }
}

} // namespace
} // namespace backends::browser
