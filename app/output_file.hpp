#pragma once
// The one checked writer of every output file the program makes: the picture of --member
// --output, the screenshots, and the reports, traces and captures of the check modes.
//
// A file that can be replaced whole (a new name or a regular file, also behind a link) is written
// under a temporary name in its own directory, "." + its name + ".partial-" + a unique number,
// and moved onto its real name only once every byte reached it. A failed write, flush or close
// removes the temporary file, so a full disk never leaves a truncated file under the real name.
// A writer abandoned for some other failure still finishes its file and moves it into place:
// what a failed check wrote before it failed stays, as the check modes promise. A device or pipe
// (/dev/full, /dev/stdout, a FIFO) is written in place, as it cannot be replaced by a move.
//
// Failures are std::runtime_error with the caller's messages: `cannot_open` when the file (or a
// directory at its name) cannot be created, `cannot_write` when a write, the flush, the close or
// the final move fails (a full device often shows only at the flush).

#include "app/main.hpp"

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace vesk::portable {

class CheckedWriter {
public:
    CheckedWriter(const std::filesystem::path& path, std::string cannot_open, std::string cannot_write);
    // Abandoned before `close`: finishes and moves the file when nothing failed, else removes the
    // temporary file; never throws.
    ~CheckedWriter();
    CheckedWriter(const CheckedWriter&) = delete;
    CheckedWriter& operator=(const CheckedWriter&) = delete;

    void write(const void* data, std::size_t size);
    void write(const Bytes& bytes) { write(bytes.data(), bytes.size()); }
    void write(std::string_view text) { write(text.data(), text.size()); }
    // Hands the buffered bytes to the file: a full device shows here at the latest.
    void flush();
    // Flushes, closes and moves the file to its name; later writes fail with `cannot_write`.
    void close();
    // The file's buffer, for a stream that writes into the file itself (standard output sent into
    // a trace). Such writes pass no check here: their stream's state is the caller's to test, and
    // `flush` or `close` reports bytes the buffer could not hand on.
    std::streambuf* buffer() { return file_.rdbuf(); }

private:
    [[noreturn]] void fail();
    // Closes the file and moves it into place: false (the temporary file removed) on any failure.
    bool finish();

    std::filesystem::path target_;
    std::filesystem::path temporary_;  // empty while writing in place
    std::ofstream file_;
    std::string cannot_write_;
};

// The whole file in one checked write.
void write_check_file(const std::filesystem::path& path, const Bytes& bytes, const std::string& cannot_open,
                      const std::string& cannot_write);

}  // namespace vesk::portable
