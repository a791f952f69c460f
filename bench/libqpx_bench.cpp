// A decode through libqpx against the same work inside qpx, timed interleaved in one
// benchmark: demo page 1 drawn as `qpx render` draws it (qpx::RenderPicture on the
// picture file, then the screen taken as qpx's PNG writer takes it) against qpx_decode of
// the same page from a handle opened once, the whole screen: as RGB and as raw values, the
// same work as qpx's; and as RGBA, which qpx never makes, against qpx's RGB. Counter x_qpx:
// libqpx's time over qpx's (goal: at most 1 for the same work); open_x_qpx: the same with
// the file opened through qpx_open_path at every decode.
#include "bench/bench_support.h"

#include "libqpx/qpx.h"
#include "qpx/qpx_render.h"
#include "qpx/screen_image.h"

#include <stdexcept>
#include <string>

namespace {

const std::string kPage = std::string(ORLAVE_DEMO_PICTURES) + "/page1.qpx";

void QpxWay(bool rgb) {
    qpx::RenderRequest request;
    request.file = kPage;
    request.loadPalette = true; // qpx render's default
    const qpx::RenderOutcome outcome = qpx::RenderPicture(request);
    if (!outcome.drawn)
        throw std::runtime_error("demo page 1 did not draw: " + outcome.failure);
    const png::Image image = qpx::CaptureScreen(*outcome.adapter, rgb);
    benchmark::DoNotOptimize(image.pixels.data());
}

void LibqpxWay(const qpx_file *file, const qpx_decode_options &options) {
    qpx_image *image = nullptr;
    if (qpx_decode(file, 0, &options, &image, nullptr) != QPX_OK)
        throw std::runtime_error("qpx_decode failed on demo page 1");
    benchmark::DoNotOptimize(image->pixels);
    qpx_image_free(image);
}

void Decode(benchmark::State &state, qpx_format format) {
    const bool rgb = format != QPX_FORMAT_INDEXED;
    qpx_file *file = nullptr;
    if (qpx_open_path(kPage.c_str(), &file, nullptr) != QPX_OK)
        throw std::runtime_error("qpx_open_path failed on " + kPage);
    qpx_decode_options options;
    qpx_decode_options_init(&options);
    options.format = format;
    options.area = QPX_AREA_SCREEN;
    bench::Clock::duration qpx{}, libqpx{}, opened{};
    for (auto _ : state) {
        const auto start = bench::Clock::now();
        QpxWay(rgb);
        const auto drawn = bench::Clock::now();
        LibqpxWay(file, options);
        const auto decoded = bench::Clock::now();
        qpx_file *again = nullptr;
        (void)qpx_open_path(kPage.c_str(), &again, nullptr);
        LibqpxWay(again, options);
        qpx_close(again);
        benchmark::ClobberMemory();
        qpx += drawn - start;
        libqpx += decoded - drawn;
        opened += bench::Clock::now() - decoded;
    }
    qpx_close(file);
    const auto seconds = [](bench::Clock::duration d) {
        return std::chrono::duration<double>(d).count();
    };
    const double n = static_cast<double>(state.iterations());
    state.counters["x_qpx"] = seconds(libqpx) / seconds(qpx);
    state.counters["open_x_qpx"] = seconds(opened) / seconds(qpx);
    state.counters["qpx_us"] = seconds(qpx) * 1e6 / n;
    state.counters["libqpx_us"] = seconds(libqpx) * 1e6 / n;
}

void DecodeRgb(benchmark::State &state) {
    Decode(state, QPX_FORMAT_RGB);
}
void DecodeIndexed(benchmark::State &state) {
    Decode(state, QPX_FORMAT_INDEXED);
}
void DecodeRgba(benchmark::State &state) {
    Decode(state, QPX_FORMAT_RGBA);
}

} // namespace

BENCHMARK(DecodeRgb)->Name("LibqpxDecode/DemoPage1/Rgb")->Unit(benchmark::kMicrosecond);
BENCHMARK(DecodeIndexed)->Name("LibqpxDecode/DemoPage1/Indexed")->Unit(benchmark::kMicrosecond);
BENCHMARK(DecodeRgba)->Name("LibqpxDecode/DemoPage1/RgbaAgainstRgb")->Unit(benchmark::kMicrosecond);
