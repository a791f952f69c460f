/*
 * Turns a name, or "-", into a path the picture library can open, with a verdict on the content.
 * Standard input is copied into a temporary folder; a file whose name the library does not take
 * gets a link there, or a copy when linking fails. Both use the caller's TempFolder, made at the
 * first need and shared by later calls, so a returned path may last only as long as that folder.
 */
#include "tools/qpx_input.h"

#include "picture/picture_library.h"

#include <algorithm>
#include <cctype>
#include <fstream>

namespace tools {

namespace fs = std::filesystem;

namespace {

// The ending to look for must be given in upper case, since only the name's characters are raised.
// No dot is asked for.
bool EndsWithExtension(const std::string &name, std::string_view upper) {
    if (name.size() < upper.size())
        return false;
    return std::equal(upper.begin(), upper.end(), name.end() - upper.size(), [](char u, char c) {
        return u == std::toupper(static_cast<unsigned char>(c));
    });
}

bool MakeTemp(std::optional<TempFolder> &temp, std::string &error) {
    if (!temp)
        temp.emplace();
    if (!temp->Valid()) {
        error = "cannot make a temporary folder";
        return false;
    }
    return true;
}

std::optional<std::vector<uint8_t>> ReadHead(const fs::path &file, std::string &error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot open " + file.string() + ": not readable";
        return std::nullopt;
    }
    return ReadFileStart(file.string(), picture::kQplDirectoryBytes, error);
}

} // namespace

bool LibraryOpensName(const fs::path &file) {
    const std::string name = file.filename().string();
    return name.find('\\') == std::string::npos &&
           (EndsWithExtension(name, "QPX") || EndsWithExtension(name, "QPL"));
}

std::optional<PictureInput> PreparePictureInput(const std::string &name,
                                                std::optional<TempFolder> &temp,
                                                bool requireKnownKind, std::string &error) {
    PictureInput input;
    if (name == "-") {
        input.shownName = "standard input";
        const auto bytes = ReadInput("-", error);
        if (!bytes || !MakeTemp(temp, error))
            return std::nullopt;
        // The name is fixed, so a second read of standard input into the same folder replaces the
        // first copy.
        input.path = temp->Path() / "STDIN.QPX";
        if (!WriteOutput(input.path.string(), *bytes, true, error))
            return std::nullopt;
        input.verdict = ClassifyContent(*bytes);
    } else {
        input.shownName = name;
        std::error_code ec;
        // status follows links, so a link whose target is gone is reported as no such file.
        const auto status = fs::status(name, ec);
        if (!fs::exists(status)) {
            error = "cannot open " + name + ": no such file";
            return std::nullopt;
        }
        if (fs::is_directory(status)) {
            error = name + " is a folder, not a picture or library";
            return std::nullopt;
        }
        const auto head = ReadHead(name, error);
        if (!head)
            return std::nullopt;
        input.verdict = ClassifyContent(*head);
        input.path = name;
        if (!LibraryOpensName(input.path)) {
            if (!MakeTemp(temp, error))
                return std::nullopt;
            fs::path link;
            // The empty link forces a first pass, which tries INPUT1.QPX; the number rises while
            // the name is taken. symlink_status makes a dangling link count as taken too.
            for (int n = 1; link.empty() || fs::exists(fs::symlink_status(link)); ++n)
                link = temp->Path() / ("INPUT" + std::to_string(n) + ".QPX");
            // The target must be absolute, because a relative one would be looked up from the
            // temporary folder.
            fs::create_symlink(fs::absolute(input.path, ec), link, ec);
            if (ec)
                fs::copy_file(input.path, link, ec);
            if (ec) {
                error = "cannot open " + name + ": " + ec.message();
                return std::nullopt;
            }
            input.path = link;
        }
    }
    if (requireKnownKind && input.verdict.kind == ContentKind::Neither) {
        error = input.shownName + " is " + input.verdict.reason;
        return std::nullopt;
    }
    return input;
}

} // namespace tools
