#pragma once
// Fixed texts of the catalogue that more than one part shows: the introduction's banner and
// the order form. The viewer prints them on the emulated screen; the web export writes the
// same texts into its page.

#include "order_form_settings.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace viewer {

// One line of the introduction's banner and where it is printed (1-based text row and
// column of screen mode 12).
struct BannerLine {
    int16_t row = 0;
    int16_t column = 0;
    std::string_view text;
};

inline constexpr std::array<BannerLine, 4> kIntroductionBanner = {{
    {4, 12, "ORLAVE EQUIPMENT: QUALITY INSTRUMENTS AT ECONOMIC PRICES"},
    {6, 10, "(Please note prices and range are subject to change. Prices "},
    {7, 10, "should be seen as a guide to relative costs. Please read the "},
    {8, 10, "notice below then PRESS ANY KEY to view the catalogue...)"},
}};

// The order form's 23 lines. Lines 4 to 6 are the supplier's address and telephone number
// and the software maker's contact, settings of the build.
inline constexpr std::array<std::string_view, 23> kOrderForm = {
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

} // namespace viewer
