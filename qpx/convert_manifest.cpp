/*
 * Records the outcome of a conversion run as a CSV and a JSON manifest, and reads an earlier CSV
 * back so that a later run can look up the digest noted for a picture. The writer is used in the
 * order Open, Add for each row, Finish, which completes the JSON and commits both files. The
 * reader is opened once and then asked through Find in the order of the earlier rows, because it
 * holds a limited window and drops the rows it passes. MadeWith compares the options separately,
 * using the opening bytes of the JSON.
 */
#include "qpx/convert_manifest.h"

#include "host/atomic_file.h"
#include "qpx/name_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace qpx {

namespace fs = std::filesystem;

namespace {

// The order must match the fields array in ManifestWriter::Add. PreviousManifest::Open looks up
// input, picture, output, sha256 and status by these names, so renaming one makes it refuse
// manifests already written.
constexpr const char *kCsvHeader =
    "input,picture,mode,size,png_size,output,sha256,status,error,note\n";

// How many rows of an earlier manifest are read ahead of the one the run is at.
constexpr size_t kLookAheadRows = 4096;

std::string CsvField(const std::string &text) {
    // Only a comma or a quote causes quoting, and inner quotes are doubled: a"b becomes "a""b".
    if (text.find_first_of(",\"") == std::string::npos)
        return text;
    std::string out = "\"";
    for (const char c : text)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::string SizeText(const std::optional<PixelSize> &size) {
    return size ? std::to_string(size->width) + "x" + std::to_string(size->height) : "";
}

const char *StatusText(RowStatus status) {
    switch (status) {
    case RowStatus::Ok:
        // ReadAhead compares the status column with this word, so the two must change together.
        return "ok";
    case RowStatus::Skipped:
        return "skipped";
    case RowStatus::Failed:
        break;
    }
    return "failed";
}

} // namespace

std::string InputText(const ManifestRow &row) {
    return NameAsText(row.input);
}

std::string PictureText(const ManifestRow &row) {
    return row.picture ? NameAsText(LibraryNameAsUtf8(*row.picture)) : "";
}

std::string OutputText(const ManifestRow &row) {
    // Empty for a skipped or failed row, whatever row.output holds, so the manifest names only
    // files that were written.
    return row.status == RowStatus::Ok ? NameAsText(row.output) : "";
}

// MadeWith compares these bytes with the start of an earlier JSON manifest, so the calls here must
// stay the same as those in ManifestWriter::Open.
std::string JsonManifestStart(const std::string &options) {
    JsonWriter json;
    json.BeginObject().Key("options").String(NameAsText(options)).Key("pictures").BeginArray();
    return json.TakeText();
}

host::Result<void> ManifestWriter::Open(const fs::path &folder, bool replace,
                                        const std::string &options) {
    if (auto opened = csv_.Open(folder / kCsvName, replace); !opened)
        return opened;
    if (auto opened = jsonFile_.Open(folder / kJsonName, replace); !opened)
        return opened;
    csv_.Write(kCsvHeader);
    json_.BeginObject().Key("options").String(NameAsText(options)).Key("pictures").BeginArray();
    return {};
}

void ManifestWriter::Add(const ManifestRow &row) {
    // The status value is the index into the counts, which Finish reports as totals.
    ++counts_[static_cast<size_t>(row.status)];
    const bool ok = row.status == RowStatus::Ok;
    const std::string fields[] = {InputText(row),
                                  PictureText(row),
                                  row.mode ? std::to_string(*row.mode) : "",
                                  SizeText(row.size),
                                  ok ? SizeText(row.pngSize) : "",
                                  OutputText(row),
                                  ok ? row.sha256 : "",
                                  StatusText(row.status),
                                  NameAsText(row.error),
                                  NameAsText(row.note)};
    std::string line;
    for (size_t k = 0; k < std::size(fields); ++k) {
        line += k ? "," : "";
        line += CsvField(fields[k]);
    }
    csv_.Write(line + "\n");
    AddJson(row);
}

void ManifestWriter::AddJson(const ManifestRow &row) {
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
    const bool png = ok && row.pngSize;
    json_.BeginObject().Key("input").String(InputText(row)).Key("picture");
    // A row without a picture name gets null here, while its CSV field is just empty.
    stringOrNull(row.picture.has_value(), PictureText(row));
    json_.Key("mode");
    numberOrNull(row.mode.has_value(), row.mode.value_or(0));
    json_.Key("width");
    // The argument is evaluated even when null will be written, so the conditional keeps an empty
    // size from being dereferenced.
    numberOrNull(row.size.has_value(), row.size ? row.size->width : 0);
    json_.Key("height");
    numberOrNull(row.size.has_value(), row.size ? row.size->height : 0);
    json_.Key("png_width");
    numberOrNull(png, png ? row.pngSize->width : 0);
    json_.Key("png_height");
    numberOrNull(png, png ? row.pngSize->height : 0);
    json_.Key("output");
    stringOrNull(ok, OutputText(row));
    json_.Key("sha256");
    stringOrNull(ok, row.sha256);
    json_.Key("status").String(StatusText(row.status)).Key("error");
    stringOrNull(!row.error.empty(), NameAsText(row.error));
    json_.Key("note");
    stringOrNull(!row.note.empty(), NameAsText(row.note));
    json_.EndObject();
    jsonFile_.Write(json_.TakeText());
}

host::Result<void> ManifestWriter::Finish(bool interrupted) {
    json_.EndArray()
        .Key("converted")
        .Number(static_cast<int64_t>(Count(RowStatus::Ok)))
        .Key("failed")
        .Number(static_cast<int64_t>(Count(RowStatus::Failed)))
        .Key("skipped")
        .Number(static_cast<int64_t>(Count(RowStatus::Skipped)))
        .Key("interrupted")
        .Bool(interrupted)
        .EndObject();
    jsonFile_.Write(json_.TakeText() + "\n");
    // The JSON is committed only once the CSV has been, so a CSV failure returns with the JSON
    // uncommitted.
    if (auto committed = csv_.Commit(); !committed)
        return committed;
    return jsonFile_.Commit();
}

// Undoes CsvField: a,"b,""c""",d gives the three fields a, b,"c" and d. An empty line gives one
// empty field, and a quote left open gives nullopt.
std::optional<std::vector<std::string>> SplitCsvLine(const std::string &line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t at = 0; at < line.size(); ++at) {
        const char c = line[at];
        // A doubled quote inside quotes has to be tested first, or its two halves would close and
        // reopen the quoting and the character would be lost.
        if (quoted && c == '"' && at + 1 < line.size() && line[at + 1] == '"') {
            fields.back() += '"';
            ++at;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    if (quoted)
        return std::nullopt;
    return fields;
}

PreviousManifest::~PreviousManifest() {
    if (file_)
        std::fclose(file_);
}

namespace {

// One line without its newline; false at the end of the file.
bool ReadLine(std::FILE *file, std::string &line) {
    line.clear();
    for (int c; (c = std::getc(file)) != EOF;) {
        if (c == '\n')
            return true;
        line += static_cast<char>(c);
    }
    // A last line without a newline still counts if it holds any text.
    return !line.empty();
}

} // namespace

host::Result<void> PreviousManifest::Open(const fs::path &csv) {
    const auto cannot = [&](const std::string &why) {
        return host::Result<void>::Failure("cannot go on from " + csv.string() + ": " + why);
    };
    // Never through a link, and never waiting on a FIFO put in its place.
    const int fd = ::open(csv.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // No earlier manifest is not an error: file_ stays null and the window empty, so Find
        // returns nullopt for everything.
        if (errno == ENOENT)
            return {};
        return cannot(errno == ELOOP ? "it is not a regular file" : host::FileErrorReason(errno));
    }
    // The check is made on the open descriptor, so it applies to the very file that is read next.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return cannot("it is not a regular file");
    }
    file_ = ::fdopen(fd, "r");
    if (!file_) {
        ::close(fd);
        return cannot(host::FileErrorReason(errno));
    }
    std::string header;
    const auto names = ReadLine(file_, header) ? SplitCsvLine(header) : std::nullopt;
    if (!names)
        return cannot("it is not a manifest of qpx convert");
    // Stores the column's position, so the columns may stand in any order. A missing name stores
    // an index past the end, but Open then fails before any row is read.
    const auto column = [&](const char *name, size_t &into) {
        const auto found = std::find(names->begin(), names->end(), name);
        into = static_cast<size_t>(found - names->begin());
        return found != names->end();
    };
    if (!(column("input", inputColumn_) && column("picture", pictureColumn_) &&
          column("output", outputColumn_) && column("sha256", shaColumn_) &&
          column("status", statusColumn_)))
        return cannot("it is not a manifest of qpx convert");
    columns_ = names->size();
    ReadAhead();
    return {};
}

// Only as many bytes as the expected start are read; a file that is shorter, missing or not
// regular gives false.
bool PreviousManifest::MadeWith(const fs::path &json, const std::string &options) const {
    const std::string start = JsonManifestStart(options);
    const int fd = ::open(json.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    std::string read(start.size(), '\0');
    const bool same = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                      ::read(fd, read.data(), read.size()) == static_cast<ssize_t>(read.size()) &&
                      read == start;
    ::close(fd);
    return same;
}

// Tops the window up to kLookAheadRows, so memory stays bounded however long the manifest is.
void PreviousManifest::ReadAhead() {
    std::string line;
    while (file_ && ahead_.size() < kLookAheadRows) {
        const auto fields = ReadLine(file_, line) ? SplitCsvLine(line) : std::nullopt;
        // Equal field counts keep the column indexes below in range. At the first line that does
        // not fit, such as one cut off midway, reading ends for good, but the rows already held
        // can still be found.
        if (!fields || fields->size() != columns_) { // the end, or a line not of a manifest
            std::fclose(file_);
            file_ = nullptr;
            return;
        }
        const auto &f = *fields;
        ahead_.push_back({f[inputColumn_], f[pictureColumn_], f[outputColumn_], f[shaColumn_],
                          f[statusColumn_] == "ok"});
    }
}

// Drops the match and all rows before it: with A, B, C held, finding B leaves C, and a later
// search for A fails. A search without a match drops nothing, so a new picture does not disturb
// those after it.
std::optional<std::string> PreviousManifest::Find(const std::string &inputText,
                                                  const std::string &pictureText,
                                                  const std::string &outputText) {
    const auto found = std::find_if(ahead_.begin(), ahead_.end(), [&](const Entry &e) {
        return e.input == inputText && e.picture == pictureText;
    });
    if (found == ahead_.end())
        return std::nullopt;
    std::optional<std::string> sha;
    // The digest is returned only if the row was ok, names the same output and has the 64
    // characters of a SHA-256 in hex. Otherwise the row is used up all the same and the answer is
    // nullopt.
    if (found->ok && found->output == outputText && found->sha256.size() == 64)
        sha = found->sha256;
    ahead_.erase(ahead_.begin(), found + 1);
    ReadAhead();
    return sha;
}

} // namespace qpx
