// The file read on Windows: CreateFileW with OPEN_EXISTING (which never waits on a pipe), then
// GetFileType and the handle's attributes, so that only a file on a disk is read, and its size
// from the same handle.

#include <windows.h>

#include "host/input_file.hpp"
#include "host/input_file_loop.hpp"

namespace vesk::portable::input_file {

namespace {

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

Result read(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes, std::uint64_t most, Beyond beyond,
            std::uint64_t* size) {
    bytes.clear();
    if (size != nullptr) *size = 0;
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
    const std::uint64_t reported = (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
    if (size != nullptr) *size = reported;
    const HANDLE handle = file.get();
    return detail::read_open(reported, most, beyond, bytes, [handle](std::uint8_t* into, std::size_t count) {
        DWORD got = 0;
        if (!::ReadFile(handle, into, static_cast<DWORD>(count), &got, nullptr)) return -1LL;
        return static_cast<long long>(got);
    });
}

}  // namespace vesk::portable::input_file
