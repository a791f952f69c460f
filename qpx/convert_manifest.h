#pragma once
// qpx convert's manifests: manifest.csv and manifest.json, one row a picture (or an input
// that gave none, or an entry of a folder that is not a file), written row by row as the
// rows come and renamed into place when whole; and the manifest.csv of an earlier run,
// read as the new rows come, so that a run can go on where an interrupted one stopped.
//
// Every name and message is written in the form of qpx/name_text.h (valid UTF-8 as it
// is, \\ for a backslash, \xHH for a byte that is not UTF-8), the same text in both files;
// a library's picture names are converted from code page 437 to UTF-8.

#include "host/result.h"
#include "host/streamed_file.h"
#include "qpx/json_writer.h"

#include <cstdio>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>

namespace qpx {

enum class RowStatus { Ok, Failed, Skipped };

struct PixelSize {
    int width = 0;
    int height = 0;
};

// One row, its names as bytes (host paths as found, a library's names in code page 437).
struct ManifestRow {
    std::string input;
    std::optional<std::string> picture; // its name in the library
    std::optional<int> mode;            // the mode it was drawn in (or was to be)
    std::optional<PixelSize> size;      // the picture's, as its header records it
    std::optional<PixelSize> pngSize;   // the PNG's, when one was written
    std::string output;                 // relative to the output folder, when written
    std::string sha256;                 // of the PNG, when written
    RowStatus status = RowStatus::Failed;
    std::string error;
    std::string note;
};

// The fields of a row as both manifests write them.
std::string InputText(const ManifestRow &row);
std::string PictureText(const ManifestRow &row);
std::string OutputText(const ManifestRow &row);

class ManifestWriter {
public:
    static constexpr const char *kCsvName = "manifest.csv";
    static constexpr const char *kJsonName = "manifest.json";

    // Makes the temporary files for both manifests in `folder` (host::StreamedFile).
    // `options` are the options that shape the PNGs, as given ("--aspect --rgb"): the JSON
    // says them first, so that a run that goes on can tell whether they are the same.
    host::Result<void> Open(const std::filesystem::path &folder, bool replace,
                            const std::string &options = {});
    void Add(const ManifestRow &row);
    size_t Count(RowStatus status) const { return counts_[static_cast<size_t>(status)]; }
    // The JSON's totals (and whether the run was stopped before its end), then both files
    // renamed into place.
    host::Result<void> Finish(bool interrupted);

private:
    void AddJson(const ManifestRow &row);

    host::StreamedFile csv_, jsonFile_;
    JsonWriter json_;
    size_t counts_[3] = {};
};

// The manifest.csv of an earlier run into the same folder, read ahead by a bounded number
// of rows: the rows of a run over the same inputs come in the same order, so memory does
// not grow with the number of rows. A row that is not found ahead (the inputs changed
// beyond the look-ahead) is only a picture drawn again.
class PreviousManifest {
public:
    PreviousManifest() = default;
    ~PreviousManifest();
    PreviousManifest(const PreviousManifest &) = delete;
    PreviousManifest &operator=(const PreviousManifest &) = delete;

    // Opens `csv`; a missing file is an empty manifest. Fails, saying why, when it is not
    // a regular file or not a manifest of qpx convert.
    host::Result<void> Open(const std::filesystem::path &csv);
    // Whether the earlier run's manifest.json says it was made with `options`. When it does
    // not, Find finds nothing: every picture is drawn again and compared.
    bool MadeWith(const std::filesystem::path &json, const std::string &options) const;
    // The SHA-256 that the earlier run recorded for this row's picture, when it wrote the
    // picture (status ok) to the same output; the rows ahead of the one found are passed.
    std::optional<std::string> Find(const std::string &inputText, const std::string &pictureText,
                                    const std::string &outputText);

private:
    struct Entry {
        std::string input, picture, output, sha256;
        bool ok = false;
    };
    void ReadAhead();

    std::FILE *file_ = nullptr;
    size_t inputColumn_ = 0, pictureColumn_ = 0, outputColumn_ = 0, shaColumn_ = 0,
           statusColumn_ = 0, columns_ = 0;
    std::deque<Entry> ahead_;
};

// How manifest.json begins: the options, and the list of pictures opened.
std::string JsonManifestStart(const std::string &options);

// The fields of one line of a CSV file as the manifest writes it (quoted where it holds a
// comma or a quote, "" for a quote); nothing when a quote is left open.
std::optional<std::vector<std::string>> SplitCsvLine(const std::string &line);

} // namespace qpx
