// DOS file handles on host file descriptors.
#include "dos/dos_files.h"

#include "dos/case_blind_names.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace dos {

namespace {

// Slot() takes this value alone for a free slot. kInMemory is negative as well, so a test for fd
// >= 0 finds just the handles that have a descriptor to close.
constexpr int kClosed = -1;
constexpr int kInMemory = -2; // a handle on bytes held in memory: no host descriptor

std::string Upper(std::string_view name) {
    std::string upper(name);
    // Changes ASCII letters only; any other byte is compared as it stands.
    for (char &c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

// lstat does not follow links, so a symbolic link counts as an entry even when its target is gone.
bool Exists(const std::string &path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// The entry of `directory` that is spelt `part` without regard to case; `part` itself when
// there is none (the open then fails as DOS would).
std::string MatchPart(const std::string &directory, std::string_view part) {
    const std::string exact = directory + "/" + std::string(part);
    // An exact spelling saves listing the folder. "." and ".." must return here because
    // FindEntryIgnoringCase skips them.
    if (part == "." || part == ".." || Exists(exact))
        return exact;
    const auto entry = FindEntryIgnoringCase(directory, part);
    return entry ? directory + "/" + *entry : exact;
}

// Errors without a case of their own, EACCES among them, become AccessDenied.
DosError ErrorOfErrno(int error) {
    switch (error) {
    case ENOENT:
        return DosError::FileNotFound;
    case ENOTDIR:
        return DosError::PathNotFound;
    case EMFILE:
    case ENFILE:
        return DosError::TooManyOpenFiles;
    default:
        return DosError::AccessDenied;
    }
}

} // namespace

DosFiles::DosFiles(std::string currentDirectory) : currentDirectory_(std::move(currentDirectory)) {}

DosFiles::~DosFiles() {
    for (OpenFile &file : files_)
        if (file.fd >= 0) {
            ::close(file.fd);
            file.fd = kClosed;
        }
}

DosFiles::OpenFile *DosFiles::Slot(uint16_t handle) {
    // Handle kFirstHandle is slot 0, the reverse of the sum Open returns. Numbers outside the
    // table and closed slots both give null, which the callers report as InvalidHandle.
    if (handle < kFirstHandle || handle >= kFirstHandle + kHandleCount)
        return nullptr;
    OpenFile *slot = &files_[handle - kFirstHandle];
    return slot->fd == kClosed ? nullptr : slot;
}

const DosFiles::OpenFile *DosFiles::Slot(uint16_t handle) const {
    return const_cast<DosFiles *>(this)->Slot(handle);
}

// Resolves the name one part at a time, since each folder must have its host spelling before the
// next part can be looked up in it. With "/games" as current directory, "DATA\A.QPX" becomes
// "/games/data/a.qpx" if the entries are spelt so.
std::string DosFiles::HostPath(std::string_view name) const {
    std::string dosName(name);
    for (char &c : dosName)
        if (c == '\\')
            c = '/';
    std::string path;
    size_t at = 0;
    if (!dosName.empty() && dosName[0] == '/') {
        path = "";
        at = 1;
    } else {
        path = currentDirectory_.empty() ? std::string(".") : currentDirectory_;
    }
    // The last part ends at size(), which puts `at` one past it and ends the loop: "A/B" gives the
    // parts at 0 and 2, then `at` is 4. Doubled or trailing slashes give empty parts, which are
    // skipped.
    while (at <= dosName.size()) {
        const size_t end = std::min(dosName.find('/', at), dosName.size());
        const std::string_view part = std::string_view(dosName).substr(at, end - at);
        if (!part.empty())
            path = MatchPart(path.empty() ? std::string("/") : path, part);
        at = end + 1;
    }
    // A leading "//" from joining the root is harmless but untidy.
    if (path.rfind("//", 0) == 0)
        path.erase(0, 1);
    return path;
}

DosResult DosFiles::Open(std::string_view name, uint8_t openMode) {
    // Only the access bits choose the flags; the other bits of the mode are ignored.
    const uint8_t access = openMode & open_mode::AccessBits;
    int flags = 0;
    switch (access) {
    case open_mode::AccessRead:
        flags = O_RDONLY;
        break;
    case open_mode::AccessWrite:
        flags = O_WRONLY;
        break;
    case open_mode::AccessReadWrite:
        flags = O_RDWR;
        break;
    default:
        return DosResult::Fail(DosError::InvalidAccessCode);
    }
    flags |= O_CLOEXEC;
    // An empty name would resolve to the current directory itself, and a zero byte would cut the
    // path short at c_str().
    if (name.empty() || name.find('\0') != std::string_view::npos)
        return DosResult::Fail(DosError::FileNotFound);

    // The lowest free slot is taken, and it is found before the host file is opened, so a full
    // table leaves no descriptor behind.
    size_t free = 0;
    while (free < files_.size() && files_[free].fd != kClosed)
        ++free;
    if (free == files_.size())
        return DosResult::Fail(DosError::TooManyOpenFiles);

    // The whole name is compared, not its last part, so a folder in front of it keeps it from
    // matching a bare leaf.
    const bool standsIn = !standInName_.empty() && Upper(name) == standInName_;
    if (standsIn && !standInPath_) {
        // Bytes in memory can only be read.
        if (access != open_mode::AccessRead)
            return DosResult::Fail(DosError::AccessDenied);
        files_[free] = OpenFile{};
        files_[free].fd = kInMemory;
        files_[free].memory = memoryBytes_;
        return DosResult::Ok(static_cast<uint32_t>(kFirstHandle + free));
    }

    const std::string path = standsIn ? *standInPath_ : HostPath(name);
    struct stat info {};
    // Checked before the open because the host opens a folder for reading without an error, and
    // opening a FIFO could block.
    if (::stat(path.c_str(), &info) != 0)
        return DosResult::Fail(ErrorOfErrno(errno));
    if (!S_ISREG(info.st_mode))
        return DosResult::Fail(DosError::AccessDenied);
    // The read-only attribute: DOS refuses write access to such a file, also to root.
    if (access != open_mode::AccessRead && (info.st_mode & S_IWUSR) == 0)
        return DosResult::Fail(DosError::AccessDenied);

    const int fd = ::open(path.c_str(), flags);
    if (fd < 0)
        return DosResult::Fail(ErrorOfErrno(errno));
    files_[free] = OpenFile{};
    files_[free].fd = fd;
    return DosResult::Ok(static_cast<uint32_t>(kFirstHandle + free));
}

// The pointer moves past what was read even when a later part of the read fails, as the
// host's own file offset would.
DosResult DosFiles::Read(uint16_t handle, std::span<uint8_t> into) {
    OpenFile *file = Slot(handle);
    if (file == nullptr)
        return DosResult::Fail(DosError::InvalidHandle);
    if (file->fd == kInMemory) {
        // With 10 bytes held and position 8, a read of 4 copies 2 and leaves position 10. At
        // position 20 the start is held to 10, the count is 0 and the position stays 20.
        const uint64_t start = std::min<uint64_t>(file->position, file->memory.size());
        const auto count =
            static_cast<size_t>(std::min<uint64_t>(into.size(), file->memory.size() - start));
        std::copy_n(file->memory.begin() + static_cast<std::ptrdiff_t>(start), count, into.begin());
        file->position += count;
        return DosResult::Ok(static_cast<uint32_t>(count));
    }
    size_t done = 0;
    DosResult result = DosResult::Ok(0);
    while (done < into.size()) {
        // pread takes the offset from `position` and leaves the descriptor's own offset alone.
        // Short reads are continued, so a successful count below the size asked for means the end
        // of the file.
        const ssize_t got = ::pread(file->fd, into.data() + done, into.size() - done,
                                    static_cast<off_t>(file->position + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            result = DosResult::Fail(DosError::AccessDenied);
            break;
        }
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    file->position += done;
    return result.Failed() ? result : DosResult::Ok(static_cast<uint32_t>(done));
}

DosResult DosFiles::Seek(uint16_t handle, uint32_t offset) {
    OpenFile *file = Slot(handle);
    if (file == nullptr)
        return DosResult::Fail(DosError::InvalidHandle);
    // Nothing is checked against the file's size; a read from beyond the end succeeds with 0
    // bytes.
    file->position = offset;
    return DosResult::Ok(offset);
}

DosResult DosFiles::Close(uint16_t handle) {
    OpenFile *file = Slot(handle);
    if (file == nullptr)
        return DosResult::Fail(DosError::InvalidHandle);
    // A handle on memory has no descriptor, so only its slot is reset.
    if (file->fd >= 0)
        ::close(file->fd);
    *file = OpenFile{};
    return DosResult::Ok(0);
}

void DosFiles::HoldInMemory(std::string_view leaf, std::span<const uint8_t> bytes) {
    standInName_ = Upper(leaf);
    memoryBytes_ = bytes;
    standInPath_.reset();
}

// Takes the place of bytes held before; handles already open on them keep their own view. Open
// uses hostPath as given, without HostPath's matching of case.
void DosFiles::MapToHostFile(std::string_view leaf, std::string hostPath) {
    standInName_ = Upper(leaf);
    memoryBytes_ = {};
    standInPath_ = std::move(hostPath);
}

// Counts handles on memory as well as those on host files.
int DosFiles::OpenCount() const {
    int count = 0;
    for (const OpenFile &file : files_)
        count += file.fd != kClosed ? 1 : 0;
    return count;
}

} // namespace dos
