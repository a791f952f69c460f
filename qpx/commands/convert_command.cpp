// qpx convert: many pictures and libraries, and the folders that hold them, to one PNG a
// picture in an output folder, on every core, with a manifest of what became of each.
//
// The work streams through a window of inputs in input order, so that memory follows the
// window, not the number of inputs: the walk finds the inputs one at a time (qpx/
// input_walk.h) and each is told apart by content; the threads read the headers and
// directories; each input's pictures are given their output names in input order (so
// names never depend on the number of threads); the threads draw the pictures, each on an
// emulated adapter of its own, encode and write them; and the rows of the manifest are
// written in input order as the oldest inputs are done, the window moving on. A failing
// input or picture is recorded and never stops the others.
//
// SIGINT, SIGTERM and SIGHUP stop the run between pictures (qpx/stop_signals.h): the
// pictures being drawn are finished and written, the rows of every picture done go into
// the manifests, and the program then ends by the signal. --resume goes on from such a
// run: a picture whose output the earlier manifest records, with the SHA-256 the file
// still has, from the same options and an input not changed since, is kept without being
// drawn; any other whose output is there (a run that was killed before its manifests were
// written) is drawn and kept when its bytes are the same.
#include "capture/screen_png.h"
#include "host/atomic_file.h"
#include "png/png_file.h"
#include "qpx/commands/command.h"
#include "qpx/convert_manifest.h"
#include "qpx/convert_progress.h"
#include "qpx/input_walk.h"
#include "qpx/name_text.h"
#include "qpx/output_names.h"
#include "qpx/qpx_render.h"
#include "qpx/screen_image.h"
#include "qpx/sha256.h"
#include "qpx/stop_signals.h"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iostream>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>

