#include "services/runtime_error.h"

namespace services {

namespace {

struct NumberedMessage {
    int16_t number;
    std::string_view message;
};

constexpr NumberedMessage kMessages[] = {
    {error::IllegalFunctionCall, "Illegal function call"},
    {error::OutOfMemory, "Out of memory"},
    {error::ResumeWithoutError, "RESUME without error"},
    {error::BadFileNameOrNumber, "Bad file name or number"},
    {error::FileNotFound, "File not found"},
    {error::FileAlreadyOpen, "File already open"},
    {error::DeviceIoError, "Device I/O error"},
    {error::BadRecordLength, "Bad record length"},
    {error::BadRecordNumber, "Bad record number"},
    {error::BadFileName, "Bad file name"},
    {error::TooManyFiles, "Too many files"},
    {error::PermissionDenied, "Permission denied"},
    {error::DiskNotReady, "Disk not ready"},
    {error::DiskMediaError, "Disk-media error"},
    {error::PathFileAccessError, "Path/File access error"},
    {error::PathNotFound, "Path not found"},
};

// "services/file_services.cpp" -> "file_services".
std::string ModuleName(std::string_view file) {
    if (const auto slash = file.find_last_of("/\\"); slash != std::string_view::npos)
        file.remove_prefix(slash + 1);
    if (const auto dot = file.find('.'); dot != std::string_view::npos)
        file = file.substr(0, dot);
    return std::string(file);
}

} // namespace

std::string_view ErrorMessage(int number) {
    for (const auto &entry : kMessages)
        if (entry.number == number)
            return entry.message;
    return "Unprintable error";
}

void Raise(int16_t number, std::string_view place, std::source_location where) {
    throw RuntimeError(number, ModuleName(where.file_name()), std::string(place));
}

} // namespace services
