/*
 * Filesystem helpers for tests. TempDir makes a uniquely named directory under the system
 * temporary folder and deletes it, with everything inside, when destroyed. The free functions
 * write, read and resize files, and build a FIFO, a device link and a directory under one name.
 * run_command runs a shell command and captures its output through files in a TempDir of its own.
 */
#include "support/temp_dir.hpp"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

namespace vesk::test {

TempDir::TempDir() {
    // This counter is shared by every TempDir in the process, so two made in one process differ
    // even when the random part repeats.
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("vesk-test-" + std::to_string(::getpid()) + "-" +
                                 std::to_string(counter++) + "-" + std::to_string(rd() % 100000));
        // create_directory returns false when the name already exists, which moves on to the next
        // attempt; other failures throw from the filesystem library.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create temporary directory");
}

TempDir::~TempDir() {
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::vector<NotAFile> not_regular_files(const std::filesystem::path& dir, const std::string& name) {
    std::vector<NotAFile> made;
    for (const char* kind : {"fifo", "device", "directory"}) {
        const std::filesystem::path folder = dir / kind;
        std::filesystem::create_directories(folder);
        made.push_back({kind, folder, folder / name});
    }
    // made[0], made[1] and made[2] follow the order of the kinds list above, so reordering that
    // list would put the FIFO, the link and the directory under the wrong folders.
    if (::mkfifo(made[0].path.c_str(), 0600) != 0) throw std::runtime_error("cannot make a FIFO");
    std::filesystem::create_symlink("/dev/zero", made[1].path);
    std::filesystem::create_directory(made[2].path);
    return made;
}

void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void write_sparse(const std::filesystem::path& path, const std::vector<std::uint8_t>& start, std::uint64_t size) {
    write_bytes(path, start);
    // Growing past the written bytes fills the rest with zeros; a size below start.size() cuts the
    // file instead.
    std::filesystem::resize_file(path, size);
}

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    // The file is opened at its end, so tellg gives the size; an empty file yields an empty
    // vector.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return bytes;
}

CommandResult run_command(const std::string& command_line) {
    TempDir dir;
    const auto out_path = dir / "out";
    const auto err_path = dir / "err";
    const std::string full = command_line + " >'" + out_path.string() + "' 2>'" + err_path.string() + "'";
    CommandResult result;
    const int raw = std::system(full.c_str());
    // A command killed by a signal reports -1; a normal exit gives its status, 0 to 255.
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    auto slurp = [](const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    };
    // Both files are read here, before dir removes them on return.
    result.out = slurp(out_path);
    result.err = slurp(err_path);
    return result;
}

}  // namespace vesk::test
