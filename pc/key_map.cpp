// The key code table of the PC keyboard interface (INT 16h, enhanced keyboard), for the
// keys the catalogue and its tools can be driven with.
#include "pc/key_map.h"

#include "host/ascii_case.h"
#include "pc/clock.h"
#include "pc/code_page_437.h"

#include <array>
#include <tuple>

namespace pc {

namespace {

// A pair of zeros stands for "no code": Defined turns it into an empty optional, while
// ParseKeyWord hands the same pair out as a valid result for keys that give no code.
constexpr Key None{0, 0};
constexpr Key Ch(uint8_t c) {
    return Key{c, 0};
}
// Character 0 tells a program to look at the extended code instead, so no plain character may be
// 0; CharacterKeyCode refuses it for that reason.
constexpr Key Ext(uint8_t e) {
    return Key{0, e};
}

// One row per NamedKey, with a code for each modifier column. NamedKeyCode and NameOf index the
// table by the enumerator's value and FindNamedKey casts the row number back, so rows and
// enumerators must stay in the same order and number.
struct NamedKeyCodes {
    std::string_view name;
    Key plain, shift, ctrl, alt;
};

// Shift with a grey cursor key gives the same code as the key alone.
constexpr std::array<NamedKeyCodes, 27> kNamedKeys = {{
    {"PgUp", Ext(73), Ext(73), Ext(132), Ext(153)},
    {"PgDn", Ext(81), Ext(81), Ext(118), Ext(161)},
    {"Home", Ext(71), Ext(71), Ext(119), Ext(151)},
    {"End", Ext(79), Ext(79), Ext(117), Ext(159)},
    {"Up", Ext(72), Ext(72), Ext(141), Ext(152)},
    {"Down", Ext(80), Ext(80), Ext(145), Ext(160)},
    {"Left", Ext(75), Ext(75), Ext(115), Ext(155)},
    {"Right", Ext(77), Ext(77), Ext(116), Ext(157)},
    {"Ins", Ext(82), Ext(82), Ext(146), Ext(162)},
    {"Del", Ext(83), Ext(83), Ext(147), Ext(163)},
    {"F1", Ext(59), Ext(84), Ext(94), Ext(104)},
    {"F2", Ext(60), Ext(85), Ext(95), Ext(105)},
    {"F3", Ext(61), Ext(86), Ext(96), Ext(106)},
    {"F4", Ext(62), Ext(87), Ext(97), Ext(107)},
    {"F5", Ext(63), Ext(88), Ext(98), Ext(108)},
    {"F6", Ext(64), Ext(89), Ext(99), Ext(109)},
    {"F7", Ext(65), Ext(90), Ext(100), Ext(110)},
    {"F8", Ext(66), Ext(91), Ext(101), Ext(111)},
    {"F9", Ext(67), Ext(92), Ext(102), Ext(112)},
    {"F10", Ext(68), Ext(93), Ext(103), Ext(113)},
    {"F11", Ext(133), Ext(135), Ext(137), Ext(139)},
    {"F12", Ext(134), Ext(136), Ext(138), Ext(140)},
    {"Esc", Ch(27), Ch(27), Ch(27), Ext(1)},
    {"Enter", Ch(13), Ch(13), Ch(10), Ext(28)},
    {"Space", Ch(32), Ch(32), Ch(32), Ch(32)},
    {"Tab", Ch(9), Ext(15), Ext(148), Ext(165)},
    {"Backspace", Ch(8), Ch(8), Ch(127), Ext(14)},
}};

// Scan codes of the US layout's character keys: what Alt with the key gives.
constexpr std::string_view kScanRow1 = "1234567890-="; // Alt: 120-131
// A character's scan code is its row's start in kLetterScanStarts plus its position: "d" is at 2
// in the row that starts at 30, so 32. The numbers run on only within a row, so each row needs its
// own start.
constexpr std::string_view kLettersByScanCode[] = {
    "qwertyuiop[]", // 16-27
    "asdfghjkl;'`", // 30-41
    "\\zxcvbnm,./", // 43-53
};
constexpr uint8_t kLetterScanStarts[] = {16, 30, 43};

// The two strings pair up by position: the character at index i here becomes kShifted[i] with
// Shift, so an insertion in one needs its partner at the same place in the other.
constexpr std::string_view kUnshifted = "1234567890-=[]\\;',./`";
constexpr std::string_view kShifted = "!@#$%^&*()_+{}|:\"<>?~";

std::optional<Key> Defined(Key key) {
    if (key == None)
        return std::nullopt;
    return key;
}

// Expects letters already in lower case, as CharacterKeyCode passes them. The digit row is
// searched first and gives 120 plus the position ("3" gives 122). The tables hold unshifted
// characters only, so "!" gives nothing.
std::optional<uint8_t> AltScanCode(uint8_t c) {
    if (const size_t at = kScanRow1.find(static_cast<char>(c)); at != std::string_view::npos)
        return static_cast<uint8_t>(120 + at);
    for (int row = 0; row < 3; ++row)
        if (const size_t at = kLettersByScanCode[row].find(static_cast<char>(c));
            at != std::string_view::npos)
            return static_cast<uint8_t>(kLetterScanStarts[row] + at);
    return std::nullopt;
}

bool TakePrefix(std::string_view &word, std::string_view prefix) {
    // A prefix counts only if something follows it, so "Ctrl++" leaves the key "+", while "Ctrl+"
    // alone stays whole and is later refused as a key. On failure `word` is unchanged.
    if (word.size() <= prefix.size() ||
        !host::EqualsIgnoringCase(word.substr(0, prefix.size()), prefix))
        return false;
    word.remove_prefix(prefix.size());
    return true;
}

} // namespace

std::optional<Key> NamedKeyCode(NamedKey key, Modifiers modifiers) {
    const NamedKeyCodes &codes = kNamedKeys[static_cast<size_t>(key)];
    if (modifiers.alt)
        return Defined(codes.alt);
    if (modifiers.ctrl)
        return Defined(codes.ctrl);
    return Defined(modifiers.shift ? codes.shift : codes.plain);
}

std::optional<Key> CharacterKeyCode(uint8_t character, Modifiers modifiers) {
    // `c` is the key, folded to lower case for the lookups; `character` keeps the case as typed,
    // so "A" without modifiers still gives "A".
    uint8_t c = character;
    if (c >= 'A' && c <= 'Z')
        c = static_cast<uint8_t>(c - 'A' + 'a');
    const bool letter = c >= 'a' && c <= 'z';
    if (modifiers.alt) {
        const auto scan = AltScanCode(c);
        return scan ? std::optional<Key>(Ext(*scan)) : std::nullopt;
    }
    if (modifiers.ctrl) {
        // Ctrl+C gives 3: "c" is two past "a", plus 1.
        if (letter)
            return Ch(static_cast<uint8_t>(c - 'a' + 1));
        // These are the ASCII control codes after 26. Ctrl+2 would be code 0, which cannot be told
        // from an extended key, so it has the extended code 3. The remaining digits and
        // punctuation give nothing.
        switch (c) {
        case '[':
            return Ch(27);
        case '\\':
            return Ch(28);
        case ']':
            return Ch(29);
        case '6':
            return Ch(30);
        case '-':
            return Ch(31);
        case '2':
            return Ext(3);
        default:
            return std::nullopt;
        }
    }
    // Key{0, 0} would read as a key without a code, so character 0 is turned away before it can be
    // returned as one.
    if (character == 0)
        return std::nullopt;
    if (!modifiers.shift)
        return Ch(character);
    if (letter)
        return Ch(static_cast<uint8_t>(c - 'a' + 'A'));
    // Characters without a partner in kShifted, such as "!" or those from 128 up, fall through and
    // come back unchanged.
    if (const size_t at = kUnshifted.find(static_cast<char>(c)); at != std::string_view::npos)
        return Ch(static_cast<uint8_t>(kShifted[at]));
    return Ch(character);
}

std::string_view NameOf(NamedKey key) {
    return kNamedKeys[static_cast<size_t>(key)].name;
}

std::optional<NamedKey> FindNamedKey(std::string_view name) {
    for (size_t i = 0; i < kNamedKeys.size(); ++i)
        if (host::EqualsIgnoringCase(kNamedKeys[i].name, name))
            return static_cast<NamedKey>(i);
    return std::nullopt;
}

std::optional<uint8_t> CodePage437FromUtf8(std::string_view text) {
    const auto decoded = DecodeUtf8Character(text);
    if (!decoded)
        return std::nullopt;
    const char32_t c = *decoded;
    if (c >= 0x20 && c < 0x7F)
        return static_cast<uint8_t>(c); // the printable ASCII range is the same
    // Only the upper half is searched; control characters and 7Fh match neither range and give
    // nothing.
    for (int code = 0x80; code < 256; ++code)
        if (kCodePage437[code] == c)
            return static_cast<uint8_t>(code);
    return std::nullopt;
}

namespace {

constexpr std::string_view kCodelessKeys[] = {"Shift",   "Ctrl",       "Alt",  "CapsLock",
                                              "NumLock", "ScrollLock", "PrtSc"};

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

std::string NotAKey(std::string_view word, std::string_view why) {
    return std::string(1, '"').append(word).append("\" ").append(why);
}

// "@+0.5s", "@+9t", "@55t", "@3s": the timing and its ticks, or nothing.
std::optional<std::pair<ScriptTiming, uint32_t>> ParseTimeWord(std::string_view word) {
    // The shortest time word is "@", one digit and a unit. The length is checked again once a "+"
    // is gone, so that "@+t" is refused.
    if (word.size() < 3 || word[0] != '@')
        return std::nullopt;
    std::string_view rest = word.substr(1);
    ScriptTiming timing = ScriptTiming::SinceStart;
    if (rest[0] == '+') {
        timing = ScriptTiming::AfterPrevious;
        rest.remove_prefix(1);
    }
    if (rest.size() < 2)
        return std::nullopt;
    const char unit = rest.back();
    rest.remove_suffix(1);
    double whole = 0, fraction = 0, scale = 1;
    bool digits = false, point = false;
    for (const char c : rest) {
        // One decimal point is allowed, and only in seconds, because ticks are whole: "@9.5t" is
        // refused.
        if (c == '.' && !point && unit == 's') {
            point = true;
        } else if (c >= '0' && c <= '9') {
            digits = true;
            // `scale` shrinks tenfold before each use, so the digits of ".25" add 0.2 and then
            // 0.05.
            if (point)
                fraction += (c - '0') * (scale /= 10);
            else
                whole = whole * 10 + (c - '0');
        } else {
            return std::nullopt;
        }
    }
    // Keeps the cast to uint32_t below in range; a number with too many digits grows past this
    // limit as a double and is refused instead of wrapping.
    constexpr double kLongestTicks = 1e9;
    // The added half makes the truncating cast round to the nearest tick: at 18.2 ticks a second
    // "@3s" is 54.6, plus 0.5 is 55.1, so 55.
    double ticks = unit == 't' ? whole : (whole + fraction) * kTicksPerSecond + 0.5;
    if (!digits || (unit != 't' && unit != 's') || ticks > kLongestTicks)
        return std::nullopt;
    return std::pair{timing, static_cast<uint32_t>(ticks)};
}

// A key word without its time: modifiers, then a name, a codeless name or a character.
std::optional<Key> ParseKeyWord(std::string_view word, std::string &error) {
    std::string_view rest = word;
    Modifiers modifiers;
    // Passes repeat until one strips nothing, which lets the prefixes come in any order:
    // "Alt+Shift+F1" loses Alt+ in the first pass and Shift+ in the second.
    for (bool more = true; more;) {
        more = false;
        if (TakePrefix(rest, "Shift+"))
            modifiers.shift = more = true;
        if (TakePrefix(rest, "Ctrl+"))
            modifiers.ctrl = more = true;
        if (TakePrefix(rest, "Alt+"))
            modifiers.alt = more = true;
    }
    // Names are tried before single characters. A codeless key returns at once with a zero pair,
    // dropping any modifiers, so that it misses the error below, which is for known keys whose
    // combination has no code, such as Ctrl+1.
    std::optional<Key> key;
    if (const auto named = FindNamedKey(rest))
        key = NamedKeyCode(*named, modifiers);
    else if (IsCodelessKeyName(rest))
        return Key{};
    else if (const auto character = CodePage437FromUtf8(rest))
        key = CharacterKeyCode(*character, modifiers);
    else {
        error = NotAKey(word, "is not a key");
        return std::nullopt;
    }
    if (!key)
        error = NotAKey(word, "gives no key code on a PC");
    return key;
}

} // namespace

bool IsCodelessKeyName(std::string_view name) {
    for (const std::string_view codeless : kCodelessKeys)
        if (host::EqualsIgnoringCase(codeless, name))
            return true;
    return false;
}

// Words are taken left to right, and a time word is held until the next key takes it. The first
// bad word ends the parse and discards the keys read so far; a script of blanks alone gives an
// empty list, not a failure.
std::optional<std::vector<ScriptKey>> ParseKeyScript(std::string_view script, std::string &error) {
    std::vector<ScriptKey> keys;
    std::optional<std::pair<ScriptTiming, uint32_t>> time;
    std::string_view timeWord; // not empty while a time word waits for its key
    size_t at = 0;
    while (at < script.size()) {
        if (IsBlank(script[at])) {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < script.size() && !IsBlank(script[end]))
            ++end;
        const std::string_view word = script.substr(at, end - at);
        at = end;

        // A lone "@" is the character key, not a time.
        if (word.size() > 1 && word[0] == '@') {
            if (!timeWord.empty()) {
                error = NotAKey(timeWord, "is not followed by a key");
                return std::nullopt;
            }
            time = ParseTimeWord(word);
            if (!time) {
                error = NotAKey(word, "is no time: write @+0.5s, @+9t, @55t or @3s");
                return std::nullopt;
            }
            timeWord = word;
            continue;
        }
        // The motion comes before the modifiers: "hold:Shift+F1" is read, "Shift+hold:F1" is not a
        // key. `word` stays whole for the entry's text.
        std::string_view keyWord = word;
        KeyMotion motion = KeyMotion::Press;
        if (TakePrefix(keyWord, "hold:"))
            motion = KeyMotion::Down;
        else if (TakePrefix(keyWord, "release:"))
            motion = KeyMotion::Up;
        const auto key = ParseKeyWord(keyWord, error);
        if (!key)
            return std::nullopt;
        ScriptKey entry{*key, std::string(word), ScriptTiming::WhenAwaited, 0, motion};
        // Clearing `timeWord` confines the time to this one key; `time` keeps its old value, so
        // `timeWord` alone tells whether a time is pending.
        if (!timeWord.empty()) {
            std::tie(entry.timing, entry.ticks) = time.value();
            entry.text = std::string(timeWord) + " " + entry.text;
            timeWord = {};
        }
        keys.push_back(std::move(entry));
    }
    if (!timeWord.empty()) {
        error = NotAKey(timeWord, "is not followed by a key");
        return std::nullopt;
    }
    return keys;
}

std::string DescribeKey(Key key) {
    if (key == Key{})
        return "(no code)";
    // Space is left out here so that the table below can name it "Space" rather than show a blank.
    if (key.extended == 0 && key.character > ' ' && key.character < 0x7F)
        return std::string(1, static_cast<char>(key.character));
    // Only the plain column is compared, so Shift+F1 reads "code 0,84". Keys that share a code
    // share the name: Ctrl+M gives 13 and reads "Enter".
    for (const auto &named : kNamedKeys)
        if (named.plain == key)
            return std::string(named.name);
    if (key.extended == 0)
        return "code " + std::to_string(key.character);
    return "code 0," + std::to_string(key.extended);
}

} // namespace pc
