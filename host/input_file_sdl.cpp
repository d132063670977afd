// The whole-file read on the POSIX hosts: open(2) with O_NONBLOCK, so that opening a FIFO returns
// at once, then fstat(2) on the open descriptor, so the type tested is the type read.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "host/input_file.hpp"

namespace vesk::portable::input_file {

namespace {

// Reading starts with room for the whole file and one byte more, so that the read which finds the
// end needs no growth; but a size field is no promise, and a growing file still reads to its end.
constexpr off_t kMostReserved = off_t{1} << 28;
constexpr std::size_t kLeastGrowth = std::size_t{1} << 20;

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

Result read(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    // A path through a file (ENOTDIR) names nothing, as on Windows (ERROR_PATH_NOT_FOUND).
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? Result::missing : Result::refused;
    const Descriptor file(fd);

    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return Result::refused;
    bytes.resize(static_cast<std::size_t>(std::clamp<off_t>(status.st_size, 0, kMostReserved)) + 1);

    std::size_t size = 0;
    for (;;) {
        if (size == bytes.size()) bytes.resize(size + std::max(size / 2, kLeastGrowth));
        const std::size_t room = std::min<std::size_t>(bytes.size() - size, std::size_t{1} << 30);
        const ssize_t got = ::read(fd, bytes.data() + size, room);
        if (got < 0) {
            if (errno == EINTR) continue;
            bytes.clear();
            return Result::failed;
        }
        if (got == 0) break;
        size += static_cast<std::size_t>(got);
    }
    bytes.resize(size);
    return Result::read;
}

}  // namespace vesk::portable::input_file
