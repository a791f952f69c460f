// qpx view: a picture, or a library's pictures, in the catalogue's window: PgUp and PgDn go
// through a library's pictures, Esc or closing the window ends. Each picture is drawn in
// the mode it was made for, with its own palette block. What a file manager's "Open with"
// starts for QPX and QPL files. The display options are the catalogue's own (--headless,
// --keys and --shots make it testable without a window).
#include "display/backend.h"
#include "display/command_line/options.h"
#include "tools/commands/command.h"
#include "tools/qpx_render.h"

#include <algorithm>
#include <iostream>
#include <memory>

namespace tools {
namespace {

namespace fs = std::filesystem;

constexpr uint8_t kEscape = 27;
constexpr uint8_t kPageUp = 73;
constexpr uint8_t kPageDown = 81;

struct ViewArgs {
    display::BackendFactory openBackend = nullptr;
    std::string file;
    std::string name;
    display::CommandLine line;
    std::string optionError;
};

// What the viewer pages through: a library's pictures that a lookup finds, in directory
// order, or the one picture of a picture file (no name).
// Fails when the library cannot be opened or holds no such picture.
display::Result<std::vector<std::optional<std::string>>> PicturesToShow(const PictureInput &input) {
    using Pictures = display::Result<std::vector<std::optional<std::string>>>;
    std::vector<std::optional<std::string>> names;
    if (input.verdict.kind == ContentKind::Picture) {
        names.emplace_back(std::nullopt);
        return names;
    }
    const auto report = ReportLibrary(input.path, input.shownName);
    if (!report)
        return Pictures::Failure(report.Error());
    for (const auto &e : report->entries)
        if (e.reachable)
            names.emplace_back(e.name);
    if (names.empty())
        return Pictures::Failure(input.shownName + " holds no picture that can be looked up");
    return names;
}

void Show(display::Machine &machine, const PictureInput &input,
          const std::optional<std::string> &name) {
    RenderRequest request;
    request.file = input.path;
    request.shownName = input.shownName;
    request.name = name;
    request.loadPalette = true;
    RenderOutcome outcome = RenderPicture(request);
    if (!outcome.drawn)
        std::cerr << "qpx: " << (name ? Printable(*name) + ": " : "") << outcome.failure << "\n";
    if (outcome.adapter) {
        machine.Adapter() = *outcome.adapter;
        machine.Adapter().Touch();
    }
    machine.LogEvent("picture " + (name ? Printable(*name) : input.shownName) + " in mode " +
                     std::to_string(outcome.mode));
}

int Browse(display::Machine &machine, const PictureInput &input,
           const std::vector<std::optional<std::string>> &pictures, size_t current) {
    Show(machine, input, pictures[current]);
    for (;;) {
        const auto key = machine.TakeKey();
        if (!key)
            continue;
        if (key->character == kEscape)
            return kExitOk;
        if (key->character != 0)
            continue;
        if (key->extended == kPageDown && current + 1 < pictures.size())
            Show(machine, input, pictures[++current]);
        else if (key->extended == kPageUp && current > 0)
            Show(machine, input, pictures[--current]);
    }
}

int RunView(ViewArgs &a) {
    if (!a.optionError.empty())
        return Fail(a.optionError);
    std::optional<TempFolder> temp;
    const auto input = PreparePictureInput(a.file, temp, true);
    if (!input)
        return Fail(input.Error());
    const auto shown = PicturesToShow(*input);
    if (!shown)
        return Fail(shown.Error(), kExitLibraryFailure);
    const std::vector<std::optional<std::string>> &pictures = *shown;
    size_t first = 0;
    if (!a.name.empty()) {
        if (input->verdict.kind == ContentKind::Picture)
            return Fail(input->shownName + " is a picture file, not a library: give no NAME");
        const auto wanted = SearchForm(a.name);
        const auto it = std::find_if(pictures.begin(), pictures.end(),
                                     [&](const auto &n) { return SearchForm(*n) == wanted; });
        if (it == pictures.end())
            return Fail("no picture named " + a.name + " in " + input->shownName);
        first = static_cast<size_t>(it - pictures.begin());
    }
    a.line.machine.title = "qpx view: " + fs::path(input->shownName).filename().string();
    std::optional<display::Machine> machine;
    int status = kExitOk;
    try {
        machine.emplace(a.line.machine, a.openBackend);
        status = Browse(*machine, *input, pictures, first);
    } catch (const display::DisplayUnavailable &unavailable) {
        return Fail(unavailable.what());
    } catch (const display::ProgramExit &exit) {
        status = exit.status;
    }
    if (machine && !machine->Shutdown())
        status = display::kExitCannotWrite;
    return status;
}

} // namespace

Subcommand AddViewCommand(CLI::App &app, display::BackendFactory openBackend) {
    auto a = std::make_shared<ViewArgs>();
    a->openBackend = openBackend;
    auto *view = app.add_subcommand(
        "view", "Show a picture, or a library's pictures, in a window: PgUp and PgDn go "
                "through a library, Esc ends");
    view->add_option("FILE", a->file, "picture or library file, or -")->required();
    view->add_option("NAME", a->name, "the library's picture to show first");
    // The window's options are the catalogue's, from the display layer's one table.
    for (display::Option &option : display::DisplayOptions(a->line)) {
        if (option.name == "--help" || option.name == "--version")
            continue;
        const std::string name(option.name);
        std::string help(option.help);
        std::replace(help.begin(), help.end(), '\n', ' ');
        auto apply = option.apply;
        if (option.value.empty())
            view->add_flag_callback(
                name,
                [a, apply] {
                    if (const std::string e = apply(""); !e.empty())
                        a->optionError = e;
                },
                help);
        else
            view->add_option_function<std::string>(
                    name,
                    [a, apply](const std::string &value) {
                        if (const std::string e = apply(value); !e.empty())
                            a->optionError = e;
                    },
                    help)
                ->type_name(std::string(option.value));
    }
    return {view, [a] { return RunView(*a); }};
}

} // namespace tools
