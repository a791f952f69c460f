// Compressing a screen's PNG rows: the row deflater that the PNG writer uses against
// libdeflate's fastest level, on the same rows (demo page 1 as qpx render draws it, each
// row led by its filter byte: 4 bits a pixel as the palette PNG holds them, and 3 bytes a
// pixel as `--rgb` writes them), timed interleaved in one run. Counters: x_libdeflate (our
// time over libdeflate's) and size_x_libdeflate (our bytes over libdeflate's).
#include "bench/bench_support.h"

#include "pc/frame.h"
#include "png/row_deflate.h"
#include "qpx/qpx_render.h"

#include <libdeflate.h>

#include <memory>
#include <stdexcept>

namespace {

// The rows of demo page 1's screen as the PNG writer hands them on: a filter byte of 0,
// then two pixels a byte, or each pixel's red, green and blue.
bench::Bytes PageRows(bool rgb, size_t &rowBytes) {
    qpx::RenderRequest request;
    request.file = std::string(ORLAVE_DEMO_PICTURES) + "/page1.qpx";
    const qpx::RenderOutcome outcome = qpx::RenderPicture(request);
    if (!outcome.drawn)
        throw std::runtime_error("demo page 1 did not draw: " + outcome.failure);
    const png::Image frame = pc::CaptureIndexedFrame(*outcome.adapter);
    rowBytes = (rgb ? size_t(frame.width) * 3 : size_t(frame.width) / 2) + 1;
    bench::Bytes rows;
    for (int y = 0; y < frame.height; ++y) {
        rows.push_back(0);
        const uint8_t *pixels = frame.pixels.data() + size_t(y) * frame.width;
        if (rgb) {
            for (int x = 0; x < frame.width; ++x)
                rows.insert(rows.end(), frame.palette[pixels[x]].begin(),
                            frame.palette[pixels[x]].end());
            continue;
        }
        for (int x = 0; x < frame.width; x += 2)
            rows.push_back(static_cast<uint8_t>(pixels[x] << 4 | (pixels[x + 1] & 0x0F)));
    }
    return rows;
}

void ScreenRows(benchmark::State &state, bool rgb) {
    size_t rowBytes = 0;
    const bench::Bytes rows = PageRows(rgb, rowBytes);
    const size_t pixelBytes = rgb ? 3 : 1;
    const std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor *)> compressor(
        libdeflate_alloc_compressor(1), libdeflate_free_compressor);
    bench::Bytes theirs(libdeflate_zlib_compress_bound(compressor.get(), rows.size()));
    size_t ourBytes = 0;
    size_t theirBytes = 0;
    bench::Clock::duration ours{}, reference{};
    for (auto _ : state) {
        const auto start = bench::Clock::now();
        png::RowDeflater deflater(rowBytes, pixelBytes);
        for (size_t at = 0; at < rows.size(); at += rowBytes) {
            std::memcpy(deflater.NextRow(), rows.data() + at, rowBytes);
            deflater.AddRow();
        }
        const std::vector<uint8_t> stream = std::move(deflater).Finish();
        benchmark::DoNotOptimize(stream.data());
        const auto deflated = bench::Clock::now();
        theirBytes = libdeflate_zlib_compress(compressor.get(), rows.data(), rows.size(),
                                              theirs.data(), theirs.size());
        benchmark::DoNotOptimize(theirs.data());
        benchmark::ClobberMemory();
        ours += deflated - start;
        reference += bench::Clock::now() - deflated;
        ourBytes = stream.size();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["x_libdeflate"] = std::chrono::duration<double>(ours).count() /
                                     std::chrono::duration<double>(reference).count();
    state.counters["ours_us"] = std::chrono::duration<double>(ours).count() * 1e6 / n;
    state.counters["libdeflate_us"] = std::chrono::duration<double>(reference).count() * 1e6 / n;
    state.counters["size_x_libdeflate"] = double(ourBytes) / double(theirBytes);
    state.SetBytesProcessed(static_cast<int64_t>(rows.size()) * state.iterations());
}
BENCHMARK_CAPTURE(ScreenRows, palette, false)->Name("Png/ScreenRows/640x480");
BENCHMARK_CAPTURE(ScreenRows, rgb, true)->Name("Png/ScreenRows/640x480/rgb");

} // namespace
