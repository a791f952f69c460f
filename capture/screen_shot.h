#pragma once
// Saving what the screen shows: the indexed PNG at the screen's natural size and the text
// as UTF-8, one line per row (visible_text.h). Used by the headless shots and the window's Print
// Screen.

#include "host/result.h"
#include "pc/machine.h"
#include "pc/visible_text.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace capture {

// The characters of the 80 x 25 text cells at B800h, in the same form.
std::string TextCellsAsUtf8(const pc::VideoAdapter &adapter);

// Writes `base`.png, the screen as it is shown now.
host::Result<void> WriteScreenPng(const pc::VideoAdapter &adapter,
                                  const std::filesystem::path &base);

} // namespace capture
