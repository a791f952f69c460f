#pragma once
// What qpx convert says on standard error while it runs: a progress bar when standard error
// is a terminal, fitted to its width, and a line for each failure (with --verbose, for
// every row) as the rows are recorded, so that a run whose manifest cannot be written still
// leaves a record; --quiet leaves only the last word.

#include <chrono>
#include <cstddef>
#include <string>

namespace qpx {

enum class Verbosity { Quiet, Normal, Verbose };

// The width of the terminal on `fd`: COLUMNS when it is set to a number, else the
// terminal's own, else 80.
int TerminalColumns(int fd);

// The bar's line for `columns` columns, never reaching the last one (where a terminal
// may wrap): "[####......] 467/504 pictures, 12 failed", the bar dropped where the columns
// are too few for it and the words cut where they are too few for them. `totalKnown`
// false: the walk still finds pictures, and no bar is drawn ("467/504 pictures so far").
std::string ProgressLine(size_t done, size_t total, size_t failed, bool totalKnown, int columns);

class ConvertProgress {
public:
    explicit ConvertProgress(Verbosity verbosity);
    // The bar's counts: pictures done (converted or failed) of those found, and how many of
    // them failed. Redrawn a few times a second at most, and when `totalKnown` and all done.
    void Update(size_t done, size_t total, size_t failed, bool totalKnown);
    // A line above the bar: a failure always (unless quiet), any row when verbose.
    void Failure(const std::string &line);
    void Said(const std::string &line);
    // Leaves the bar as it last was, on a line of its own.
    void Finish();

private:
    void Print(const std::string &line);
    void Draw();

    Verbosity verbosity_;
    bool bar_ = false; // standard error is a terminal, and not quiet
    bool drawn_ = false;
    size_t done_ = 0, total_ = 0, failed_ = 0;
    bool totalKnown_ = false;
    std::chrono::steady_clock::time_point lastDrawn_{};
};

} // namespace qpx
