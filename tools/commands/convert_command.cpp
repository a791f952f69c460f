// qpx convert: many pictures and libraries, and the folders that hold them, to one PNG a
// picture in an output folder, on every core, with a manifest of what became of each.
//
// The work streams through a window of inputs in input order, so that memory follows the
// window, not the number of inputs: the walk finds the inputs one at a time (tools/
// input_walk.h) and each is told apart by content; the threads read the headers and
// directories; each input's pictures are given their output names in input order (so
// names never depend on the number of threads); the threads draw the pictures, each on an
// emulated adapter of its own, encode and write them; and the rows of the manifest are
// written in input order as the oldest inputs are done, the window moving on. A failing
// input or picture is recorded and never stops the others.
#include "tools/commands/command.h"
#include "tools/input_walk.h"
#include "tools/json_writer.h"
#include "tools/output_names.h"
#include "tools/qpx_render.h"
#include "tools/screen_image.h"
#include "tools/sha256.h"
#include "display/host/streamed_file.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

namespace tools {
namespace {

namespace fs = std::filesystem;

constexpr const char *kManifestCsv = "manifest.csv";
constexpr const char *kManifestJson = "manifest.json";

// How far the work may run ahead of the oldest input not yet done: inputs found, and rows
// of the manifest not yet written, for each thread. A library gives up to 50 rows at once.
constexpr size_t kWindowPerThread = 32;
constexpr size_t kMinWindow = 256;

struct ConvertArgs {
    std::vector<std::string> inputs;
    std::string out;
    bool recursive = false;
    int jobs = 0; // 0: every core this process may run on
    int mode = kModeAsRecorded;
    PaletteOption palette;
    // PNGs in the way (there, and no --force): the run ends with status 2, as in every command.
    mutable std::atomic<size_t> outputsInTheWay{0};
    bool aspect = false;
    bool rgb = false;
    bool screen = false;
    bool force = false;
};

// A file to convert, as given or as found in a folder.
struct InputFile {
    std::string name; // the path as given or found
    std::string stem; // its outputs' path in the output folder, without extension
    std::optional<PictureInput> prepared;
    std::string error; // why it could not be prepared or read
    std::optional<PictureReport> picture;
    std::optional<LibraryReport> library;
};

enum class RowStatus { Ok, Failed, Skipped };

// One row of the manifest: a picture (or an input that gave none, or an entry of a folder
// that is not a file) and what became of it.
struct Row {
    std::string input;
    std::optional<std::string> picture; // its name in the library
    std::optional<PictureReport> report;
    std::string output; // relative to the output folder; empty when nothing is to be written
    std::string note;
    int mode = 0;
    std::string sha256;
    RowStatus status = RowStatus::Failed;
    std::string error;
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

// A bar on standard error when it is a terminal, redrawn when the count moves a step; a
// count alone while the walk still finds pictures.
class ProgressBar {
public:
    ProgressBar() : shown_(isatty(STDERR_FILENO) == 1) {}
    void Update(size_t done, size_t total, bool totalKnown) {
        constexpr int kWidth = 40;
        if (!shown_ || (done == lastDone_ && total == lastTotal_) || total == 0)
            return;
        lastDone_ = done;
        lastTotal_ = total;
        if (!totalKnown) {
            std::fprintf(stderr, "\r%zu/%zu pictures so far\x1b[K", done, total);
        } else {
            const int filled = static_cast<int>(done * kWidth / total);
            std::fprintf(stderr, "\r[%s%s] %zu/%zu pictures\x1b[K",
                         std::string(filled, '#').c_str(),
                         std::string(kWidth - filled, '.').c_str(), done, total);
            if (done == total)
                std::fputc('\n', stderr);
        }
        std::fflush(stderr);
    }

private:
    bool shown_ = false;
    size_t lastDone_ = static_cast<size_t>(-1);
    size_t lastTotal_ = 0;
};

// What an input's step gave: its value kept in `into`, or its failure in `error`.
template <typename T>
void Keep(display::Result<T> &&result, std::optional<T> &into, std::string &error) {
    if (result)
        into = std::move(*result);
    else
        error = result.Error();
}

void ReadInput(InputFile &f) {
    if (!f.prepared)
        return;
    const auto &p = *f.prepared;
    if (p.verdict.kind == ContentKind::Library)
        Keep(ReportLibrary(p.path, p.shownName), f.library, f.error);
    else
        Keep(ReportPictureFile(p.path, p.shownName), f.picture, f.error);
}

// The rows of one item with their output names: a picture file's stem.png, a library's
// pictures in a folder of its stem, their names kept where a file name may hold them; the
// row of an entry that is not a file. A folder left for good has its names forgotten.
void PlanRows(Job &job, OutputNames &names, const std::optional<int> &mode) {
    const WalkItem &item = job.item;
    auto &rows = job.rows;
    const auto rowOf = [&] {
        Row row;
        row.input = item.path;
        return row;
    };
    switch (item.kind) {
    case WalkItem::Kind::FolderLeft:
        if (item.forGood)
            names.CloseFolder(item.stem);
        return;
    case WalkItem::Kind::Skipped:
    case WalkItem::Kind::Failed: {
        Row row = rowOf();
        row.status = item.kind == WalkItem::Kind::Skipped ? RowStatus::Skipped : RowStatus::Failed;
        row.error = item.reason;
        rows.push_back(std::move(row));
        return;
    }
    case WalkItem::Kind::Input:
        break;
    }
    // `wanted` is the name the picture would have had if no other picture came first.
    const auto named = [&](Row &row, std::string output, const std::string &wanted) {
        row.output = std::move(output);
        if (row.output != wanted + ".png")
            row.note = "renamed: " + wanted + ".png is another picture's name";
    };
    const InputFile &f = job.file;
    if (f.picture) {
        Row row = rowOf();
        row.report = f.picture;
        row.mode = mode.value_or(ModeToDraw(*f.picture));
        named(row, names.Reserve(f.stem, ".png"), f.stem);
        rows.push_back(std::move(row));
        return;
    }
    if (!f.library) {
        Row row = rowOf();
        row.error = f.error;
        rows.push_back(std::move(row));
        return;
    }
    const std::string folder = names.ReserveFolder(f.stem);
    for (const auto &e : f.library->entries) {
        Row row = rowOf();
        row.picture = e.name;
        row.report = e.picture;
        if (!e.reachable || !e.picture)
            row.error = e.problem;
        else
            row.mode = mode.value_or(ModeToDraw(*e.picture));
        rows.push_back(std::move(row));
    }
    // Names that a file name holds unchanged are given out first, so that they keep them.
    for (const bool exact : {true, false})
        for (Row &row : rows) {
            const std::string name = FileNameOfPicture(*row.picture);
            if (row.error.empty() && (name == *row.picture) == exact)
                named(row, names.ReserveInFolder(folder, name, ".png"), f.stem + "/" + name);
        }
    names.CloseReservedFolder(folder);
    if (f.library->entries.empty()) {
        Row row = rowOf();
        row.error = "the library's directory lists no picture";
        rows.push_back(std::move(row));
    }
}

void Convert(const ConvertArgs &a, const InputFile &f, Row &row) {
    const fs::path out = fs::path(a.out) / row.output;
    if (const auto writable = CheckWritable(out.string(), a.force); !writable) {
        row.error = writable.Error();
        ++a.outputsInTheWay;
        return;
    }
    RenderRequest request;
    request.file = f.prepared->path;
    request.shownName = f.prepared->shownName;
    request.name = row.picture;
    request.mode = row.mode;
    a.palette.Apply(request);
    const RenderOutcome outcome = RenderPicture(request);
    if (!outcome.drawn) {
        row.error = outcome.failure;
        return;
    }
    ScreenImage image = CaptureScreen(*outcome.adapter, a.rgb);
    const int screenWidth = image.width, screenHeight = image.height;
    const auto &h = row.report->header;
    if (!a.screen && !CropToRectangle(image, h.left, h.top, h.right, h.bottom)) {
        row.error = "the picture lies outside the screen";
        return;
    }
    if (a.aspect)
        StretchToFourThree(image, screenWidth, screenHeight);
    const std::vector<uint8_t> png = EncodePng(image);
    std::error_code ec;
    fs::create_directories(out.parent_path(), ec);
    if (ec) {
        row.error = "cannot make " + out.parent_path().string() + ": " + ec.message();
        return;
    }
    if (const auto written = WriteOutput(out.string(), png, a.force); !written) {
        row.error = written.Error();
        return;
    }
    row.sha256 = Sha256Hex(png);
    row.status = RowStatus::Ok;
}

// A CSV field: bytes outside printable ASCII and the backslash written as \xNN and \\, so
// that names in code page 437 survive as they are; quoted when it holds a comma or quote.
std::string CsvField(const std::string &text) {
    std::string out;
    bool quote = false;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c >= 0x7F) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
            out += buffer;
        } else {
            quote = quote || c == ',' || c == '"';
            out += ch == '"' ? std::string("\"\"") : std::string(1, ch);
        }
    }
    return quote ? "\"" + out + "\"" : out;
}

