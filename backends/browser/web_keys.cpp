#include "backends/browser/web_keys.h"

#include "pc/key_map.h"

#include <array>
#include <optional>

namespace display::web {

namespace {

struct DomKeyName {
    std::string_view key; // KeyboardEvent.key
    NamedKey named;
};

constexpr std::array<DomKeyName, 23> kDomKeyNames = {{
    {"PageUp", NamedKey::PgUp},    {"PageDown", NamedKey::PgDn},
    {"Home", NamedKey::Home},      {"End", NamedKey::End},
    {"ArrowUp", NamedKey::Up},     {"ArrowDown", NamedKey::Down},
    {"ArrowLeft", NamedKey::Left}, {"ArrowRight", NamedKey::Right},
    {"Insert", NamedKey::Ins},     {"Delete", NamedKey::Del},
    {"F1", NamedKey::F1},          {"F2", NamedKey::F2},
    {"F3", NamedKey::F3},          {"F4", NamedKey::F4},
    {"F6", NamedKey::F6},          {"F7", NamedKey::F7},
    {"F8", NamedKey::F8},          {"F9", NamedKey::F9},
    {"F10", NamedKey::F10},        {"Escape", NamedKey::Esc},
    {"Enter", NamedKey::Enter},    {"Backspace", NamedKey::Backspace},
    {" ", NamedKey::Space},
    // F5 (reload), F11 (full screen), F12 (developer tools) and Tab (the way to the page's
    // buttons without a mouse) stay the browser's.
}};

std::optional<NamedKey> NamedKeyOf(std::string_view key) {
    for (const DomKeyName &entry : kDomKeyNames)
        if (entry.key == key)
            return entry.named;
    return std::nullopt;
}

KeyDown Type(std::optional<Key> key) {
    return key ? KeyDown{KeyAction::TypeKey, *key} : KeyDown{};
}

} // namespace

KeyDown TranslateKeyDown(std::string_view key, std::string_view code, HeldModifiers held) {
    // Keys that go down without a code of their own; a pause still ends on them.
    if (key == "Shift" || key == "Control" || key == "Alt" || key == "AltGraph" ||
        key == "CapsLock" || key == "NumLock" || key == "ScrollLock")
        return {KeyAction::ModifierDown, {}};
    if (key == "PrintScreen" || code == "PrintScreen")
        return {KeyAction::SaveScreen, {}};
    if (key == "Enter" && held.alt && !held.ctrl && !held.meta)
        return {KeyAction::ToggleFullscreen, {}};
    // AltGr reports Ctrl and Alt as held on some systems: its characters are characters.
    const bool ctrl = held.ctrl && !held.altGraph;
    const bool alt = held.alt && !held.altGraph;
    if (ctrl || alt || held.meta)
        return {}; // the browser's shortcuts, which the catalogue has no use for

    // `key` already follows NumLock: the keypad gives "7" or "Home".
    if (const auto named = NamedKeyOf(key))
        return Type(NamedKeyCode(*named, {held.shift, false, false}));
    if (const auto character = CodePage437FromUtf8(key))
        return Type(CharacterKeyCode(*character, {}));
    return {}; // dead keys, Caps Lock, media keys, characters code page 437 lacks
}

std::string ScriptWordOf(std::string_view key, std::string_view code, HeldModifiers held) {
    if (TranslateKeyDown(key, code, held).action != KeyAction::TypeKey)
        return {};
    if (const auto named = NamedKeyOf(key))
        return (held.shift ? "Shift+" : "") + std::string(NameOf(*named));
    if (key == ",")
        return {};
    return std::string(key);
}

} // namespace display::web
