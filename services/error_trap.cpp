#include "services/error_trap.h"

namespace services {

namespace {
// Thrown by ResumeNext to leave the handler at once, as a RESUME NEXT leaves it.
struct ResumeSignal {};
} // namespace

void ErrorTrap::Trapped(const std::function<void()> &step) {
    try {
        step();
    } catch (RuntimeError &failure) {
        if (!handler_ || failure.FromHandler() || handlerRunning_)
            throw;
        // The handler is copied: it may switch the trap off or set another one.
        const Handler handler = handler_;
        handlerRunning_ = true;
        try {
            handler(failure);
        } catch (const ResumeSignal &) {
            // Left through ResumeNext.
        } catch (RuntimeError &inHandler) {
            handlerRunning_ = false;
            inHandler.MarkFromHandler();
            throw;
        } catch (...) {
            handlerRunning_ = false;
            throw;
        }
        handlerRunning_ = false;
    }
}

void ErrorTrap::ResumeNext(const Caller &caller) {
    if (!handlerRunning_)
        Raise(error::ResumeWithoutError, "ResumeNext", caller);
    throw ResumeSignal{};
}

} // namespace services
