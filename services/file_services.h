#pragma once
// Numbered file channels with fixed-length records, as the catalogue reads its setup and
// text files: open (creating a missing file empty), length, record reads that fill what
// the file does not hold with zero bytes, close, and deletion by name with DOS wildcards.
// Names are matched to existing files without regard to case; a missing file is created
// under the name as given.
//
// Every failure raises its numbered run-time error; nothing returns an error code.

#include "services/runtime_error.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace services {

enum class AccessMode : int16_t {
    Random = 4, // records of the given length, 128 when none is given
    Byte = 32,  // records of one byte
};

class FileChannels {
public:
    static constexpr int16_t kFirstChannel = 1;
    static constexpr int16_t kLastChannel = 255;
    static constexpr int16_t kRecordLengthNotGiven = -1;
    static constexpr int16_t kDefaultRecordLength = 128;

    FileChannels() = default;
    ~FileChannels();
    FileChannels(const FileChannels &) = delete;
    FileChannels &operator=(const FileChannels &) = delete;

    void OpenRecordFile(std::string_view name, int16_t channel, int16_t recordLength,
                        AccessMode mode, const Caller &caller = Caller::current());
    // Length in bytes; the file position is not used by this layer, so nothing moves.
    int32_t FileLength(int16_t channel, const Caller &caller = Caller::current());
    // Record `record` (from 1) into the whole of `buffer`, which may be no longer than the
    // channel's record length; what lies past the end of the file reads as zero bytes.
    void ReadRecord(int16_t channel, int32_t record, std::span<uint8_t> buffer,
                    const Caller &caller = Caller::current());
    // One channel (one that is not open is passed over), or every channel.
    void CloseFile(int16_t channel, const Caller &caller = Caller::current());
    void CloseFile();
    // Every file the name matches; "?" and "*" as DOS takes them.
    void DeleteFile(std::string_view name, const Caller &caller = Caller::current());

    bool IsOpen(int16_t channel) const;
    int16_t RecordLength(int16_t channel) const;

private:
    struct Channel {
        int fd = -1;
        AccessMode mode = AccessMode::Random;
        int16_t recordLength = 0;
    };
    Channel &OpenChannel(int16_t channel, std::string_view operation, const Caller &caller);

    std::array<Channel, kLastChannel + 1> channels_{};
};

// The run-time error for a failed system call (errno) on a file.
int16_t FileErrorFromErrno(int errnoValue);

// How a record file is opened: for reading and writing; where the system refuses that
// access, for writing only and then for reading only. Gives the descriptor, which the
// caller closes, or -1 with errno set. A file that opens only for writing passes the
// catalogue's data file test and fails when it is read.
int OpenWithFallback(const std::string &path);

// Resolves `name` to the path of an existing file or folder, matching its last part
// without regard to case; nothing when there is none. Raises 76 when the folder is missing,
// 52 for an empty name, 64 for a name the file system cannot take.
std::optional<std::string> ResolveExistingName(std::string_view name, std::string_view operation,
                                               const Caller &caller);

} // namespace services
