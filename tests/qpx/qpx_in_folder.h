#pragma once
// The real qpx run as a user runs it, in a temporary folder of the test's own: the fixture
// of the tests that look at what whole commands write (convert, compression).

#include "qpx/convert_manifest.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace qpx {

class QpxInFolder : public ::testing::Test {
protected:
    explicit QpxInFolder(const char *folderName) : temp_(folderName) {}

    struct Outcome {
        int status = -1;
        std::string err;
    };

    std::filesystem::path At(const std::string &name) const { return temp_.Path() / name; }

    // Runs qpx with `args`, shell words as a user types them.
    Outcome Qpx(const std::string &args) const {
        const auto run =
            test_support::ProgramRun("/bin/sh", {"-c", "exec '" QPX_BINARY "' " + args})
                .Environment(test_support::InheritedEnvironment())
                .InFolder(temp_.Path())
                .Run();
        return {run.exitStatus, run.standardError};
    }

    // Runs qpx with `args`, which must succeed.
    void Run(const std::string &args) const {
        const Outcome r = Qpx(args);
        ASSERT_EQ(r.status, 0) << args << ": " << r.err;
    }

    // manifest.csv's rows as fields, the header first.
    std::vector<std::vector<std::string>> Rows(const std::string &folder) const {
        std::vector<std::vector<std::string>> rows;
        std::istringstream lines(test_support::ReadWholeFile(At(folder) / "manifest.csv"));
        for (std::string line; std::getline(lines, line);) {
            auto fields = SplitCsvLine(line);
            EXPECT_TRUE(fields) << line;
            rows.push_back(fields.value_or(std::vector<std::string>{}));
        }
        return rows;
    }

    // Every file below `folder`, relative, with its bytes.
    std::map<std::string, std::string> FilesBelow(const std::string &folder) const {
        std::map<std::string, std::string> files;
        for (const auto &e : std::filesystem::recursive_directory_iterator(At(folder)))
            if (!e.is_directory())
                files[std::filesystem::relative(e.path(), At(folder)).string()] =
                    test_support::ReadWholeFile(e.path());
        return files;
    }

    test_support::TempFolder temp_;
};

} // namespace qpx
