#include "qpx/qpx_io.h"

#include "host/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace qpx {

namespace fs = std::filesystem;
using host::Result;
using BytesRead = Result<std::vector<uint8_t>>;

namespace {

// Reads `fd` to its end or until `bytes` holds `limit` bytes, going on after short reads
// and interruptions; the bytes go straight into `bytes`, into the room reserved in it first
// (a file whose length is known then takes one read and the one that finds its end). False
// with errno set.
bool ReadUpTo(int fd, std::vector<uint8_t> &bytes, size_t limit) {
    while (bytes.size() < limit) {
        const size_t room = bytes.capacity() - bytes.size();
        const size_t want = std::min(room > 0 ? room : size_t{1} << 16, limit - bytes.size());
        const size_t had = bytes.size();
        bytes.resize(had + want);
        const ssize_t got = ::read(fd, bytes.data() + had, want);
        bytes.resize(had + static_cast<size_t>(std::max<ssize_t>(got, 0)));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            return true;
    }
    return true;
}

// At most kMaxInputBytes + 1 bytes, so that a larger input shows as one.
bool ReadToEnd(int fd, std::vector<uint8_t> &bytes) {
    return ReadUpTo(fd, bytes, kMaxInputBytes + 1);
}

// An open file's descriptor, closed when the object goes.
struct InputFile {
    int fd = -1;
    ~InputFile() {
        if (fd >= 0)
            ::close(fd);
    }
};

// Opens `path` for reading only when it is a regular file. It is opened without waiting
// (a FIFO would otherwise hold the open until a writer came, for good when none does) and
// told by what was opened, so a name swapped meanwhile cannot slip past.
Result<void> OpenRegularFile(const std::string &path, InputFile &in, struct stat &info) {
    do
        in.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    while (in.fd < 0 && errno == EINTR);
    if (in.fd < 0)
        return Result<void>::Failure(
            "cannot read " + path + ": " +
            (errno == ENOENT ? "no such file" : host::FileErrorReason(errno)));
    if (::fstat(in.fd, &info) != 0)
        return Result<void>::Failure("cannot read " + path + ": " + host::FileErrorReason(errno));
    if (!S_ISREG(info.st_mode))
        return Result<void>::Failure("cannot read " + path + ": " + NotARegularFile(info.st_mode));
    ::fcntl(in.fd, F_SETFL, ::fcntl(in.fd, F_GETFL) & ~O_NONBLOCK);
    return {};
}

} // namespace

std::string NotARegularFile(unsigned mode) {
    switch (mode & S_IFMT) {
    case S_IFDIR:
        return "it is a folder, not a file";
    case S_IFIFO:
        return "it is a FIFO (a named pipe), not a file";
    case S_IFCHR:
    case S_IFBLK:
        return "it is a device, not a file";
    case S_IFSOCK:
        return "it is a socket, not a file";
    default:
        return "it is not a regular file";
    }
}

BytesRead ReadInput(const std::string &path) {
    std::vector<uint8_t> bytes;
    if (path == "-") {
        if (!ReadToEnd(STDIN_FILENO, bytes))
            return BytesRead::Failure("cannot read standard input: " +
                                      host::FileErrorReason(errno));
        if (bytes.size() > kMaxInputBytes)
            return BytesRead::Failure("standard input holds more than 64 MB");
        return bytes;
    }
    InputFile in;
    struct stat info {};
    if (const Result<void> opened = OpenRegularFile(path, in, info); !opened)
        return BytesRead::Failure(opened.Error());
    if (static_cast<uintmax_t>(info.st_size) > kMaxInputBytes)
        return BytesRead::Failure("cannot read " + path + ": larger than 64 MB");
    bytes.reserve(static_cast<size_t>(info.st_size) + 1); // + 1: the read that finds the end
    if (!ReadToEnd(in.fd, bytes))
        return BytesRead::Failure("cannot read " + path + ": " + host::FileErrorReason(errno));
    if (bytes.size() > kMaxInputBytes)
        return BytesRead::Failure("cannot read " + path + ": larger than 64 MB");
    return bytes;
}

BytesRead ReadFileStart(const std::string &path, size_t lengthBytes) {
    auto read = ReadWholeOrStart(path, lengthBytes, 0);
    if (!read)
        return BytesRead::Failure(read.Error());
    return std::move(read->bytes);
}

Result<FileBytes> ReadWholeOrStart(const std::string &path, size_t startBytes,
                                   uintmax_t wholeUpTo) {
    using Read = Result<FileBytes>;
    InputFile in;
    struct stat info {};
    if (const Result<void> opened = OpenRegularFile(path, in, info); !opened)
        return Read::Failure(opened.Error());
    FileBytes file;
    file.size = static_cast<uintmax_t>(info.st_size);
    file.whole = wholeUpTo > 0 && file.size <= wholeUpTo;
    if (file.whole)
        file.bytes.reserve(static_cast<size_t>(file.size) + 1);
    // A file that grows past the limit while it is read is read to the limit and one byte
    // more, and is then taken by its start.
    const size_t limit = file.whole ? static_cast<size_t>(wholeUpTo) + 1 : startBytes;
    if (!ReadUpTo(in.fd, file.bytes, limit))
        return Read::Failure("cannot read " + path + ": " + host::FileErrorReason(errno));
    if (file.whole && file.bytes.size() > wholeUpTo) {
        file.whole = false;
        file.bytes.resize(std::min(file.bytes.size(), startBytes));
    }
    if (file.whole)
        file.size = file.bytes.size();
    return file;
}

namespace {

std::string ExistsAlready(const std::string &path) {
    return path + " exists already (give --force to overwrite it)";
}

} // namespace

Result<void> CheckWritable(const std::string &path, bool force) {
    if (path == "-")
        return {};
    std::error_code ec;
    if (fs::is_directory(path, ec))
        return Result<void>::Failure(path + " is a folder; name a file to write");
    if (!force && host::WouldReplaceRegularFile(path))
        return Result<void>::Failure(ExistsAlready(path));
    return {};
}

Result<void> WriteOutput(const std::string &path, std::span<const uint8_t> bytes, bool force) {
    if (path == "-")
        return host::WriteStandardOutput(bytes);
    if (Result<void> writable = CheckWritable(path, force); !writable)
        return writable;
    if (force)
        return host::WriteFileAtomically(path, bytes);
    // Without --force a file that appears while the bytes are written is not replaced; a
    // device or FIFO is written through all the same.
    const Result<host::NewFile> written = host::WriteFileUnlessRegularFileExists(path, bytes);
    if (!written)
        return Result<void>::Failure(written.Error());
    if (*written == host::NewFile::AlreadyExists)
        return Result<void>::Failure(ExistsAlready(path));
    return {};
}

} // namespace qpx
