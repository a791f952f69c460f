#include "display/machine.h"

#include "display/backend.h"

namespace display {

namespace {
// More empty polls in a row than any key-discarding loop of the program makes: from here
// on the program is waiting for a key.
constexpr uint32_t kEmptyPollsBeforeWaiting = 64;
} // namespace

Machine::Machine(const MachineOptions &options, BackendFactory makeBackend)
    : options_(options), adapter_(options.adapter), backend_(makeBackend(options)) {
    text_.Clear(25);
    LogEvent("start");
}

Machine::~Machine() {
    Shutdown();
}

uint32_t Machine::Ticks() {
    return backend_->Ticks();
}

void Machine::PollKeyboard(bool foundKey) {
    if (foundKey) {
        emptyPolls_ = 0;
        return;
    }
    if (++emptyPolls_ < kEmptyPollsBeforeWaiting) {
        backend_->Pump(*this);
        return;
    }
    backend_->AwaitInput(*this);
}

bool Machine::WaitTicks(uint32_t ticks) {
    emptyPolls_ = 0;
    return backend_->WaitTicks(*this, ticks, keyboard_.KeyDownSerial());
}

void Machine::Bell() {
    LogEvent("bell");
    backend_->Bell(*this);
}

void Machine::LogEvent(std::string_view text) {
    backend_->LogEvent(text);
}

void Machine::Shutdown() {
    if (shutDown_)
        return;
    shutDown_ = true;
    backend_->Shutdown(*this);
    LogEvent("end");
}

} // namespace display