std::string SizeText(const Row &row) {
    if (!row.report)
        return {};
    const auto &h = row.report->header;
    return std::to_string(h.right - h.left + 1) + "x" + std::to_string(h.bottom - h.top + 1);
}

const char *StatusText(RowStatus status) {
    switch (status) {
    case RowStatus::Ok:
        return "ok";
    case RowStatus::Skipped:
        return "skipped";
    case RowStatus::Failed:
        break;
    }
    return "failed";
}

// manifest.csv and manifest.json, written row by row as the rows come, each renamed into
// place only when whole.
class Manifest {
public:
    display::Result<void> Open(const fs::path &folder, bool force) {
        if (auto opened = csv_.Open(folder / kManifestCsv, force); !opened)
            return opened;
        if (auto opened = jsonFile_.Open(folder / kManifestJson, force); !opened)
            return opened;
        csv_.Write("input,picture,mode,size,output,sha256,status,error,note\n");
        json_.BeginObject().Key("pictures").BeginArray();
        return {};
    }

    void Add(const Row &row) {
        ++counts_[static_cast<size_t>(row.status)];
        const bool ok = row.status == RowStatus::Ok;
        const std::string fields[] = {row.input,
                                      row.picture.value_or(""),
                                      row.report ? std::to_string(row.mode) : "",
                                      SizeText(row),
                                      ok ? row.output : "",
                                      row.sha256,
                                      StatusText(row.status),
                                      row.error,
                                      row.note};
        std::string line;
        for (size_t k = 0; k < std::size(fields); ++k) {
            line += k ? "," : "";
            line += CsvField(fields[k]);
        }
        csv_.Write(line + "\n");
        AddJson(row);
    }

