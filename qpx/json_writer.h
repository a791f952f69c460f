#pragma once
// A small writer of compact JSON, for qpx's reports and manifests: no spaces, keys in the
// order written. Strings are written as UTF-8, as they are; a control character, and a
// byte that is not part of a valid UTF-8 character, is written as \u00XX (the byte read
// as Latin-1), so that the text is always valid JSON. Callers that must get every byte
// back write names in the form of qpx/name_text.h, which is valid UTF-8.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qpx {

class JsonWriter {
public:
    JsonWriter &BeginObject();
    JsonWriter &EndObject();
    JsonWriter &BeginArray();
    JsonWriter &EndArray();
    // The key of the next value inside an object.
    JsonWriter &Key(std::string_view key);
    JsonWriter &String(std::string_view value);
    JsonWriter &Number(int64_t value);
    JsonWriter &Bool(bool value);
    JsonWriter &Null();

    // The text written so far; whole once every object and array is ended.
    const std::string &Text() const { return text_; }
    // The text written since the last call, given back and let go of, so that a long
    // document can be written out as it is made; what is open stays open.
    std::string TakeText() { return std::exchange(text_, {}); }

private:
    void BeforeValue();
    void WriteQuoted(std::string_view s);

    std::string text_;
    std::vector<bool> empty_; // one for each open object or array: nothing in it yet
    bool afterKey_ = false;
};

} // namespace qpx
