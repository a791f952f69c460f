// host::StreamedFile for the picture page's program, where the files live in the page's
// memory (emscripten's file system) and last only as long as the page reads them: the bytes
// are kept and written whole at Commit. The system's own writer (streamed_file.cpp) needs calls
// that this file system lacks (renameat2); nothing else can see these files meanwhile.
#include "host/streamed_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace host {

namespace detail {
class TemporaryFile {};
} // namespace detail

StreamedFile::StreamedFile() = default;
StreamedFile::~StreamedFile() = default;

Result<void> StreamedFile::Open(const std::filesystem::path &target, bool replace) {
    target_ = target;
    replace_ = replace;
    pending_.clear();
    return {};
}

void StreamedFile::Write(std::string_view bytes) {
    pending_ += bytes;
}

Result<void> StreamedFile::Commit() {
    std::FILE *file = std::fopen(target_.c_str(), "wb");
    const bool written =
        file && std::fwrite(pending_.data(), 1, pending_.size(), file) == pending_.size();
    if (file && std::fclose(file) != 0)
        return Result<void>::Failure("cannot write " + target_.string());
    if (!written)
        return Result<void>::Failure("cannot write " + target_.string() + ": " +
                                     std::strerror(errno));
    return {};
}

} // namespace host
