#pragma once
// The services the catalogue runs on, in one object for the run: the screen and keyboard,
// the file channels, the error trap, the environment block and the command tail, and the
// ways the program ends: handing over to another program, ending, and the error report
// for an error nobody caught.

#include "pc/machine.h"
#include "services/environment.h"
#include "services/error_trap.h"
#include "services/file_services.h"
#include "services/runtime_error.h"
#include "services/screen_services.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace services {

// The command tail from the arguments that are not the display options: joined by
// single blanks, leading blanks removed, cut at the end of the line, a-z in capitals;
// blanks at the end stay.
std::string MakeCommandTail(const std::vector<std::string> &arguments);

class Runtime {
public:
    // `arguments`: the program's own arguments as it received them (those that are not
    // the display options); the command tail is made from them.
    Runtime(pc::Machine &machine, Environment environment, std::vector<std::string> arguments);

    pc::Machine &Machine() { return machine_; }

    Screen screen;
    FileChannels files;
    ErrorTrap trap;
    Environment environment;

    const std::string &CommandTail() const { return commandTail_; }
    void SetEnvironmentString(std::string_view text, const Caller &caller = Caller::current()) {
        environment.SetEnvironmentString(text, caller);
    }

    // Starts the named program in this one's place (".EXE" added to a name without an
    // extension). A missing program raises 53, one that cannot be run 75, before anything
    // is closed. Then every file is closed, the start screen mode restored, the machine
    // shut down, and the program started with the environment block and this program's
    // own command tail: its arguments as received, not the prepared CommandTail(). Should that
    // fail, a run-time message is printed and the program ends with status 255
    // (pc::ProgramExit).
    [[noreturn]] void RunProgram(std::string_view name, const Caller &caller = Caller::current());

    // Closes all files, restores the start screen mode, shuts the machine down and ends
    // with status 0 (pc::ProgramExit).
    [[noreturn]] void EndProgram();

    // Ends the program on a failure it cannot go on from: `message` is printed with a line
    // end at the cursor and written as a line to standard error, so that it outlives the
    // mode switch and reaches a terminal or a log; then, as in the error report, a short
    // delay, the keys typed ahead dropped and one key awaited, so that the message can be
    // read; then the end as in EndProgram, but with `exitStatus` (not 0).
    [[noreturn]] void EndProgramAfterFailure(std::string_view message, int exitStatus);

    // Negative: gives that many bytes of heap back to the system; positive: takes up to
    // that many back. Memory here comes from one allocator, so this only keeps the count;
    // gives back the heap size.
    int32_t ReleaseHeap(int32_t amount);

    // The report for an error that was not caught: the message and where it happened (also
    // as a line on standard error), all files closed, "Hit any key to return to system" and
    // a key awaited, the start mode restored; then the program ends with the error's number
    // as its status (pc::ProgramExit).
    [[noreturn]] void ReportError(const RuntimeError &failure);

private:
    [[noreturn]] void EndAfterLateExecFailure(int errnoValue);
    // The wait before a failure ends the program: a short delay, the keys typed ahead
    // dropped, then one key press awaited without echo.
    void AwaitKeyBeforeTheEnd();
    // Files closed, the start mode restored, the machine shut down, the program ended.
    [[noreturn]] void EndWithStatus(int exitStatus);

    pc::Machine &machine_;
    std::vector<std::string> arguments_;
    std::string commandTail_;
    int32_t heapBytes_;
    int32_t heapGivenBackBytes_ = 0;
};

} // namespace services
