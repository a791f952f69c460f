#include "backends/window/sdl_keys.h"

#include "pc/code_page_437.h"
#include "pc/key_map.h"

#include <optional>

namespace backends::window {

namespace {

std::optional<pc::NamedKey> NamedKeyOfSymbol(SDL_Keycode sym) {
    switch (sym) {
    case SDLK_PAGEUP:
        return pc::NamedKey::PgUp;
    case SDLK_PAGEDOWN:
        return pc::NamedKey::PgDn;
    case SDLK_HOME:
        return pc::NamedKey::Home;
    case SDLK_END:
        return pc::NamedKey::End;
    case SDLK_UP:
        return pc::NamedKey::Up;
    case SDLK_DOWN:
        return pc::NamedKey::Down;
    case SDLK_LEFT:
        return pc::NamedKey::Left;
    case SDLK_RIGHT:
        return pc::NamedKey::Right;
    case SDLK_INSERT:
        return pc::NamedKey::Ins;
    case SDLK_DELETE:
        return pc::NamedKey::Del;
    case SDLK_F1:
        return pc::NamedKey::F1;
    case SDLK_F2:
        return pc::NamedKey::F2;
    case SDLK_F3:
        return pc::NamedKey::F3;
    case SDLK_F4:
        return pc::NamedKey::F4;
    case SDLK_F5:
        return pc::NamedKey::F5;
    case SDLK_F6:
        return pc::NamedKey::F6;
    case SDLK_F7:
        return pc::NamedKey::F7;
    case SDLK_F8:
        return pc::NamedKey::F8;
    case SDLK_F9:
        return pc::NamedKey::F9;
    case SDLK_F10:
        return pc::NamedKey::F10;
    case SDLK_F11:
        return pc::NamedKey::F11;
    case SDLK_F12:
        return pc::NamedKey::F12;
    case SDLK_ESCAPE:
        return pc::NamedKey::Esc;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return pc::NamedKey::Enter;
    case SDLK_TAB:
        return pc::NamedKey::Tab;
    case SDLK_BACKSPACE:
        return pc::NamedKey::Backspace;
    default:
        return std::nullopt;
    }
}

// The keypad with NumLock off (or with Shift, which inverts NumLock on a PC) is the cursor
// block. Scan codes are used, since SDL names the keypad keys the same either way.
std::optional<pc::NamedKey> KeypadCursorKey(SDL_Scancode scancode) {
    switch (scancode) {
    case SDL_SCANCODE_KP_7:
        return pc::NamedKey::Home;
    case SDL_SCANCODE_KP_8:
        return pc::NamedKey::Up;
    case SDL_SCANCODE_KP_9:
        return pc::NamedKey::PgUp;
    case SDL_SCANCODE_KP_4:
        return pc::NamedKey::Left;
    case SDL_SCANCODE_KP_6:
        return pc::NamedKey::Right;
    case SDL_SCANCODE_KP_1:
        return pc::NamedKey::End;
    case SDL_SCANCODE_KP_2:
        return pc::NamedKey::Down;
    case SDL_SCANCODE_KP_3:
        return pc::NamedKey::PgDn;
    case SDL_SCANCODE_KP_0:
        return pc::NamedKey::Ins;
    case SDL_SCANCODE_KP_PERIOD:
        return pc::NamedKey::Del;
    default:
        return std::nullopt;
    }
}

bool IsKeypadDigitOrPoint(SDL_Scancode scancode) {
    return (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_0) ||
           scancode == SDL_SCANCODE_KP_PERIOD;
}

KeyDown Type(std::optional<pc::Key> key) {
    return key ? KeyDown{KeyAction::TypeKey, *key} : KeyDown{};
}

} // namespace

KeyDown TranslateKeyDown(const SDL_Keysym &keysym) {
    const SDL_Keycode sym = keysym.sym;
    const Uint16 mod = keysym.mod;
    // The right Alt key is AltGr on most layouts: it makes characters, not Alt codes.
    const pc::Modifiers modifiers{(mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0,
                                  (mod & KMOD_LALT) != 0};

    switch (sym) {
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_CAPSLOCK:
    case SDLK_NUMLOCKCLEAR:
    case SDLK_SCROLLLOCK:
        return {KeyAction::ModifierDown, {}};
    case SDLK_PRINTSCREEN:
        return {KeyAction::SaveScreen, {}};
    default:
        break;
    }
    if ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && (mod & KMOD_ALT))
        return {KeyAction::ToggleFullscreen, {}};

    if (IsKeypadDigitOrPoint(keysym.scancode)) {
        const bool numLock = (mod & KMOD_NUM) != 0;
        if (numLock != modifiers.shift && !modifiers.ctrl && !modifiers.alt)
            return {KeyAction::WaitForText, {}}; // the digit comes as text
        if (const auto cursor = KeypadCursorKey(keysym.scancode))
            return Type(pc::NamedKeyCode(*cursor, {false, modifiers.ctrl, modifiers.alt}));
    }
    if (const auto named = NamedKeyOfSymbol(sym))
        return Type(pc::NamedKeyCode(*named, modifiers));
    if (sym == SDLK_SPACE && !modifiers.ctrl && !modifiers.alt)
        return {KeyAction::WaitForText, {}};
    if (sym == SDLK_SPACE)
        return Type(pc::NamedKeyCode(pc::NamedKey::Space, modifiers));

    // Character keys: with Ctrl or Alt the PC gives codes of the key, not of a character,
    // and SDL gives no text; the key's US-layout character picks the code.
    if (sym > 0 && sym < 0x80) {
        if (modifiers.ctrl || modifiers.alt)
            return Type(pc::CharacterKeyCode(static_cast<uint8_t>(sym), modifiers));
        return {KeyAction::WaitForText, {}};
    }
    if (keysym.scancode >= SDL_SCANCODE_KP_DIVIDE && keysym.scancode <= SDL_SCANCODE_KP_PLUS)
        return {KeyAction::WaitForText, {}}; // keypad / * - + come as text
    if (sym & SDLK_SCANCODE_MASK)
        return {};                       // media keys, ...: the PC has no code for them
    return {KeyAction::WaitForText, {}}; // a layout's own letter (é, ß, ...) comes as text
}

std::vector<pc::Key> TranslateText(std::string_view utf8) {
    std::vector<pc::Key> keys;
    size_t at = 0;
    while (at < utf8.size()) {
        const size_t length = pc::Utf8SequenceLength(static_cast<uint8_t>(utf8[at]));
        if (const auto code = pc::CodePage437FromUtf8(utf8.substr(at, length)))
            keys.push_back(pc::Key{*code, 0});
        at += length;
    }
    return keys;
}

} // namespace backends::window