    size_t Count(RowStatus status) const { return counts_[static_cast<size_t>(status)]; }

    // The JSON's totals, then both files renamed into place.
    display::Result<void> Finish() {
        json_.EndArray()
            .Key("converted")
            .Number(static_cast<int64_t>(Count(RowStatus::Ok)))
            .Key("failed")
            .Number(static_cast<int64_t>(Count(RowStatus::Failed)))
            .Key("skipped")
            .Number(static_cast<int64_t>(Count(RowStatus::Skipped)))
            .EndObject();
        jsonFile_.Write(json_.TakeText() + "\n");
        if (auto committed = csv_.Commit(); !committed)
            return committed;
        return jsonFile_.Commit();
    }

private:
    void AddJson(const Row &row) {
        const bool ok = row.status == RowStatus::Ok;
        const auto stringOrNull = [&](bool present, const std::string &text) {
            if (present)
                json_.String(text);
            else
                json_.Null();
        };
        const auto numberOrNull = [&](bool present, int64_t number) {
            if (present)
                json_.Number(number);
            else
                json_.Null();
        };
        const auto *h = row.report ? &row.report->header : nullptr;
        json_.BeginObject().Key("input").String(row.input).Key("picture");
        stringOrNull(row.picture.has_value(), row.picture.value_or(""));
        json_.Key("mode");
        numberOrNull(h, row.mode);
        json_.Key("width");
        numberOrNull(h, h ? h->right - h->left + 1 : 0);
        json_.Key("height");
        numberOrNull(h, h ? h->bottom - h->top + 1 : 0);
        json_.Key("output");
        stringOrNull(ok, row.output);
        json_.Key("sha256");
        stringOrNull(ok, row.sha256);
        json_.Key("status").String(StatusText(row.status)).Key("error");
        stringOrNull(!row.error.empty(), row.error);
        json_.Key("note");
        stringOrNull(!row.note.empty(), row.note);
        json_.EndObject();
        jsonFile_.Write(json_.TakeText());
    }

    display::StreamedFile csv_, jsonFile_;
    JsonWriter json_;
    size_t counts_[3] = {};
};

