// File mappings and the SIGBUS guard around their copies.
#include "dos/file_mapping.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <utility>

#ifndef __EMSCRIPTEN__
#include <csetjmp>
#include <csignal>
#include <sys/mman.h>
#endif

namespace dos {

#ifndef __EMSCRIPTEN__
namespace {

// The copy a thread is making out of a mapping: where to go back to if it faults.
struct GuardedCopy {
    sigjmp_buf jump;
    const uint8_t *begin;
    const uint8_t *end;
};

thread_local GuardedCopy *tCopy = nullptr;
struct sigaction gPrevious {};

void OnBusError(int signal, siginfo_t *info, void *context) {
    GuardedCopy *copy = tCopy;
    const auto *at = static_cast<const uint8_t *>(info->si_addr);
    // si_code > 0: raised by the processor's access, not sent by someone.
    if (copy != nullptr && info->si_code > 0 && at >= copy->begin && at < copy->end)
        siglongjmp(copy->jump, 1);
    if ((gPrevious.sa_flags & SA_SIGINFO) != 0 && gPrevious.sa_sigaction != nullptr) {
        gPrevious.sa_sigaction(signal, info, context);
        return;
    }
    if (gPrevious.sa_handler != SIG_DFL && gPrevious.sa_handler != SIG_IGN) {
        gPrevious.sa_handler(signal);
        return;
    }
    // No handler before ours: the default action. A fault comes again when the access is
    // retried on return; a sent signal is sent again.
    std::signal(SIGBUS, SIG_DFL);
    if (info->si_code <= 0)
        std::raise(signal);
}

// Once per process; false when the handler could not be set (then nothing is mapped).
bool GuardInstalled() {
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        // Not deferred: the jump back leaves the signal mask as it was, SIGBUS unblocked.
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        return ::sigaction(SIGBUS, &action, &gPrevious) == 0;
    }();
    return installed;
}

} // namespace

FileMapping FileMapping::Of(int fd, uint64_t bytes) {
    if (bytes == 0 || bytes > SIZE_MAX || !GuardInstalled())
        return {};
    void *view = ::mmap(nullptr, static_cast<size_t>(bytes), PROT_READ, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED)
        return {};
    return FileMapping(static_cast<const uint8_t *>(view), bytes);
}

void FileMapping::Release() {
    if (bytes_ != nullptr)
        ::munmap(const_cast<uint8_t *>(bytes_), static_cast<size_t>(size_));
    bytes_ = nullptr;
    size_ = 0;
}

bool FileMapping::CopyOut(uint64_t offset, std::span<uint8_t> into) const {
    if (into.empty())
        return true;
    GuardedCopy copy;
    copy.begin = bytes_ + offset;
    copy.end = copy.begin + into.size();
    if (sigsetjmp(copy.jump, 0) != 0) {
        tCopy = nullptr;
        return false;
    }
    tCopy = &copy;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(into.data(), copy.begin, into.size());
    std::atomic_signal_fence(std::memory_order_seq_cst);
    tCopy = nullptr;
    return true;
}

#else // The browser's files are in memory already: nothing is mapped there.

FileMapping FileMapping::Of(int, uint64_t) {
    return {};
}

void FileMapping::Release() {}

bool FileMapping::CopyOut(uint64_t, std::span<uint8_t>) const {
    return false;
}

#endif

FileMapping::~FileMapping() {
    Release();
}

FileMapping::FileMapping(FileMapping &&other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)), size_(std::exchange(other.size_, 0)) {}

FileMapping &FileMapping::operator=(FileMapping &&other) noexcept {
    if (this != &other) {
        Release();
        bytes_ = std::exchange(other.bytes_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

} // namespace dos
