#pragma once
// Texts of the catalogue's screens that tests look for in a run's text shots, each written
// here once, as the screen shows it.

namespace test_support {

constexpr const char *kIntroduction = "ORLAVE EQUIPMENT: QUALITY INSTRUMENTS AT ECONOMIC PRICES";
constexpr const char *kMissingNotice =
    "A FILE IS MISSING FROM THE CURRENT DIRECTORY OR HAS BEEN CORRUPTED:-";
constexpr const char *kPicturesOnly =
    "You will not be able to see written details of the catalogue until";
constexpr const char *kOrderForm = "{Press any other key to clear}";

} // namespace test_support
