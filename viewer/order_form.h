#pragma once
// Leaving the catalogue: everything closed, the order form in text mode, then the maker's
// menu program or the end.

#include "viewer/viewer_state.h"

namespace viewer {

void ShowOrderForm(Catalogue &catalogue);
// Every ordinary way out: closes everything, shows the order form, then runs the menu
// program or ends.
[[noreturn]] void LeaveCatalogue(Catalogue &catalogue);

} // namespace viewer
