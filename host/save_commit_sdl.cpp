// The save-file commit's calls on the POSIX hosts (the SDL build): open, write, fsync and close
// of the temporary file, rename(2) onto the target and an fsync of the parent directory, which
// is what makes the rename itself survive a power loss.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "host/save_commit.hpp"

namespace vesk::portable::save_commit {

namespace {

struct PosixFile {
    int descriptor;
};

int descriptor(Handle file) { return static_cast<PosixFile*>(file)->descriptor; }

Handle create_file(const std::filesystem::path& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;
    return new PosixFile{fd};
}

bool write(Handle file, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(descriptor(file), data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool sync(Handle file) { return ::fsync(descriptor(file)) == 0; }

bool close(Handle file) {
    auto* owned = static_cast<PosixFile*>(file);
    // Linux releases the descriptor even when close reports EINTR, so it is never retried.
    const bool closed = ::close(owned->descriptor) == 0;
    delete owned;
    return closed;
}

std::uint32_t move(const std::filesystem::path& from, const std::filesystem::path& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : win32_error(errno);
}

std::uint32_t sync_directory(const std::filesystem::path& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return win32_error(errno);
    std::uint32_t code = 0;
    if (::fsync(fd) != 0) code = win32_error(errno);
    ::close(fd);
    return code;
}

std::filesystem::path environment_path(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::filesystem::path(value) : std::filesystem::path();
}

}  // namespace

std::uint32_t win32_error(int posix_error) {
    switch (posix_error) {
    case ENOENT: return 2;         // ERROR_FILE_NOT_FOUND
    case ENOTDIR: return 3;        // ERROR_PATH_NOT_FOUND
    case EMFILE:
    case ENFILE: return 4;         // ERROR_TOO_MANY_OPEN_FILES
    case EACCES:
    case EPERM:
    case EISDIR:
    case EBUSY: return 5;          // ERROR_ACCESS_DENIED, also for a directory at the target
    case EBADF: return 6;          // ERROR_INVALID_HANDLE
    case ENOMEM: return 8;         // ERROR_NOT_ENOUGH_MEMORY
    case EXDEV: return 17;         // ERROR_NOT_SAME_DEVICE
    case EROFS: return 19;         // ERROR_WRITE_PROTECT
    case EINVAL: return 87;        // ERROR_INVALID_PARAMETER
    case ENOSPC: return 112;       // ERROR_DISK_FULL
    case ENOTEMPTY: return 145;    // ERROR_DIR_NOT_EMPTY
    case EEXIST: return 183;       // ERROR_ALREADY_EXISTS
    case ENAMETOOLONG: return 206; // ERROR_FILENAME_EXCED_RANGE
    case EIO: return 1117;         // ERROR_IO_DEVICE
    case EMLINK: return 1142;      // ERROR_TOO_MANY_LINKS
    case EDQUOT: return 1295;      // ERROR_DISK_QUOTA_EXCEEDED
    case ELOOP: return 1921;       // ERROR_CANT_RESOLVE_FILENAME
    default: return 31;            // ERROR_GEN_FAILURE
    }
}

Api system_api() {
    return Api{save_commit::create_directories, save_commit::create_directory, create_file, write, sync, close,
               move, sync_directory, save_commit::remove_directory, save_commit::discard};
}

std::filesystem::path default_save_directory() { return xdg_save_directory(environment_path); }

}  // namespace vesk::portable::save_commit
