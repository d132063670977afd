#pragma once
// The file calls of a save-file commit, as a record of function pointers: the system's own
// (save_commit_win32.cpp, save_commit_sdl.cpp for the POSIX hosts) or a test's substitute.
//
// A commit writes its bytes into a fresh temporary directory beside the target and moves the
// file onto the target (configuration::commit_file holds the order). Each entry does one
// system call or one small group of them, so a substitute can fail, record or kill at any step.
// File-system errors of the directory entries are std::filesystem::filesystem_error; the file
// entries answer with a flag and the moves with a Win32 error code, 0 for success.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>

namespace vesk::portable::save_commit {

// An open temporary file of the platform; null when it could not be created.
using Handle = void*;

struct Api {
    // The directory and any missing ancestors.
    void (*create_directories)(const std::filesystem::path& directory);
    // True when the directory is new, false when a directory of that name exists already.
    bool (*create_directory)(const std::filesystem::path& directory);
    // A new file for writing raw bytes.
    Handle (*create_file)(const std::filesystem::path& path);
    // Every byte written and flushed out of the process; false on any failure.
    bool (*write)(Handle file, const std::uint8_t* data, std::size_t size);
    // The file's data and size forced to the disk (FlushFileBuffers, fsync).
    bool (*sync)(Handle file);
    // Releases the handle, also when it answers false.
    bool (*close)(Handle file);
    // Replaces the target by the file in one step (MoveFileExW with replace and write-through,
    // rename(2)): 0, or the Win32 error code.
    std::uint32_t (*move)(const std::filesystem::path& from, const std::filesystem::path& to);
    // Makes a move inside the directory durable: fsync of the directory on POSIX hosts, nothing
    // on Windows, where the write-through move already is. 0 or the Win32 error code.
    std::uint32_t (*sync_directory)(const std::filesystem::path& directory);
    // Removes an empty directory.
    void (*remove_directory)(const std::filesystem::path& directory);
    // Removes a file or an empty directory if there is one; never fails.
    void (*discard)(const std::filesystem::path& path);
};

// The host's own calls.
Api system_api();

// The entries that the standard library serves alike on every host.
void create_directories(const std::filesystem::path& directory);
bool create_directory(const std::filesystem::path& directory);
void remove_directory(const std::filesystem::path& directory);
void discard(const std::filesystem::path& path);

// Looks up an environment variable: the value as a path, empty when unset or empty.
using Environment = std::function<std::filesystem::path(const char* name)>;

// The default save directory on Windows: %LOCALAPPDATA%\VESK, else
// %USERPROFILE%\AppData\Local\VESK; else the runtime error
// "cannot determine native save directory; supply --save-dir".
std::filesystem::path windows_save_directory(const Environment& environment);
// The default save directory elsewhere: $XDG_DATA_HOME/VESK when that is an absolute path,
// else $HOME/.local/share/VESK, else the same error.
std::filesystem::path xdg_save_directory(const Environment& environment);
// The host's rule applied to the process environment.
std::filesystem::path default_save_directory();

// The Win32 error code that stands for a POSIX errno value in the commit's messages
// (a directory at the target, EISDIR, is 5 as on Windows). POSIX hosts only.
std::uint32_t win32_error(int posix_error);

}  // namespace vesk::portable::save_commit
