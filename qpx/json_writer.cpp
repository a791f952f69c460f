/*
 * Builds JSON by appending to one string, with calls that return the writer so that they chain.
 * Keys, values and the starts of containers go through BeforeValue, which places the commas by
 * means of empty_, a stack with one flag for an open container. Callers must pair each Begin with
 * its End and follow each Key with a value.
 */
#include "qpx/json_writer.h"

#include "qpx/name_text.h"

#include <cstdio>

namespace qpx {

void JsonWriter::BeforeValue() {
    // A value after its key takes no comma, since the key has already had it: the second key in
    // {"a":1,"b":2} wrote the comma, not the 2.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!empty_.empty()) {
        if (!empty_.back())
            text_ += ',';
        empty_.back() = false;
    }
}

void JsonWriter::WriteQuoted(std::string_view s) {
    text_ += '"';
    for (size_t at = 0; at < s.size();) {
        const auto c = static_cast<unsigned char>(s[at]);
        const size_t length = ValidUtf8LengthAt(s, at);
        if (c == '"' || c == '\\') {
            text_ += '\\';
            text_ += s[at];
        } else if (c < 0x20 || length == 0) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
            text_ += buffer;
        } else {
            text_.append(s.substr(at, length));
            at += length;
            continue;
        }
        ++at;
    }
    text_ += '"';
}

JsonWriter &JsonWriter::BeginObject() {
    BeforeValue();
    text_ += '{';
    empty_.push_back(true);
    return *this;
}

JsonWriter &JsonWriter::EndObject() {
    text_ += '}';
    // The parent's flag was cleared when this object began, so whatever follows it there gets a
    // comma.
    empty_.pop_back();
    return *this;
}

JsonWriter &JsonWriter::BeginArray() {
    BeforeValue();
    text_ += '[';
    empty_.push_back(true);
    return *this;
}

JsonWriter &JsonWriter::EndArray() {
    text_ += ']';
    empty_.pop_back();
    return *this;
}

JsonWriter &JsonWriter::Key(std::string_view key) {
    BeforeValue();
    WriteQuoted(key);
    text_ += ':';
    afterKey_ = true;
    return *this;
}

JsonWriter &JsonWriter::String(std::string_view value) {
    BeforeValue();
    WriteQuoted(value);
    return *this;
}

JsonWriter &JsonWriter::Number(int64_t value) {
    BeforeValue();
    text_ += std::to_string(value);
    return *this;
}

JsonWriter &JsonWriter::Bool(bool value) {
    BeforeValue();
    text_ += value ? "true" : "false";
    return *this;
}

JsonWriter &JsonWriter::Null() {
    BeforeValue();
    text_ += "null";
    return *this;
}

} // namespace qpx