namespace qpx {
namespace {

namespace fs = std::filesystem;

// How far the work may run ahead of the oldest input not yet done: inputs found, and rows
// of the manifest not yet written, for each thread. A library gives up to 50 rows at once.
constexpr size_t kWindowPerThread = 32;
constexpr size_t kMinWindow = 256;
// Pictures named and waiting to be drawn, for each thread, below which the workers read
// first: half the window.
constexpr size_t kDrawAheadPerThread = kWindowPerThread / 2;
// Items finished by the workers before the calling thread, waiting, is woken for them.
constexpr size_t kWakeBatch = 16;
// Items taken from the walk with the lock let go.
constexpr size_t kWalkedAtOnce = 16;

struct ConvertArgs {
    std::vector<std::string> inputs;
    std::string out;
    bool recursive = false;
    int jobs = 0; // 0: every core this process may run on
    int mode = kModeAsRecorded;
    PaletteOption palette;
    const CLI::Option *paletteChoice = nullptr, *noPalette = nullptr; // to be said in the manifest
    // PNGs in the way (there, and no --force): the run ends with status 2, as in every command.
    mutable std::atomic<size_t> outputsInTheWay{0};
    bool aspect = false;
    bool pixelAspect = false;
    bool rgb = false;
    bool screen = false;
    png::Compression compression = png::Compression::Fast;
    bool force = false;
    bool resume = false;
    bool quiet = false;
    bool verbose = false;
};

// A file to convert, as given or as found in a folder.
struct InputFile {
    std::string name;       // the path as given or found
    std::string stem;       // its outputs' path in the output folder, without extension
    bool toPrepare = false; // to be told apart by a worker, as it reads the headers
    std::optional<PictureInput> prepared;
    std::string error; // why it could not be prepared or read
    std::optional<PictureReport> picture;
    std::optional<LibraryReport> library;
};

// One row of the manifest on its way, with what drawing its picture needs.
struct Row {
    ManifestRow entry;
    std::optional<PictureReport> report;
    int mode = 0;                           // to draw in
    std::optional<std::string> previousSha; // --resume: what the earlier run recorded
    bool done = false;                      // converted, failed or skipped
    bool kept = false;                      // its output was there already
};

// One item of the walk on its way through the window: read, named, drawn, written.
struct Job {
    WalkItem item;
    InputFile file;
    bool read = false;    // its header or directory is read, or there was nothing to read
    bool planned = false; // its rows have their output names
    std::vector<Row> rows;
    size_t rowsToDraw = 0; // of its rows, those not yet drawn
};

int CoresAvailable() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// What an input's step gave: its value kept in `into`, or its failure in `error`.
template <typename T>
void Keep(host::Result<T> &&result, std::optional<T> &into, std::string &error) {
    if (result)
        into = std::move(*result);
    else
        error = result.Error();
}

// A worker's own adapter, drawn on for one picture after another and lent to the library
// for the headers it reads: no worker makes one for each picture, or waits for another's.
// Null until the first use, and again after a drawing that ended in an exception.
using WorkerAdapter = std::unique_ptr<pc::VideoAdapter>;

pc::VideoAdapter &AdapterOf(WorkerAdapter &adapter) {
    if (!adapter)
        adapter = std::make_unique<pc::VideoAdapter>();
    return *adapter;
}

// A picture file's header and palette block are read from the start that telling it apart
// read (which holds both), as the library reads them from the file, so that the file is
// opened once more only to be drawn: each open and close takes the process's table of
// files, for which fifteen threads wait on one another.
void ReadHeaders(InputFile &f, WorkerAdapter &adapter) {
    if (f.toPrepare) // the library reads the rest of the file itself, as it needs it
        Keep(PreparePictureInput(f.name, true, ReadAtOnce::Start), f.prepared, f.error);
    if (!f.prepared)
        return;
    const auto &p = *f.prepared;
    if (p.verdict.kind == ContentKind::Library) {
        Keep(ReportLibrary(p.path, p.shownName, &AdapterOf(adapter), p.Content()), f.library,
             f.error);
        return;
    }
    if (!p.whole)
        if (auto fromStart = ReportPictureFile(p.path, p.shownName, &AdapterOf(adapter),
                                               std::span<const uint8_t>(p.bytes))) {
            f.picture = std::move(*fromStart);
            return;
        }
    // Read whole, or a start that said too little (a file cut short): the file says why.
    Keep(ReportPictureFile(p.path, p.shownName, &AdapterOf(adapter), p.Content()), f.picture,
         f.error);
}

PixelSize SizeOf(const PictureReport &report) {
    const auto &h = report.header;
    return {h.right - h.left + 1, h.bottom - h.top + 1};
}

// The rows of one item with their output names: a picture file's stem.png, a library's
// pictures in a folder of its stem, their names kept where a file name may hold them; the
// row of an entry that is not a file. A folder left for good has its names forgotten.
void PlanRows(Job &job, OutputNames &names, const std::optional<int> &mode) {
    const WalkItem &item = job.item;
    auto &rows = job.rows;
    const auto rowOf = [&](const std::optional<PictureReport> &report = std::nullopt) {
        Row row;
        row.entry.input = item.path;
        row.report = report;
        if (report)
            row.entry.size = SizeOf(*report);
        return row;
    };
    const auto drawn = [&](Row &row) {
        row.mode = mode.value_or(ModeToDraw(*row.report));
        row.entry.mode = row.mode;
    };
    switch (item.kind) {
    case WalkItem::Kind::FolderLeft:
        if (item.forGood)
            names.CloseFolder(item.stem);
        return;
    case WalkItem::Kind::Skipped:
    case WalkItem::Kind::Failed: {
        Row row = rowOf();
        row.entry.status =
            item.kind == WalkItem::Kind::Skipped ? RowStatus::Skipped : RowStatus::Failed;
        row.entry.error = item.reason;
        rows.push_back(std::move(row));
        return;
    }
    case WalkItem::Kind::Input:
        break;
    }
    // `wanted` is the name the picture would have had if no other picture came first.
    const auto named = [&](Row &row, std::string output, const std::string &wanted) {
        row.entry.output = std::move(output);
        if (row.entry.output != wanted + ".png")
            row.entry.note = "renamed: " + wanted + ".png is another picture's name";
    };
    const InputFile &f = job.file;
    if (f.picture) {
        Row row = rowOf(f.picture);
        drawn(row);
        named(row, names.Reserve(f.stem, ".png"), f.stem);
        rows.push_back(std::move(row));
        return;
    }
    if (!f.library) {
        Row row = rowOf();
        row.entry.error = f.error;
        rows.push_back(std::move(row));
        return;
    }
    const std::string folder = names.ReserveFolder(f.stem);
    for (const auto &e : f.library->entries) {
        Row row = rowOf(e.picture);
        row.entry.picture = e.name;
        if (!e.reachable || !e.picture)
            row.entry.error = e.problem;
        else
            drawn(row);
        rows.push_back(std::move(row));
    }
    // Names that a file name holds unchanged are given out first, so that they keep them.
    for (const bool exact : {true, false})
        for (Row &row : rows) {
            const std::string name = FileNameOfPicture(*row.entry.picture);
            if (row.entry.error.empty() && (name == *row.entry.picture) == exact)
                named(row, names.ReserveInFolder(folder, name, ".png"), f.stem + "/" + name);
        }
    names.CloseReservedFolder(folder);
    if (f.library->entries.empty()) {
        Row row = rowOf();
        row.entry.error = "the library's directory lists no picture";
        rows.push_back(std::move(row));
    }
}

// The bytes of a regular file (or one a link leads to) at `path`; nothing when there is
// none, or it cannot be read.
std::optional<std::vector<uint8_t>> ExistingFile(const fs::path &path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return std::nullopt;
    auto bytes = ReadInput(path.string());
    if (!bytes)
        return std::nullopt;
    return std::move(*bytes);
}

// The width and height a PNG's header gives.
std::optional<PixelSize> PngSizeOf(std::span<const uint8_t> png) {
    if (png.size() < 24 || std::memcmp(png.data() + 12, "IHDR", 4) != 0)
        return std::nullopt;
    const auto word = [&](size_t at) {
        return static_cast<int>((uint32_t{png[at]} << 24) | (uint32_t{png[at + 1]} << 16) |
                                (uint32_t{png[at + 2]} << 8) | png[at + 3]);
    };
    return PixelSize{word(16), word(20)};
}

void Written(Row &row, std::span<const uint8_t> png, bool kept) {
    row.entry.sha256 = Sha256Hex(png);
    row.entry.pngSize = PngSizeOf(png);
    row.entry.status = RowStatus::Ok;
    row.kept = kept;
}

// The pHYs numbers of a screen's pixels: pixels per unit across and down, such that the
// screen shows at FourThreeSize.
std::pair<uint32_t, uint32_t> PixelAspectOf(int screenWidth, int screenHeight) {
    const ImageSize shown = FourThreeSize(screenWidth, screenHeight);
    const uint64_t across = uint64_t(screenWidth) * shown.height;
    const uint64_t down = uint64_t(screenHeight) * shown.width;
    const uint64_t common = std::gcd(across, down);
    return {static_cast<uint32_t>(across / common), static_cast<uint32_t>(down / common)};
}

// Whether `input` may have changed since `output` was written from it: it was modified
// later, or either cannot be looked at, or it is standard input.
bool ChangedSince(const std::string &input, const fs::path &output) {
    struct stat in {
    }, out{};
    if (input == "-" || ::stat(input.c_str(), &in) != 0 || ::stat(output.c_str(), &out) != 0)
        return true;
    return in.st_mtim.tv_sec != out.st_mtim.tv_sec ? in.st_mtim.tv_sec > out.st_mtim.tv_sec
                                                   : in.st_mtim.tv_nsec > out.st_mtim.tv_nsec;
}

// A regular file there (without --force), or a folder, is in the way of the row's output:
// true, with the row's error said.
bool InTheWay(const ConvertArgs &a, const fs::path &out, bool regularFileThere, Row &row) {
    if (!a.force && regularFileThere) {
        row.entry.error = out.string() + " exists already (give --resume to keep it when it "
                                         "is this picture, or --force to overwrite it)";
        ++a.outputsInTheWay;
        return true;
    }
    if (const auto writable = CheckWritable(out.string(), a.force); !writable) {
        row.entry.error = writable.Error();
        ++a.outputsInTheWay;
        return true;
    }
    return false;
}

constexpr const char *kOutsideTheScreen = "the picture lies outside the screen";

// The inclusive rectangle clipped to the screen, as CropToRectangle clips it; nothing when
// none of it lies on the screen.
std::optional<capture::ScreenPart> PartOnScreen(int screenWidth, int screenHeight, int left,
                                                int top, int right, int bottom) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, screenWidth - 1);
    bottom = std::min(bottom, screenHeight - 1);
    if (left > right || top > bottom)
        return std::nullopt;
    return capture::ScreenPart{left, top, right - left + 1, bottom - top + 1};
}

