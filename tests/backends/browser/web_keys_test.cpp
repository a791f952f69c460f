#include "backends/browser/web_keys.h"

#include <gtest/gtest.h>

namespace display::web {
namespace {

constexpr HeldModifiers kNone{};
constexpr HeldModifiers kShift{.shift = true};
constexpr HeldModifiers kCtrl{.ctrl = true};
constexpr HeldModifiers kAlt{.alt = true};
constexpr HeldModifiers kAltGr{.ctrl = true, .alt = true, .altGraph = true};
constexpr HeldModifiers kMeta{.meta = true};

struct KeyDownCase {
    const char *name;
    const char *key;  // KeyboardEvent.key
    const char *code; // KeyboardEvent.code
    HeldModifiers held;
    KeyAction action;
    Key pcKey;
};

const KeyDownCase kCases[] = {
    {"PgDn", "PageDown", "PageDown", kNone, KeyAction::TypeKey, {0, 81}},
    {"PgUp", "PageUp", "PageUp", kNone, KeyAction::TypeKey, {0, 73}},
    {"shift_F2", "F2", "F2", kShift, KeyAction::TypeKey, {0, 85}},
    {"shift_F10", "F10", "F10", kShift, KeyAction::TypeKey, {0, 93}},
    {"escape", "Escape", "Escape", kNone, KeyAction::TypeKey, {27, 0}},
    {"keypad_enter", "Enter", "NumpadEnter", kNone, KeyAction::TypeKey, {13, 0}},
    {"space", " ", "Space", kNone, KeyAction::TypeKey, {32, 0}},
    {"digit", "3", "Digit3", kNone, KeyAction::TypeKey, {'3', 0}},
    // The layout makes the character: a French keyboard's digit row, a German z.
    {"layout_character", "\xC3\xA9", "Digit2", kNone, KeyAction::TypeKey, {0x82, 0}},
    {"layout_letter", "z", "KeyY", kNone, KeyAction::TypeKey, {'z', 0}},
    {"shifted_character", "A", "KeyA", kShift, KeyAction::TypeKey, {'A', 0}},
    {"altgr_character", "@", "KeyQ", kAltGr, KeyAction::TypeKey, {'@', 0}},
    // The keypad as NumLock leaves it: the browser gives "7" with it on, "Home" off.
    {"keypad_7_numlock_on", "7", "Numpad7", kNone, KeyAction::TypeKey, {'7', 0}},
    {"keypad_7_numlock_off", "Home", "Numpad7", kNone, KeyAction::TypeKey, {0, 71}},
    {"keypad_3_numlock_off", "PageDown", "Numpad3", kNone, KeyAction::TypeKey, {0, 81}},
    {"shift_alone", "Shift", "ShiftLeft", kShift, KeyAction::ModifierDown, {}},
    {"ctrl_alone", "Control", "ControlRight", kCtrl, KeyAction::ModifierDown, {}},
    {"alt_alone", "Alt", "AltLeft", kAlt, KeyAction::ModifierDown, {}},
    {"caps_lock", "CapsLock", "CapsLock", kNone, KeyAction::ModifierDown, {}},
    {"alt_enter", "Enter", "Enter", kAlt, KeyAction::ToggleFullscreen, {}},
    {"print_screen", "PrintScreen", "PrintScreen", kNone, KeyAction::SaveScreen, {}},
    // The browser's own keys and shortcuts stay the browser's.
    {"reload", "F5", "F5", kNone, KeyAction::LeaveToBrowser, {}},
    {"tab_moves_to_the_buttons", "Tab", "Tab", kNone, KeyAction::LeaveToBrowser, {}},
    {"full_screen", "F11", "F11", kNone, KeyAction::LeaveToBrowser, {}},
    {"ctrl_letter", "l", "KeyL", kCtrl, KeyAction::LeaveToBrowser, {}},
    {"alt_arrow", "ArrowLeft", "ArrowLeft", kAlt, KeyAction::LeaveToBrowser, {}},
    {"meta_letter", "t", "KeyT", kMeta, KeyAction::LeaveToBrowser, {}},
    {"dead_key", "Dead", "BracketLeft", kNone, KeyAction::LeaveToBrowser, {}},
    {"outside_code_page_437", "\xE2\x82\xAC", "KeyE", kAltGr, KeyAction::LeaveToBrowser, {}},
    {"media_key", "AudioVolumeUp", "AudioVolumeUp", kNone, KeyAction::LeaveToBrowser, {}},
};

TEST(WebKeys, KeyDownsBecomePcKeysOrActions) {
    for (const auto &c : kCases) {
        const KeyDown down = TranslateKeyDown(c.key, c.code, c.held);
        EXPECT_EQ(int(down.action), int(c.action)) << c.name;
        if (c.action == KeyAction::TypeKey) {
            EXPECT_EQ(down.key, c.pcKey)
                << c.name << " gave " << int(down.key.character) << "," << int(down.key.extended);
        }
    }
}

} // namespace
} // namespace display::web
