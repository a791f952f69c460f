// The headless backend: no window, a virtual clock that jumps ahead whenever the program
// waits, so that pauses cost no wall time.
#include "display/backend.h"

namespace display {

namespace {

class HeadlessBackend final : public Backend {
public:
    explicit HeadlessBackend(const MachineOptions &options) : options_(options) {}

    uint32_t Ticks() override { return ticks_; }
    void Pump(Machine &) override {}
    void AwaitInput(Machine &) override { throw ProgramExit{3}; }
    bool WaitTicks(Machine &, uint32_t ticks, uint64_t) override {
        ticks_ += ticks;
        return false;
    }
    void Bell(Machine &) override { ticks_ += 4; }
    void LogEvent(std::string_view) override {}
    void Shutdown(Machine &) override {}

private:
    MachineOptions options_;
    uint32_t ticks_ = 0;
};

} // namespace

std::unique_ptr<Backend> MakeHeadlessBackend(const MachineOptions &options) {
    return std::make_unique<HeadlessBackend>(options);
}

} // namespace display
