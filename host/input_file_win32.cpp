// The whole-file read on Windows: CreateFileW with OPEN_EXISTING (which never waits on a pipe),
// then GetFileType and the handle's attributes, so that only a file on a disk is read.

#include <windows.h>

#include <algorithm>

#include "host/input_file.hpp"

namespace vesk::portable::input_file {

namespace {

// As on the POSIX hosts: room for the whole file and one byte more, growth for a growing file.
constexpr std::uint64_t kMostReserved = std::uint64_t{1} << 28;
constexpr std::size_t kLeastGrowth = std::size_t{1} << 20;

class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

}  // namespace

Result read(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    const Handle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Result::missing : Result::refused;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (::GetFileType(file.get()) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file.get(), &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return Result::refused;
    }
    const std::uint64_t size = (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
    bytes.resize(static_cast<std::size_t>(std::min(size, kMostReserved)) + 1);

    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size()) bytes.resize(used + std::max(used / 2, kLeastGrowth));
        const DWORD room = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - used, std::size_t{1} << 30));
        DWORD got = 0;
        if (!::ReadFile(file.get(), bytes.data() + used, room, &got, nullptr)) {
            bytes.clear();
            return Result::failed;
        }
        if (got == 0) break;
        used += got;
    }
    bytes.resize(used);
    return Result::read;
}

}  // namespace vesk::portable::input_file
