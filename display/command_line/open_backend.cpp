#include "display/command_line/open_backend.h"

#include "display/headless/headless_backend.h"
#include "display/sdl/sdl_backend.h"

namespace display {

std::unique_ptr<Backend> OpenBackend(const MachineOptions &options) {
    return options.headless ? MakeHeadlessBackend(options) : MakeSdlBackend(options);
}

} // namespace display
