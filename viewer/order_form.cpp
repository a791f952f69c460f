// Leaving the catalogue: everything closed, the order form in text mode, then the maker's
// menu program or the end.
#include "viewer/catalogue_parts.h"

#include "order_form_settings.h"

#include <array>

namespace viewer {

namespace {

// The order form's 23 lines. Lines 4 to 6 are the supplier's address and telephone number
// and the software maker's contact, settings of the build.
constexpr std::array<std::string_view, 23> kOrderForm = {
    "  To Order a full printed catalogue of Orlave Microscopes & Equipment:- ",
    "  ===================================================================== ",
    "      Write to: Orlave Microscopes Equipment Ltd,",
    "                " ORLAVE_ORDER_ADDRESS,
    "                " ORLAVE_ORDER_ADDRESS_TELEPHONE,
    "        " ORLAVE_ORDER_CONTACT,
    "  Alternatively: Use your PrtSc (Print Screen) control key now to print",
    "  this page. Fill in the details on the copy from your printer, pop it ",
    "  in an envelope & send to the address above.",
    "  ---------------------------------------------------------------------",
    "  TO: ORLAVE MICROSCOPES EQUIPMENT LTD",
    "",
    "  I have seen your electronic catalogue, can you please send your printed",
    "  catalogue. I have enclosed a first-class stamp to cover the postage. I",
    "  am interested in using a microscope for ...............................",
    "  (or) general use, and welcome any suggestions/recommendations on which ",
    "  microscope from your range would be best suited for this. ",
    "  MY NAME & ADDRESS:-",
    "",
    "",
    "",
    "",
    "  ======================================================================",
};

static_assert(kOrderForm[3].size() <= 80 && kOrderForm[4].size() <= 80 &&
                  kOrderForm[5].size() <= 80,
              "an order form setting does not fit on its row");

} // namespace

void ShowOrderForm(Catalogue &catalogue) {
    auto &screen = catalogue.runtime.screen;
    screen.SetScreenMode(0, 0);
    screen.ClearScreen();
    screen.SetTextColour(15);
    screen.LocateCursor(1, 10);
    for (const std::string_view line : kOrderForm)
        screen.PrintText(line, true);
    screen.SetTextColour(3);
    screen.PrintText("  {Press any other key to clear}", false);
    DiscardKeys(catalogue, 10);
    WaitForKey(catalogue.runtime);
}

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
        runtime.RunProgram(catalogue.state.dataPrefix + "TRELAN2.EXE");
    }
    screen.SetScreenMode(0, 0);
    screen.SetTextColour(7);
    screen.ClearScreen();
    runtime.EndProgram();
}

} // namespace viewer
