// The parts of the save-file commit that need no platform header.

#include "host/save_commit.hpp"

#include <stdexcept>
#include <system_error>

namespace vesk::portable::save_commit {

void create_directories(const std::filesystem::path& directory) { std::filesystem::create_directories(directory); }

bool create_directory(const std::filesystem::path& directory) { return std::filesystem::create_directory(directory); }

void remove_directory(const std::filesystem::path& directory) { std::filesystem::remove(directory); }

void discard(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

namespace {

[[noreturn]] void no_directory() {
    throw std::runtime_error("cannot determine native save directory; supply --save-dir");
}

}  // namespace

std::filesystem::path windows_save_directory(const Environment& environment) {
    if (auto local = environment("LOCALAPPDATA"); !local.empty()) return local / "VESK";
    if (auto profile = environment("USERPROFILE"); !profile.empty()) return profile / "AppData" / "Local" / "VESK";
    no_directory();
}

std::filesystem::path xdg_save_directory(const Environment& environment) {
    // A relative XDG_DATA_HOME is invalid by the XDG rules and would follow the working directory.
    if (auto data = environment("XDG_DATA_HOME"); !data.empty() && data.is_absolute()) return data / "VESK";
    if (auto home = environment("HOME"); !home.empty()) return home / ".local" / "share" / "VESK";
    no_directory();
}

}  // namespace vesk::portable::save_commit
