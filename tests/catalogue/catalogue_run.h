#pragma once
// Running the real orlave program headless in a folder of its own, with a key script, and
// reading what it left: the text and picture shots, the events log and the folder itself.

#include "png/png_file.h"
#include "tests/support/test_support.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace catalogue_test {

namespace fs = std::filesystem;

// A fresh folder under the test's temporary directory, removed when the object goes.
class RunFolder {
public:
    explicit RunFolder(const std::string &name);
    const fs::path &Path() const { return folder_.Path(); }
    // The demo catalogue's two data files.
    void CopyDemoLibrary() const;
    void CopyDemoText() const;
    void WriteFile(const std::string &name, const std::string &bytes) const;
    // Every file in the folder (not below) with its bytes.
    std::map<std::string, std::string> Files() const;

private:
    test_support::TempFolder folder_;
};

struct RunResult {
    int exitStatus = -1;
    std::string standardError;
    fs::path shots;
    // Shot n (from 1): the text grid, one string a row of 80 code page 437 bytes turned to
    // UTF-8 as the shot holds them.
    std::vector<std::string> Text(int shot) const;
    // Shot n's screen as raw pixel values.
    png::Image Picture(int shot) const;
    int ShotCount() const;
    std::string Events() const;
    // Whether some row of shot n's text holds `text`.
    bool Shows(int shot, const std::string &text) const;
};

// Runs orlave in `folder` with `keys`; `environment` entries NAME=value are added to a
// small environment of the test's (PATH, HOME), so DIRCMD can be given to it.
RunResult RunOrlave(const RunFolder &folder, const std::string &keys,
                    const std::vector<std::string> &environment = {},
                    const std::vector<std::string> &arguments = {});

// Characters `length` from 1-based `column` of a text row.
std::string Cells(const std::string &row, int column, int length);

// The raw pixel values of a demo page as the library draws it alone on a cleared screen.
png::Image RenderDemoPage(const std::string &name, const RunFolder &scratch);

} // namespace catalogue_test
