// The headless catalogue turning a page: what the page loop does once PgDn has come, that
// is the parcel buffer released and taken again, the page's picture shown from the demo
// library and the page counter drawn, against the time of one 60 Hz frame (counter
// x_frame).
#include "bench/bench_support.h"

#include "backends/headless/headless_backend.h"
#include "pc/machine.h"
#include "services/services.h"
#include "viewer/data_files.h"
#include "viewer/page_viewer.h"
#include "viewer/startup.h"

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

void PageTurn(benchmark::State &state) {
    std::string pattern = (fs::temp_directory_path() / "orlave-bench-XXXXXX").string();
    const fs::path folder = ::mkdtemp(pattern.data());
    for (const char *name : {"ORLAVE.QPL", "ORLAVE.CAT"})
        fs::copy_file(fs::path(ORLAVE_DEMO_DIR) / name, folder / name);
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    {
        pc::MachineOptions options;
        options.headless = true;
        options.mute = true;
        pc::Machine machine(options, backends::headless::MakeHeadlessBackend);
        services::Runtime runtime(machine, services::Environment({"PATH=/bin"}), {});
        viewer::Catalogue catalogue(runtime);
        viewer::PrepareStartup(catalogue);
        viewer::CheckDataFiles(catalogue, catalogue.state.libraryName, catalogue.state.textName);
        viewer::OpenCatalogueLibrary(catalogue);
        int16_t page = 1;
        const auto start = bench::Clock::now();
        for (auto _ : state) {
            page = static_cast<int16_t>(3 - page);
            catalogue.state.currentPage = page;
            catalogue.state.pageName = "page" + std::to_string(page);
            viewer::ShowPage(catalogue, catalogue.state.pageName, 0, 0, 0, 0);
            viewer::DrawPageCounter(catalogue);
        }
        const double seconds = std::chrono::duration<double>(bench::Clock::now() - start).count() /
                               static_cast<double>(state.iterations());
        state.counters["x_frame"] = seconds * 60.0;
        runtime.files.CloseFile();
    }
    fs::current_path(previous);
    std::error_code ec;
    fs::remove_all(folder, ec);
}
BENCHMARK(PageTurn)->Name("Viewer/PageTurn/headless")->Unit(benchmark::kMillisecond);

} // namespace