// The PNG of the row's picture, drawn on the worker's adapter; nothing, with the row's
// error said, when it cannot be drawn.
std::optional<std::vector<uint8_t>> DrawPng(const ConvertArgs &a, const InputFile &f, Row &row,
                                            WorkerAdapter &adapter) {
    RenderRequest request;
    request.file = f.prepared->path;
    request.standIn = f.prepared->Content();
    request.shownName = f.prepared->shownName;
    request.name = row.entry.picture;
    request.mode = row.mode;
    a.palette.Apply(request);
    RenderOutcome outcome = RenderPicture(request, std::move(adapter));
    adapter = std::move(outcome.adapter);
    if (!outcome.drawn) {
        row.entry.error = outcome.failure;
        return std::nullopt;
    }
    int screenWidth = 0, screenHeight = 0;
    pc::ScreenSize(*adapter, screenWidth, screenHeight);
    const auto &h = row.report->header;
    std::vector<uint8_t> png;
    if (!a.aspect) {
        // Straight from the screen's rows to the PNG's, as EncodePng of the image below.
        const std::optional<capture::ScreenPart> part =
            a.screen ? capture::ScreenPart{0, 0, screenWidth, screenHeight}
                     : PartOnScreen(screenWidth, screenHeight, h.left, h.top, h.right, h.bottom);
        if (!part) {
            row.entry.error = kOutsideTheScreen;
            return std::nullopt;
        }
        png = a.rgb ? capture::EncodeScreenRgbPartPng(*adapter, *part, a.compression)
                    : capture::EncodeScreenPartPng(*adapter, *part, a.compression);
    } else {
        png::Image image = CaptureScreen(*adapter, a.rgb);
        if (!a.screen && !CropToRectangle(image, h.left, h.top, h.right, h.bottom)) {
            row.entry.error = kOutsideTheScreen;
            return std::nullopt;
        }
        // Each stretched row straight into the PNG's.
        png = FourThreePng(image, screenWidth, screenHeight, a.compression);
    }
    if (a.pixelAspect) {
        const auto [across, down] = PixelAspectOf(screenWidth, screenHeight);
        png = png::WithPixelAspect(std::move(png), across, down);
    }
    return png;
}

