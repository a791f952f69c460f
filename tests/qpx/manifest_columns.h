#pragma once
// The columns of qpx convert's manifest.csv, in their order, for the tests that read it.

#include <cstddef>

namespace qpx::manifest_columns {

enum Column : size_t {
    kInput,
    kPicture,
    kMode,
    kSize,
    kPngSize,
    kOutput,
    kSha256,
    kStatus,
    kError,
    kNote,
    kColumns
};

} // namespace qpx::manifest_columns
