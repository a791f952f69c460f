// The picture page's program (view.html): the picture library and qpx's way of showing a
// picture, for files the page was given. The page writes each file into the program's file
// system and asks, one call at a time:
//
//   OrlaveViewDescribe(path, shown)
//                             what the file is: JSON {"kind":"picture"|"library"|"neither",
//                             "failure":..., "pictures":[{"name","mode","width","height",
//                             "failure"}]}, a library's pictures in directory order
//   OrlaveViewRender(path, shown, name, loadPalette)
//                             shows the picture (name "" for a picture file) as
//                             `qpx render --rgb` does, in the mode it records; 1 when drawn.
//                             The screen is then at OrlaveViewPixels() (3 bytes a pixel,
//                             OrlaveViewWidth() x OrlaveViewHeight()), the library's failure
//                             in OrlaveViewFailure() when not drawn.
//
// Failures are worded as qpx words them, the file named `shown`: the words come from the
// same code.
#include "display/frame.h"
#include "tools/json_writer.h"
#include "tools/qpx_format.h"
#include "tools/qpx_render.h"

#include <emscripten.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string answer;             // the last JSON answer, alive until the next call
std::vector<uint8_t> screenRgb; // the last picture shown
int screenWidth = 0, screenHeight = 0;
std::string failure;

std::vector<uint8_t> HeadOf(const char *path) {
    std::vector<uint8_t> head(picture::kQplDirectoryBytes);
    FILE *file = std::fopen(path, "rb");
    if (!file)
        return {};
    head.resize(std::fread(head.data(), 1, head.size(), file));
    std::fclose(file);
    return head;
}

void WritePicture(tools::JsonWriter &json, const tools::PictureReport &report) {
    const picture::QpxHeader &header = report.header;
    json.Key("mode").Number(tools::ModeToDraw(report));
    json.Key("width").Number(static_cast<int64_t>(header.right) - header.left + 1);
    json.Key("height").Number(static_cast<int64_t>(header.bottom) - header.top + 1);
}

} // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char *OrlaveViewDescribe(const char *path, const char *shown) {
    tools::JsonWriter json;
    json.BeginObject();
    const tools::ContentVerdict verdict = tools::ClassifyContent(HeadOf(path));
    if (verdict.kind == tools::ContentKind::Library) {
        json.Key("kind").String("library");
        const auto library = tools::ReportLibrary(path, shown);
        if (!library) {
            json.Key("failure").String(library.Error());
        } else {
            json.Key("pictures").BeginArray();
            for (const tools::LibraryEntryReport &entry : library->entries) {
                json.BeginObject().Key("name").String(entry.name);
                if (entry.picture)
                    WritePicture(json, *entry.picture);
                else
                    json.Key("failure").String(entry.problem);
                json.EndObject();
            }
            json.EndArray();
        }
    } else if (verdict.kind == tools::ContentKind::Picture) {
        json.Key("kind").String("picture");
        json.Key("pictures").BeginArray().BeginObject();
        if (const auto report = tools::ReportPictureFile(path, shown))
            WritePicture(json, *report);
        else
            json.Key("failure").String(report.Error());
        json.EndObject().EndArray();
    } else {
        json.Key("kind").String("neither");
        json.Key("failure").String(std::string(shown) + " is " + verdict.reason); // as qpx says it
    }
    json.EndObject();
    answer = json.Text();
    return answer.c_str();
}

EMSCRIPTEN_KEEPALIVE int OrlaveViewRender(const char *path, const char *shown, const char *name,
                                          int loadPalette) {
    tools::RenderRequest request;
    request.file = path;
    request.shownName = shown;
    if (*name)
        request.name = name;
    request.loadPalette = loadPalette != 0;
    const tools::RenderOutcome outcome = tools::RenderPicture(request);
    failure = outcome.failure;
    screenRgb.clear();
    screenWidth = screenHeight = 0;
    if (outcome.adapter)
        display::RenderRgb(*outcome.adapter, screenRgb, screenWidth, screenHeight);
    return outcome.drawn ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const uint8_t *OrlaveViewPixels() {
    return screenRgb.data();
}
EMSCRIPTEN_KEEPALIVE int OrlaveViewWidth() {
    return screenWidth;
}
EMSCRIPTEN_KEEPALIVE int OrlaveViewHeight() {
    return screenHeight;
}
EMSCRIPTEN_KEEPALIVE const char *OrlaveViewFailure() {
    return failure.c_str();
}
}

int main() {
    return 0;
}
