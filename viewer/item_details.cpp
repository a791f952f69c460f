// An item's written details: fifteen lines of the catalogue text file printed over the
// page, with a prompt to clear them; the same operation shows the introduction under its
// banner once at start-up.
#include "viewer/item_details.h"

#include "viewer/catalogue_texts.h"
#include "viewer/data_files.h"

#include <array>
#include <string>
#include <string_view>

namespace viewer {

namespace {

constexpr std::string_view kClearPrompt = " Press anykey to clear! ";

void ShowIntroductionBanner(Catalogue &catalogue) {
    auto &screen = catalogue.runtime.screen;
    screen.ClearScreen();
    catalogue.runtime.Machine().DescribeScreen("Introduction");
    for (const BannerLine &line : kIntroductionBanner) {
        screen.LocateCursor(line.row, line.column);
        screen.PrintText(line.text, false);
    }
    screen.DrawBox(0, 0, 639, 479, 15, false);
    screen.DrawBox(50, 20, 580, 140, 15, false);
}

// Only draws the notice; the wait for the key it asks for is in RequestItemDetails.
void ShowNoTextMessage(Catalogue &catalogue) {
    auto &screen = catalogue.runtime.screen;
    screen.ClearScreen();
    catalogue.runtime.Machine().DescribeScreen("Notice: no text");
    screen.PrintText("The text file ORLAVE.CAT is incomplete or missing - therefore no text is",
                     true);
    screen.PrintText("available! You should reload this file into the current directory from the",
                     true);
    screen.PrintText("distribution disc after you quit using the catalogue. ", true);
    screen.PrintText("", true);
    screen.PrintText("You can still continue to view the pictures of Microscopes now.", true);
    screen.PrintText("", true);
    screen.PrintText("Press any key to return to page 1...", true);
}

} // namespace

void ShowItemDetails(Catalogue &catalogue, int16_t recordNumber) {
    auto &screen = catalogue.runtime.screen;
    const int16_t item = catalogue.state.currentItem;
    const auto first = static_cast<int16_t>(recordNumber + 1);
    if (first == 1)
        ShowIntroductionBanner(catalogue);
    else
        catalogue.runtime.Machine().DescribeScreen("Item " + std::to_string(item) +
                                                   "'s details, page " +
                                                   std::to_string(catalogue.state.currentPage));

    // Items 1 to 4 get rows 15 to 29, items 5 and 6 rows 2 to 16. The introduction follows
    // currentItem as well, so that must be below 5 when `recordNumber` is 0, or the text runs over
    // the banner.
    int16_t row = item < 5 ? 15 : 2;
    std::array<uint8_t, kCatalogueLineBytes> line{};
    for (int16_t n = first; n < first + kShownLinesPerItem; ++n) {
        catalogue.runtime.files.ReadRecord(kTextChannel, n, line);
        screen.LocateCursor(row, 6);
        // The view is cut by length, since the record is not a terminated string; the last three
        // of its 73 bytes are not printed.
        screen.PrintText(
            std::string_view(reinterpret_cast<const char *>(line.data()), kShownLineCharacters),
            false);
        ++row;
    }
    // The prompt goes where the text is not: row 2 above text that starts at row 15, or row 28, in
    // a box of its own, below text that ends at row 16. The introduction gets no prompt.
    if (first > 1 && item < 5) {
        screen.LocateCursor(2, 2);
        screen.PrintText(kClearPrompt, true);
    } else if (first > 1) {
        screen.DrawBox(136, 400, 496, 476, 15, true);
        screen.LocateCursor(28, 30);
        screen.PrintText(kClearPrompt, true);
    }
}

void RequestItemDetails(Catalogue &catalogue) {
    auto &state = catalogue.state;
    auto &screen = catalogue.runtime.screen;
    // The text channel is read only when the data files passed their test; any other state leads
    // to the notice. Both ways end in the same wait, and the key pressed is not used.
    if (state.dataFileState == DataFileState::FilesOk) {
        ShowItemDetails(catalogue, ItemRecordNumber(state.currentPage, state.currentItem));
    } else {
        ShowNoTextMessage(catalogue);
        screen.DiscardKeys(20);
    }
    (void)screen.WaitForKey();
}

} // namespace viewer
