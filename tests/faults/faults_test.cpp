// The programs on a sick disk: qpx and orlave run under the fault-injection library
// (fault_injection.c) with every fault it knows, at every call of its kind that a fault-free
// run makes. Short and interrupted reads and writes must change nothing at all; any other
// fault may make a program fail, but then with a message and a non-zero status, and never
// with an input changed, a half-written file left behind, or an earlier output broken: each
// output is afterwards the old file, the new one, or (where a read failed) a whole file. The
// web export is one set of files: after a run that fails, every one is the old file.
#include "png/png_file.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test_support::ProgramOutcome;
using test_support::ProgramRun;
using test_support::ReadWholeFile;
using test_support::TempFolder;
using test_support::WriteWholeFile;

// Every file under `folder`, by its path relative to it.
using Tree = std::map<std::string, std::string>;

Tree ReadTree(const fs::path &folder) {
    Tree tree;
    for (const auto &entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            tree[fs::relative(entry.path(), folder).string()] = ReadWholeFile(entry.path());
    return tree;
}

struct Scenario {
    const char *name;
    bool orlave; // else qpx
    std::vector<std::string> arguments;
    // Where a read or an open fails, a program that says so in its output (a listing, the
    // screen) may still end with status 0: what its output then holds, one of these. None:
    // such a run must give the fault-free output.
    std::vector<std::string> readFailureSigns = {};
    // Its outputs are one set, replaced together: a run ends with status 0 and all of them
    // new, or fails and leaves every one as it was, also where a read failed.
    bool oneSet = false;
    // The web player's folder, ORLAVE_WEB_PLAYER, in the run's folder; none: no player.
    const char *webPlayer = nullptr;
};

void PrintTo(const Scenario &scenario, std::ostream *out) {
    *out << scenario.name;
}

// How a fault may end: Harmless faults change nothing; the others may make the program
// fail. WriteSide faults leave the inputs readable, so every output must be the old or the
// new file exactly.
enum class Effect { Harmless, ReadSide, WriteSide };

struct Fault {
    std::string setting; // ORLAVE_FAULT
    Effect effect;
    const char *reason; // what a failure must say, in any case; nullptr: not checked
};

// The web player's files, small stand-ins for the real ones; player.js is read in more than
// one piece.
const std::vector<std::pair<std::string, std::string>> kPlayerFiles = {
    {"play.html", "<!DOCTYPE html>"},
    {"player.js", std::string(150000, 'p')},
    {"orlave.js", "orlave"},
    {"orlave.wasm", std::string("\0asm", 4)},
    {"orlave.wasm.js", "wasm"},
    {"view.html", "<!DOCTYPE html>"},
    {"view.js", "view"},
    {"fflate.js", "fflate"},
    {"qpxview.js", "qpxview"},
    {"qpxview.wasm", std::string("\0asm", 4)},
    {"qpxview.wasm.js", "wasm"}};

// The inputs every scenario finds in its folder; none of them may change.
const std::vector<std::string> kInputs = {"ORLAVE.QPL",
                                          "ORLAVE.CAT",
                                          "ZELSETUP.INI",
                                          "in.png",
                                          "a.qpx",
                                          "b.qpx",
                                          "player/play.html",
                                          "player/player.js",
                                          "player/orlave.js",
                                          "player/orlave.wasm",
                                          "player/orlave.wasm.js",
                                          "player/view.html",
                                          "player/view.js",
                                          "player/fflate.js",
                                          "player/qpxview.js",
                                          "player/qpxview.wasm",
                                          "player/qpxview.wasm.js"};

// An earlier export's list of its files keeps its bytes among the old outputs, so that the
// export finds its own files there.
bool IsExportList(const std::string &name) {
    return fs::path(name).filename() == ".orlave-export";
}

class FaultRuns : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        inputs_ = new TempFolder("orlave-faults-inputs");
        const fs::path demo = ORLAVE_DEMO_DIR;
        for (const char *name : {"ORLAVE.QPL", "ORLAVE.CAT"})
            fs::copy_file(demo / name, inputs_->Path() / name);
        WriteWholeFile(inputs_->Path() / "ZELSETUP.INI", "");
        fs::copy_file(fs::path(ORLAVE_SOURCE_DIR) / "demo" / "page1.png",
                      inputs_->Path() / "in.png");
        for (const auto &[picture, page] : {std::pair{"a.qpx", "page0"}, {"b.qpx", "page2"}}) {
            const std::string png = std::string(page) + ".png";
            fs::copy_file(fs::path(ORLAVE_SOURCE_DIR) / "demo" / png, inputs_->Path() / png);
            const ProgramOutcome encoded =
                ProgramRun(QPX_BINARY, {"encode", png, "-o", picture, "--grey"})
                    .InFolder(inputs_->Path())
                    .Run();
            ASSERT_EQ(encoded.exitStatus, 0) << encoded.standardError;
            fs::remove(inputs_->Path() / png);
        }
        fs::create_directory(inputs_->Path() / "player");
        for (const auto &[name, bytes] : kPlayerFiles)
            WriteWholeFile(inputs_->Path() / "player" / name, bytes);
    }
    static void TearDownTestSuite() {
        delete inputs_;
        inputs_ = nullptr;
    }

    // A fresh folder with the inputs, and `old` (an earlier run's outputs) in it.
    static void Prepare(const fs::path &folder, const Tree &old) {
        for (const std::string &name : kInputs) {
            fs::create_directories((folder / name).parent_path());
            fs::copy_file(inputs_->Path() / name, folder / name);
        }
        for (const auto &[name, bytes] : old) {
            fs::create_directories((folder / name).parent_path());
            WriteWholeFile(folder / name, bytes);
        }
    }

    // No web player beside the export unless one is named: the real one would copy
    // megabytes on every run.
    static ProgramOutcome Run(const Scenario &scenario, const fs::path &folder,
                              const std::string &fault, const std::string &trace = "") {
        const std::string webPlayer =
            scenario.webPlayer ? (folder / scenario.webPlayer).string() : "/nonexistent";
        std::vector<std::string> environment = {
            "PATH=/usr/bin:/bin", "HOME=" + folder.string(), "TMPDIR=" + folder.string(),
            "LD_PRELOAD=" FAULT_INJECTION_LIBRARY, "ORLAVE_WEB_PLAYER=" + webPlayer};
        if (!fault.empty())
            environment.push_back("ORLAVE_FAULT=" + fault);
        if (!trace.empty())
            environment.push_back("ORLAVE_FAULT_TRACE=" + trace);
        // The sanitizer build: its runtime is not first when the library is preloaded.
        for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
            if (const char *value = std::getenv(name))
                environment.push_back(std::string(name) + "=" + value +
                                      (std::string(name) == "ASAN_OPTIONS"
                                           ? ":verify_asan_link_order=0:detect_leaks=0"
                                           : ""));
        return ProgramRun(scenario.orlave ? ORLAVE_BINARY : QPX_BINARY, scenario.arguments)
            .Environment(environment)
            .InFolder(folder)
            .Run();
    }

    // What a run wrote: everything in its folder but the inputs.
    static Tree Outputs(const fs::path &folder) {
        Tree tree = ReadTree(folder);
        for (const std::string &name : kInputs)
            tree.erase(name);
        return tree;
    }

    static TempFolder *inputs_;
};

