/*
 * Appends JSON text to one string as the calls arrive, so they must come in document order.
 * BeforeValue runs ahead of each key and value and settles the comma, from a stack with one flag
 * for each open object or array. Begin calls push a flag and End calls pop it, so the two must
 * pair up.
 */
#include "tools/json_writer.h"

#include <cstdio>

namespace tools {

void JsonWriter::BeforeValue() {
    // The key has already settled the comma: Key("a"), Number(1), Key("b") gives "a":1,"b": with
    // one comma.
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
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            text_ += '\\';
            text_ += ch;
        } else if (c < 0x20 || c >= 0x7F) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
            text_ += buffer;
        } else {
            text_ += ch;
        }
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
    // Needs an open object: popping an empty vector is undefined.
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

} // namespace tools
