/*
 * Keeps a table of descriptors indexed by channel number and turns failed checks and system calls
 * into numbered errors through Raise, which throws and so ends the method. OpenRecordFile fills a
 * slot, OpenChannel hands it to FileLength and ReadRecord, and CloseFile empties it; a descriptor
 * of -1 marks a closed slot. Reads name their own position, so they may come in any order.
 * Deletion works on names alone and does not look at the table.
 */
#include "services/file_services.h"

#include "services/file_names.h"
#include "services/runtime_error.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace services {

namespace {

constexpr mode_t kNewFilePermissions = 0666;

bool IsFolder(const std::string &path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The read-only attribute of our DOS layer: a file its owner may not write. DOS refuses to
// delete such a file, whoever asks (root included).
bool IsReadOnly(const std::string &path) {
    // The mode bit is tested by hand because unlink asks for write access to the folder, not to
    // the file, and would remove a read-only file.
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && (info.st_mode & S_IWUSR) == 0;
}

// Must come before channels_ is indexed: the array has slots 0 to 255, and slot 0 stays unused.
void CheckChannelNumber(int16_t channel, std::string_view place, const Caller &caller) {
    if (channel < FileChannels::kFirstChannel || channel > FileChannels::kLastChannel)
        Raise(error::BadFileNameOrNumber, place, caller);
}

} // namespace

// Opens for reading and writing; where the system refuses that access, for writing only
// and then for reading only. Gives the descriptor, or -1 with errno set.
int OpenWithFallback(const std::string &path) {
    for (const int access : {O_RDWR, O_WRONLY, O_RDONLY}) {
        const int fd = open(path.c_str(), access | O_CLOEXEC);
        if (fd >= 0)
            return fd;
        // Just a refusal of access leads to the next mode; another error, such as a missing file,
        // ends the attempts at once. After the last refusal errno is the one from the read-only
        // attempt.
        if (errno != EACCES && errno != EPERM && errno != EROFS)
            return -1;
    }
    return -1;
}

int16_t FileErrorFromErrno(int errnoValue) {
    switch (errnoValue) {
    case ENOENT:
    // A missing name gives the path error here; DeleteFile changes it to FileNotFound when unlink
    // reports it.
    case ENOTDIR:
        return error::PathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ELOOP:
    case ETXTBSY:
    case EBUSY:
        return error::PathFileAccessError;
    case EROFS:
        return error::PermissionDenied;
    case EMFILE:
    case ENFILE:
    case ENOSPC:
    case EDQUOT:
        return error::TooManyFiles;
    case ENAMETOOLONG:
    case EINVAL:
        return error::BadFileName;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
        return error::DiskNotReady;
    case EIO:
    default:
        return error::DeviceIoError;
    }
}

std::optional<std::string> ResolveExistingName(std::string_view name, std::string_view place,
                                               const Caller &caller) {
    if (name.empty())
        Raise(error::BadFileNameOrNumber, place, caller);
    if (name.find('\0') != std::string_view::npos)
        Raise(error::BadFileName, place, caller);
    const SplitName split = SplitFolder(name);
    if (split.leaf.empty())
        Raise(error::BadFileName, place, caller);
    if (!IsFolder(split.folder))
        Raise(error::PathNotFound, place, caller);
    return FindEntry(split.folder, split.leaf);
}

FileChannels::~FileChannels() {
    CloseFile();
}

void FileChannels::OpenRecordFile(std::string_view name, int16_t channel, int16_t recordLength,
                                  AccessMode mode, const Caller &caller) {
    static constexpr std::string_view kPlace = "OpenRecordFile";
    CheckChannelNumber(channel, kPlace, caller);
    if (channels_[channel].fd >= 0)
        Raise(error::FileAlreadyOpen, kPlace, caller);
    if (name.empty())
        Raise(error::BadFileNameOrNumber, kPlace, caller);
    // -1 passes as not given; 0 and -2 are refused, in byte mode too, although that mode then
    // ignores the length.
    if (recordLength != kRecordLengthNotGiven && recordLength < 1)
        Raise(error::IllegalFunctionCall, kPlace, caller);
    if (mode != AccessMode::Random && mode != AccessMode::Byte)
        Raise(error::IllegalFunctionCall, kPlace, caller);

    // Byte mode gives 1 whatever was passed; in random mode 36 stays 36 and -1 becomes 128.
    const int16_t length = mode == AccessMode::Byte                ? int16_t{1}
                           : recordLength == kRecordLengthNotGiven ? kDefaultRecordLength
                                                                   : recordLength;

    std::string path;
    if (auto existing = ResolveExistingName(name, kPlace, caller)) {
        path = std::move(*existing);
    } else {
        // A missing file is created empty under the name as given, then opened as any other.
        path = std::string(name);
        // O_EXCL makes this fail when the file has appeared since the lookup; EEXIST is then no
        // error, and the open below takes that file.
        const int created =
            open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFilePermissions);
        if (created < 0 && errno != EEXIST)
            Raise(FileErrorFromErrno(errno), kPlace, caller);
        if (created >= 0)
            close(created);
    }
    const int fd = OpenWithFallback(path);
    if (fd < 0)
        Raise(FileErrorFromErrno(errno), kPlace, caller);
    // The slot is filled last, so an open that fails leaves the channel closed and free for
    // another try.
    channels_[channel] = Channel{fd, mode, length};
}