// The PNG as a new file, its name asked of the folder only as the file takes it; the
// folders on the way made when they are missing. Written, or AlreadyExists when any entry
// has the name; a failure says why, as WriteOutput says it.
host::Result<host::NewFile> WriteNewOutput(const fs::path &out, std::span<const uint8_t> png) {
    using Made = host::Result<host::NewFile>;
    Made made = host::WriteNewFileWithoutLookup(out, png);
    if (made)
        return made;
    // Made here, or by another worker since the failure.
    std::error_code ec;
    fs::create_directories(out.parent_path(), ec);
    if (ec)
        return Made::Failure("cannot make " + out.parent_path().string() + ": " + ec.message());
    return host::WriteNewFileWithoutLookup(out, png);
}

// Draws the row's picture and writes its PNG. An output folder that held nothing when the
// run began is the run's own: each name in it was given out once, so it is asked of the
// folder only when the PNG takes it (a lookup of every name before would have each thread
// wait for the others' new files); a name taken after all goes the general way below. In
// a folder that held files, an output in the way is found before its picture is drawn.
void Convert(const ConvertArgs &a, const InputFile &f, Row &row, WorkerAdapter &adapter,
             bool folderOfItsOwn) {
    const fs::path out = fs::path(a.out) / row.entry.output;
    // What the earlier run recorded holds for the file still there, unless the input has
    // changed since; else the picture is drawn and compared below.
    if (row.previousSha && !ChangedSince(row.entry.input, out))
        if (const auto there = ExistingFile(out); there && Sha256Hex(*there) == *row.previousSha) {
            Written(row, *there, true);
            return;
        }
    const bool lookFirst = !a.resume && !folderOfItsOwn;
    bool replacing = lookFirst && host::WouldReplaceRegularFile(out);
    if (lookFirst && InTheWay(a, out, replacing, row))
        return;
    const std::optional<std::vector<uint8_t>> png = DrawPng(a, f, row, adapter);
    if (!png)
        return;
    if (a.resume)
        if (const auto there = ExistingFile(out)) {
            if (*there == *png) {
                Written(row, *png, true);
                return;
            }
            if (!a.force) {
                row.entry.error = out.string() + " exists already and holds another picture "
                                                 "(give --force to overwrite it)";
                ++a.outputsInTheWay;
                return;
            }
            replacing = true;
        }
    if (!replacing) {
        const auto made = WriteNewOutput(out, *png);
        if (!made) {
            row.entry.error = made.Error();
            return;
        }
        if (*made == host::NewFile::Written) {
            Written(row, *png, false);
            return;
        }
        // Taken: a device or FIFO is written through, a file replaced with --force.
        if (!lookFirst && !a.resume && InTheWay(a, out, host::WouldReplaceRegularFile(out), row))
            return;
    }
    if (const auto written = WriteOutput(out.string(), *png, a.force); !written) {
        row.entry.error = written.Error();
        return;
    }
    Written(row, *png, false);
}

// The row's line on standard error: "INPUT: ERROR" (the error alone when it names the
// input already), "INPUT PICTURE -> OUTPUT".
std::string LineOf(const Row &row) {
    const ManifestRow &e = row.entry;
    const std::string input = InputText(e);
    const std::string picture = e.picture ? " picture " + PictureText(e) : "";
    switch (e.status) {
    case RowStatus::Ok:
        return input + picture + " -> " + OutputText(e) + (row.kept ? " (there already)" : "");
    case RowStatus::Skipped:
        return input + ": skipped: " + NameAsText(e.error);
    case RowStatus::Failed:
        break;
    }
    const std::string error = NameAsText(e.error);
    return error.find(input) != std::string::npos ? error : input + picture + ": " + error;
}

