// The four writers drawing a whole screen, each against memcpy of the same number of video
// bytes, measured side by side (counter x_memcpy). The pictures are library pictures shown
// with ShowLibraryPicture, as the catalogue shows its pages, so each time includes the
// directory lookup, the header read and one read per parcel. The files are held in memory
// (DosFiles::HoldInMemory), so that a read is a copy out of the parcels already there: the
// times measure the library's code, not the host's file reads.
#include "bench/bench_support.h"

#include "dos/dos_files.h"
#include "dos/paragraph_arena.h"
#include "pc/video_adapter.h"

#include <memory>
#include <optional>

namespace {

namespace fs = std::filesystem;
using bench::Bytes;

// One library of one picture held in memory, opened, with the mode set.
class Stage {
public:
    Stage(pc::ScreenMode mode, const Bytes &picture) : libraryBytes_(bench::MakeLibrary(picture)) {
        files_ = std::make_unique<dos::DosFiles>();
        files_->HoldInMemory("BENCH.QPL", libraryBytes_);
        library_ = std::make_unique<picture::PictureLibrary>(adapter_, *files_, memory_);
        adapter_.SetMode(mode);
        const auto number = static_cast<int16_t>(mode);
        ok_ = library_->SetPictureScreenMode(number) == -1 &&
              library_->AllocateParcelBuffer(uint16_t{0}) == -1 &&
              library_->OpenPictureLibrary(picture::CountedName(fileName_)) == -1;
    }
    bool Ok() const { return ok_; }
    bool Show() {
        return library_->ShowLibraryPicture(0, 0, 0, 0, picture::CountedName(name_)) == -1;
    }

private:
    Bytes libraryBytes_;
    pc::VideoAdapter adapter_;
    dos::ParagraphArena memory_;
    std::unique_ptr<dos::DosFiles> files_;
    std::unique_ptr<picture::PictureLibrary> library_;
    std::string fileName_ = picture::AppendNul("BENCH.QPL");
    std::string name_ = picture::AppendNul("page");
    bool ok_ = false;
};

picture::QpxHeader Header(int16_t right, int16_t bottom, uint16_t rowLength, bool packed) {
    picture::QpxHeader h;
    h.right = right;
    h.bottom = bottom;
    h.rowLength = rowLength;
    h.firstMask = 0xFF;
    h.lastMask = 0xFF;
    h.flags = packed ? picture::qpx_flags::PackedPixels : 0;
    return h;
}

// Literal rows of bytes that do not repeat: the writer copies every byte, as memcpy does.
Bytes LiteralPicture(picture::QpxHeader header, int codedRows, std::size_t rowBytes, bool packed) {
    std::vector<Bytes> rows;
    for (int r = 0; r < codedRows; ++r)
        rows.push_back(
            bench::LiteralRow(bench::Pattern(rowBytes, static_cast<uint32_t>(r)), packed));
    return bench::MakePicture(header, rows);
}

// Rows of runs of 8 to 39 bytes, as a drawn page with flat areas compresses.
Bytes RunPicture(picture::QpxHeader header, int codedRows, std::size_t rowBytes) {
    std::vector<Bytes> rows;
    uint32_t seed = 1;
    for (int r = 0; r < codedRows; ++r) {
        std::vector<std::pair<uint8_t, uint8_t>> pairs;
        for (std::size_t done = 0; done < rowBytes;) {
            seed = seed * 1664525u + 1013904223u;
            const auto count = static_cast<uint8_t>(8 + (seed >> 27));
            pairs.emplace_back(count, static_cast<uint8_t>(seed >> 8));
            done += count;
        }
        rows.push_back(bench::RunRow(pairs));
    }
    return bench::MakePicture(header, rows);
}

void ShowAgainstMemcpy(benchmark::State &state, pc::ScreenMode mode, const Bytes &picture,
                       std::size_t videoBytes) {
    Stage stage(mode, picture);
    if (!stage.Ok() || !stage.Show()) {
        state.SkipWithError("the picture could not be shown");
        return;
    }
    bench::RunAgainstMemcpy(state, videoBytes, [&] { benchmark::DoNotOptimize(stage.Show()); });
}

constexpr std::size_t kPlanarScreenBytes = 4 * 80 * 480;

// The floor of the plane-by-plane writer as it is designed: one DOS read per parcel into
// the 32 KB parcel buffer (out of the picture held in memory, as the writer's), then each
// coded row's bytes copied as they are into its plane, the four planes 64 KB apart, with no
// adapter in between. Literal rows only.
class PlaneByPlaneFloor {
public:
    explicit PlaneByPlaneFloor(const Bytes &picture)
        : picture_(picture), header_(picture::ParseQpxHeader(picture)) {
        files_ = std::make_unique<dos::DosFiles>();
        files_->HoldInMemory("FLOOR.QPX", picture_);
        const dos::DosResult opened = files_->Open("FLOOR.QPX", dos::open_mode::AccessRead);
        ok_ = header_ && !opened.Failed();
        handle_ = static_cast<uint16_t>(opened.value);
    }
    bool Ok() const { return ok_; }
    void Draw() {
        (void)files_->Seek(handle_, static_cast<uint32_t>(header_->ParcelsOffset()));
        uint32_t codedRow = 0;
        uint32_t rowOffset = 0;
        for (int k = 0; k <= header_->lastParcel; ++k) {
            const picture::ParcelEntry &entry = header_->parcelTable[k];
            (void)files_->Read(handle_, std::span(buffer_).first(entry.byteCount));
            uint32_t position = 0;
            for (uint32_t row = 0; row < entry.rowCount; ++row, ++codedRow) {
                const uint32_t count = buffer_[position] + 256u * (buffer_[position + 1] & 0x7F);
                std::memcpy((*planes_)[3 - codedRow % 4].data() + rowOffset,
                            buffer_.data() + position + 2, count);
                position += 2 + count;
                if (codedRow % 4 == 3)
                    rowOffset += 80;
            }
        }
        benchmark::DoNotOptimize(planes_->data());
        benchmark::ClobberMemory();
    }

private:
    Bytes picture_;
    std::optional<picture::QpxHeader> header_;
    std::unique_ptr<dos::DosFiles> files_;
    uint16_t handle_ = 0;
    bool ok_ = false;
    Bytes buffer_ = Bytes(picture::kParcelBufferBytes);
    std::unique_ptr<std::array<std::array<uint8_t, 0x10000>, 4>> planes_ =
        std::make_unique<std::array<std::array<uint8_t, 0x10000>, 4>>();
};

// Besides x_memcpy: the floor's own time against memcpy (floor_x_memcpy), and the writer's
// time against the floor's (x_floor), the floor timed as often right after the writer.
void PlaneByPlaneLiteral(benchmark::State &state) {
    static const Bytes picture = LiteralPicture(Header(639, 479, 80, false), 4 * 480, 80, false);
    Stage stage(pc::ScreenMode::Vga640x480, picture);
    PlaneByPlaneFloor floor(picture);
    if (!stage.Ok() || !stage.Show() || !floor.Ok()) {
        state.SkipWithError("the picture could not be shown");
        return;
    }
    bench::RunAgainstMemcpy(state, kPlanarScreenBytes,
                            [&] { benchmark::DoNotOptimize(stage.Show()); });
    const double floorSeconds = bench::SecondsPerCall([&] { floor.Draw(); }, state.iterations());
    const double memcpySeconds = state.counters["memcpy_us"] * 1e-6;
    state.counters["floor_x_memcpy"] = floorSeconds / memcpySeconds;
    state.counters["x_floor"] = state.counters["x_memcpy"] / state.counters["floor_x_memcpy"];
}
BENCHMARK(PlaneByPlaneLiteral)->Name("Writer/PlaneByPlane/640x480/literal");

void PlaneByPlaneRuns(benchmark::State &state) {
    static const Bytes picture = RunPicture(Header(639, 479, 80, false), 4 * 480, 80);
    ShowAgainstMemcpy(state, pc::ScreenMode::Vga640x480, picture, kPlanarScreenBytes);
}
BENCHMARK(PlaneByPlaneRuns)->Name("Writer/PlaneByPlane/640x480/runs");

void PlaneByPlaneDemoPage(benchmark::State &state) {
    const Bytes picture = bench::ReadBytes(fs::path(ORLAVE_DEMO_PICTURES) / "page1.qpx");
    ShowAgainstMemcpy(state, pc::ScreenMode::Vga640x480, picture, kPlanarScreenBytes);
}
BENCHMARK(PlaneByPlaneDemoPage)->Name("Writer/PlaneByPlane/640x480/demo-page1");

void PackedPixel(benchmark::State &state) {
    static const Bytes picture = LiteralPicture(Header(639, 479, 0, true), 480, 320, true);
    ShowAgainstMemcpy(state, pc::ScreenMode::Vga640x480, picture, kPlanarScreenBytes);
}
BENCHMARK(PackedPixel)->Name("Writer/PackedPixel/640x480/literal");

void BytePerPixel(benchmark::State &state) {
    static const Bytes picture = LiteralPicture(Header(319, 199, 320, false), 200, 320, false);
    ShowAgainstMemcpy(state, pc::ScreenMode::Vga256, picture, 320 * 200);
}
BENCHMARK(BytePerPixel)->Name("Writer/BytePerPixel/320x200/literal");

void BytePerPixelRuns(benchmark::State &state) {
    static const Bytes picture = RunPicture(Header(319, 199, 320, false), 200, 320);
    ShowAgainstMemcpy(state, pc::ScreenMode::Vga256, picture, 320 * 200);
}
BENCHMARK(BytePerPixelRuns)->Name("Writer/BytePerPixel/320x200/runs");

void TwoBank(benchmark::State &state) {
    static const Bytes picture = LiteralPicture(Header(639, 199, 80, false), 200, 80, false);
    ShowAgainstMemcpy(state, pc::ScreenMode::Cga640, picture, 80 * 200);
}
BENCHMARK(TwoBank)->Name("Writer/TwoBank/640x200/literal");

// How much of a writer's time is the parcel reads alone: the same picture's parcels read
// through the DOS file services into a 32 KB buffer, one read each, out of the picture held
// in memory as the writers' are, against the same memcpy.
void ParcelReads(benchmark::State &state, const Bytes &picture, std::size_t videoBytes) {
    dos::DosFiles files;
    files.HoldInMemory("READS.QPX", picture);
    const dos::DosResult opened = files.Open("READS.QPX", dos::open_mode::AccessRead);
    const auto header = picture::ParseQpxHeader(picture);
    if (opened.Failed() || !header) {
        state.SkipWithError("cannot read the picture");
        return;
    }
    const auto handle = static_cast<uint16_t>(opened.value);
    Bytes buffer(picture::kParcelBufferBytes);
    bench::RunAgainstMemcpy(state, videoBytes, [&] {
        (void)files.Seek(handle, static_cast<uint32_t>(header->ParcelsOffset()));
        for (int k = 0; k <= header->lastParcel; ++k)
            (void)files.Read(handle, std::span(buffer).first(header->parcelTable[k].byteCount));
        benchmark::DoNotOptimize(buffer.data());
    });
}

void PlaneByPlaneReads(benchmark::State &state) {
    ParcelReads(state, LiteralPicture(Header(639, 479, 80, false), 4 * 480, 80, false),
                kPlanarScreenBytes);
}
BENCHMARK(PlaneByPlaneReads)->Name("ParcelReads/PlaneByPlane/640x480/literal");

void BytePerPixelReads(benchmark::State &state) {
    ParcelReads(state, LiteralPicture(Header(319, 199, 320, false), 200, 320, false), 320 * 200);
}
BENCHMARK(BytePerPixelReads)->Name("ParcelReads/BytePerPixel/320x200/literal");

} // namespace
