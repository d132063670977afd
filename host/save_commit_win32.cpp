// The save-file commit's calls on Windows: CreateFileW, WriteFile, FlushFileBuffers and
// CloseHandle on the temporary file, then MoveFileExW with MOVEFILE_REPLACE_EXISTING and
// MOVEFILE_WRITE_THROUGH, which returns only once the move is on the disk.

#include <windows.h>

#include <cstdlib>
#include <iterator>
#include <limits>

#include "host/save_commit.hpp"

namespace vesk::portable::save_commit {

namespace {

static_assert((MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 9);

HANDLE native(Handle file) { return static_cast<HANDLE>(file); }

Handle create_file(const std::filesystem::path& path) {
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                      nullptr);
    return file == INVALID_HANDLE_VALUE ? nullptr : static_cast<Handle>(file);
}

bool write(Handle file, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const DWORD chunk = size > std::numeric_limits<DWORD>::max() ? std::numeric_limits<DWORD>::max()
                                                                      : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!::WriteFile(native(file), data, chunk, &written, nullptr) || written == 0) return false;
        data += written;
        size -= written;
    }
    return true;
}

bool sync(Handle file) { return ::FlushFileBuffers(native(file)) != 0; }

bool close(Handle file) { return ::CloseHandle(native(file)) != 0; }

std::uint32_t move(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
    return static_cast<std::uint32_t>(::GetLastError());
}

std::uint32_t sync_directory(const std::filesystem::path&) { return 0; }

// Wide lookups, so that a profile folder with letters outside the code page still works.
std::filesystem::path environment_path(const char* name) {
    wchar_t wide[64] = {};
    for (std::size_t i = 0; name[i] != '\0' && i + 1 < std::size(wide); ++i) wide[i] = static_cast<wchar_t>(name[i]);
    const wchar_t* value = ::_wgetenv(wide);
    return value != nullptr ? std::filesystem::path(value) : std::filesystem::path();
}

}  // namespace

Api system_api() {
    return Api{save_commit::create_directories, save_commit::create_directory, create_file, write, sync, close,
               move, sync_directory, save_commit::remove_directory, save_commit::discard};
}

std::filesystem::path default_save_directory() { return windows_save_directory(environment_path); }

}  // namespace vesk::portable::save_commit
