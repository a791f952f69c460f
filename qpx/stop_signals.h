#pragma once
// SIGINT, SIGTERM and SIGHUP taken as a request to stop, for qpx convert, which must not be
// cut off in the middle of a write: for the life of the object the signals are blocked (in
// the calling thread and every thread it starts afterwards) and one thread of the object's
// own waits for them. The first one is handed to the handler set with OnStop; a second one
// ends the program at once, as the signal does by default. A signal that is ignored when
// the object is made (nohup's SIGHUP) stays ignored. SIGPIPE is ignored meanwhile, so that
// a reader of standard error that goes away (`2>&1 | head`) costs the messages, not the run.

#include <atomic>
#include <functional>
#include <mutex>
#include <signal.h>
#include <thread>

namespace qpx {

class StopSignals {
public:
    StopSignals();
    // Stops waiting and lets the signals through again: one that came meanwhile then does
    // what it does by default.
    ~StopSignals();
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

    // Called on the object's thread with the first signal; a handler set after that signal
    // came is called at once. Nullptr: none (the signal is still kept).
    void OnStop(std::function<void(int)> handler);
    // The first signal that came; 0 while none has.
    int Caught() const { return caught_.load(); }

private:
    void Wait();

    sigset_t caughtSet_{};
    sigset_t previousMask_{};
    struct sigaction previousPipe_ {};
    int signalFd_ = -1;
    int wakeFds_[2] = {-1, -1}; // a pipe: the destructor writes to end the wait
    std::atomic<int> caught_{0};
    std::mutex mutex_; // guards handler_
    std::function<void(int)> handler_;
    std::thread waiter_;
};

// Ends the program as `signal` does by default (after flushing standard output and
// error), so that the shell that started it sees it stopped by the signal (status 128 +
// the signal's number).
[[noreturn]] void EndBySignal(int signal);

} // namespace qpx
