// The arguments on the POSIX hosts: the argv bytes, which the file system takes as they are.

#include "host/arguments.hpp"

namespace vesk::portable::arguments {

std::vector<std::string> read(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
}

std::filesystem::path path_from(std::string_view text) { return std::filesystem::path(std::string(text)); }

}  // namespace vesk::portable::arguments
