/*
 * Turns stop signals into calls on a waiting thread. The constructor blocks the signals before it
 * starts that thread, so the thread inherits the mask and the signals stay pending until read from
 * the descriptor. The destructor wakes and joins the thread before closing the descriptors it
 * polls, then restores the earlier mask and SIGPIPE handling.
 */
#include "qpx/stop_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace qpx {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

} // namespace

StopSignals::StopSignals() {
    sigemptyset(&caughtSet_);
    for (const int s : kStopSignals) {
        struct sigaction now {};
        if (::sigaction(s, nullptr, &now) == 0 && now.sa_handler != SIG_IGN)
            sigaddset(&caughtSet_, s);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previousPipe_);
    ::pthread_sigmask(SIG_BLOCK, &caughtSet_, &previousMask_);
    signalFd_ = ::signalfd(-1, &caughtSet_, SFD_CLOEXEC);
    if (signalFd_ < 0 || ::pipe2(wakeFds_, O_CLOEXEC) != 0) {
        // Without a way to wait, the signals keep their usual effect.
        ::pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
        return;
    }
    waiter_ = std::thread([this] { Wait(); });
}

StopSignals::~StopSignals() {
    if (waiter_.joinable()) {
        const char wake = 1;
        [[maybe_unused]] const auto written = ::write(wakeFds_[1], &wake, 1);
        waiter_.join();
    }
    for (const int fd : {signalFd_, wakeFds_[0], wakeFds_[1]})
        if (fd >= 0)
            ::close(fd);
    ::pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
    ::sigaction(SIGPIPE, &previousPipe_, nullptr);
}

// The handler runs with the mutex held, here and in Wait, so it must not call OnStop itself, which
// would lock the mutex again.
void StopSignals::OnStop(std::function<void(int)> handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
    if (handler_ && caught_.load())
        handler_(caught_.load());
}

void StopSignals::Wait() {
    for (;;) {
        pollfd fds[2] = {{signalFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Checked before the signal, so that on shutdown an unread signal stays pending for the
        // restored mask.
        if (fds[1].revents)
            return;
        signalfd_siginfo info{};
        if (::read(signalFd_, &info, sizeof info) != sizeof info)
            continue;
        const int signal = static_cast<int>(info.ssi_signo);
        int expected = 0;
        // The exchange succeeds only while caught_ is 0, so the first signal's number is kept.
        if (!caught_.compare_exchange_strong(expected, signal))
            EndBySignal(signal); // the second: at once
        std::lock_guard lock(mutex_);
        if (handler_)
            handler_(signal);
    }
}

// The signal may be blocked in this thread, so it is unblocked after its default action is
// restored; otherwise raise would leave it pending.
void EndBySignal(int signal) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    ::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    std::_Exit(128 + signal); // not reached: the signal's default is to end the program
}

} // namespace qpx