// The window of jobs and the threads that work on it. The calling thread walks, names and
// writes, in input order; the workers read inputs and draw pictures, in any order.
class ConvertRun {
public:
    ConvertRun(const ConvertArgs &a, int threads, ManifestWriter &manifest,
               PreviousManifest &previous, bool sameOptions, bool folderOfItsOwn)
        : a_(a), threads_(static_cast<size_t>(std::max(threads, 1))), manifest_(manifest),
          previous_(previous), sameOptions_(sameOptions), folderOfItsOwn_(folderOfItsOwn),
          mode_(ModeOption(a.mode)), window_(std::max(kMinWindow, kWindowPerThread * threads_)),
          progress_(a.quiet     ? Verbosity::Quiet
                    : a.verbose ? Verbosity::Verbose
                                : Verbosity::Normal) {}

    // Runs until the walk and every picture are done, or a stop is asked for.
    void Run(InputWalk &walk, StopSignals &signals) {
        signals.OnStop([this](int signal) { RequestStop(signal); });
        std::vector<std::thread> pool;
        for (size_t k = 0; k < threads_; ++k)
            pool.emplace_back([this] { Work(); });
        std::unique_lock lock(mutex_);
        for (;;) {
            if (stopSignal_)
                break;
            const bool progressed = WriteDone(lock) | PlanRead(lock) | Fill(lock, walk);
            if (walkDone_ && jobs_.empty())
                break;
            progress_.Update(doneRows_, totalRows_, failedRows_,
                             walkDone_ && plannedJobs_ == jobs_.size());
            finishedSinceMain_ = 0;
            if (!progressed && !stopSignal_) {
                mainWaiting_ = true;
                mainWakes_.wait(lock);
                mainWaiting_ = false;
            }
        }
        stop_ = true;
        lock.unlock();
        workWaiting_.notify_all();
        for (auto &t : pool)
            t.join();
        signals.OnStop(nullptr);
        // Stopped: the rows of every picture that is done, in input order.
        for (const auto &job : jobs_)
            if (job->planned)
                for (const Row &row : job->rows)
                    if (row.done)
                        Record(row);
        progress_.Update(doneRows_, totalRows_, failedRows_, !stopSignal_);
        progress_.Finish();
    }

    int StopSignal() const { return stopSignal_; }
    size_t Kept() const { return kept_; }
    size_t DoneRows() const { return doneRows_; }
    size_t TotalRows() const { return totalRows_; }

private:
    void RequestStop(int signal) {
        {
            std::lock_guard lock(mutex_);
            stopSignal_ = signal;
        }
        mainWakes_.notify_all();
        workWaiting_.notify_all();
    }

    // Into the manifest, and said on standard error as the run is told to.
    void Record(const Row &row) {
        manifest_.Add(row.entry);
        kept_ += row.kept;
        if (row.entry.status == RowStatus::Failed)
            progress_.Failure(LineOf(row));
        else
            progress_.Said(LineOf(row));
    }

    // The counts of the bar for a row that is done: each row but a skipped one is a picture
    // (or an input or folder that gave none), as the last word counts them.
    void CountDone(const Row &row) {
        if (row.entry.status == RowStatus::Skipped)
            return;
        ++doneRows_;
        failedRows_ += row.entry.status == RowStatus::Failed;
    }

    // Writes the rows of the oldest jobs that are done; true when any was.
    bool WriteDone(std::unique_lock<std::mutex> &lock) {
        bool any = false;
        while (!jobs_.empty() && jobs_.front()->planned && jobs_.front()->rowsToDraw == 0 &&
               !stopSignal_) {
            std::unique_ptr<Job> job = std::move(jobs_.front());
            jobs_.pop_front();
            --plannedJobs_;
            rowsInWindow_ -= job->rows.size();
            lock.unlock();
            for (const Row &row : job->rows)
                Record(row);
            job.reset();
            lock.lock();
            any = true;
        }
        return any;
    }