TempFolder *FaultRuns::inputs_ = nullptr;

class FaultInjection : public FaultRuns, public ::testing::WithParamInterface<Scenario> {};

// The faults to try: the harmless ones once, the others at every call of their kind that
// the fault-free run made, by the counts of its trace.
std::vector<Fault> FaultsFor(const std::string &trace) {
    std::map<std::string, int> counts;
    size_t at = 0;
    while (at < trace.size()) {
        const size_t end = trace.find('\n', at);
        const std::string line = trace.substr(at, end - at);
        counts[line.substr(0, line.find(' '))]++;
        at = end == std::string::npos ? trace.size() : end + 1;
    }
    std::vector<Fault> faults = {{"short-reads", Effect::Harmless, nullptr},
                                 {"random-reads", Effect::Harmless, nullptr},
                                 {"eintr", Effect::Harmless, nullptr}};
    const struct {
        const char *kind;
        const char *call;
        Effect effect;
        const char *reason;
    } numbered[] = {
        {"write-short", "write", Effect::Harmless, nullptr},
        {"write-enospc", "write", Effect::WriteSide, "no space left on the device"},
        {"full-disk", "write", Effect::WriteSide, "no space left on the device"},
        {"close-eio", "close", Effect::WriteSide, "input/output error"},
        {"read-eio", "read", Effect::ReadSide, nullptr},
        {"open-emfile", "open", Effect::ReadSide, nullptr},
        {"open-eacces", "open", Effect::ReadSide, nullptr},
        {"lseek-einval", "lseek", Effect::ReadSide, nullptr},
    };
    for (const auto &kind : numbered)
        for (int n = 1; n <= counts[kind.call]; ++n)
            faults.push_back(
                {std::string(kind.kind) + ":" + std::to_string(n), kind.effect, kind.reason});
    return faults;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool IsWholePng(const std::string &bytes) {
    return static_cast<bool>(
        png::DecodePng(std::span(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size())));
}

TEST_P(FaultInjection, NoFaultLosesOrBreaksAFile) {
    const Scenario &scenario = GetParam();
    // The outputs of a first run are the old files that every later run finds in place.
    Tree old;
    {
        const TempFolder first("orlave-faults");
        Prepare(first.Path(), {});
        const ProgramOutcome run = Run(scenario, first.Path(), "");
        ASSERT_EQ(run.exitStatus, 0) << run.standardError;
        for (auto &[name, bytes] : Outputs(first.Path()))
            old[name] = IsExportList(name) ? bytes : "old " + name;
    }
    const TempFolder reference("orlave-faults");
    Prepare(reference.Path(), old);
    const fs::path tracePath =
        reference.Path().parent_path() / (reference.Path().filename().string() + ".trace");
    const ProgramOutcome expected = Run(scenario, reference.Path(), "", tracePath.string());
    const std::string trace = ReadWholeFile(tracePath);
    fs::remove(tracePath);
    ASSERT_EQ(expected.exitStatus, 0) << expected.standardError;
    const Tree expectedOutputs = Outputs(reference.Path());
    ASSERT_FALSE(trace.empty());

    for (const Fault &fault : FaultsFor(trace)) {
        SCOPED_TRACE(std::string(scenario.name) + " under " + fault.setting);
        const TempFolder folder("orlave-faults");
        Prepare(folder.Path(), old);
        const ProgramOutcome run = Run(scenario, folder.Path(), fault.setting);
        ASSERT_LT(run.exitStatus, 125) << run.standardError; // no crash, no unknown fault

        for (const std::string &name : kInputs)
            EXPECT_EQ(ReadWholeFile(folder.Path() / name), ReadWholeFile(inputs_->Path() / name))
                << name << " changed";
        const Tree outputs = Outputs(folder.Path());
        for (const auto &[name, bytes] : outputs) {
            EXPECT_FALSE(fs::path(name).filename().string().ends_with(".tmp"))
                << name << " is a temporary file left behind";
            const auto wanted = expectedOutputs.find(name);
            ASSERT_NE(wanted, expectedOutputs.end()) << name << " is not an output";
            if (bytes == wanted->second || bytes == old.at(name))
                continue;
            // events.txt is written whole at every shot: a run that stops early leaves the
            // lines up to its last shot.
            if (name.ends_with("events.txt") && wanted->second.starts_with(bytes) &&
                (bytes.empty() || bytes.back() == '\n'))
                continue;
            // Only a failed read may give another output, and then a whole one.
            EXPECT_NE(fault.effect, Effect::WriteSide) << name << " is neither old nor new";
            if (name.ends_with(".png")) {
                EXPECT_TRUE(IsWholePng(bytes)) << name << " is cut off";
            }
        }

        if (fault.effect == Effect::Harmless) {
            EXPECT_EQ(run.exitStatus, 0) << run.standardError;
            EXPECT_EQ(run.standardOutput, expected.standardOutput);
            EXPECT_EQ(outputs, expectedOutputs) << "a run that succeeds writes it all";
            continue;
        }
        if (scenario.oneSet && run.exitStatus != 0) {
            EXPECT_EQ(outputs, old) << "a run that fails leaves the earlier outputs as they were";
            EXPECT_EQ(run.exitStatus, 2) << run.standardError;
        }
        if (run.exitStatus == 0) {
            if (scenario.readFailureSigns.empty()) {
                EXPECT_EQ(run.standardOutput, expected.standardOutput);
                EXPECT_EQ(outputs, expectedOutputs) << "a run that succeeds writes it all";
            } else if (run.standardOutput != expected.standardOutput ||
                       outputs != expectedOutputs) {
                std::string said = run.standardOutput;
                for (const auto &[name, bytes] : outputs)
                    if (name.ends_with(".txt"))
                        said += bytes;
                EXPECT_TRUE(std::any_of(
                    scenario.readFailureSigns.begin(), scenario.readFailureSigns.end(),
                    [&](const std::string &sign) { return said.find(sign) != std::string::npos; }))
                    << "a read failure that is not said";
            }
            continue;
        }
        EXPECT_FALSE(run.standardError.empty()) << "a failure without a message";
        EXPECT_EQ(run.standardError.find("basic_filebuf"), std::string::npos) << run.standardError;
        if (fault.reason) {
            EXPECT_NE(Lower(run.standardError).find(fault.reason), std::string::npos)
                << run.standardError;
        }
    }
}

const Scenario kScenarios[] = {
    {"QpxEncode", false, {"encode", "in.png", "-o", "out.qpx", "--grey", "--force"}},
    {"QpxPack", false, {"pack", "out.qpl", "PAGE0=a.qpx", "PAGE2=b.qpx", "--force"}},
    {"QpxRender", false, {"render", "ORLAVE.QPL", "page1", "-o", "out.png", "--force"}},
    {"QpxExtract", false, {"extract", "ORLAVE.QPL", "-d", "pages", "--force"}},
    {"QpxInfo", false, {"info", "ORLAVE.QPL"}, {"read failure"}},
    {"OrlaveShots",
     true,
     {"--headless", "--mute", "--keys", "x PgDn 1 x Esc x", "--shots", "shots"},
     // The page's "PROBLEM  OPENING page...", or the missing-file notice.
     {"PROBLEM  OPENING", "A FILE IS MISSING"}},
    {"OrlaveExport", true, {"--export", "web"}, {}, true},
    {"OrlaveExportWithPlayer", true, {"--export", "web"}, {}, true, "player"},
};

INSTANTIATE_TEST_SUITE_P(Programs, FaultInjection, ::testing::ValuesIn(kScenarios),
                         [](const auto &instance) { return std::string(instance.param.name); });

// A read that fails says so, naming the file: not as libstdc++'s "basic_filebuf::underflow
// error reading the file", nor as a file that is too short or cannot be opened.
TEST_F(FaultRuns, AFailedReadIsSaidAsOneNamingTheFile) {
    const struct {
        Scenario scenario;
        const char *fault;
        int status; // 1: the picture library's read failed, 2: the program's own
        const char *said;
    } cases[] = {
        {{"encode", false, {"encode", "in.png", "-o", "out.qpx", "--grey"}},
         "read-eio:1",
         2,
         "qpx: cannot read in.png: input/output error\n"},
        {{"pack", false, {"pack", "out.qpl", "PAGE0=a.qpx"}},
         "read-eio:1",
         2,
         "qpx: cannot read a.qpx: input/output error\n"},
        // qpx reads the file once, whole, before the library sees it: a read that fails at
        // its start or further on is qpx's own, never the library's.
        {{"info", false, {"info", "ORLAVE.QPL"}},
         "read-eio:1",
         2,
         "qpx: cannot read ORLAVE.QPL: input/output error\n"},
        {{"info", false, {"info", "ORLAVE.QPL"}},
         "read-eio:2",
         2,
         "qpx: cannot read ORLAVE.QPL: input/output error\n"},
        // The export reads the text file first, then the library.
        {{"export", true, {"--export", "web"}},
         "read-eio:1",
         2,
         "orlave: cannot read ./ORLAVE.CAT: input/output error\n"},
        {{"export", true, {"--export", "web"}},
         "read-eio:2",
         2,
         "orlave: cannot read ./ORLAVE.QPL: input/output error\n"},
    };
    for (const auto &c : cases) {
        const TempFolder folder("orlave-faults");
        Prepare(folder.Path(), {});
        const ProgramOutcome run = Run(c.scenario, folder.Path(), c.fault);
        EXPECT_EQ(run.exitStatus, c.status) << c.scenario.name;
        EXPECT_EQ(run.standardError, c.said) << c.scenario.name;
        EXPECT_FALSE(fs::exists(folder.Path() / "out.qpx") ||
                     fs::exists(folder.Path() / "out.qpl") ||
                     fs::exists(folder.Path() / "web" / "index.html"));
    }
}

// A web player file whose read fails part of the way is not copied cut short, nor does the
// export go on without it: it says which file and why, ends with status 2, and leaves the
// earlier export whole, its player and all.
TEST_F(FaultRuns, AWebPlayerFileThatFailsToReadLeavesTheEarlierExportAsItWas) {
    const TempFolder folder("orlave-faults");
    Prepare(folder.Path(), {});
    const Scenario exportWeb{"OrlaveExport", true, {"--export", "web"}, {}, true, "player"};
    ASSERT_EQ(Run(exportWeb, folder.Path(), "").exitStatus, 0);
    const Tree earlier = ReadTree(folder.Path() / "web");
    ASSERT_TRUE(earlier.contains("play.html") && earlier.contains("player.js"));
    // The calls of an export over the earlier one (which reads its list first).
    const fs::path tracePath = folder.Path() / "trace";
    ASSERT_EQ(Run(exportWeb, folder.Path(), "", tracePath.string()).exitStatus, 0);
    const std::string trace = ReadWholeFile(tracePath);

    // The first read after player.js is opened is its own: the second one fails, after
    // 64 KB of it were read.
    const size_t opened = trace.find("/player/player.js\n");
    ASSERT_NE(opened, std::string::npos);
    const size_t read = trace.find("\nread ", opened);
    ASSERT_NE(read, std::string::npos);
    const std::string count = trace.substr(read + 6, trace.find(' ', read + 6) - (read + 6));

    const ProgramOutcome run =
        Run(exportWeb, folder.Path(), "read-eio:" + std::to_string(std::stoi(count) + 1));
    EXPECT_EQ(run.exitStatus, 2) << run.standardError;
    EXPECT_EQ(run.standardError, "orlave: cannot read " + (folder.Path() / "player").string() +
                                     "/player.js: input/output error\n");
    EXPECT_EQ(ReadTree(folder.Path() / "web"), earlier);
}

} // namespace
