// qpx convert: many pictures and libraries, and the folders that hold them, to one PNG a
// picture in an output folder, on every core, with a manifest of what became of each.
//
// The work goes in stages: the inputs are listed and told apart by content; their headers
// and directories are read in parallel; every picture is given its output name in input
// order (so names, and the manifest's order, never depend on the number of threads); then
// the pictures are drawn, each on an emulated adapter of its own, encoded and written in
// parallel. A failing input or picture is recorded and never stops the others.
#include "tools/commands/command.h"
#include "tools/json_writer.h"
#include "tools/output_names.h"
#include "tools/qpx_render.h"
#include "tools/screen_image.h"
#include "tools/sha256.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

namespace tools {
namespace {

namespace fs = std::filesystem;

constexpr const char *kManifestCsv = "manifest.csv";
constexpr const char *kManifestJson = "manifest.json";

struct ConvertArgs {
    std::vector<std::string> inputs;
    std::string out;
    bool recursive = false;
    int jobs = 0; // 0: every core this process may run on
    int mode = kModeAsRecorded;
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

// One row of the manifest: a picture (or an input that gave none) and what became of it.
struct Row {
    size_t input = 0;
    std::optional<std::string> picture; // its name in the library
    std::optional<PictureReport> report;
    std::string output; // relative to the output folder; empty when nothing is to be written
    std::string note;
    int mode = 0;
    std::string sha256;
    bool ok = false;
    std::string error;
};

int CoresAvailable() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// Runs work(0) .. work(count - 1) on `threads` threads, each taking the next index as it
// becomes free; `progress` is called on the calling thread as items are done.
void ParallelFor(size_t count, int threads, const std::function<void(size_t)> &work,
                 const std::function<void(size_t)> &progress) {
    std::atomic<size_t> next{0};
    size_t done = 0;
    std::mutex mutex;
    std::condition_variable changed;
    auto worker = [&] {
        for (size_t i = next++; i < count; i = next++) {
            work(i);
            {
                const std::lock_guard lock(mutex);
                ++done;
            }
            changed.notify_one();
        }
    };
    std::vector<std::thread> pool;
    const size_t size = std::min<size_t>(count, static_cast<size_t>(std::max(threads, 1)));
    for (size_t k = 0; k < size; ++k)
        pool.emplace_back(worker);
    {
        std::unique_lock lock(mutex);
        while (done < count) {
            progress(done);
            changed.wait(lock);
        }
    }
    progress(count);
    for (auto &t : pool)
        t.join();
}

// A bar on standard error when it is a terminal, redrawn when the count moves a step.
class ProgressBar {
public:
    explicit ProgressBar(size_t total) : total_(total), shown_(isatty(STDERR_FILENO) == 1) {}
    void Update(size_t done) {
        constexpr int kWidth = 40;
        if (!shown_ || total_ == 0 || done == last_)
            return;
        last_ = done;
        const int filled = static_cast<int>(done * kWidth / total_);
        std::fprintf(stderr, "\r[%s%s] %zu/%zu pictures", std::string(filled, '#').c_str(),
                     std::string(kWidth - filled, '.').c_str(), done, total_);
        if (done == total_)
            std::fputc('\n', stderr);
        std::fflush(stderr);
    }

private:
    size_t total_ = 0;
    bool shown_ = false;
    size_t last_ = static_cast<size_t>(-1);
};

bool IsPictureFileName(const fs::path &file) {
    const std::string name = file.filename().string();
    return EndsWithNoCase(name, ".QPX") || EndsWithNoCase(name, ".QPL");
}

InputFile InputOf(std::string name, std::string stem) {
    InputFile f;
    f.name = std::move(name);
    f.stem = std::move(stem);
    return f;
}

std::string WithoutExtension(const fs::path &relative) {
    fs::path p = relative;
    p.replace_extension();
    return p.generic_string();
}

// The files the arguments stand for: files as they are, folders by the pictures and
// libraries in them (with -r, in their folders too), in name order.
std::vector<InputFile> ListInputs(const ConvertArgs &a) {
    std::vector<InputFile> files;
    for (const auto &input : a.inputs) {
        std::error_code ec;
        if (input != "-" && fs::is_directory(input, ec)) {
            std::vector<fs::path> found;
            const auto take = [&](const fs::directory_entry &e) {
                if (e.is_regular_file(ec) && IsPictureFileName(e.path()))
                    found.push_back(e.path());
            };
            if (a.recursive)
                for (const auto &e : fs::recursive_directory_iterator(input, ec))
                    take(e);
            else
                for (const auto &e : fs::directory_iterator(input, ec))
                    take(e);
            std::sort(found.begin(), found.end());
            if (found.empty())
                std::cerr << "qpx: warning: " << input << " holds no .qpx or .qpl file"
                          << (a.recursive ? "" : " (give -r to look in its folders)") << "\n";
            for (const auto &f : found)
                files.push_back(InputOf(f.string(), WithoutExtension(fs::relative(f, input, ec))));
        } else {
            files.push_back(InputOf(
                input, input == "-" ? "stdin" : WithoutExtension(fs::path(input).filename())));
        }
    }
    return files;
}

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

// Every picture's row with its output name: a picture file's stem.png, a library's
// pictures in a folder of its stem, their names kept where a file name may hold them.
std::vector<Row> PlanRows(const std::vector<InputFile> &files, const std::optional<int> &mode) {
    std::vector<Row> rows;
    OutputNames names;
    // `wanted` is the name the picture would have had if no other picture came first.
    const auto reserve = [&](Row &row, const std::string &stem, const std::string &wanted) {
        row.output = names.Reserve(stem, ".png");
        if (row.output != wanted + ".png")
            row.note = "renamed: " + wanted + ".png is another picture's name";
    };
    for (size_t i = 0; i < files.size(); ++i) {
        const auto &f = files[i];
        if (f.picture) {
            Row row;
            row.input = i;
            row.report = f.picture;
            row.mode = mode.value_or(ModeToDraw(*f.picture));
            reserve(row, f.stem, f.stem);
            rows.push_back(std::move(row));
            continue;
        }
        if (!f.library) {
            Row row;
            row.input = i;
            row.error = f.error;
            rows.push_back(std::move(row));
            continue;
        }
        const size_t first = rows.size();
        const std::string folder = names.ReserveFolder(f.stem);
        for (const auto &e : f.library->entries) {
            Row row;
            row.input = i;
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
            for (size_t k = first; k < rows.size(); ++k) {
                Row &row = rows[k];
                const std::string name = FileNameOfPicture(*row.picture);
                if (row.error.empty() && (name == *row.picture) == exact)
                    reserve(row, folder + "/" + name, f.stem + "/" + name);
            }
        if (f.library->entries.empty()) {
            Row row;
            row.input = i;
            row.error = "the library's directory lists no picture";
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

void Convert(const ConvertArgs &a, const InputFile &f, Row &row) {
    const fs::path out = fs::path(a.out) / row.output;
    if (const auto writable = CheckWritable(out.string(), a.force); !writable) {
        row.error = writable.Error();
        return;
    }
    RenderRequest request;
    request.file = f.prepared->path;
    request.shownName = f.prepared->shownName;
    request.name = row.picture;
    request.mode = row.mode;
    request.loadPalette = true;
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
    row.ok = true;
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

std::string ManifestCsv(const std::vector<InputFile> &files, const std::vector<Row> &rows) {
    std::string csv = "input,picture,mode,size,output,sha256,status,error,note\n";
    for (const auto &row : rows) {
        const std::vector<std::string> fields = {files[row.input].name,
                                                 row.picture.value_or(""),
                                                 row.report ? std::to_string(row.mode) : "",
                                                 SizeText(row),
                                                 row.ok ? row.output : "",
                                                 row.sha256,
                                                 row.ok ? "ok" : "failed",
                                                 row.error,
                                                 row.note};
        for (size_t k = 0; k < fields.size(); ++k) {
            csv += k ? "," : "";
            csv += CsvField(fields[k]);
        }
        csv += "\n";
    }
    return csv;
}

std::string ManifestJson(const std::vector<InputFile> &files, const std::vector<Row> &rows) {
    JsonWriter json;
    json.BeginObject().Key("pictures").BeginArray();
    const auto stringOrNull = [&](bool present, const std::string &text) {
        if (present)
            json.String(text);
        else
            json.Null();
    };
    size_t failed = 0;
    for (const auto &row : rows) {
        failed += row.ok ? 0 : 1;
        json.BeginObject().Key("input").String(files[row.input].name).Key("picture");
        stringOrNull(row.picture.has_value(), row.picture.value_or(""));
        json.Key("mode");
        if (row.report)
            json.Number(row.mode);
        else
            json.Null();
        json.Key("width");
        if (row.report)
            json.Number(row.report->header.right - row.report->header.left + 1);
        else
            json.Null();
        json.Key("height");
        if (row.report)
            json.Number(row.report->header.bottom - row.report->header.top + 1);
        else
            json.Null();
        json.Key("output");
        stringOrNull(row.ok, row.output);
        json.Key("sha256");
        stringOrNull(row.ok, row.sha256);
        json.Key("status").String(row.ok ? "ok" : "failed").Key("error");
        stringOrNull(!row.error.empty(), row.error);
        json.Key("note");
        stringOrNull(!row.note.empty(), row.note);
        json.EndObject();
    }
    json.EndArray()
        .Key("converted")
        .Number(static_cast<int64_t>(rows.size() - failed))
        .Key("failed")
        .Number(static_cast<int64_t>(failed))
        .EndObject();
    return json.Text() + "\n";
}

int RunConvert(const ConvertArgs &a) {
    std::error_code ec;
    if (fs::exists(a.out, ec) && !fs::is_directory(a.out, ec))
        return Fail(a.out + " is not a folder");
    for (const char *manifest : {kManifestCsv, kManifestJson})
        if (const auto writable = CheckWritable((fs::path(a.out) / manifest).string(), a.force);
            !writable)
            return Fail(writable.Error());
    if (const auto g = ScreenGeometryOfMode(a.mode); a.mode != kModeAsRecorded && !g)
        return Fail("mode " + std::to_string(a.mode) + " is not one of " + KnownModesText());
    const int threads = a.jobs > 0 ? a.jobs : CoresAvailable();

    std::vector<InputFile> files = ListInputs(a);
    std::optional<TempFolder> temp;
    for (auto &f : files)
        Keep(PreparePictureInput(f.name, temp, true), f.prepared, f.error);
    ParallelFor(
        files.size(), threads, [&](size_t i) { ReadInput(files[i]); }, [](size_t) {});

    std::vector<Row> rows = PlanRows(files, ModeOption(a.mode));
    std::vector<size_t> toDraw;
    for (size_t k = 0; k < rows.size(); ++k)
        if (rows[k].error.empty())
            toDraw.push_back(k);
    fs::create_directories(a.out, ec);
    if (ec)
        return Fail("cannot make " + a.out + ": " + ec.message());
    ProgressBar bar(toDraw.size());
    ParallelFor(
        toDraw.size(), threads,
        [&](size_t k) {
            Row &row = rows[toDraw[k]];
            try {
                Convert(a, files[row.input], row);
            } catch (const std::exception &ex) {
                row.error = ex.what();
            }
        },
        [&](size_t done) { bar.Update(done); });

    const std::string csv = ManifestCsv(files, rows), json = ManifestJson(files, rows);
    const auto write = [&](const char *manifest, const std::string &text) {
        const auto bytes = std::span(reinterpret_cast<const uint8_t *>(text.data()), text.size());
        return WriteOutput((fs::path(a.out) / manifest).string(), bytes, a.force);
    };
    if (const auto written = write(kManifestCsv, csv); !written)
        return Fail(written.Error());
    if (const auto written = write(kManifestJson, json); !written)
        return Fail(written.Error());
    const auto failed = std::count_if(rows.begin(), rows.end(), [](const Row &r) { return !r.ok; });
    if (failed)
        return FailSome(static_cast<size_t>(failed), rows.size(),
                        "; " + (fs::path(a.out) / kManifestCsv).string() + " says why");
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
    convert->add_flag("--screen", a->screen, "the whole screen instead of the picture's rectangle");
    convert->add_flag("--force", a->force, "overwrite existing PNG files and manifests");
    return {convert, [a] { return RunConvert(*a); }};
}

} // namespace tools
