/*
 * Reads inputs whole or in part and writes outputs, with "-" for the standard streams. Reading
 * goes through ReadUpTo, which stops at a byte limit, and InputFile closes the descriptor on every
 * way out. WriteOutput repeats the CheckWritable test itself, so a command may call CheckWritable
 * early to fail before long work and still be covered when it writes.
 */
#include "tools/qpx_io.h"

#include "display/host/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace tools {

namespace fs = std::filesystem;

namespace {

// Reads `fd` to its end or until `bytes` holds `limit` bytes, going on after short reads
// and interruptions. False with errno set.
bool ReadUpTo(int fd, std::vector<uint8_t> &bytes, size_t limit) {
    std::vector<uint8_t> chunk(1 << 16);
    while (bytes.size() < limit) {
        // Asking for no more than what is left keeps bytes from growing past limit.
        const ssize_t got = ::read(fd, chunk.data(), std::min(chunk.size(), limit - bytes.size()));
        if (got < 0) {
            // A signal that arrives before any data is no failure; the read is tried again.
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            return true;
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
    }
    return true;
}

// At most kMaxInputBytes + 1 bytes, so that a larger input shows as one.
bool ReadToEnd(int fd, std::vector<uint8_t> &bytes) {
    return ReadUpTo(fd, bytes, kMaxInputBytes + 1);
}

// An open file's descriptor, closed when the object goes.
struct InputFile {
    // -1 stands for nothing open, so the destructor leaves it alone.
    int fd = -1;
    ~InputFile() {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

std::optional<std::vector<uint8_t>> ReadInput(const std::string &path, std::string &error) {
    std::vector<uint8_t> bytes;
    if (path == "-") {
        if (!ReadToEnd(STDIN_FILENO, bytes)) {
            error = "cannot read standard input: " + display::FileErrorReason(errno);
            return std::nullopt;
        }
        if (bytes.size() > kMaxInputBytes) {
            error = "standard input holds more than 64 MB";
            return std::nullopt;
        }
        return bytes;
    }
    InputFile in;
    do
        in.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    while (in.fd < 0 && errno == EINTR);
    if (in.fd < 0) {
        error = "cannot read " + path + ": " +
                (errno == ENOENT ? "no such file" : display::FileErrorReason(errno));
        return std::nullopt;
    }
    struct stat info {};
    // The open descriptor is examined, not the path, so the type and size belong to the very file
    // that is read, even if the path is replaced meanwhile.
    if (::fstat(in.fd, &info) != 0) {
        error = "cannot read " + path + ": " + display::FileErrorReason(errno);
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        error = "cannot read " + path + ": not a file";
        return std::nullopt;
    }
    if (static_cast<uintmax_t>(info.st_size) > kMaxInputBytes) {
        error = "cannot read " + path + ": larger than 64 MB";
        return std::nullopt;
    }
    // The size was checked first, so this reserves at most 64 MB.
    bytes.reserve(static_cast<size_t>(info.st_size));
    if (!ReadToEnd(in.fd, bytes)) {
        error = "cannot read " + path + ": " + display::FileErrorReason(errno);
        return std::nullopt;
    }
    // The file may have grown since fstat. ReadToEnd stops one byte past the limit, and that extra
    // byte shows it here.
    if (bytes.size() > kMaxInputBytes) {
        error = "cannot read " + path + ": larger than 64 MB";
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::vector<uint8_t>> ReadFileStart(const std::string &path, size_t lengthBytes,
                                                  std::string &error) {
    InputFile in;
    do
        in.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    while (in.fd < 0 && errno == EINTR);
    std::vector<uint8_t> bytes;
    // Reaching the end early is a success with fewer bytes, so a caller that needs lengthBytes
    // must check the size.
    if (in.fd < 0 || !ReadUpTo(in.fd, bytes, lengthBytes)) {
        error = "cannot read " + path + ": " + display::FileErrorReason(errno);
        return std::nullopt;
    }
    return bytes;
}

bool CheckWritable(const std::string &path, bool force, std::string &error) {
    if (path == "-")
        return true;
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        error = path + " is a folder; name a file to write";
        return false;
    }
    // symlink_status looks at the link itself, so even a link to nothing counts as existing and is
    // not replaced without force.
    if (!force && fs::exists(fs::symlink_status(path, ec))) {
        error = path + " exists already (give --force to overwrite it)";
        return false;
    }
    return true;
}

bool WriteOutput(const std::string &path, std::span<const uint8_t> bytes, bool force,
                 std::string &error) {
    if (path == "-") {
        const auto written = display::WriteStandardOutput(bytes);
        error = written.Error();
        return static_cast<bool>(written);
    }
    if (!CheckWritable(path, force, error))
        return false;
    if (force) {
        const auto written = display::WriteFileAtomically(path, bytes);
        error = written.Error();
        return static_cast<bool>(written);
    }
    // Without --force a file that appears while the bytes are written is not replaced.
    const auto written = display::WriteNewFileAtomically(path, bytes);
    if (!written) {
        error = written.Error();
        return false;
    }
    // CheckWritable found the path free, but another process can create it before the new file is
    // put in place; this catches that case.
    if (*written == display::NewFile::AlreadyExists) {
        error = path + " exists already (give --force to overwrite it)";
        return false;
    }
    return true;
}

TempFolder::TempFolder() {
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "qpx-XXXXXX").string();
    if (ec)
        pattern = "/tmp/qpx-XXXXXX";
    // mkdtemp fills in the X's inside pattern and creates the folder. When it fails, path_ stays
    // empty, which is what Valid reports.
    if (mkdtemp(pattern.data()))
        path_ = pattern;
}

TempFolder::~TempFolder() {
    // Without a folder of its own there is nothing to remove. Errors are dropped, as a destructor
    // has nobody to report them to.
    if (!path_.empty()) {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
}

} // namespace tools