    // Names the rows of the jobs that are read, in input order, and hands their pictures to
    // the workers; true when any job was named. The naming goes on with the lock let go:
    // until their pictures are handed over no worker touches the jobs, and the names and
    // the earlier manifest are the calling thread's alone.
    bool PlanRead(std::unique_lock<std::mutex> &lock) {
        std::vector<Job *> ready;
        for (size_t k = plannedJobs_; k < jobs_.size() && jobs_[k]->read; ++k)
            ready.push_back(jobs_[k].get());
        if (ready.empty() || rowsInWindow_ >= window_ || stopSignal_)
            return false;
        lock.unlock();
        size_t rows = rowsInWindow_, named = 0;
        for (; named < ready.size() && rows < window_; ++named) {
            Job &job = *ready[named];
            PlanRows(job, names_, mode_);
            job.file.library.reset(); // its rows hold what they need
            job.file.picture.reset();
            for (Row &row : job.rows)
                if (job.item.kind == WalkItem::Kind::Input && row.entry.error.empty() &&
                    a_.resume && sameOptions_)
                    row.previousSha = previous_.Find(InputText(row.entry), PictureText(row.entry),
                                                     NameAsText(row.entry.output));
            rows += job.rows.size();
        }
        lock.lock();
        for (size_t j = 0; j < named; ++j) {
            Job &job = *ready[j];
            for (size_t k = 0; k < job.rows.size(); ++k) {
                Row &row = job.rows[k];
                if (job.item.kind == WalkItem::Kind::Input && row.entry.error.empty()) {
                    toDraw_.push_back({&job, k});
                    ++job.rowsToDraw;
                } else {
                    row.done = true;
                    CountDone(row);
                }
                totalRows_ += row.entry.status != RowStatus::Skipped;
            }
            rowsInWindow_ += job.rows.size();
            job.planned = true;
            ++plannedJobs_;
        }
        WakeWorkers();
        return named > 0;
    }

    // Takes the next items of the walk while the window has room, a few at a time with the
    // lock let go; true when any was taken. An input file is told apart by the worker that
    // reads it; standard input, which can be read only once, is read here.
    bool Fill(std::unique_lock<std::mutex> &lock, InputWalk &walk) {
        bool any = false;
        std::vector<std::unique_ptr<Job>> found;
        while (!walkDone_ && jobs_.size() < window_ && rowsInWindow_ < window_ && !stopSignal_) {
            const size_t room = std::min(kWalkedAtOnce, window_ - jobs_.size());
            lock.unlock();
            bool ended = false;
            while (found.size() < room) {
                std::optional<WalkItem> item = walk.Next();
                if (!item) {
                    ended = true;
                    break;
                }
                auto job = std::make_unique<Job>();
                if (item->kind == WalkItem::Kind::Input) {
                    InputFile &f = job->file;
                    f.name = item->path;
                    f.stem = item->stem;
                    f.toPrepare = f.name != "-";
                    if (!f.toPrepare)
                        Keep(PreparePictureInput(f.name, true), f.prepared, f.error);
                }
                job->item = std::move(*item);
                job->read = !job->file.toPrepare && !job->file.prepared;
                found.push_back(std::move(job));
            }
            lock.lock();
            walkDone_ = ended;
            for (auto &job : found) {
                if (!job->read)
                    toRead_.push_back(job.get());
                jobs_.push_back(std::move(job));
                any = true;
            }
            found.clear();
            WakeWorkers();
        }
        return any;
    }

    // As many idle workers woken as there is work waiting for them.
    void WakeWorkers() {
        for (size_t waiting = toRead_.size() + toDraw_.size(), woken = 0;
             woken < std::min(waiting, idleWorkers_); ++woken)
            workWaiting_.notify_one();
    }

    // Whether the calling thread has something to do: the oldest job's rows to write, or
    // the next job to name.
    bool MainMayGoOn() const {
        if (jobs_.empty())
            return false;
        const Job &oldest = *jobs_.front();
        if (oldest.planned && oldest.rowsToDraw == 0)
            return true;
        return plannedJobs_ < jobs_.size() && jobs_[plannedJobs_]->read && rowsInWindow_ < window_;
    }

    // Whether to wake the calling thread when it waits: it can go on, and the workers have
    // nothing left to take, or few pictures wait, or a batch of items is done since it last
    // ran (so that it is not woken for each), or the walk is over.
    bool MainShouldWake() const {
        return MainMayGoOn() &&
               ((toRead_.empty() && toDraw_.empty()) || toDraw_.size() < threads_ ||
                finishedSinceMain_ >= kWakeBatch || walkDone_);
    }

