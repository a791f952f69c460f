#include "qpx/qpx_input.h"

#include "host/atomic_file.h"
#include "picture/picture_library.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace qpx {

namespace fs = std::filesystem;

namespace {

bool EndsWithExtension(const std::string &name, std::string_view upper) {
    if (name.size() < upper.size())
        return false;
    return std::equal(upper.begin(), upper.end(), name.end() - upper.size(), [](char u, char c) {
        return u == std::toupper(static_cast<unsigned char>(c));
    });
}

host::Result<void> MakeTemp(std::optional<TempFolder> &temp) {
    if (!temp)
        temp.emplace();
    if (!temp->Valid())
        return host::Result<void>::Failure("cannot make a temporary folder");
    return {};
}

} // namespace

bool LibraryOpensName(const fs::path &file) {
    const std::string name = file.filename().string();
    return name.find('\\') == std::string::npos &&
           (EndsWithExtension(name, "QPX") || EndsWithExtension(name, "QPL"));
}

host::Result<PictureInput> PreparePictureInput(const std::string &name,
                                               std::optional<TempFolder> &temp,
                                               bool requireKnownKind) {
    using Prepared = host::Result<PictureInput>;
    PictureInput input;
    if (name == "-") {
        input.shownName = "standard input";
        const auto bytes = ReadInput("-");
        if (!bytes)
            return Prepared::Failure(bytes.Error());
        if (const auto made = MakeTemp(temp); !made)
            return Prepared::Failure(made.Error());
        input.path = temp->Path() / "STDIN.QPX";
        if (const auto written = WriteOutput(input.path.string(), *bytes, true); !written)
            return Prepared::Failure(written.Error());
        input.verdict = ClassifyContent(*bytes);
    } else {
        input.shownName = name;
        std::error_code ec;
        struct stat info {};
        if (::stat(name.c_str(), &info) != 0)
            return Prepared::Failure(
                "cannot read " + name + ": " +
                (errno == ENOENT ? std::string("no such file") : host::FileErrorReason(errno)));
        if (S_ISDIR(info.st_mode))
            return Prepared::Failure(name + " is a folder, not a picture or library");
        // Refused before it is opened: opening a FIFO waits for a writer.
        if (!S_ISREG(info.st_mode))
            return Prepared::Failure("cannot read " + name + ": " + NotARegularFile(info.st_mode));
        const auto head = ReadFileStart(name, picture::kQplDirectoryBytes);
        if (!head)
            return Prepared::Failure(head.Error());
        input.verdict = ClassifyContent(*head);
        input.path = name;
        if (!LibraryOpensName(input.path)) {
            if (const auto made = MakeTemp(temp); !made)
                return Prepared::Failure(made.Error());
            fs::path link;
            for (int n = 1; link.empty() || fs::exists(fs::symlink_status(link)); ++n)
                link = temp->Path() / ("INPUT" + std::to_string(n) + ".QPX");
            fs::create_symlink(fs::absolute(input.path, ec), link, ec);
            if (ec)
                fs::copy_file(input.path, link, ec);
            if (ec)
                return Prepared::Failure("cannot read " + name + ": " + ec.message());
            input.path = link;
        }
    }
    if (requireKnownKind && input.verdict.kind == ContentKind::Neither)
        return Prepared::Failure(input.shownName + " is " + input.verdict.reason);
    return input;
}

} // namespace qpx
