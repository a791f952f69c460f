#pragma once
// clang 14 on Debian 12 compiles against GCC 12's standard library, whose
// std::source_location needs a builtin that only later clang versions have; the header then
// declares nothing. The fuzz build puts this in front of every file so that the catalogue's
// error reports (which name where an error was raised) compile with the fuzzing compiler,
// built from the builtins clang 14 does have. Nothing outside the fuzz build sees it.
#include <source_location>

#if defined(__clang__) && !defined(__cpp_lib_source_location)
#include <cstdint>
namespace std {
struct source_location {
    static constexpr source_location current(const char *file = __builtin_FILE(),
                                             const char *function = __builtin_FUNCTION(),
                                             uint_least32_t line = __builtin_LINE()) noexcept {
        source_location where;
        where.file_ = file;
        where.function_ = function;
        where.line_ = line;
        return where;
    }
    constexpr uint_least32_t line() const noexcept { return line_; }
    constexpr uint_least32_t column() const noexcept { return 0; }
    constexpr const char *file_name() const noexcept { return file_; }
    constexpr const char *function_name() const noexcept { return function_; }

private:
    const char *file_ = "";
    const char *function_ = "";
    uint_least32_t line_ = 0;
};
} // namespace std
#endif
