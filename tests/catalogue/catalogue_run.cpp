/*
 * Runs the orlave binary as a separate process inside a RunFolder and reads back what it left
 * there. RunOrlave joins the fixed headless options, the key script and the caller's extra
 * arguments, runs the program in the folder and returns a RunResult. The result carries the exit
 * status, the error text and the path of the shots, not their contents: its readers build a new
 * reader on that path at each call, so the RunFolder has to outlive the result. RenderDemoPage
 * gives a picture to compare a shot with, drawn by the separate qpx binary.
 */
#include "catalogue_run.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace catalogue_test {

namespace {

// Splits a key script into the words orlave takes; the test never passes blanks in a key.
std::vector<std::string> Arguments(const fs::path &shots, const std::string &keys,
                                   const std::vector<std::string> &extra) {
    std::vector<std::string> arguments = {"--headless", "--mute", "--shots", shots.string()};
    arguments.push_back("--keys");
    arguments.push_back(keys);
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
}

} // namespace

RunFolder::RunFolder(const std::string &name) : folder_("orlave-" + name) {}

void RunFolder::CopyDemoLibrary() const {
    fs::copy_file(fs::path(ORLAVE_DEMO_DIR) / "ORLAVE.QPL", Path() / "ORLAVE.QPL");
}

void RunFolder::CopyDemoText() const {
    fs::copy_file(fs::path(ORLAVE_DEMO_DIR) / "ORLAVE.CAT", Path() / "ORLAVE.CAT");
}

void RunFolder::WriteFile(const std::string &name, const std::string &bytes) const {
    folder_.Write(name, bytes);
}

std::map<std::string, std::string> RunFolder::Files() const {
    std::map<std::string, std::string> files = folder_.Files();
    // The shots come from the run itself, so their entry is left out and a listing taken before a
    // run can be compared with one taken after it. Without such an entry the erase does nothing.
    files.erase("shots/");
    return files;
}

RunResult RunOrlave(const RunFolder &folder, const std::string &keys,
                    const std::vector<std::string> &environment,
                    const std::vector<std::string> &arguments) {
    RunResult result;
    result.shots = folder.Path() / "shots";
    std::vector<std::string> fullEnvironment = {"PATH=/usr/bin:/bin",
                                                "HOME=" + folder.Path().string()};
    fullEnvironment.insert(fullEnvironment.end(), environment.begin(), environment.end());
    const auto outcome =
        test_support::ProgramRun(ORLAVE_BINARY, Arguments(result.shots, keys, arguments))
            .Environment(fullEnvironment)
            .InFolder(folder.Path())
            .Run();
    result.exitStatus = outcome.exitStatus;
    result.standardError = outcome.standardError;
    return result;
}

std::vector<std::string> RunResult::Text(int shot) const {
    return test_support::Shots(shots).Rows(shot);
}

png::Image RunResult::Picture(int shot) const {
    return test_support::Shots(shots).Picture(shot);
}

int RunResult::ShotCount() const {
    return test_support::Shots(shots).Count();
}

std::string RunResult::Events() const {
    return test_support::Shots(shots).Events();
}

bool RunResult::Shows(int shot, const std::string &text) const {
    for (const auto &row : Text(shot))
        if (row.find(text) != std::string::npos)
            return true;
    return false;
}

std::string Cells(const std::string &row, int column, int length) {
    // Shots hold UTF-8; the texts the tests look for are ASCII, so a row of ASCII maps
    // column for column.
    if (static_cast<int>(row.size()) < column - 1)
        return {};
    // substr stops at the row's end, so the result can be shorter than `length`. The check above
    // keeps out starts beyond the end, which would throw: for column 32 a row of 31 characters
    // passes and gives an empty string, one of 30 is caught.
    return row.substr(column - 1, length);
}

png::Image RenderDemoPage(const std::string &name, const RunFolder &scratch) {
    const fs::path out = scratch.Path() / (name + "-render.png");
    const std::string command = std::string(QPX_BINARY) + " render " + ORLAVE_DEMO_DIR +
                                "/ORLAVE.QPL " + name + " --at 0,0 -o " + out.string() + " --force";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    png::Image image = test_support::ReadPngFile(out);
    // Removed at once so that the scratch folder lists the same files as before: CatalogueTour
    // passes its shared folder here and compares that folder's files in another test.
    fs::remove(out);
    return image;
}

} // namespace catalogue_test
