#pragma once
// Reading a file the user named (a game image, an archive, a font, a ROM, a save file, a plan)
// whole. The file is opened without waiting (a FIFO with no writer must not hang the run) and
// refused before a byte is read unless it is a regular file once links are followed: a device
// such as /dev/zero would otherwise be read for ever, and a directory or pipe is never data.
// One source file per platform: input_file_sdl.cpp (POSIX hosts), input_file_win32.cpp.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace vesk::portable::input_file {

enum class Result {
    read,     // the bytes are the whole file (possibly none)
    missing,  // nothing at the path, or a link that leads nowhere
    refused,  // cannot be opened, or is not a regular file
    failed,   // opened, but a read failed
};

// The whole file into `bytes` (cleared first; left empty unless the result is `read`).
Result read(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes);

// The whole file when it reads, else nothing (missing, refused or failed alike): for the files a
// check mode reads (plans, key scripts, fixtures), whose every failure has one message.
inline std::optional<std::vector<std::uint8_t>> read_whole(const std::filesystem::path& path) {
    std::vector<std::uint8_t> bytes;
    if (read(path, bytes) != Result::read) return std::nullopt;
    return bytes;
}

}  // namespace vesk::portable::input_file
