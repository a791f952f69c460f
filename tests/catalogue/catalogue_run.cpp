#include "catalogue_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace catalogue_test {

namespace {

std::string ReadWhole(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Splits a key script into the words orlave takes; the test never passes blanks in a key.
std::vector<std::string> Arguments(const fs::path &shots, const std::string &keys,
                                   const std::vector<std::string> &extra) {
    std::vector<std::string> arguments = {ORLAVE_BINARY, "--headless", "--mute", "--shots",
                                          shots.string()};
    arguments.push_back("--keys");
    arguments.push_back(keys);
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
}

} // namespace

RunFolder::RunFolder(const std::string &name) {
    const char *temporary = std::getenv("TMPDIR");
    path_ = fs::path(temporary ? temporary : "/tmp") /
            ("orlave-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(path_);
    fs::create_directories(path_);
}

RunFolder::~RunFolder() {
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

void RunFolder::CopyDemoLibrary() const {
    fs::copy_file(fs::path(ORLAVE_DEMO_DIR) / "ORLAVE.QPL", path_ / "ORLAVE.QPL");
}

void RunFolder::CopyDemoText() const {
    fs::copy_file(fs::path(ORLAVE_DEMO_DIR) / "ORLAVE.CAT", path_ / "ORLAVE.CAT");
}

void RunFolder::WriteFile(const std::string &name, const std::string &bytes) const {
    std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::map<std::string, std::string> RunFolder::Files() const {
    std::map<std::string, std::string> files;
    for (const auto &entry : fs::directory_iterator(path_)) {
        if (entry.is_directory())
            files[entry.path().filename().string() + "/"] = "";
        else if (entry.path().filename() != "shots")
            files[entry.path().filename().string()] = ReadWhole(entry.path());
    }
    files.erase("shots/");
    return files;
}

RunResult RunOrlave(const RunFolder &folder, const std::string &keys,
                    const std::vector<std::string> &environment,
                    const std::vector<std::string> &arguments) {
    RunResult result;
    result.shots = folder.Path() / "shots";
    const fs::path errors = folder.Path() / "stderr.txt";
    const std::vector<std::string> argv = Arguments(result.shots, keys, arguments);
    std::vector<std::string> envp = {"PATH=/usr/bin:/bin", "HOME=" + folder.Path().string()};
    envp.insert(envp.end(), environment.begin(), environment.end());

    const pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(folder.Path().c_str()) != 0)
            ::_exit(126);
        const int errorFile =
            ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ::dup2(errorFile, 2);
        std::vector<char *> a, e;
        for (const auto &s : argv)
            a.push_back(const_cast<char *>(s.c_str()));
        a.push_back(nullptr);
        for (const auto &s : envp)
            e.push_back(const_cast<char *>(s.c_str()));
        e.push_back(nullptr);
        ::execve(ORLAVE_BINARY, a.data(), e.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.standardError = ReadWhole(errors);
    fs::remove(errors);
    return result;
}

static fs::path ShotPath(const fs::path &shots, int shot, const char *extension) {
    char name[16];
    std::snprintf(name, sizeof name, "%04d.%s", shot, extension);
    return shots / name;
}

std::vector<std::string> RunResult::Text(int shot) const {
    std::vector<std::string> rows;
    std::istringstream lines(ReadWhole(ShotPath(shots, shot, "txt")));
    for (std::string row; std::getline(lines, row);)
        rows.push_back(row);
    return rows;
}

display::PngImage RunResult::Picture(int shot) const {
    const std::string bytes = ReadWhole(ShotPath(shots, shot, "png"));
    std::string error;
    auto image = display::DecodePng(
        std::span(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()), error);
    EXPECT_TRUE(image.has_value()) << "shot " << shot << ": " << error;
    return image.value_or(display::PngImage{});
}

int RunResult::ShotCount() const {
    int count = 0;
    while (fs::exists(ShotPath(shots, count + 1, "png")))
        ++count;
    return count;
}

std::string RunResult::Events() const {
    return ReadWhole(shots / "events.txt");
}

std::string Cells(const std::string &row, int column, int length) {
    // Shots hold UTF-8; the texts the tests look for are ASCII, so a row of ASCII maps
    // column for column.
    if (static_cast<int>(row.size()) < column - 1)
        return {};
    return row.substr(column - 1, length);
}

display::PngImage RenderDemoPage(const std::string &name, const RunFolder &scratch) {
    const fs::path out = scratch.Path() / (name + "-render.png");
    const std::string command = std::string(QPX_BINARY) + " render " + ORLAVE_DEMO_DIR +
                                "/ORLAVE.QPL " + name + " --at 0,0 -o " + out.string() + " --force";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    const std::string bytes = ReadWhole(out);
    fs::remove(out);
    std::string error;
    auto image = display::DecodePng(
        std::span(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()), error);
    EXPECT_TRUE(image.has_value()) << error;
    return image.value_or(display::PngImage{});
}

} // namespace catalogue_test
