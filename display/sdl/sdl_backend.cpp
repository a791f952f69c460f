/*
 * Answers every request for a window backend by throwing DisplayUnavailable.
 */
#include "display/backend.h"

namespace display {

std::unique_ptr<Backend> MakeSdlBackend(const MachineOptions &) {
    throw DisplayUnavailable("the window backend is not built yet");
}

} // namespace display
