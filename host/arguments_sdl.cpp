// The arguments on the POSIX hosts: the argv bytes, which the file system takes as they are.

#include "host/arguments.hpp"

#include <system_error>

namespace vesk::portable::arguments {

std::vector<std::string> read(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
}

std::filesystem::path path_from(std::string_view text) { return std::filesystem::path(std::string(text)); }

std::string text_from(const std::filesystem::path& path) { return path.native(); }

std::filesystem::path program_path() {
    // Linux names the executable's file in this link; elsewhere it is missing and nothing is known.
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}

}  // namespace vesk::portable::arguments
