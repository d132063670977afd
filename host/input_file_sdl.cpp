// The file read on the POSIX hosts: open(2) with O_NONBLOCK, so that opening a FIFO returns at
// once, then fstat(2) on the open descriptor, so the type tested and the size bounded are those
// of the file read.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/input_file.hpp"
#include "host/input_file_loop.hpp"

namespace vesk::portable::input_file {

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

private:
    int fd_;
};

}  // namespace

Result read(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes, std::uint64_t most, Beyond beyond,
            std::uint64_t* size) {
    bytes.clear();
    if (size != nullptr) *size = 0;
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    // A path through a file (ENOTDIR) names nothing, as on Windows (ERROR_PATH_NOT_FOUND).
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? Result::missing : Result::refused;
    const Descriptor file(fd);

    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return Result::refused;
    const std::uint64_t reported = status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
    if (size != nullptr) *size = reported;
    return detail::read_open(reported, most, beyond, bytes, [fd](std::uint8_t* into, std::size_t count) {
        for (;;) {
            const ssize_t got = ::read(fd, into, count);
            if (got >= 0 || errno != EINTR) return static_cast<long long>(got);
        }
    });
}

}  // namespace vesk::portable::input_file
