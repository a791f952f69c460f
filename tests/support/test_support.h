#pragma once
// What the tests of every folder share: a temporary folder, reading and writing a whole
// file, running a program as a user runs it, and reading the shots of a headless run.

#include "host/result.h"
#include "png/png_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace test_support {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder (TMPDIR), removed with everything in
// it when the object ends, even where a test took the write permission away.
class TempFolder {
public:
    explicit TempFolder(std::string_view prefix = "orlave-test");
    ~TempFolder();
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    const fs::path &Path() const { return path_; }
    // The path of `leaf` in the folder, as a string.
    std::string operator/(std::string_view leaf) const { return (path_ / leaf).string(); }
    // Writes `bytes` to the file `name` in the folder; gives back its path.
    fs::path Write(std::string_view name, std::string_view bytes) const;
    fs::path Write(std::string_view name, std::span<const uint8_t> bytes) const;
    // Every file in the folder (not below it) with its bytes; a folder as "NAME/" with none.
    std::map<std::string, std::string> Files() const;

private:
    fs::path path_;
};

// Makes a folder the current one for the life of the object.
class InFolder {
public:
    explicit InFolder(const fs::path &folder);
    ~InFolder();
    InFolder(const InFolder &) = delete;
    InFolder &operator=(const InFolder &) = delete;

private:
    fs::path previous_;
};

// The whole of a file's bytes; empty when it cannot be read.
std::string ReadWholeFile(const fs::path &path);

// Writes the whole of `bytes` to a new or truncated file; throws when it cannot.
void WriteWholeFile(const fs::path &path, std::string_view bytes);

// A PNG file decoded; a failed decoding fails the test and gives an empty image.
png::Image ReadPngFile(const fs::path &path);

// The value of a step that must succeed; a failure fails the test, with its message, and
// gives a value made by default.
template <typename T> T ValueOf(host::Result<T> result) {
    EXPECT_TRUE(result) << result.Error();
    return result ? std::move(*result) : T{};
}

// The user "nobody", for tests that need file permissions to hold while they run as root.
constexpr uid_t kNobody = 65534;

// Why `user` cannot take part in a test run as root: each of `paths` must be within their
// reach (every folder above it open to them to pass through), and so must the system's
// temporary folder (TMPDIR), where ProgramRun puts the copies of programs they cannot reach.
// Nothing when all is, or when the tests do not run as root (and so never change user).
// A test skips when there is a reason:
//   if (const auto why = test_support::WhyUserCannotReach(kNobody, {folder.Path()}))
//       GTEST_SKIP() << *why;
std::optional<std::string> WhyUserCannotReach(uid_t user, const std::vector<fs::path> &paths);

// What a run of a program left.
struct ProgramOutcome {
    int exitStatus = -1; // the status, or 128 + the signal that ended it
    std::string standardOutput;
    std::string standardError;
};

// The test's own environment, NAME=value entries.
std::vector<std::string> InheritedEnvironment();

// One run of a program, said step by step and then run to its end:
//   ProgramRun(program, {"--headless"}).Environment({"PATH=/bin"}).InFolder(folder).Run()
// By default the program gets an empty environment, starts in the current folder and reads
// nothing on its standard input.
class ProgramRun {
public:
    ProgramRun(fs::path program, std::vector<std::string> arguments)
        : program_(std::move(program)), arguments_(std::move(arguments)) {}
    // NAME=value entries: the whole environment the program sees.
    ProgramRun &Environment(std::vector<std::string> entries) {
        environment_ = std::move(entries);
        return *this;
    }
    ProgramRun &InFolder(fs::path folder) {
        folder_ = std::move(folder);
        return *this;
    }
    // Runs it as this user (and the group of the same number) when the test runs as root.
    // A program the user cannot reach (a build folder in a private folder, /root/...) runs
    // as a copy of it, made once for the test program in a folder of its own under TMPDIR
    // that the user can pass through but not change, and removed when the test program
    // ends. The copy is the program alone: enough for runs that need nothing beside it
    // (headless runs and exports; not a window, for which orlave starts its windowed twin).
    ProgramRun &AsUserWhenRoot(uid_t user) {
        user_ = user;
        return *this;
    }
    ProgramRun &StandardInput(std::string bytes) {
        input_ = std::move(bytes);
        return *this;
    }
    ProgramOutcome Run() const;

private:
    fs::path program_;
    std::vector<std::string> arguments_;
    std::vector<std::string> environment_;
    fs::path folder_ = ".";
    std::optional<uid_t> user_;
    std::string input_;
};

// The shots a headless run wrote with --shots: NNNN.txt and NNNN.png for shot n (from 1),
// taken before each key and once at the end, and events.txt.
class Shots {
public:
    explicit Shots(fs::path folder) : folder_(std::move(folder)) {}
    const fs::path &Folder() const { return folder_; }
    // Shot n's text, whole, and as its rows (UTF-8 as the shot holds them).
    std::string Text(int shot) const;
    std::vector<std::string> Rows(int shot) const;
    // Shot n's screen as raw pixel values.
    png::Image Picture(int shot) const;
    int Count() const;
    std::string Events() const;

private:
    fs::path Path(int shot, std::string_view extension) const;
    fs::path folder_;
};

} // namespace test_support
