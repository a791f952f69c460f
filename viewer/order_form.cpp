// Leaving the catalogue: everything closed, the order form in text mode, then the maker's
// menu program or the end.
#include "viewer/order_form.h"

#include "viewer/catalogue_texts.h"

#include <string>

namespace viewer {

void ShowOrderForm(Catalogue &catalogue) {
    auto &screen = catalogue.runtime.screen;
    screen.SetScreenMode(0, 0);
    screen.ClearScreen();
    catalogue.runtime.Machine().DescribeScreen("Order form");
    screen.SetTextColour(15);
    screen.LocateCursor(1, 10);
    for (const std::string_view line : kOrderForm)
        screen.PrintText(line, true);
    screen.SetTextColour(3);
    screen.PrintText("  {Press any other key to clear}", false);
    // Earlier key presses are dropped first, or one of them would clear the form before it could
    // be read.
    screen.DiscardKeys(10);
    (void)screen.WaitForKey();
}

// Also reached from HandleDataFileState, before OpenCatalogueLibrary has run, so the picture
// library may never have been opened; the results of the closing calls are therefore ignored.
void LeaveCatalogue(Catalogue &catalogue) {
    auto &runtime = catalogue.runtime;
    auto &screen = runtime.screen;
    runtime.files.CloseFile();
    (void)catalogue.pictures.ClosePictureLibrary();
    (void)catalogue.pictures.FreeParcelBuffer();
    (void)runtime.ReleaseHeap(40000);
    screen.ClearScreen();
    screen.SetScreenMode(0, 0);
    screen.SetTextColour(15);
    screen.ClearScreen();
    ShowOrderForm(catalogue);
    if (CalledFromMenu(catalogue.state)) {
        screen.ClearScreen();
        runtime.RunProgram(catalogue.state.dataPrefix + std::string(kMenuProgramName));
    }
    // Reached only when the menu program did not start the catalogue: the default record
    // CALLEDFROM=SELF does not contain =ZELMENU, so the run ends here with the screen back in text
    // mode.
    screen.SetScreenMode(0, 0);
    screen.SetTextColour(7);
    screen.ClearScreen();
    runtime.EndProgram();
}

} // namespace viewer
