// Turning video memory into the RGB frame a window shows, for mode 12 and the text mode,
// against memcpy of buffers of the RGB frame's size, timed interleaved with the
// conversion (counter x_memcpy).
#include "bench/bench_support.h"

#include "pc/frame.h"
#include "pc/video_adapter.h"

namespace {

// Each iteration converts the frame, then copies two buffers of the RGB frame's size with
// memcpy, each timed on its own: the reference runs in the same cache state as the
// conversion, rather than hot after a loop of its own.
void Convert(benchmark::State &state, pc::VideoAdapter &adapter) {
    std::vector<uint8_t> rgb;
    int width = 0, height = 0;
    pc::RenderRgb(adapter, rgb, width, height);
    std::vector<uint8_t> from(rgb.size(), 0x5A), to(rgb.size());
    bench::Clock::duration ours{}, reference{};
    for (auto _ : state) {
        const auto start = bench::Clock::now();
        pc::RenderRgb(adapter, rgb, width, height);
        benchmark::DoNotOptimize(rgb.data());
        benchmark::ClobberMemory();
        const auto converted = bench::Clock::now();
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        ours += converted - start;
        reference += bench::Clock::now() - converted;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["x_memcpy"] = std::chrono::duration<double>(ours).count() /
                                 std::chrono::duration<double>(reference).count();
    state.counters["memcpy_us"] = std::chrono::duration<double>(reference).count() * 1e6 / n;
    state.counters["convert_us"] = std::chrono::duration<double>(ours).count() * 1e6 / n;
    state.SetBytesProcessed(static_cast<int64_t>(rgb.size()) * state.iterations());
}

void Mode12Frame(benchmark::State &state) {
    pc::VideoAdapter adapter;
    adapter.SetMode(pc::ScreenMode::Vga640x480);
    for (int k = 0; k < 4; ++k) {
        const bench::Bytes plane = bench::Pattern(80 * 480, static_cast<uint32_t>(k));
        std::copy(plane.begin(), plane.end(), adapter.Plane(k).begin());
    }
    Convert(state, adapter);
}
BENCHMARK(Mode12Frame)->Name("Frame/Mode12/640x480");

void TextFrame(benchmark::State &state) {
    pc::VideoAdapter adapter;
    adapter.SetMode(pc::ScreenMode::Text);
    // Text cells at B800h: character and attribute, 80 x 25.
    const bench::Bytes cells = bench::Pattern(80 * 25 * 2, 7);
    for (std::size_t i = 0; i < cells.size(); ++i)
        adapter.MonoWindow()[0x8000 + i] = (i % 2 == 0) ? static_cast<uint8_t>(32 + cells[i] % 95)
                                                        : static_cast<uint8_t>(cells[i] & 0x7F);
    Convert(state, adapter);
}
BENCHMARK(TextFrame)->Name("Frame/Text/80x25");

} // namespace
