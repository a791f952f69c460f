#pragma once
// A small writer of compact JSON, for qpx's reports and manifests: no spaces, keys in the
// order written. Strings are byte strings (names from pictures are code page 437, not
// UTF-8): a byte outside printable ASCII is written as \u00XX.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tools {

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

} // namespace tools
