/*
 * Builds and throws the numbered errors and supplies their wording. Raise cuts the caller's source
 * location down to a module name and a function name and stores them with the operation; Where
 * later joins these parts into the text that follows the message.
 */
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
    // The folder goes first, so that a dot in it, as in "../services/environment.cpp", does not
    // end the name.
    if (const auto slash = file.find_last_of("/\\"); slash != std::string_view::npos)
        file.remove_prefix(slash + 1);
    if (const auto dot = file.find('.'); dot != std::string_view::npos)
        file = file.substr(0, dot);
    return std::string(file);
}

// "void viewer::ReadSetupFile(viewer::Catalogue&)" or
// "viewer::CheckSetupFile(viewer::Catalogue&)::<lambda()>" -> "ReadSetupFile".
std::string FunctionName(std::string_view signature) {
    // The parameter list has to go before the search for "::", because parameter types can hold
    // colons and blanks of their own.
    if (const auto open = signature.find('('); open != std::string_view::npos)
        signature = signature.substr(0, open);
    if (const auto colons = signature.rfind("::"); colons != std::string_view::npos)
        signature.remove_prefix(colons + 2);
    // Needed when the colons found belonged to the return type: "std::string Title(int)" is by now
    // "string Title", and this leaves "Title".
    if (const auto blank = signature.rfind(' '); blank != std::string_view::npos)
        signature.remove_prefix(blank + 1);
    return std::string(signature);
}

} // namespace

std::string RuntimeError::Where() const {
    std::string where = " in module " + module_ + " at " + place_;
    if (!operation_.empty())
        where += " (" + operation_ + ")";
    return where;
}

std::string_view ErrorMessage(int number) {
    for (const auto &entry : kMessages)
        if (entry.number == number)
            return entry.message;
    return "Unprintable error";
}

// Does not return: callers go on below it as if their check had passed, without a return of their
// own.
void Raise(int16_t number, std::string_view operation, const Caller &caller) {
    std::string place = FunctionName(caller.function_name());
    // With no function name the place is the line alone, without a leading blank.
    if (!place.empty())
        place += ' ';
    place += "line " + std::to_string(caller.line());
    throw RuntimeError(number, ModuleName(caller.file_name()), std::move(place),
                       std::string(operation));
}

} // namespace services