    // A worker: reads inputs and draws pictures until the run ends or is stopped. Reading
    // goes first while few pictures wait, so that the naming, in input order, is never held
    // up for long, and the pictures named are enough to keep every worker drawing while the
    // calling thread is away (it may wait a time slice for a core on a busy machine).
    void Work() {
        WorkerAdapter adapter;
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idleWorkers_;
            workWaiting_.wait(
                lock, [&] { return stop_ || stopSignal_ || !toRead_.empty() || !toDraw_.empty(); });
            --idleWorkers_;
            if (stopSignal_ || (toRead_.empty() && toDraw_.empty()))
                return; // stopped
            if (!toRead_.empty() &&
                (toDraw_.empty() || toDraw_.size() < kDrawAheadPerThread * threads_)) {
                Job *job = toRead_.front();
                toRead_.pop_front();
                lock.unlock();
                try {
                    ReadHeaders(job->file, adapter);
                } catch (const std::exception &ex) {
                    job->file.error = ex.what();
                }
                lock.lock();
                job->read = true;
            } else {
                const auto [job, k] = toDraw_.front();
                toDraw_.pop_front();
                lock.unlock();
                Row &row = job->rows[k];
                try {
                    Convert(a_, job->file, row, adapter, folderOfItsOwn_);
                } catch (const std::exception &ex) {
                    row.entry.error = ex.what();
                }
                lock.lock();
                row.done = true;
                CountDone(row);
                --job->rowsToDraw;
            }
            ++finishedSinceMain_;
            if (mainWaiting_ && MainShouldWake())
                mainWakes_.notify_one();
        }
    }

    const ConvertArgs &a_;
    const size_t threads_;
    ManifestWriter &manifest_;
    PreviousManifest &previous_;
    const bool sameOptions_;    // the earlier run drew with these options: its SHA-256s hold
    const bool folderOfItsOwn_; // the output folder held nothing when the run began
    const std::optional<int> mode_;
    const size_t window_;
    OutputNames names_; // the calling thread's only
    ConvertProgress progress_;
    size_t kept_ = 0;

    std::mutex mutex_; // guards everything below
    std::condition_variable mainWakes_, workWaiting_;
    std::deque<std::unique_ptr<Job>> jobs_; // the window, oldest first
    size_t plannedJobs_ = 0;                // the oldest jobs that are named
    size_t rowsInWindow_ = 0;
    std::deque<Job *> toRead_;
    std::deque<std::pair<Job *, size_t>> toDraw_; // a job and one of its rows
    size_t idleWorkers_ = 0;                      // waiting for work
    size_t finishedSinceMain_ = 0; // items the workers finished since the calling thread ran
    bool mainWaiting_ = false;     // the calling thread waits for a worker
    size_t doneRows_ = 0, totalRows_ = 0, failedRows_ = 0;
    bool walkDone_ = false;
    bool stop_ = false;
    int stopSignal_ = 0;
};

const char *SignalName(int signal) {
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "a signal";
    }
}

// The options that shape the PNGs, as a command line gives them, for the manifest.
std::string OptionsText(const ConvertArgs &a) {
    std::string text;
    const auto add = [&](bool given, const std::string &option) {
        if (given)
            text += (text.empty() ? "" : " ") + option;
    };
    add(a.mode != kModeAsRecorded, "--mode " + std::to_string(a.mode));
    add(a.aspect, "--aspect");
    add(a.pixelAspect, "--pixel-aspect");
    add(a.rgb, "--rgb");
    add(a.screen, "--screen");
    if (a.paletteChoice && !a.paletteChoice->results().empty())
        add(true, "--palette " + a.paletteChoice->results().back());
    add(a.noPalette && a.noPalette->count() > 0, "--no-palette");
    // fast is the default: a run that names it makes the same bytes as one that does not.
    add(a.compression == png::Compression::Best, "--compression best");
    return text;
}

struct RunEnd {
    int status = kExitOk;
    int signal = 0; // the signal that stopped the run, to end by
};

