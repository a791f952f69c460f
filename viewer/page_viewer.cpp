// The page viewer: the catalogue's picture library, the grey palette, the cover, the
// introduction, and the loop that turns pages on PgUp and PgDn, shows an item's details on
// the digits 1 to 6 and leaves on Esc.
#include "viewer/page_viewer.h"

#include "viewer/item_details.h"
#include "viewer/order_form.h"

namespace viewer {

namespace {

constexpr uint8_t kEscape = 27;
constexpr uint8_t kPageUp = 73;
constexpr uint8_t kPageDown = 81;
constexpr int16_t kCounterRow = 15;
constexpr int16_t kCounterColumn = 32;
// " Page: " takes 7 columns, so from column 32 the number starts at 32 + 7 = 39.
constexpr int16_t kCounterNumberColumn = 39;

picture::PictureLibrary &Pictures(Catalogue &catalogue) {
    return catalogue.pictures;
}

// The notice takes the counter's place for as long as the beep lasts.
void GivePageNotice(Catalogue &catalogue, std::string_view notice) {
    auto &screen = catalogue.runtime.screen;
    screen.LocateCursor(kCounterRow, kCounterColumn);
    screen.PrintText(notice, true);
    screen.SoundBell();
    // Keys pressed during the beep are dropped, so holding PgDn on the last page does not queue up
    // more notices.
    screen.DiscardKeys(10);
    // The counter text and both notices are 13 characters long, so each covers the other
    // completely. A new notice must keep that length.
    DrawPageCounter(catalogue);
}

// The caller changes currentPage first. The name is kept in the state because the redraw after an
// item's details uses it again.
void TurnPage(Catalogue &catalogue) {
    catalogue.state.pageName = PageName(catalogue.state.currentPage);
    ShowPage(catalogue, catalogue.state.pageName, 0, 0, 0, 0);
    DrawPageCounter(catalogue);
}

void ActOnExtendedKey(Catalogue &catalogue, uint8_t code) {
    auto &state = catalogue.state;
    if (code == kPageUp) {
        if (state.currentPage > 1) {
            --state.currentPage;
            TurnPage(catalogue);
        } else {
            GivePageNotice(catalogue, " Page: FIRST!");
        }
    } else if (code == kPageDown) {
        // With lastCataloguePage at 2, page 1 moves on to 2, and page 2 gives the notice and
        // stays.
        if (state.lastCataloguePage > state.currentPage) {
            ++state.currentPage;
            TurnPage(catalogue);
        } else {
            GivePageNotice(catalogue, " Page:  LAST!");
        }
    }
}

void ActOnCharacterKey(Catalogue &catalogue, uint8_t code) {
    if (code == kEscape)
        LeaveCatalogue(catalogue);
    if (code >= '1' && code <= '6') {
        // '3' is 51 and '0' is 48, so the key 3 gives item 3. The item is set before the call
        // because RequestItemDetails works on currentItem.
        catalogue.state.currentItem = static_cast<int16_t>(code - '0');
        RequestItemDetails(catalogue);
        // The page again, without its counter.
        ShowPage(catalogue, catalogue.state.pageName, 0, 0, 0, 0);
    }
}

void ShowOpeningSequence(Catalogue &catalogue) {
    auto &screen = catalogue.runtime.screen;
    auto &state = catalogue.state;
    screen.ClearScreen();
    state.pageName = PageName(0);
    // ShowPage describes the screen from currentPage, so it must be 0 while the cover is drawn.
    state.currentPage = 0;
    SetGreyPalette(catalogue);
    ShowPage(catalogue, state.pageName, kCoverX, kCoverY, 0, 0);
    screen.DrawBox(kCoverFrame.left, kCoverFrame.top, kCoverFrame.right, kCoverFrame.bottom,
                   kCoverFrame.colour, false);
    screen.Pause(3);
    screen.DiscardKeys(10);
    // Page 1 is made current before the introduction, ready for the ShowPage call after the key.
    state.currentPage = 1;
    state.pageName = PageName(1);
    // Without a usable text file the introduction is skipped, and the key wait below then holds
    // the cover on the screen.
    if (state.dataFileState == DataFileState::FilesOk)
        ShowItemDetails(catalogue, 0);
    (void)screen.WaitForKey();
    ShowPage(catalogue, state.pageName, 0, 0, 0, 0);
    DrawPageCounter(catalogue);
}

} // namespace

void TellPictureLibraryScreenMode(Catalogue &catalogue, int16_t mode) {
    (void)Pictures(catalogue).SetPictureScreenMode(mode);
}

void OpenCatalogueLibrary(Catalogue &catalogue) {
    auto &runtime = catalogue.runtime;
    auto &pictures = Pictures(catalogue);
    const std::string name = catalogue.state.dataPrefix + std::string(kLibraryFileName);
    // A result of 0 means not opened. The second try uses the name in capitals, for file systems
    // that tell case apart, and leaves out dataPrefix.
    int16_t opened = pictures.OpenPictureLibrary(picture::CountedName(picture::AppendNul(name)));
    if (opened == 0)
        opened = pictures.OpenPictureLibrary(
            picture::CountedName(picture::AppendNul(kLibraryFileNameInCapitals)));
    if (opened != 0) {
        (void)runtime.ReleaseHeap(-33000);
        return;
    }
    auto &screen = runtime.screen;
    screen.ClearScreen();
    runtime.Machine().DescribeScreen("Notice: the pictures file is missing");
    screen.PrintText("The Orlave pictures file : ORLAVE.QPL is missing from directory!", true);
    screen.PrintText("                       or ", true);
    screen.PrintText("An error has prevented the picture library from opening!", true);
    screen.SoundBell();
    // The notice stays for a pause, not until a key, and the function then returns normally:
    // start-up goes on to the page viewer, where ShowPage reports each picture it cannot show.
    screen.Pause(2);
}

void SetGreyPalette(Catalogue &catalogue) {
    for (int16_t attribute = 0; attribute < 16; ++attribute) {
        const int32_t level = GreyLevel(attribute);
        // The same level goes into each of the three colour bytes, which makes a grey: level 10
        // gives 10 + 2560 + 655360 = 657930, or 0x0A0A0A.
        catalogue.runtime.screen.SetPaletteEntry(attribute, level + 256 * level + 65536 * level);
    }
}

void ShowPage(Catalogue &catalogue, const std::string &name, int16_t x, int16_t y,
              int16_t loadPalette, int16_t blankDisplay) {
    auto &pictures = Pictures(catalogue);
    auto &screen = catalogue.runtime.screen;
    (void)pictures.FreeParcelBuffer();
    const uint16_t allocateForMe = 0;
    // Here -1 means success, unlike the picture library's open and show calls, where 0 means
    // failure.
    if (pictures.AllocateParcelBuffer(allocateForMe) != -1) {
        // Without the buffer the run cannot go on. The message waits for a key and goes to
        // standard error too (the mode switch at the end wipes the screen), and the exit
        // status says that the run failed.
        catalogue.runtime.EndProgramAfterFailure("Unable to allocate .QPX parcel buffer",
                                                 kNoParcelBufferExitStatus);
    }
    // The description follows currentPage and not the name passed in, so callers must keep the two
    // in step.
    catalogue.runtime.Machine().DescribeScreen(
        catalogue.state.currentPage == 0 ? "Cover"
                                         : "Page " + std::to_string(catalogue.state.currentPage));
    const std::string nameWithNul = picture::AppendNul(name);
    const int16_t shown = pictures.ShowLibraryPicture(x, y, loadPalette, blankDisplay,
                                                      picture::CountedName(nameWithNul));
    screen.LocateCursor(1, 6);
    if (shown == 0)
        screen.PrintText("PROBLEM  OPENING page..." + name, true);
}

void DrawPageCounter(Catalogue &catalogue) {
    auto &screen = catalogue.runtime.screen;
    screen.LocateCursor(kCounterRow, kCounterColumn);
    screen.PrintText(" Page:       ", true);
    screen.LocateCursor(kCounterRow, kCounterNumberColumn);
    screen.PrintNumber(catalogue.state.currentPage);
}

void RunPageViewer(Catalogue &catalogue) {
    ShowOpeningSequence(catalogue);
    auto &screen = catalogue.runtime.screen;
    for (;;) {
        // Keys typed while a page was being drawn are dropped, so they do not turn further pages.
        screen.DiscardKeys(20);
        const pc::Key key = screen.WaitForKey();
        // A character of 0 marks a key that has only an extended code, such as PgUp or PgDn.
        if (key.character == 0)
            ActOnExtendedKey(catalogue, key.extended);
        else
            ActOnCharacterKey(catalogue, key.character);
    }
}

} // namespace viewer
