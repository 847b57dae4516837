#pragma once
// The call site of a test helper, for failures reported at the caller's line.

#include <source_location>

namespace pvtest {

// Where a helper was called from. Clang 14 with libstdc++ has <source_location> but no
// std::source_location (it lacks the builtin libstdc++ needs); the sanitizer build uses it,
// so the same call-site builtins stand in there.
#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
struct SourceLocation {
    static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                            unsigned line = __builtin_LINE()) {
        return SourceLocation{file, line};
    }
    constexpr const char* file_name() const { return m_file; }
    constexpr unsigned line() const { return m_line; }
    const char* m_file;
    unsigned m_line;
};
#endif

} // namespace pvtest
