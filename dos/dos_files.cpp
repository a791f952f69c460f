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

constexpr int kClosed = -1;
constexpr int kInMemory = -2; // a handle on bytes held in memory: no host descriptor

std::string Upper(std::string_view name) {
    std::string upper(name);
    for (char &c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

bool Exists(const std::string &path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// The entry of `directory` that is spelt `part` without regard to case; `part` itself when
// there is none (the open then fails as DOS would).
std::string MatchPart(const std::string &directory, std::string_view part) {
    const std::string exact = directory + "/" + std::string(part);
    if (part == "." || part == ".." || Exists(exact))
        return exact;
    const auto entry = FindEntryIgnoringCase(directory, part);
    return entry ? directory + "/" + *entry : exact;
}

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
    if (handle < kFirstHandle || handle >= kFirstHandle + kHandleCount)
        return nullptr;
    OpenFile *slot = &files_[handle - kFirstHandle];
    return slot->fd == kClosed ? nullptr : slot;
}

const DosFiles::OpenFile *DosFiles::Slot(uint16_t handle) const {
    return const_cast<DosFiles *>(this)->Slot(handle);
}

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
    if (name.empty() || name.find('\0') != std::string_view::npos)
        return DosResult::Fail(DosError::FileNotFound);

    size_t free = 0;
    while (free < files_.size() && files_[free].fd != kClosed)
        ++free;
    if (free == files_.size())
        return DosResult::Fail(DosError::TooManyOpenFiles);

    if (!memoryName_.empty() && Upper(name) == memoryName_) {
        if (access != open_mode::AccessRead)
            return DosResult::Fail(DosError::AccessDenied);
        files_[free] = OpenFile{};
        files_[free].fd = kInMemory;
        files_[free].memory = memoryBytes_;
        return DosResult::Ok(static_cast<uint32_t>(kFirstHandle + free));
    }

    const std::string path = HostPath(name);
    struct stat info {};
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
    files_[free].mayMap = access == open_mode::AccessRead;
    return DosResult::Ok(static_cast<uint32_t>(kFirstHandle + free));
}

// The bytes at the pointer that the file's mapping can give: as many as the file holds now
// (its length asked each time, since another program may have shortened it), up to the
// end of the mapping; 0 where it gives none or a page of them could not be read.
//
// A file read once from start to end gains nothing from a mapping, and letting go of one
// stalls the program's other threads (a batch draws a picture on each), so the mapping
// is made at the first read that goes back over bytes read before: a library the viewer
// shows page after page, a picture drawn again.
size_t DosFiles::ReadMapped(OpenFile &file, std::span<uint8_t> into) {
    if (file.mayMap && file.position < file.readEnd) {
        file.mayMap = false;
        struct stat info {};
        if (::fstat(file.fd, &info) == 0 && info.st_size > 0)
            file.mapping = FileMapping::Of(file.fd, static_cast<uint64_t>(info.st_size));
    }
    if (!file.mapping || file.position >= file.mapping.Size() || into.empty())
        return 0;
    // The descriptor's own offset is not used: every read gives its position.
    const off_t length = ::lseek(file.fd, 0, SEEK_END);
    if (length < 0 || static_cast<uint64_t>(length) <= file.position)
        return 0;
    const uint64_t available =
        std::min(static_cast<uint64_t>(length), file.mapping.Size()) - file.position;
    const auto count = static_cast<size_t>(std::min<uint64_t>(into.size(), available));
    return file.mapping.CopyOut(file.position, into.first(count)) ? count : 0;
}

// The pointer moves past what was read even when a later part of the read fails, as the
// host's own file offset would. What the mapping does not give (a file grown since it was
// opened, a shortened one, a page the disk could not give) is read the ordinary way.
DosResult DosFiles::Read(uint16_t handle, std::span<uint8_t> into) {
    OpenFile *file = Slot(handle);
    if (file == nullptr)
        return DosResult::Fail(DosError::InvalidHandle);
    if (file->fd == kInMemory) {
        const uint64_t start = std::min<uint64_t>(file->position, file->memory.size());
        const auto count =
            static_cast<size_t>(std::min<uint64_t>(into.size(), file->memory.size() - start));
        std::copy_n(file->memory.begin() + static_cast<std::ptrdiff_t>(start), count, into.begin());
        file->position += count;
        return DosResult::Ok(static_cast<uint32_t>(count));
    }
    size_t done = ReadMapped(*file, into);
    DosResult result = DosResult::Ok(0);
    while (done < into.size()) {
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
    file->readEnd = std::max(file->readEnd, file->position);
    return result.Failed() ? result : DosResult::Ok(static_cast<uint32_t>(done));
}

DosResult DosFiles::Seek(uint16_t handle, uint32_t offset) {
    OpenFile *file = Slot(handle);
    if (file == nullptr)
        return DosResult::Fail(DosError::InvalidHandle);
    file->position = offset;
    return DosResult::Ok(offset);
}

DosResult DosFiles::Close(uint16_t handle) {
    OpenFile *file = Slot(handle);
    if (file == nullptr)
        return DosResult::Fail(DosError::InvalidHandle);
    if (file->fd >= 0)
        ::close(file->fd);
    *file = OpenFile{};
    return DosResult::Ok(0);
}

void DosFiles::HoldInMemory(std::string_view leaf, std::span<const uint8_t> bytes) {
    memoryName_ = Upper(leaf);
    memoryBytes_ = bytes;
}

bool DosFiles::ReadsThroughMapping(uint16_t handle) const {
    const OpenFile *file = Slot(handle);
    return file != nullptr && static_cast<bool>(file->mapping);
}

int DosFiles::OpenCount() const {
    int count = 0;
    for (const OpenFile &file : files_)
        count += file.fd != kClosed ? 1 : 0;
    return count;
}

} // namespace dos
