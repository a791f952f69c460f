/*
 * Gives tests real folders, files and child processes, and reads back what those leave behind. A
 * program run puts its three standard streams on unnamed temporary files, forks, changes user if
 * asked and running as root, and calls execve; the parent waits and then reads the files. When the
 * user is to change, a cache kept for the whole test process first finds a path that this user can
 * execute, copying the program under TMPDIR if it must. Setting up a folder or file throws on
 * failure, while the destructors pass over failed file operations, so that cleaning up does not
 * throw during unwinding.
 */
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support {

namespace {

// A file with no name that the child writes and the parent reads back.
class AnonymousFile {
public:
    // Closed in the program the test runs, but for the copy it gets as 0, 1 or 2.
    AnonymousFile() : file_(std::tmpfile()) {
        if (file_ == nullptr)
            throw std::runtime_error("cannot make a temporary file");
        ::fcntl(::fileno(file_), F_SETFD, FD_CLOEXEC);
    }
    ~AnonymousFile() { std::fclose(file_); }
    AnonymousFile(const AnonymousFile &) = delete;
    AnonymousFile &operator=(const AnonymousFile &) = delete;

    int Descriptor() const { return ::fileno(file_); }
    // The child got this descriptor by dup2 after a fork, so both processes share one file offset.
    // After it wrote 10 bytes the offset stands at 10, and without the rewind the read would start
    // there and find nothing.
    std::string Bytes() const {
        std::string bytes;
        std::rewind(file_);
        char buffer[4096];
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file_)) > 0;)
            bytes.append(buffer, got);
        return bytes;
    }
    // The flush moves the bytes out of the stdio buffer into the file before the fork, and the
    // rewind puts the shared offset back to 0, where the child starts to read. With no bytes the
    // child meets the end of its input at once.
    void Fill(std::string_view bytes) const {
        std::fwrite(bytes.data(), 1, bytes.size(), file_);
        std::fflush(file_);
        std::rewind(file_);
    }

private:
    std::FILE *file_;
};