// The window of jobs and the threads that work on it. The calling thread walks, names and
// writes, in input order; the workers read inputs and draw pictures, in any order.
class ConvertRun {
public:
    ConvertRun(const ConvertArgs &a, int threads, Manifest &manifest)
        : a_(a), threads_(static_cast<size_t>(std::max(threads, 1))), manifest_(manifest),
          mode_(ModeOption(a.mode)), window_(std::max(kMinWindow, kWindowPerThread * threads_)) {}

    void Run(InputWalk &walk) {
        std::vector<std::thread> pool;
        for (size_t k = 0; k < threads_; ++k)
            pool.emplace_back([this] { Work(); });
        std::unique_lock lock(mutex_);
        for (;;) {
            const bool progressed = WriteDone(lock) | PlanRead() | Fill(lock, walk);
            if (walkDone_ && jobs_.empty())
                break;
            bar_.Update(drawn_, toDrawTotal_, walkDone_ && plannedJobs_ == jobs_.size());
            if (!progressed)
                mainWakes_.wait(lock);
        }
        bar_.Update(drawn_, toDrawTotal_, true);
        stop_ = true;
        lock.unlock();
        workWaiting_.notify_all();
        for (auto &t : pool)
            t.join();
    }

private:
    // Writes the rows of the oldest jobs that are done; true when any was.
    bool WriteDone(std::unique_lock<std::mutex> &lock) {
        bool any = false;
        while (!jobs_.empty() && jobs_.front()->planned && jobs_.front()->rowsToDraw == 0) {
            std::unique_ptr<Job> job = std::move(jobs_.front());
            jobs_.pop_front();
            --plannedJobs_;
            rowsInWindow_ -= job->rows.size();
            lock.unlock();
            for (const Row &row : job->rows)
                manifest_.Add(row);
            job.reset();
            lock.lock();
            any = true;
        }
        return any;
    }

    // Names the rows of the jobs that are read, in input order, and hands their pictures to
    // the workers; true when any job was named.
    bool PlanRead() {
        bool any = false;
        while (plannedJobs_ < jobs_.size() && jobs_[plannedJobs_]->read &&
               rowsInWindow_ < window_) {
            Job &job = *jobs_[plannedJobs_++];
            PlanRows(job, names_, mode_);
            job.file.library.reset(); // its rows hold what they need
            job.file.picture.reset();
            for (size_t k = 0; k < job.rows.size(); ++k)
                if (job.item.kind == WalkItem::Kind::Input && job.rows[k].error.empty()) {
                    toDraw_.push_back({&job, k});
                    ++job.rowsToDraw;
                }
            toDrawTotal_ += job.rowsToDraw;
            rowsInWindow_ += job.rows.size();
            job.planned = true;
            any = true;
        }
        if (any)
            workWaiting_.notify_all();
        return any;
    }

    // Takes the next items of the walk while the window has room; true when any was taken.
    bool Fill(std::unique_lock<std::mutex> &lock, InputWalk &walk) {
        bool any = false;
        while (!walkDone_ && jobs_.size() < window_ && rowsInWindow_ < window_) {
            lock.unlock();
            auto job = std::make_unique<Job>();
            std::optional<WalkItem> item = walk.Next();
            if (item && item->kind == WalkItem::Kind::Input) {
                job->file.name = item->path;
                job->file.stem = item->stem;
                Keep(PreparePictureInput(item->path, temp_, true), job->file.prepared,
                     job->file.error);
            }
            lock.lock();
            if (!item) {
                walkDone_ = true;
                break;
            }
            job->item = std::move(*item);
            job->read = !job->file.prepared;
            if (!job->read) {
                toRead_.push_back(job.get());
                workWaiting_.notify_one();
            }
            jobs_.push_back(std::move(job));
            any = true;
        }
        return any;
    }

