// Handing over to another program, ending, and the error report.
#include "services/services.h"

#include "host/ascii_case.h"
#include "services/file_names.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace services {

namespace {

using host::Capital;

constexpr int32_t kHeapBytes = 0x50000;
// The short delay before the error report awaits its key, in clock ticks (about half a
// second).
constexpr uint32_t kReportDelayTicks = 9;

bool HasExtension(std::string_view name) {
    return SplitFolder(name).leaf.find('.') != std::string::npos;
}

int ExitStatusFor(int16_t number) {
    return number >= 1 && number <= 255 ? number : 1;
}

// Restoring the start mode at the end wipes what a failure printed on the screen; the same
// line on standard error stays, in the terminal or the log the program was started from.
void WriteLineToStandardError(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

} // namespace

std::string MakeCommandTail(const std::vector<std::string> &arguments) {
    std::string tail;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0)
            tail += ' ';
        tail += arguments[i];
    }
    if (const auto lineEnd = tail.find_first_of("\r\n"); lineEnd != std::string::npos)
        tail.resize(lineEnd);
    tail.erase(0, std::min(tail.find_first_not_of(' '), tail.size()));
    std::transform(tail.begin(), tail.end(), tail.begin(), Capital);
    return tail;
}

Runtime::Runtime(pc::Machine &machine, Environment environmentBlock,
                 std::vector<std::string> arguments)
    : screen(machine), environment(std::move(environmentBlock)), machine_(machine),
      arguments_(std::move(arguments)), commandTail_(MakeCommandTail(arguments_)),
      heapBytes_(kHeapBytes) {}

int32_t Runtime::ReleaseHeap(int32_t amount) {
    if (amount < 0) {
        const int64_t given = std::min<int64_t>(-int64_t{amount}, heapBytes_);
        heapBytes_ -= static_cast<int32_t>(given);
        heapGivenBackBytes_ += static_cast<int32_t>(given);
    } else {
        const int32_t taken = std::min(amount, heapGivenBackBytes_);
        heapBytes_ += taken;
        heapGivenBackBytes_ -= taken;
    }
    return heapBytes_;
}

void Runtime::EndProgram() {
    EndWithStatus(0);
}

void Runtime::EndWithStatus(int exitStatus) {
    files.CloseFile();
    screen.RestoreStartMode();
    const bool written = machine_.Shutdown();
    throw pc::ProgramExit{written ? exitStatus : pc::kExitCannotWrite};
}

void Runtime::AwaitKeyBeforeTheEnd() {
    // The delay runs its length whatever is typed; then every key typed ahead goes, those
    // not yet collected into the buffer included.
    machine_.Delay(kReportDelayTicks);
    machine_.DropTypedAhead();
    // Only a new key ends the wait.
    (void)screen.WaitForKey();
}

void Runtime::EndProgramAfterFailure(std::string_view message, int exitStatus) {
    WriteLineToStandardError(message);
    try {
        screen.PrintText(message, true);
        AwaitKeyBeforeTheEnd();
    } catch (const pc::ProgramExit &) {
        // The window was closed or the key script ran out while the message waited for its
        // key: the program ends all the same, with the failure's status.
    }
    EndWithStatus(exitStatus);
}

void Runtime::RunProgram(std::string_view name, const Caller &caller) {
    static constexpr std::string_view kPlace = "RunProgram";
    std::string file(name);
    if (!HasExtension(file))
        file += ".EXE";
    const auto path = ResolveExistingName(file, kPlace, caller);
    if (!path)
        Raise(error::FileNotFound, kPlace, caller);
    struct stat info {};
    if (stat(path->c_str(), &info) != 0)
        Raise(FileErrorFromErrno(errno), kPlace, caller);
    if (!S_ISREG(info.st_mode))
        Raise(error::PathFileAccessError, kPlace, caller);

    std::array<char, 2> header{};
    const int fd = open(path->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int16_t number = FileErrorFromErrno(errno);
        Raise(number == error::TooManyFiles ? number : error::PathFileAccessError, kPlace, caller);
    }
    const ssize_t got = read(fd, header.data(), header.size());
    close(fd);
    if (access(path->c_str(), X_OK) != 0)
        Raise(error::PathFileAccessError, kPlace, caller);

    // From here on the viewer is gone. A shot or capture that could not be written ends
    // the run here, with its status, instead of handing over.
    files.CloseFile();
    screen.RestoreStartMode();
    if (!machine_.Shutdown())
        throw pc::ProgramExit{pc::kExitCannotWrite};

    const bool dosExecutable = got == 2 && ((header[0] == 'M' && header[1] == 'Z') ||
                                            (header[0] == 'Z' && header[1] == 'M'));
    if (dosExecutable)
        EndAfterLateExecFailure(ENOEXEC);

    // A name without a folder is taken from the current folder, never looked for on PATH.
    const std::string program = path->find('/') == std::string::npos ? "./" + *path : *path;
    // The program gets this one's own command tail as it was given, as DOS copies it from
    // the program segment prefix; CommandTail() is only this program's prepared view of it.
    std::vector<std::string> words = arguments_;
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (auto &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> strings = environment.Strings();
    std::vector<char *> envp;
    for (auto &s : strings)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    std::fflush(nullptr);
    execve(program.c_str(), argv.data(), envp.data());
    EndAfterLateExecFailure(errno);
}

void Runtime::EndAfterLateExecFailure(int errnoValue) {
    const char *message = "run-time error R6006\n- bad format on exec\n";
    if (errnoValue == ENOMEM)
        message = "run-time error R6005\n- not enough memory on exec\n";
    else if (errnoValue == E2BIG)
        message = "run-time error R6007\n- bad environment on exec\n";
    std::fputs(message, stdout);
    std::fflush(stdout);
    throw pc::ProgramExit{255};
}

void Runtime::ReportError(const RuntimeError &failure) {
    const int status = ExitStatusFor(failure.Number());
    const std::string line = std::string(failure.Message()) + failure.Where();
    WriteLineToStandardError(line);
    try {
        if (screen.CursorColumn() != 1)
            screen.PrintText("", true);
        screen.PrintText(line, true);
        files.CloseFile();
        screen.PrintText("", true);
        screen.PrintText("Hit any key to return to system", false);
        AwaitKeyBeforeTheEnd();
        screen.PrintText("", true);
    } catch (const pc::ProgramExit &) {
        // The window was closed or the key script ran out while the report waited: the
        // program ends all the same, with the error's status.
    } catch (const RuntimeError &) {
        // An error inside the report itself: nothing more can be reported.
    }
    EndWithStatus(status);
}

} // namespace services