RunEnd ConvertAll(const ConvertArgs &a) {
    if (const auto g = ScreenGeometryOfMode(a.mode); a.mode != kModeAsRecorded && !g)
        return {Fail("mode " + std::to_string(a.mode) + " is not one of " + KnownModesText())};
    std::error_code ec;
    if (fs::exists(a.out, ec) && !fs::is_directory(a.out, ec))
        return {Fail(a.out + " is not a folder")};
    const fs::path csv = fs::path(a.out) / ManifestWriter::kCsvName;
    for (const char *name : {ManifestWriter::kCsvName, ManifestWriter::kJsonName}) {
        const fs::path manifest = fs::path(a.out) / name;
        if (!a.force && !a.resume && host::WouldReplaceRegularFile(manifest))
            return {Fail(manifest.string() + " exists already (give --resume to go on with the run "
                                             "that wrote it, or --force to overwrite it)")};
        if (const auto writable = CheckWritable(manifest.string(), true); !writable)
            return {Fail(writable.Error())};
    }
    const std::string options = OptionsText(a);
    const fs::path json = fs::path(a.out) / ManifestWriter::kJsonName;
    PreviousManifest previous;
    bool sameOptions = false;
    if (a.resume) {
        if (const auto opened = previous.Open(csv); !opened)
            return {Fail(opened.Error())};
        sameOptions = previous.MadeWith(json, options);
        if (!sameOptions && fs::exists(csv, ec) && !a.quiet)
            std::cerr << "qpx: warning: " << json.string()
                      << " does not say the run was made with the same options ("
                      << (options.empty() ? "none" : options)
                      << "): every picture is drawn again and compared\n";
    }
    const bool folderOfItsOwn = !fs::exists(a.out, ec) || fs::is_empty(a.out, ec);
    fs::create_directories(a.out, ec);
    if (ec)
        return {Fail("cannot make " + a.out + ": " + ec.message())};
    // From here on a signal stops the run instead of ending the program, so that the
    // manifests' temporary files are never left behind.
    StopSignals signals;
    ManifestWriter manifest;
    if (const auto opened = manifest.Open(a.out, a.force || a.resume, options); !opened)
        return {Fail(opened.Error()), signals.Caught()};

    InputWalk walk(a.inputs, a.recursive);
    ConvertRun run(a, a.jobs > 0 ? a.jobs : CoresAvailable(), manifest, previous, sameOptions,
                   folderOfItsOwn);
    run.Run(walk, signals);
    const int stopped = run.StopSignal();
    if (const auto written = manifest.Finish(stopped != 0); !written)
        return {Fail(written.Error()), signals.Caught()};

    if (stopped) {
        Fail(std::string("stopped by ") + SignalName(stopped) + ": " +
                 std::to_string(run.DoneRows()) + " of the " +
                 CountOf(run.TotalRows(), "picture", "pictures") + " found are done and in " +
                 csv.string() + "; give --resume to go on",
             0);
        return {kExitLibraryFailure, stopped};
    }
    if (run.Kept() && !a.quiet)
        std::cerr << "qpx: " << CountOf(run.Kept(), "picture was", "pictures were")
                  << " there already and kept\n";
    const size_t failed = manifest.Count(RowStatus::Failed);
    const size_t skipped = manifest.Count(RowStatus::Skipped);
    const std::string skippedText =
        std::to_string(skipped) + (skipped == 1 ? " entry that is not a file was skipped"
                                                : " entries that are not files were skipped");
    if (failed)
        return {FailSome(failed, failed + manifest.Count(RowStatus::Ok),
                         (skipped ? ", " + skippedText : std::string()) + "; " + csv.string() +
                             " says why",
                         a.outputsInTheWay ? kExitError : kExitLibraryFailure),
                signals.Caught()};
    if (skipped && !a.quiet)
        std::cerr << "qpx: warning: " << skippedText << "; " << csv.string() << " says which\n";
    // A signal that came once the last picture was done: the run is whole, and then ends by
    // it all the same.
    return {kExitOk, signals.Caught()};
}

int RunConvert(const ConvertArgs &a) {
    const RunEnd end = ConvertAll(a);
    if (end.signal)
        EndBySignal(end.signal);
    return end.status;
}

} // namespace

Subcommand AddConvertCommand(CLI::App &app) {
    auto a = std::make_shared<ConvertArgs>();
    auto *convert = app.add_subcommand(
        "convert", "Every picture of many files, libraries and folders to one PNG each, on "
                   "every core, with a manifest; goes on after a failure, and after a stop "
                   "with --resume");
    convert->add_option("INPUT", a->inputs, "picture and library files and folders, or -")
        ->required();
    convert->add_option("-o,--output", a->out, "the folder for the PNG files and the manifest")
        ->required();
    convert->add_flag("-r,--recursive", a->recursive,
                      "look for .qpx and .qpl files in the folders' folders too");
    convert->add_option("-j,--jobs", a->jobs, "pictures converted at once (default: every core)");
    convert->add_option("--mode", a->mode,
                        ModeHelp() + " (default: the mode each picture records, else 12)");
    auto *aspect = convert->add_flag("--aspect", a->aspect, kAspectHelp);
    convert
        ->add_flag("--pixel-aspect", a->pixelAspect,
                   "keep the screen's pixels and record their shape at 4:3 in the PNG (a pHYs "
                   "chunk), for viewers that show non-square pixels")
        ->excludes(aspect);
    convert->add_flag("--rgb", a->rgb, "true-colour PNGs instead of indexed ones");
    a->palette.Add(convert);
    a->paletteChoice = convert->get_option_no_throw("--palette");
    a->noPalette = convert->get_option_no_throw("--no-palette");
    convert->add_flag("--screen", a->screen, "the whole screen instead of the picture's rectangle");
    AddCompressionOption(convert, a->compression);
    convert->add_flag("--force", a->force, "overwrite existing PNG files and manifests");
    convert->add_flag("--resume", a->resume,
                      "go on with an earlier run into the same folder: keep each picture whose "
                      "PNG is there with the SHA-256 its manifest records (or, with no row, the "
                      "same bytes), and convert the rest");
    auto *quiet = convert->add_flag("-q,--quiet", a->quiet,
                                    "no progress bar and no line for each failure; only the "
                                    "last word");
    convert->add_flag("--verbose", a->verbose, "a line on standard error for every row")
        ->excludes(quiet);
    return {convert, [a] { return RunConvert(*a); }};
}

} // namespace qpx