    // A worker: reads inputs and draws pictures until the run ends. Reading goes first while
    // few pictures wait, so that the naming, in input order, is never held up for long.
    void Work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            workWaiting_.wait(lock, [&] { return stop_ || !toRead_.empty() || !toDraw_.empty(); });
            if (toRead_.empty() && toDraw_.empty())
                return; // stopped
            if (!toRead_.empty() && (toDraw_.empty() || toDraw_.size() < 2 * threads_)) {
                Job *job = toRead_.front();
                toRead_.pop_front();
                lock.unlock();
                try {
                    ReadInput(job->file);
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
                    Convert(a_, job->file, row);
                } catch (const std::exception &ex) {
                    row.error = ex.what();
                }
                lock.lock();
                --job->rowsToDraw;
                ++drawn_;
            }
            mainWakes_.notify_one();
        }
    }

    const ConvertArgs &a_;
    const size_t threads_;
    Manifest &manifest_;
    const std::optional<int> mode_;
    const size_t window_;
    OutputNames names_;              // the calling thread's only
    std::optional<TempFolder> temp_; // for inputs the library cannot open by their names
    ProgressBar bar_;

    std::mutex mutex_; // guards everything below
    std::condition_variable mainWakes_, workWaiting_;
    std::deque<std::unique_ptr<Job>> jobs_; // the window, oldest first
    size_t plannedJobs_ = 0;                // the oldest jobs that are named
    size_t rowsInWindow_ = 0;
    std::deque<Job *> toRead_;
    std::deque<std::pair<Job *, size_t>> toDraw_; // a job and one of its rows
    size_t drawn_ = 0, toDrawTotal_ = 0;
    bool walkDone_ = false;
    bool stop_ = false;
};

int RunConvert(const ConvertArgs &a) {
    if (const auto g = ScreenGeometryOfMode(a.mode); a.mode != kModeAsRecorded && !g)
        return Fail("mode " + std::to_string(a.mode) + " is not one of " + KnownModesText());
    std::error_code ec;
    if (fs::exists(a.out, ec) && !fs::is_directory(a.out, ec))
        return Fail(a.out + " is not a folder");
    for (const char *manifest : {kManifestCsv, kManifestJson})
        if (const auto writable = CheckWritable((fs::path(a.out) / manifest).string(), a.force);
            !writable)
            return Fail(writable.Error());
    fs::create_directories(a.out, ec);
    if (ec)
        return Fail("cannot make " + a.out + ": " + ec.message());
    Manifest manifest;
    if (const auto opened = manifest.Open(a.out, a.force); !opened)
        return Fail(opened.Error());

    InputWalk walk(a.inputs, a.recursive);
    ConvertRun(a, a.jobs > 0 ? a.jobs : CoresAvailable(), manifest).Run(walk);
    if (const auto written = manifest.Finish(); !written)
        return Fail(written.Error());

    const size_t failed = manifest.Count(RowStatus::Failed);
    const size_t skipped = manifest.Count(RowStatus::Skipped);
    const std::string csv = (fs::path(a.out) / kManifestCsv).string();
    const std::string skippedText =
        std::to_string(skipped) + (skipped == 1 ? " entry that is not a file was skipped"
                                                : " entries that are not files were skipped");
    if (failed)
        return FailSome(failed, failed + manifest.Count(RowStatus::Ok),
                        (skipped ? ", " + skippedText : std::string()) + "; " + csv + " says why",
                        a.outputsInTheWay ? kExitError : kExitLibraryFailure);
    if (skipped)
        std::cerr << "qpx: warning: " << skippedText << "; " << csv << " says which\n";
    return kExitOk;
}

} // namespace

Subcommand AddConvertCommand(CLI::App &app) {
    auto a = std::make_shared<ConvertArgs>();
    auto *convert = app.add_subcommand(
        "convert", "Every picture of many files, libraries and folders to one PNG each, on "
                   "every core, with a manifest; goes on after a failure");
    convert->add_option("INPUT", a->inputs, "picture and library files and folders, or -")
        ->required();
    convert->add_option("-o,--output", a->out, "the folder for the PNG files and the manifest")
        ->required();
    convert->add_flag("-r,--recursive", a->recursive,
                      "look for .qpx and .qpl files in the folders' folders too");
    convert->add_option("-j,--jobs", a->jobs, "pictures converted at once (default: every core)");
    convert->add_option("--mode", a->mode,
                        ModeHelp() + " (default: the mode each picture records, else 12)");
    convert->add_flag("--aspect", a->aspect, kAspectHelp);
    convert->add_flag("--rgb", a->rgb, "true-colour PNGs instead of indexed ones");
    a->palette.Add(convert);
    convert->add_flag("--screen", a->screen, "the whole screen instead of the picture's rectangle");
    convert->add_flag("--force", a->force, "overwrite existing PNG files and manifests");
    return {convert, [a] { return RunConvert(*a); }};
}

} // namespace tools
