#include "backends/browser/web_keys.h"

#include "pc/key_map.h"

#include <array>
#include <optional>

namespace backends::browser {

namespace {

struct DomKeyName {
    std::string_view key; // KeyboardEvent.key
    pc::NamedKey named;
};

constexpr std::array<DomKeyName, 23> kDomKeyNames = {{
    {"PageUp", pc::NamedKey::PgUp},    {"PageDown", pc::NamedKey::PgDn},
    {"Home", pc::NamedKey::Home},      {"End", pc::NamedKey::End},
    {"ArrowUp", pc::NamedKey::Up},     {"ArrowDown", pc::NamedKey::Down},
    {"ArrowLeft", pc::NamedKey::Left}, {"ArrowRight", pc::NamedKey::Right},
    {"Insert", pc::NamedKey::Ins},     {"Delete", pc::NamedKey::Del},
    {"F1", pc::NamedKey::F1},          {"F2", pc::NamedKey::F2},
    {"F3", pc::NamedKey::F3},          {"F4", pc::NamedKey::F4},
    {"F6", pc::NamedKey::F6},          {"F7", pc::NamedKey::F7},
    {"F8", pc::NamedKey::F8},          {"F9", pc::NamedKey::F9},
    {"F10", pc::NamedKey::F10},        {"Escape", pc::NamedKey::Esc},
    {"Enter", pc::NamedKey::Enter},    {"Backspace", pc::NamedKey::Backspace},
    {" ", pc::NamedKey::Space},
    // F5 (reload), F11 (full screen), F12 (developer tools) and Tab (the way to the page's
    // buttons without a mouse) stay the browser's.
}};

std::optional<pc::NamedKey> NamedKeyOf(std::string_view key) {
    for (const DomKeyName &entry : kDomKeyNames)
        if (entry.key == key)
            return entry.named;
    return std::nullopt;
}

KeyDown Type(std::optional<pc::Key> key) {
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
        return Type(pc::NamedKeyCode(*named, {held.shift, false, false}));
    if (const auto character = pc::CodePage437FromUtf8(key))
        return Type(pc::CharacterKeyCode(*character, {}));
    return {}; // dead keys, Caps Lock, media keys, characters code page 437 lacks
}

std::string ScriptWordOf(std::string_view key, std::string_view code, HeldModifiers held) {
    if (TranslateKeyDown(key, code, held).action != KeyAction::TypeKey)
        return {};
    if (const auto named = NamedKeyOf(key))
        return (held.shift ? "Shift+" : "") + std::string(pc::NameOf(*named));
    if (key == ",")
        return {};
    return std::string(key);
}

} // namespace backends::browser
