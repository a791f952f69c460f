#include "tools/output_names.h"

#include <cctype>

namespace tools {

namespace {

std::string Folded(const std::string &path) {
    std::string out = path;
    for (char &c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

std::string FileNameOfPicture(const std::string &name) {
    std::string out;
    for (const unsigned char c : name)
        out += (std::isalnum(c) || c == '-' || c == '_') ? static_cast<char>(c) : '_';
    return out.empty() ? "_" : out;
}

bool OutputNames::Taken(const std::string &path) const {
    const std::string folded = Folded(path);
    if (files_.count(folded) || folders_.count(folded))
        return true;
    for (size_t slash = folded.find('/'); slash != std::string::npos;
         slash = folded.find('/', slash + 1))
        if (files_.count(folded.substr(0, slash)))
            return true;
    return false;
}

std::string OutputNames::Reserve(const std::string &stem, const std::string &extension) {
    std::string path = stem + extension;
    for (int n = 2; Taken(path); ++n)
        path = stem + "-" + std::to_string(n) + extension;
    const std::string folded = Folded(path);
    files_.insert(folded);
    for (size_t slash = folded.find('/'); slash != std::string::npos;
         slash = folded.find('/', slash + 1))
        folders_.insert(folded.substr(0, slash));
    return path;
}

} // namespace tools
