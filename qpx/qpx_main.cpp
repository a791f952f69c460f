// qpx: makes, inspects and renders QPX pictures and QPL picture libraries. info, render,
// extract and encode --verify go through the picture library itself, on an emulated
// adapter, so what qpx shows is what the catalogue would draw. Each command is a file of
// its own in commands/; this file only adds them and runs the one asked for (or, in a qpx
// that opens no window itself, hands `view` over to qpx-windowed).
//
// Exit status: 0 success; 1 the library reported a failure or drew nothing (mode 3), or a
// picture did not verify; 2 anything else (bad arguments, unreadable input, an output in
// the way, in every command).
#include "host/atomic_file.h"
#include "launch/open_backend.h"
#include "launch/open_window.h"
#include "qpx/commands/command.h"
#include "version.h"

#include <algorithm>
#include <malloc.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Where qpx is linked whole it opens no window: `view` goes to qpx-windowed, before
// anything is read (a picture on standard input reaches it whole).
constexpr const char *kWindowedQpx = "qpx-windowed";
qpx::Subcommand AddView(CLI::App &app) {
    return qpx::AddViewCommand(app, launch::OpenBackend);
}

constexpr const char *kCommandList =
    "info, render, encode, pack, extract, convert, thumbnail and view";

// The first argument that looks like an option but that neither the program nor the command
// it names knows ("--bogus", "-v"), with what to say of it: CLI11 would first say that a
// command or an argument is missing.
std::optional<std::string> UnknownOption(const CLI::App &app,
                                         const std::vector<qpx::Subcommand> &commands) {
    const auto first = [](const std::vector<std::string> &left) -> std::optional<std::string> {
        for (const std::string &arg : left)
            if (arg.size() > 1 && arg[0] == '-')
                return arg;
        return std::nullopt;
    };
    for (const qpx::Subcommand &command : commands)
        if (command.parser->parsed())
            if (const auto option = first(command.parser->remaining()))
                return command.parser->get_name() + ": unknown option " + *option + " (qpx " +
                       command.parser->get_name() + " --help lists its options)";
    if (const auto option = first(app.remaining()))
        return "unknown option " + *option + " (qpx --help lists the options and commands)";
    if (std::none_of(commands.begin(), commands.end(),
                     [](const qpx::Subcommand &c) { return c.parser->parsed(); }))
        return std::string("a command is required: ") + kCommandList +
               " (qpx --help says what each does)";
    return std::nullopt;
}

int RunQpx(int argc, char **argv) {
    using namespace qpx;
    CLI::App app{"qpx: make, inspect and render QPX pictures and QPL picture libraries"};
    app.set_version_flag("--version", std::string("qpx ") + ORLAVE_VERSION);
    app.require_subcommand(1);
    app.footer("Exit status: 0 success, 1 the picture library reported a failure or drew "
               "nothing, 2 any other error. '-' stands for standard input or output.");

    // A run asks for one command: only that one's options are made, which is most of what
    // a short run like a render spends before its work. Anything else (no command, an
    // option first) gets them all, for the help and the messages that list them.
    struct Entry {
        std::string_view name;
        Subcommand (*add)(CLI::App &);
    };
    static constexpr Entry kCommands[] = {
        {"info", AddInfoCommand},           {"render", AddRenderCommand},
        {"encode", AddEncodeCommand},       {"pack", AddPackCommand},
        {"extract", AddExtractCommand},     {"convert", AddConvertCommand},
        {"thumbnail", AddThumbnailCommand}, {"view", AddView}};
    const Entry *asked = nullptr;
    if (argc >= 2 && argv[1][0] != '-') {
        const std::string_view first = argv[1];
        const auto found = std::find_if(std::begin(kCommands), std::end(kCommands),
                                        [&](const Entry &e) { return e.name == first; });
        if (found == std::end(kCommands))
            return Fail("unknown command \"" + std::string(first) + "\"; the commands are " +
                        kCommandList);
        asked = found;
        if (asked->name == "view")
            if (const auto handedOver = launch::HandOverWindowRun(kWindowedQpx, argv); !handedOver)
                return Fail(handedOver.Error());
    }
    std::vector<Subcommand> commands;
    for (const Entry &e : kCommands)
        if (asked == nullptr || asked == &e)
            commands.push_back(e.add(app));

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &err) {
        return app.exit(err);
    } catch (const CLI::CallForAllHelp &err) {
        return app.exit(err);
    } catch (const CLI::CallForVersion &err) {
        return app.exit(err);
    } catch (const CLI::ParseError &err) {
        return Fail(UnknownOption(app, commands).value_or(err.what()));
    }

    try {
        for (const Subcommand &command : commands)
            if (command.parser->parsed())
                return command.run();
    } catch (const std::exception &ex) {
        return Fail(ex.what());
    }
    return kExitError;
}

// Every picture takes an emulated adapter and a screen's worth of buffers, a few hundred KB
// each, which glibc would map and unmap afresh for each one: on many threads at once the
// page faults and unmaps contend for the process's memory map. Taken from the heap and
// kept, they are reused by the next picture of the same thread.
void KeepLargeBlocks() {
    constexpr int kMapThresholdBytes = 16 << 20;
    constexpr int kTrimThresholdBytes = 256 << 20;
    mallopt(M_MMAP_THRESHOLD, kMapThresholdBytes);
    mallopt(M_TRIM_THRESHOLD, kTrimThresholdBytes);
}

} // namespace

// A command that printed is judged also by whether its output reached standard output (a
// full disk, a closed pipe): "qpx info LIB > /dev/full" fails.
int main(int argc, char **argv) {
    KeepLargeBlocks();
    const int status = RunQpx(argc, argv);
    if (const auto finished = host::FinishStandardOutput(); !finished)
        return qpx::Fail(finished.Error(), status == 0 ? qpx::kExitError : status);
    return status;
}
