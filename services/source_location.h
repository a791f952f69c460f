#pragma once
// Where a call came from, for the error report. std::source_location where the standard
// library has it; elsewhere a stand-in made from the compiler's builtins, with the same
// members. Two builds need the stand-in: the browser build, whose libc++ 14 has no
// <source_location>, and the fuzz build, whose clang 14 compiles against GCC 12's library,
// whose header then declares nothing (it needs a builtin that only later clang versions have).

#if __has_include(<source_location>)
#include <source_location>
#endif

#include <cstdint>

namespace services {

#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
class SourceLocation {
public:
    static constexpr SourceLocation current(const char *file = __builtin_FILE(),
                                            const char *function = __builtin_FUNCTION(),
                                            uint_least32_t line = __builtin_LINE()) noexcept {
        SourceLocation where;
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
#endif

} // namespace services
