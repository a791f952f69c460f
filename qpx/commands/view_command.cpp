// qpx view: a picture, or a library's pictures, in the catalogue's window: PgUp and PgDn go
// through a library's pictures, Esc or closing the window ends. Each picture is drawn in
// the mode it was made for, with its own palette block; one that cannot be drawn shows why
// over what the library left on the screen, and the run then ends with status 1. What a
// file manager's "Open with" starts for QPX and QPL files. The display options are the
// catalogue's own (--headless, --keys and --shots make it testable without a window).
#include "launch/options.h"
#include "pc/backend.h"
#include "qpx/commands/command.h"
#include "qpx/qpx_render.h"
#include "qpx/screen_text.h"

#include <algorithm>
#include <iostream>
#include <memory>

namespace qpx {
namespace {

namespace fs = std::filesystem;

constexpr uint8_t kEscape = 27;
constexpr uint8_t kPageUp = 73;
constexpr uint8_t kPageDown = 81;

struct ViewArgs {
    pc::BackendFactory openBackend = nullptr;
    std::string file;
    std::string name;
    PaletteOption palette;
    launch::CommandLine line;
    std::string optionError;
};

// One screen the viewer pages through: a library's picture, the picture of a picture file
// (no name), or, when there is nothing the library could be asked to draw, a failure.
struct Page {
    std::optional<std::string> name;
    std::string failure;
};

// What the viewer pages through: a library's pictures that a lookup finds, in directory
// order, or the one picture of a picture file. With NAME the file is a library, as the user
// says, and the viewer starts at NAME: a name that the library does not find is a page of
// its own before the others, which shows the library's failure. A library that cannot be
// opened, or that holds no picture a lookup finds, is one page that shows why.
std::vector<Page> PagesToShow(const PictureInput &input, const std::string &name, size_t &first) {
    first = 0;
    if (name.empty() && input.verdict.kind == ContentKind::Picture)
        return {Page{}};
    const auto report = ReportLibrary(input.path, input.shownName, nullptr, input.Content());
    if (!report) {
        if (!name.empty())
            return {Page{name, {}}}; // the show call says why, as for any picture
        return {Page{std::nullopt, report.Error()}};
    }
    std::vector<Page> pages;
    for (const auto &e : report->entries)
        if (e.reachable)
            pages.push_back(Page{e.name, {}});
    if (!name.empty()) {
        const auto wanted = SearchForm(name);
        const auto it = std::find_if(pages.begin(), pages.end(),
                                     [&](const Page &p) { return SearchForm(*p.name) == wanted; });
        if (it == pages.end())
            pages.insert(pages.begin(), Page{name, {}});
        else
            first = static_cast<size_t>(it - pages.begin());
    }
    if (pages.empty())
        pages.push_back(
            Page{std::nullopt, input.shownName + " holds no picture that can be looked up"});
    return pages;
}

// Shows a page: the screen as the picture library leaves it, and when it could not draw
// the picture, why, on the screen and on standard error. False for a failure.
bool Show(pc::Machine &machine, const ViewArgs &a, const PictureInput &input, const Page &page) {
    RenderOutcome outcome;
    if (page.failure.empty()) {
        RenderRequest request;
        request.file = input.path;
        request.standIn = input.Content();
        request.shownName = input.shownName;
        request.name = page.name;
        a.palette.Apply(request);
        outcome = RenderPicture(request);
        if (!outcome.drawn && page.name)
            outcome.failure += PictureFileHint(input.verdict);
    } else {
        outcome.failure = page.failure;
        outcome.mode = kDefaultMode;
    }
    pc::VideoAdapter &screen = machine.Adapter();
    if (outcome.adapter) {
        screen = *outcome.adapter;
    } else {
        screen.SetMode(static_cast<pc::ScreenMode>(kDefaultMode));
        outcome.mode = kDefaultMode;
    }
    const std::string what = page.name ? "picture " + Printable(*page.name) : input.shownName;
    if (!outcome.drawn) {
        std::cerr << "qpx: " << outcome.failure << "\n";
        WriteMessageOnScreen(screen, outcome.failure);
        machine.LogEvent(what + " in mode " + std::to_string(outcome.mode) +
                         " failed: " + outcome.failure);
    } else {
        machine.LogEvent(what + " in mode " + std::to_string(outcome.mode));
    }
    screen.Touch();
    return outcome.drawn;
}

// Pages through until Esc; `allDrawn` is cleared when a page shown was not drawn, also when
// the run ends by closing the window.
void Browse(pc::Machine &machine, const ViewArgs &a, const PictureInput &input,
            const std::vector<Page> &pages, size_t current, bool &allDrawn) {
    allDrawn = Show(machine, a, input, pages[current]) && allDrawn;
    for (;;) {
        const pc::Key key = machine.WaitForKey();
        if (key.character == kEscape)
            return;
        if (key.character != 0)
            continue;
        if (key.extended == kPageDown && current + 1 < pages.size())
            allDrawn = Show(machine, a, input, pages[++current]) && allDrawn;
        else if (key.extended == kPageUp && current > 0)
            allDrawn = Show(machine, a, input, pages[--current]) && allDrawn;
    }
}

int RunView(ViewArgs &a) {
    if (!a.optionError.empty())
        return Fail(a.optionError);
    // With NAME the file is opened as a library, whatever it looks like.
    const auto input = PreparePictureInput(a.file, a.name.empty());
    if (!input)
        return Fail(input.Error());
    size_t first = 0;
    const std::vector<Page> pages = PagesToShow(*input, a.name, first);
    a.line.machine.title = "qpx view: " + fs::path(input->shownName).filename().string();
    std::optional<pc::Machine> machine;
    int status = kExitOk;
    bool allDrawn = true;
    try {
        machine.emplace(a.line.machine, a.openBackend);
        Browse(*machine, a, *input, pages, first, allDrawn);
    } catch (const pc::DisplayUnavailable &unavailable) {
        return Fail(unavailable.what());
    } catch (const pc::ProgramExit &exit) {
        status = exit.status;
    }
    if (machine && !machine->Shutdown())
        status = pc::kExitCannotWrite;
    // A picture that could not be drawn was shown as such; the run ends saying so.
    if (status == kExitOk && !allDrawn)
        status = kExitLibraryFailure;
    return status;
}

} // namespace

Subcommand AddViewCommand(CLI::App &app, pc::BackendFactory openBackend) {
    auto a = std::make_shared<ViewArgs>();
    a->openBackend = openBackend;
    auto *view = app.add_subcommand(
        "view", "Show a picture, or a library's pictures, in a window: PgUp and PgDn go "
                "through a library, Esc ends");
    view->add_option("FILE", a->file, "picture or library file, or -")->required();
    view->add_option("NAME", a->name, "the library's picture to show first");
    a->palette.Add(view);
    // The window's options are the catalogue's, from the display options' one table.
    for (launch::Option &option : launch::DisplayOptions(a->line)) {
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

} // namespace qpx
