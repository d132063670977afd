/*
 * Writes each output file through CheckedWriter: the constructor picks where the bytes go, write
 * and flush throw `cannot_write` as soon as the stream goes bad, and close (or the destructor)
 * finishes the file. A missing name or a regular file, with a link resolved to its target, is
 * written under a fresh temporary name in the target's directory. finish moves that name onto the
 * target only after a good flush and close, and discards it otherwise. Any other kind of file is
 * opened and written in place, with temporary_ left empty, and nothing is moved or removed.
 */
#include "app/output_file.hpp"

#include "host/save_commit.hpp"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <system_error>

namespace vesk::portable {

namespace {

namespace fs = std::filesystem;

// Only these two kinds can be replaced by a move; a device or pipe is written where it is.
bool replaceable(fs::file_type type) {
    return type == fs::file_type::not_found || type == fs::file_type::regular;
}

// The file a move must replace: a link to a regular file stays a link, its target is replaced.
fs::path resolved_target(const fs::path& path) {
    std::error_code error;
    // A name that is not a link is used unchanged; for a link, canonical follows the whole chain,
    // and on error the link itself stays the target.
    if (fs::symlink_status(path, error).type() != fs::file_type::symlink) return path;
    const fs::path target = fs::canonical(path, error);
    return error ? path : target;
}

// A name in the target's directory that nothing uses yet: the clock and a counter of this
// process keep two writers (or two processes) apart.
fs::path free_temporary(const fs::path& target) {
    // Shared by every writer in this process and bumped on each attempt, so a taken name gets a
    // new number even under the same stamp.
    static std::atomic<std::uint64_t> counter{0};
    const std::int64_t stamp =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    fs::path candidate;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path name(".");
        name += target.filename();
        // For a target "shot.png", stamp 123 and counter 0 this gives ".shot.png.partial-123-0".
        name += ".partial-" + std::to_string(stamp) + "-" + std::to_string(counter++);
        candidate = target.parent_path() / name;
        std::error_code error;
        if (fs::symlink_status(candidate, error).type() == fs::file_type::not_found) break;
    }
    return candidate;
}

}  // namespace

CheckedWriter::CheckedWriter(const fs::path& path, std::string cannot_open, std::string cannot_write)
    : target_(path), cannot_write_(std::move(cannot_write)) {
    std::error_code error;
    // status follows links, so a link to a directory is refused as well, and a missing name reads
    // as not_found and gets a temporary name.
    const fs::file_type type = fs::status(path, error).type();
    require(type != fs::file_type::directory, cannot_open);
    if (replaceable(type)) {
        target_ = resolved_target(path);
        temporary_ = free_temporary(target_);
    }
    file_.open(temporary_.empty() ? target_ : temporary_, std::ios::binary | std::ios::trunc);
    require(file_.is_open(), cannot_open);
}

CheckedWriter::~CheckedWriter() {
    if (file_.is_open()) finish();
}

void CheckedWriter::fail() {
    file_.close();
    if (!temporary_.empty()) save_commit::discard(temporary_);
    throw std::runtime_error(cannot_write_);
}

bool CheckedWriter::finish() {
    file_.flush();
    // The stream state is taken before close, and close's own failure is caught by the fail() test
    // that follows.
    const bool flushed = file_.good();
    file_.close();
    bool done = flushed && !file_.fail();
    // The move reports success as 0; only then does the target change.
    if (done && !temporary_.empty()) done = save_commit::system_api().move(temporary_, target_) == 0;
    if (!done && !temporary_.empty()) save_commit::discard(temporary_);
    return done;
}

void CheckedWriter::write(const void* data, std::size_t size) {
    // After close or a failure the file is closed, so any later write throws here.
    require(file_.is_open(), cannot_write_);
    file_.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!file_.good()) fail();
}

void CheckedWriter::flush() {
    require(file_.is_open(), cannot_write_);
    file_.flush();
    if (!file_.good()) fail();
}

// A failing finish throws `cannot_write`, with the temporary file already removed.
void CheckedWriter::close() {
    require(file_.is_open(), cannot_write_);
    require(finish(), cannot_write_);
}

void write_check_file(const fs::path& path, const Bytes& bytes, const std::string& cannot_open,
                      const std::string& cannot_write) {
    CheckedWriter writer(path, cannot_open, cannot_write);
    writer.write(bytes);
    writer.close();
}

}  // namespace vesk::portable
