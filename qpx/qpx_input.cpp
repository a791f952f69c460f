/*
 * Turns a name given by a user into a PictureInput. Standard input and disk files fill the same
 * fields by different routes, and both then have their first bytes classified. The whole flag set
 * on the way decides later, in Content, whether the library reads from memory or from the disk.
 */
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

// A file's start as ReadAtOnce::Start reads it: a library's directory, or a picture's header
// and palette block, whichever is the longer.
constexpr size_t kStartBytes =
    std::max(picture::kQplDirectoryBytes, picture::kQpxHeaderBytes + picture::kPaletteBlockBytes);

// `upper` must already be in capitals, as only the name's letters are converted. No dot is asked
// for, so a file called just "qpx" matches too.
bool EndsWithExtension(const std::string &name, std::string_view upper) {
    if (name.size() < upper.size())
        return false;
    // The size test above keeps the start of this range inside the name. The cast matters because
    // toupper is undefined for negative char values.
    return std::equal(upper.begin(), upper.end(), name.end() - upper.size(), [](char u, char c) {
        return u == std::toupper(static_cast<unsigned char>(c));
    });
}

} // namespace

bool LibraryOpensName(const fs::path &file) {
    const std::string name = file.filename().string();
    return name.find('\\') == std::string::npos &&
           (EndsWithExtension(name, "QPX") || EndsWithExtension(name, "QPL"));
}

StandIn PictureInput::Content() const {
    if (whole)
        return std::span<const uint8_t>(bytes);
    // Not reached for standard input, which has no host file but is always whole.
    return hostFile;
}

host::Result<PictureInput> PreparePictureInput(const std::string &name, bool requireKnownKind,
                                               ReadAtOnce read) {
    using Prepared = host::Result<PictureInput>;
    PictureInput input;
    if (name == "-") {
        input.shownName = "standard input";
        auto bytes = ReadInput("-");
        if (!bytes)
            return Prepared::Failure(bytes.Error());
        input.bytes = std::move(*bytes);
        input.whole = true;
        input.size = input.bytes.size();
        // A made-up name with an ending the library accepts; the bytes in memory stand for it.
        input.path = "STDIN.QPX";
    } else {
        input.shownName = name;
        struct stat info {};
        // stat follows symbolic links, so a link to a regular file is accepted.
        if (::stat(name.c_str(), &info) != 0)
            return Prepared::Failure(
                "cannot read " + name + ": " +
                (errno == ENOENT ? std::string("no such file") : host::FileErrorReason(errno)));
        if (S_ISDIR(info.st_mode))
            return Prepared::Failure(name + " is a folder, not a picture or library");
        // Refused before it is opened: opening a FIFO waits for a writer.
        if (!S_ISREG(info.st_mode))
            return Prepared::Failure("cannot read " + name + ": " + NotARegularFile(info.st_mode));
        // A limit of 0 asks for the start only.
        auto file =
            ReadWholeOrStart(name, kStartBytes, read == ReadAtOnce::Whole ? kMaxInputBytes : 0);
        if (!file)
            return Prepared::Failure(file.Error());
        input.bytes = std::move(file->bytes);
        // Taken from the result rather than from `read`, since a file over the limit comes back as
        // a start even when the whole was asked for.
        input.whole = file->whole;
        input.size = file->size;
        input.hostFile = name;
        // The library is given the file's own name where it opens it, else one it opens.
        input.path = LibraryOpensName(input.hostFile) ? input.hostFile
                                                      : input.hostFile.parent_path() / "INPUT.QPX";
    }
    // At most a directory's length is looked at, even of a file read whole. kStartBytes is never
    // less than that, so both ways of reading give the same verdict. The min is needed because
    // first() must not ask for more than a short file has.
    input.verdict = ClassifyContent(
        std::span<const uint8_t>(input.bytes)
            .first(std::min<size_t>(input.bytes.size(), picture::kQplDirectoryBytes)));
    // Without requireKnownKind the input is returned all the same, and the caller finds Neither
    // and its reason in the verdict.
    if (requireKnownKind && input.verdict.kind == ContentKind::Neither)
        return Prepared::Failure(input.shownName + " is " + input.verdict.reason);
    return input;
}

} // namespace qpx
