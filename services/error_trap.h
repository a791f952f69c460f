#pragma once
// The error trap: a stretch of steps whose errors go to a handler of the caller's instead
// of the error report.
//
//     trap.SetErrorTrap([&](const RuntimeError &) { unusable = true; trap.ResumeNext(); });
//     trap.Trapped([&] { files.OpenRecordFile(name, 4, 36, AccessMode::Random); });
//     trap.Trapped([&] { count = files.FileLength(4) / 36; });
//     trap.SetErrorTrap(nullptr);
//
// Each step runs on its own. A step that raises an error stops where it failed, so a value
// it was to deliver is not delivered; the handler runs; then the next step follows, the
// trap staying set. A handler ends by calling ResumeNext (returning from it has the same
// effect). An error raised while no trap is set, or inside a running handler, passes on to
// the error report.

#include "services/runtime_error.h"

#include <functional>

namespace services {

class ErrorTrap {
public:
    using Handler = std::function<void(const RuntimeError &)>;

    // From now on an error in a trapped step runs `handler`; an empty handler switches the
    // trap off.
    void SetErrorTrap(Handler handler) { handler_ = std::move(handler); }
    bool IsSet() const { return static_cast<bool>(handler_); }

    // Runs one step under the trap.
    void Trapped(const std::function<void()> &step);

    // Leaves the running handler; the step after the failing one comes next. Error 20 when
    // no handler is running.
    void ResumeNext(const Caller &caller = Caller::current());

private:
    Handler handler_;
    bool handlerRunning_ = false;
};

} // namespace services
