/*
 * Drives an emulated PC through a single backend. Input calls hand it a Console view, let it type
 * into keyboard_, then pop keys or compare the key-down count. Closing runs once, whether the
 * program or the destructor asks first.
 */
#include "pc/machine.h"

#include "pc/backend.h"
#include "pc/key_map.h"

namespace pc {

Machine::Machine(const MachineOptions &options, BackendFactory makeBackend)
    : options_(options), adapter_(options.adapter), backend_(makeBackend(options)) {
    text_.Clear(25);
    LogEvent("start");
}

Machine::~Machine() {
    // The result is lost here, so a caller that must learn of failed writes calls Shutdown itself
    // beforehand.
    Shutdown();
}

Console Machine::ForBackend() {
    return Console{adapter_, text_, KeyboardSink(keyboard_)};
}

uint32_t Machine::Ticks() {
    return backend_->Ticks();
}

std::optional<Key> Machine::TakeKey() {
    backend_->Pump(ForBackend());
    const auto key = keyboard_.Pop();
    if (key)
        LogEvent("key " + DescribeKey(*key) + " read");
    return key;
}

Key Machine::WaitForKey() {
    backend_->Pump(ForBackend());
    std::optional<Key> key = keyboard_.Pop();
    // AwaitInput can return with the buffer still empty, as when Shift alone goes down, hence the
    // loop.
    while (!key) {
        backend_->AwaitInput(ForBackend());
        key = keyboard_.Pop();
    }
    LogEvent("key " + DescribeKey(*key) + " read");
    return *key;
}

void Machine::CollectInput() {
    backend_->Pump(ForBackend());
}

void Machine::DropTypedAhead() {
    backend_->Pump(ForBackend());
    if (!keyboard_.Empty())
        LogEvent("keys typed ahead dropped");
    keyboard_.Clear();
}

bool Machine::WaitTicks(uint32_t ticks) {
    // Whatever arrived before the wait is collected first, so that only a key going down
    // from now on is new.
    backend_->Pump(ForBackend());
    return backend_->WaitTicks(ForBackend(), ticks, keyboard_.KeyDownSerial());
}

void Machine::Delay(uint32_t ticks) {
    const uint32_t start = backend_->Ticks();
    // With ticks 10 and a key at tick 4, passed becomes 4 and 6 more are waited, against a fresh
    // serial. Zero ticks skips the loop; passed on, it would wait for a key.
    for (uint32_t passed = 0; passed < ticks; passed = backend_->Ticks() - start)
        backend_->WaitTicks(ForBackend(), ticks - passed, keyboard_.KeyDownSerial());
}

void Machine::Bell() {
    LogEvent("bell");
    backend_->Bell(ForBackend());
}

void Machine::LogEvent(std::string_view text) {
    backend_->LogEvent(text);
}

void Machine::DescribeScreen(std::string_view description) {
    backend_->DescribeScreen(description);
}

void Machine::ReportExitStatus(int status) {
    backend_->ProgramEnded(status);
}

bool Machine::Shutdown() {
    if (!shutDown_) {
        // Set before the backend call, so a nested call cannot start closing again.
        shutDown_ = true;
        writesComplete_ = backend_->Shutdown(ForBackend());
    }
    return writesComplete_;
}

} // namespace pc
