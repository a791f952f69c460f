/*
 * Rewrites one status line in place on standard error and keeps other messages from mixing with
 * it. Update stores the counts and decides whether a redraw is due; Draw formats the stored counts
 * through ProgressLine at the width measured just then. Messages go through Print, which erases
 * the line, writes the message and draws the line again. drawn_ records whether a line is on the
 * screen, and so whether there is one to erase or to end.
 */
#include "qpx/convert_progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qpx {

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr int kNarrowestBar = 10; // with its brackets

} // namespace

int TerminalColumns(int fd) {
    if (const char *columns = std::getenv("COLUMNS")) {
        int value = 0;
        const char *end = columns + std::strlen(columns);
        const auto [at, error] = std::from_chars(columns, end, value);
        // The whole value must be a positive number: with 0 or 80x the terminal is asked instead.
        if (error == std::errc() && at == end && value > 0)
            return value;
    }
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

std::string ProgressLine(size_t done, size_t total, size_t failed, bool totalKnown, int columns) {
    const size_t room = columns > 1 ? static_cast<size_t>(columns - 1) : 0;
    std::string words = std::to_string(done) + "/" + std::to_string(total) +
                        (total == 1 ? " picture" : " pictures");
    if (failed)
        words += ", " + std::to_string(failed) + " failed";
    if (!totalKnown)
        words += " so far";
    const size_t barRoom = room > words.size() + 1 ? room - words.size() - 1 : 0;
    if (!totalKnown || barRoom < kNarrowestBar || total == 0)
        return words.substr(0, room);
    const size_t inside = barRoom - 2;
    // Division rounds down, so the bar is full only when done reaches total. With 80 columns, 467
    // of 504 done and 12 failed, the words take 27 characters, the bar 51 and its inside 49, of
    // which 467 * 49 / 504 = 45 are filled.
    const size_t filled = done >= total ? inside : done * inside / total;
    return "[" + std::string(filled, '#') + std::string(inside - filled, '.') + "] " + words;
}

ConvertProgress::ConvertProgress(Verbosity verbosity)
    : verbosity_(verbosity), bar_(verbosity != Verbosity::Quiet && ::isatty(STDERR_FILENO) == 1) {}

void ConvertProgress::Update(size_t done, size_t total, size_t failed, bool totalKnown) {
    if (done == done_ && total == total_ && failed == failed_ && totalKnown == totalKnown_)
        return;
    done_ = done;
    total_ = total;
    failed_ = failed;
    totalKnown_ = totalKnown;
    const auto now = std::chrono::steady_clock::now();
    // The counts are stored by now, so a redraw skipped here loses nothing: a later Draw shows
    // them.
    if (!bar_ || (now - lastDrawn_ < kRedrawInterval && !(totalKnown && done == total)))
        return;
    lastDrawn_ = now;
    Draw();
}

void ConvertProgress::Draw() {
    if (total_ == 0)
        return;
    std::fprintf(
        stderr, "\r%s\x1b[K",
        ProgressLine(done_, total_, failed_, totalKnown_, TerminalColumns(STDERR_FILENO)).c_str());
    std::fflush(stderr);
    drawn_ = true;
}

void ConvertProgress::Print(const std::string &line) {
    if (drawn_)
        std::fputs("\r\x1b[K", stderr);
    std::fprintf(stderr, "qpx: %s\n", line.c_str());
    if (drawn_)
        Draw();
    else
        std::fflush(stderr);
}

void ConvertProgress::Failure(const std::string &line) {
    if (verbosity_ != Verbosity::Quiet)
        Print(line);
}

void ConvertProgress::Said(const std::string &line) {
    if (verbosity_ == Verbosity::Verbose)
        Print(line);
}

void ConvertProgress::Finish() {
    if (!drawn_)
        return;
    Draw();
    std::fputc('\n', stderr);
    std::fflush(stderr);
    drawn_ = false;
}

} // namespace qpx
