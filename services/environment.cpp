/*
 * Keeps a list of NAME=value strings within a fixed number of bytes. The list comes from the
 * caller or is copied from the process environment, and later changes touch only this copy.
 * Setting a string first removes the old entry of that name, then adds the new one if it has a
 * value and fits.
 */
#include "services/environment.h"

#include "services/runtime_error.h"

extern char **environ;

namespace services {

namespace {

size_t BytesOf(const std::vector<std::string> &strings) {
    size_t bytes = 0;
    // The extra byte is the terminating zero: "A=1" takes 4.
    for (const auto &s : strings)
        bytes += s.size() + 1;
    return bytes;
}

std::string_view WithoutLeadingBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    return text;
}

// Nothing after the separator but blanks, an "=" after such blanks, or a single ";" as the
// very last character.
bool ValueIsEmpty(std::string_view afterSeparator) {
    std::string_view rest = WithoutLeadingBlanks(afterSeparator);
    if (!rest.empty() && rest.front() == '=')
        rest = WithoutLeadingBlanks(rest.substr(1));
    return rest.empty() || rest == ";";
}

} // namespace

// The room is counted from strings_, as the parameter has been moved from; strings_ must therefore
// be declared before roomBytes_.
Environment::Environment(std::vector<std::string> strings)
    : strings_(std::move(strings)), roomBytes_(BytesOf(strings_) + kSpareRoomBytes) {}

Environment::Environment(std::vector<std::string> strings, size_t roomBytes)
    : strings_(std::move(strings)), roomBytes_(roomBytes) {}

Environment Environment::Inherited() {
    std::vector<std::string> strings;
    for (char **entry = environ; entry && *entry; ++entry)
        strings.emplace_back(*entry);
    return Environment(std::move(strings));
}

size_t Environment::UsedBytes() const {
    return BytesOf(strings_);
}

void Environment::SetEnvironmentString(std::string_view text, const Caller &caller) {
    const auto separator = text.find_first_of("= ");
    if (separator == std::string_view::npos || separator == 0)
        Raise(error::IllegalFunctionCall, "SetEnvironmentString", caller);
    const std::string_view name = text.substr(0, separator);
    const bool empty = ValueIsEmpty(text.substr(separator + 1));

    for (auto it = strings_.begin(); it != strings_.end(); ++it) {
        // Requiring "=" right after the name keeps PATH from matching "PATHEXT=...". The
        // comparison is case-sensitive.
        if (it->size() > name.size() && it->compare(0, name.size(), name) == 0 &&
            (*it)[name.size()] == '=') {
            strings_.erase(it);
            break;
        }
    }
    if (empty)
        return;

    const std::string_view rest = WithoutLeadingBlanks(text.substr(separator));
    std::string added(name);
    // "A 5" and "A =5" both become "A=5", while blanks after the "=" stay in the value.
    if (rest.empty() || rest.front() != '=')
        added += '=';
    added += rest;
    // Checked after the removal, so a replacement can use the bytes of the old string.
    if (UsedBytes() + added.size() + 1 > roomBytes_)
        Raise(error::OutOfMemory, "SetEnvironmentString", caller);
    strings_.push_back(std::move(added));
}

} // namespace services