FileChannels::Channel &FileChannels::OpenChannel(int16_t channel, std::string_view place,
                                                 const Caller &caller) {
    CheckChannelNumber(channel, place, caller);
    Channel &open = channels_[channel];
    if (open.fd < 0)
        Raise(error::BadFileNameOrNumber, place, caller);
    return open;
}

int32_t FileChannels::FileLength(int16_t channel, const Caller &caller) {
    const Channel &open = OpenChannel(channel, "FileLength", caller);
    struct stat info {};
    if (fstat(open.fd, &info) != 0)
        Raise(FileErrorFromErrno(errno), "FileLength", caller);
    // Lengths above 2147483647 are reported as that value, since a plain cast could turn them
    // negative.
    return static_cast<int32_t>(std::min<off_t>(info.st_size, INT32_MAX));
}

void FileChannels::ReadRecord(int16_t channel, int32_t record, std::span<uint8_t> buffer,
                              const Caller &caller) {
    static constexpr std::string_view kPlace = "ReadRecord";
    const Channel &open = OpenChannel(channel, kPlace, caller);
    if (record < 1)
        Raise(error::BadRecordNumber, kPlace, caller);
    if (buffer.size() > static_cast<size_t>(open.recordLength))
        Raise(error::BadRecordLength, kPlace, caller);

    // Records count from 1: record 3 of length 36 starts at byte 72. The cast comes before the
    // multiplication so that large record numbers do not overflow 32 bits.
    const off_t position = static_cast<off_t>(record - 1) * open.recordLength;
    size_t done = 0;
    // pread may deliver less than asked, so reading goes on behind the bytes already held until
    // the buffer is full or the file ends.
    while (done < buffer.size()) {
        const ssize_t got = pread(open.fd, buffer.data() + done, buffer.size() - done,
                                  position + static_cast<off_t>(done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            Raise(FileErrorFromErrno(errno), kPlace, caller);
        }
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    // In a file of 100 bytes, record 3 of length 36 gets 28 bytes from offset 72 and 8 zero bytes
    // here. A record wholly past the end is all zeros and no error.
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(done), buffer.end(), uint8_t{0});
}

void FileChannels::CloseFile(int16_t channel, const Caller &caller) {
    CheckChannelNumber(channel, "CloseFile", caller);
    Channel &open = channels_[channel];
    if (open.fd >= 0)
        close(open.fd);
    // Without the reset a later close could hit an unrelated file that was given the same
    // descriptor number.
    open = Channel{};
}

void FileChannels::CloseFile() {
    for (auto &open : channels_) {
        if (open.fd >= 0)
            close(open.fd);
        open = Channel{};
    }
}

void FileChannels::DeleteFile(std::string_view name, const Caller &caller) {
    static constexpr std::string_view kPlace = "DeleteFile";
    if (name.empty())
        Raise(error::BadFileNameOrNumber, kPlace, caller);
    const SplitName split = SplitFolder(name);
    // Wildcards count in the last part alone; a "?" or "*" in the folder is taken literally.
    if (!HasWildcards(split.leaf)) {
        const auto path = ResolveExistingName(name, kPlace, caller);
        if (!path)
            Raise(error::FileNotFound, kPlace, caller);
        if (IsFolder(*path) || IsReadOnly(*path))
            Raise(error::PathFileAccessError, kPlace, caller);
        if (unlink(path->c_str()) != 0) {
            const int16_t number = FileErrorFromErrno(errno);
            Raise(number == error::PathNotFound ? error::FileNotFound : number, kPlace, caller);
        }
        return;
    }
    if (!IsFolder(split.folder))
        Raise(error::PathNotFound, kPlace, caller);
    // The whole list is taken before the first unlink, so deleting does not disturb the reading of
    // the folder. An error partway leaves the files already deleted gone and the later ones
    // untouched.
    const auto names = ListFolder(split.folder);
    if (!names)
        Raise(FileErrorFromErrno(errno), kPlace, caller);
    bool matched = false;
    for (const auto &entry : *names) {
        if (!DosPatternMatches(split.leaf, entry))
            continue;
        const std::string path = JoinFolder(split.folder, entry);
        if (IsFolder(path))
            continue; // folders are not files to be deleted
        matched = true;
        if (IsReadOnly(path))
            Raise(error::PathFileAccessError, kPlace, caller);
        if (unlink(path.c_str()) != 0)
            Raise(errno == EROFS ? error::PermissionDenied : error::PathFileAccessError, kPlace,
                  caller);
    }
    if (!matched)
        Raise(error::FileNotFound, kPlace, caller);
}

bool FileChannels::IsOpen(int16_t channel) const {
    // The range test comes first and keeps a bad number from indexing the array; the answer is
    // false where OpenChannel would raise.
    return channel >= kFirstChannel && channel <= kLastChannel && channels_[channel].fd >= 0;
}

int16_t FileChannels::RecordLength(int16_t channel) const {
    return IsOpen(channel) ? channels_[channel].recordLength : int16_t{0};
}

} // namespace services
