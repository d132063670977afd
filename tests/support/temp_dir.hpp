#pragma once
// A fresh directory under the system's temporary folder, removed with its contents.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vesk::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path);
// Writes `start`, then makes the file `size` bytes long with a hole (zeros that take no disk): an
// oversized input that costs nothing to make.
void write_sparse(const std::filesystem::path& path, const std::vector<std::uint8_t>& start, std::uint64_t size);

// Three things named `name` that are not regular files, each in its own new folder under `dir`
// (so a save directory can hold each): a FIFO that no one writes ("fifo"), a link to the endless
// character device /dev/zero ("device"), and a directory ("directory"). A reader that does not
// refuse them before reading hangs or grows without end.
struct NotAFile {
    const char* kind;
    std::filesystem::path folder;
    std::filesystem::path path;
};
std::vector<NotAFile> not_regular_files(const std::filesystem::path& dir, const std::string& name);

// Runs a shell command line, capturing stdout and stderr separately.
struct CommandResult {
    int status = -1;
    std::string out;
    std::string err;
};
CommandResult run_command(const std::string& command_line);

}  // namespace vesk::test
