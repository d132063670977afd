#pragma once
// Reading a file the user named (a game image, an archive, a font, a ROM, a save file, a plan).
// The file is opened without waiting (a FIFO with no writer must not hang the run) and refused
// before a byte is read unless it is a regular file once links are followed: a device such as
// /dev/zero would otherwise be read for ever, and a directory or pipe is never data.
// Every reader names the most it can use of its kind of file, and that bound is applied to the
// open descriptor's size before a byte is read: a whole hard-disk image named by mistake costs a
// prefix or a refusal, never its size in memory. A file that grows while it is read (or whose
// size says nothing, as in /proc) is read on in small steps, and the same bound holds there.
// One source file per platform: input_file_sdl.cpp (POSIX hosts), input_file_win32.cpp; the
// reading loop they share is in input_file_loop.hpp.

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <vector>

namespace vesk::portable::input_file {

enum class Result {
    read,       // the bytes are the file, or the prefix asked for (possibly none)
    missing,    // nothing at the path, or a link that leads nowhere
    refused,    // cannot be opened, or is not a regular file
    failed,     // opened, but a read failed
    too_large,  // longer than the bound, with `Beyond::refuse`; nothing was kept
};

// What a reader does with a file longer than the most it can use.
enum class Beyond {
    ignore,  // read the first `most` bytes; the rest is never read
    refuse,  // keep nothing: `too_large`, decided from the size before reading when it shows
};

// No bound: the save files, which their readers take whole and judge themselves.
inline constexpr std::uint64_t kWhole = std::numeric_limits<std::uint64_t>::max();

// At most `most` bytes of the file into `bytes` (cleared first; left empty unless the result is
// `read`). `size`, when given, receives the size the open descriptor reported (0 when it did not
// open), which tells a prefix reader whether the file holds more than it read.
Result read(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes, std::uint64_t most, Beyond beyond,
            std::uint64_t* size = nullptr);

// The whole file when it reads and holds at most `most` bytes, else nothing (missing, refused,
// failed or too large alike): for the files a check mode reads (plans, key scripts, fixtures),
// whose every failure has one message.
inline std::optional<std::vector<std::uint8_t>> read_whole(const std::filesystem::path& path, std::uint64_t most) {
    std::vector<std::uint8_t> bytes;
    if (read(path, bytes, most, Beyond::refuse) != Result::read) return std::nullopt;
    return bytes;
}

}  // namespace vesk::portable::input_file
