#pragma once
// What the program tells of itself when asked: the help (`--help` or `-h`) and the version
// (`--version`), each as the only argument, printed on standard output with status 0 (the GUI
// program shows them in its message box as information). The help is printable ASCII wrapped to
// `columns`: how to play, the keys and joystick buttons, the window options, the save folders,
// then the full usage (app/options.hpp usage_text) wrapped. Any other command line is run as
// before; with no arguments the usage stays a failure.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::portable::help {

inline constexpr std::size_t columns = 80;

enum class Request { none, help, version };

// `--help` or `-h` alone: help; `--version` alone: version; anything else: none.
Request requested(const std::vector<std::string>& args);

// The version: the project's, plus the commit in parentheses when built from a git checkout
// (cmake/version.cmake), e.g. "1.0.0 (a6545eed74f8)".
const char* version();

// "vesk-rodu64 " and the version, then '\n'.
std::string version_line();

// The help, every line ending in '\n'.
std::string text();

// The usage in lines of at most `width` columns (unless one bracketed option is longer), each
// after the first indented by `indent` spaces. A line breaks only at a space outside every
// bracket or before an option's '[' or '(', so no option is split.
std::string wrap_usage(std::string_view usage, std::size_t width, std::size_t indent);

}  // namespace vesk::portable::help
