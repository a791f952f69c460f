/*
 * Carries text from a memory buffer through a TemporaryFile to the target's name. Open checks the
 * target and makes the temporary file, Write gathers text and calls Flush once enough is pending,
 * and Commit flushes the rest, closes and renames. The calls share error_, which keeps the first
 * failed append and turns later writes into nothing, and temporary_, which is null while no file
 * is under way.
 */
#include "host/streamed_file.h"

#include "host/atomic_file.h"
#include "host/temporary_file.h"

#include <sys/stat.h>

#include <cerrno>

namespace host {

namespace fs = std::filesystem;
using detail::TemporaryFile;

namespace {

constexpr size_t kPieceBytes = size_t{64} << 10;

std::string ExistsAlready(const fs::path &path) {
    return path.string() + " exists already (give --force to overwrite it)";
}

std::string NotARegularFile(const fs::path &path) {
    return "cannot write " + path.string() + ": it is not a regular file";
}

std::span<const uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t *>(text.data()), text.size()};
}

} // namespace

// Defined here because unique_ptr needs the whole of TemporaryFile to delete it, and the header
// only declares that type.
StreamedFile::StreamedFile() = default;
StreamedFile::~StreamedFile() = default;

Result<void> StreamedFile::Failure(int errorNumber) const {
    return Result<void>::Failure("cannot write " + target_.string() + ": " +
                                 FileErrorReason(errorNumber));
}

void StreamedFile::Discard() {
    temporary_.reset();
}

Result<void> StreamedFile::Open(const fs::path &target, bool replace) {
    Discard();
    target_ = target;
    replace_ = replace;
    error_ = 0;
    pending_.clear();
    struct stat old {};
    // lstat looks at the name itself, so a symbolic link shows as a link and fails the S_ISREG
    // test below.
    const bool there = ::lstat(target.c_str(), &old) == 0;
    if (!there && errno != ENOENT)
        return Failure(errno);
    if (there && !S_ISREG(old.st_mode))
        return Result<void>::Failure(NotARegularFile(target));
    if (there && !replace)
        return Result<void>::Failure(ExistsAlready(target));
    // A bare name such as "list.txt" has no parent path. Staying in the target's folder lets
    // Commit rename instead of copy.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    temporary_ = std::make_unique<TemporaryFile>(folder, target);
    if (temporary_->Path().empty() || (there && !temporary_->TakePermissions(old.st_mode))) {
        // Copied first, since Discard destroys the object that holds it.
        const int cause = temporary_->Error();
        Discard();
        return Failure(cause);
    }
    return {};
}

void StreamedFile::Write(std::string_view bytes) {
    if (error_ != 0 || !temporary_)
        return;
    pending_.append(bytes);
    // With 65,000 bytes pending, 1,000 more make 66,000, past the 65,536 limit, and all of them go
    // out in one append.
    if (pending_.size() >= kPieceBytes)
        (void)Flush();
}

Result<void> StreamedFile::Flush() {
    if (error_ == 0 && !temporary_->Append(AsBytes(pending_)))
        error_ = temporary_->Error();
    // Emptied after a failure too, so that the buffer does not grow while error_ blocks further
    // writes.
    pending_.clear();
    return error_ != 0 ? Failure(error_) : Result<void>{};
}

Result<void> StreamedFile::Commit() {
    // Reached when Open failed, was not called, or an earlier Commit already finished; EBADF
    // stands in when no write error was kept.
    if (!temporary_)
        return Failure(error_ != 0 ? error_ : EBADF);
    if (Result<void> flushed = Flush(); !flushed) {
        Discard();
        return flushed;
    }
    if (!temporary_->Close()) {
        const int cause = temporary_->Error();
        Discard();
        return Failure(cause);
    }
    if (!replace_) {
        if (!detail::RenameNoReplace(temporary_->Path(), target_)) {
            // Saved at once, because the unlink behind Discard can change errno.
            const int cause = errno;
            Discard();
            return cause == EEXIST ? Result<void>::Failure(ExistsAlready(target_)) : Failure(cause);
        }
    } else {
        // What appeared meanwhile is looked at again: only a regular file is replaced.
        struct stat now {};
        if (::lstat(target_.c_str(), &now) == 0 && !S_ISREG(now.st_mode)) {
            Discard();
            return Result<void>::Failure(NotARegularFile(target_));
        }
        if (::rename(temporary_->Path().c_str(), target_.c_str()) != 0) {
            const int cause = errno;
            Discard();
            return Failure(cause);
        }
    }
    // Keep must come before Discard, or the destructor would try to unlink the temporary name.
    temporary_->Keep();
    Discard();
    return {};
}

} // namespace host