// Whether `user` may reach `path` with `mode` access (F_OK, X_OK), asked of the system by a
// child that becomes that user.
bool UserCanReach(uid_t user, const fs::path &path, int mode) {
    // The child leaves by _exit, so it runs no destructors or exit handlers that belong to the
    // test process. It alone changes user; the parent stays as it was.
    const pid_t child = ::fork();
    if (child == 0) {
        // The groups go first and the user last, because after setuid the process no longer has
        // the right to change its groups.
        const gid_t groups[] = {user};
        if (::setgroups(1, groups) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0)
            ::_exit(2);
        ::_exit(::access(path.c_str(), mode) == 0 ? 0 : 1);
    }
    // Status 0 is the one yes. A failed fork, a signal, status 1 (no access) and status 2 (the
    // user could not be changed) count as out of reach.
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// Copies of programs for a user who cannot reach them where they lie: in a folder that root
// owns under TMPDIR, which others may pass through (0711) but not list or change.
class ReachableCopies {
public:
    // Only by the process that made them: not by a child of a test that ends with exit.
    ~ReachableCopies() {
        if (!folder_.empty() && ::getpid() == maker_) {
            std::error_code ignored;
            fs::remove_all(folder_, ignored);
        }
    }

    // The program itself when `user` can run it there, else its copy; nothing when the
    // copy cannot be made where the user reaches it either.
    std::optional<fs::path> For(const fs::path &program, uid_t user) {
        // A failure is remembered too, as an empty optional, so a copy that could not be made is
        // not tried again.
        const auto known = copies_.find({program, user});
        if (known != copies_.end())
            return known->second;
        std::optional<fs::path> runnable;
        if (UserCanReach(user, program, X_OK))
            runnable = program;
        else if (MakeFolder()) {
            // The map grows by one at the end of each first lookup, so its size names a subfolder
            // no earlier copy used, and two programs of the same file name do not meet. If the
            // first program needed no copy, the second goes into folder 1.
            const fs::path copy = folder_ / std::to_string(copies_.size()) / program.filename();
            std::error_code error;
            fs::create_directory(copy.parent_path(), error);
            if (!error)
                fs::copy_file(program, copy, fs::copy_options::overwrite_existing, error);
            if (!error) {
                ::chmod(copy.parent_path().c_str(), 0711);
                ::chmod(copy.c_str(), 0755);
                // Asked again for the copy, since a folder above it may be closed to the user as
                // well.
                if (UserCanReach(user, copy, X_OK))
                    runnable = copy;
            }
        }
        copies_[{program, user}] = runnable;
        return runnable;
    }

private:
    bool MakeFolder() {
        if (!folder_.empty())
            return true;
        // mkdtemp writes the chosen name over the six X in place and makes the folder with mode
        // 0700, so it needs the chmod below before another user can pass through.
        std::string pattern = (fs::temp_directory_path() / "orlave-test-programs-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            return false;
        folder_ = pattern;
        maker_ = ::getpid();
        ::chmod(folder_.c_str(), 0711);
        return true;
    }

    fs::path folder_;
    pid_t maker_ = 0;
    std::map<std::pair<fs::path, uid_t>, std::optional<fs::path>> copies_;
};

ReachableCopies &Copies() {
    static ReachableCopies copies;
    return copies;
}

// The pointers lead into the strings of `words`, so `words` must outlive the result and stay
// unchanged. execve finds the end of the list by the closing null.
std::vector<char *> Pointers(std::vector<std::string> &words) {
    std::vector<char *> pointers;
    for (auto &word : words)
        pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

TempFolder::TempFolder(std::string_view prefix) {
    // A parameterised test's name holds a slash; the folder is one name all the same.
    std::string name(prefix);
    std::replace(name.begin(), name.end(), '/', '-');
    std::string pattern = (fs::temp_directory_path() / (name + "-XXXXXX")).string();
    const char *made = ::mkdtemp(pattern.data());
    if (made == nullptr)
        throw std::runtime_error("cannot make a temporary folder from " + pattern);
    path_ = made;
}

// A test may have closed folders to itself, and their entries cannot be listed or removed then.
// Owner rights are given back from the top down: the loop reaches a folder before the iterator
// steps into it, so each level is open by the time it is read.
TempFolder::~TempFolder() {
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto entry = fs::recursive_directory_iterator(path_, ignored);
         entry != fs::recursive_directory_iterator(); entry.increment(ignored))
        if (entry->is_directory(ignored))
            fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

fs::path TempFolder::Write(std::string_view name, std::string_view bytes) const {
    const fs::path path = path_ / name;
    WriteWholeFile(path, bytes);
    return path;
}

fs::path TempFolder::Write(std::string_view name, std::span<const uint8_t> bytes) const {
    return Write(name,
                 std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
}

std::map<std::string, std::string> TempFolder::Files() const {
    std::map<std::string, std::string> files;
    for (const auto &entry : fs::directory_iterator(path_)) {
        if (entry.is_directory())
            files[entry.path().filename().string() + "/"] = "";
        else
            files[entry.path().filename().string()] = ReadWholeFile(entry.path());
    }
    return files;
}

InFolder::InFolder(const fs::path &folder) : previous_(fs::current_path()) {
    fs::current_path(folder);
}

InFolder::~InFolder() {
    std::error_code ignored;
    fs::current_path(previous_, ignored);
}

std::string ReadWholeFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteWholeFile(const fs::path &path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The flush makes a write error show here; left to the stream's destructor it would pass in
    // silence.
    if (!out.flush())
        throw std::runtime_error("cannot write " + path.string());
}

png::Image ReadPngFile(const fs::path &path) {
    const std::string bytes = ReadWholeFile(path);
    auto image =
        png::DecodePng(std::span(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()));
    EXPECT_TRUE(image) << path << ": " << image.Error();
    return image ? *image : png::Image{};
}

std::optional<std::string> WhyUserCannotReach(uid_t user, const std::vector<fs::path> &paths) {
    if (::getuid() != 0)
        return std::nullopt;
    std::vector<fs::path> wanted = paths;
    wanted.push_back(fs::temp_directory_path());
    for (const fs::path &path : wanted)
        if (!UserCanReach(user, path, F_OK))
            return "the test runs a program as user " + std::to_string(user) +
                   ", who cannot reach " + path.string() +
                   " (a folder above it is closed to them): give TMPDIR a folder that every "
                   "user may pass through";
    return std::nullopt;
}

std::vector<std::string> InheritedEnvironment() {
    std::vector<std::string> entries;
    for (char **entry = environ; *entry != nullptr; ++entry)
        entries.emplace_back(*entry);
    return entries;
}

ProgramOutcome ProgramRun::Run() const {
    const AnonymousFile input, output, errors;
    input.Fill(input_);
    const bool changeUser = user_ && ::getuid() == 0;
    fs::path program = program_;
    if (changeUser) {
        const std::optional<fs::path> runnable = Copies().For(program_, *user_);
        if (!runnable) {
            ProgramOutcome outcome;
            outcome.exitStatus = 127;
            outcome.standardError = "test support: user " + std::to_string(*user_) +
                                    " can reach neither " + program_.string() +
                                    " nor a copy of it under " +
                                    fs::temp_directory_path().string() + "\n";
            return outcome;
        }
        program = *runnable;
    }
    std::vector<std::string> argv = {program.string()};
    argv.insert(argv.end(), arguments_.begin(), arguments_.end());
    std::vector<std::string> envp = environment_;
    // Built before the fork, so the child has only system calls to make.
    const std::vector<char *> argPointers = Pointers(argv), envPointers = Pointers(envp);

    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(input.Descriptor(), 0);
        ::dup2(output.Descriptor(), 1);
        ::dup2(errors.Descriptor(), 2);
        if (changeUser) {
            // The user changes before chdir, so the folder's permissions are tested as that user.
            // Statuses 125, 126 and 127 tell a failed change of user, a failed chdir and a failed
            // execve apart.
            const gid_t groups[] = {*user_};
            if (::setgroups(1, groups) != 0 || ::setgid(*user_) != 0 || ::setuid(*user_) != 0)
                ::_exit(125);
        }
        if (::chdir(folder_.c_str()) != 0)
            ::_exit(126);
        ::execve(argv[0].c_str(), argPointers.data(), envPointers.data());
        ::_exit(127);
    }
    // exitStatus keeps its -1 when the fork or the wait fails, a value no finished run can give.
    ProgramOutcome outcome;
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return outcome;
    // A program ended by SIGKILL, signal 9, gives 137.
    outcome.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.standardOutput = output.Bytes();
    outcome.standardError = errors.Bytes();
    return outcome;
}

fs::path Shots::Path(int shot, std::string_view extension) const {
    char name[16];
    std::snprintf(name, sizeof name, "%04d.", shot);
    return folder_ / (name + std::string(extension));
}

std::string Shots::Text(int shot) const {
    return ReadWholeFile(Path(shot, "txt"));
}

std::vector<std::string> Shots::Rows(int shot) const {
    std::vector<std::string> rows;
    std::istringstream lines(Text(shot));
    for (std::string row; std::getline(lines, row);)
        rows.push_back(row);
    return rows;
}

png::Image Shots::Picture(int shot) const {
    return ReadPngFile(Path(shot, "png"));
}

// Stops at the first gap: with pictures 0001, 0002 and 0004 there the count is 2.
int Shots::Count() const {
    int count = 0;
    while (fs::exists(Path(count + 1, "png")))
        ++count;
    return count;
}

std::string Shots::Events() const {
    return ReadWholeFile(folder_ / "events.txt");
}

} // namespace test_support
