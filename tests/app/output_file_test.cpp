// The checked writer of every output file: a file appears under its name only whole.

#include "app/output_file.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/expect_throw.hpp"
#include "support/temp_dir.hpp"

namespace vp = vesk::portable;
namespace vt = vesk::test;
namespace fs = std::filesystem;

namespace {

// A full disk for regular files: writes of this process past `bytes` fail (EFBIG, the signal that
// would end the process ignored), as they do when a file system runs out of room.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*old_handler_)(int) = SIG_DFL;
};

std::vector<std::string> entries(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

vp::Bytes text(const std::string& s) { return vp::Bytes(s.begin(), s.end()); }

}  // namespace

TEST(OutputFile, WrittenUnderATemporaryNameAndMovedOnlyWhole) {
    vt::TempDir dir;
    vt::write_bytes(dir / "shot.bmp", text("old"));
    vp::CheckedWriter writer(dir / "shot.bmp", "cannot open", "cannot write");
    writer.write(std::string_view("new bytes"));
    writer.flush();
    // Until the close the real name still holds the old file; the new one waits beside it.
    EXPECT_EQ(vt::read_bytes(dir / "shot.bmp"), text("old"));
    const std::vector<std::string> during = entries(dir.path());
    ASSERT_EQ(during.size(), 2u);
    EXPECT_EQ(during[0].rfind(".shot.bmp.partial-", 0), 0u) << during[0];
    writer.close();
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"shot.bmp"});
    EXPECT_EQ(vt::read_bytes(dir / "shot.bmp"), text("new bytes"));
    vt::expect_throw_message<std::runtime_error>([&] { writer.write(std::string_view("x")); }, "cannot write");
}

// Every way a full disk shows (at a large write, at the flush of a small one, at the close) ends
// with the writer's message, the old file as it was or no file, and no temporary file left.
TEST(OutputFile, AFullDiskLeavesNothingHalfWritten) {
    struct Case {
        const char* name;
        bool existing;
        std::size_t bytes;
        bool flush_first;
    };
    const Case cases[] = {
        {"large write, new name", false, 1 << 20, false},
        {"large write over an old file", true, 1 << 20, false},
        {"small write failing at the close", false, 6000, false},
        {"small write failing at the flush", true, 6000, true},
    };
    for (const Case& c : cases) {
        vt::TempDir dir;
        if (c.existing) vt::write_bytes(dir / "out.txt", text("old"));
        {
            const FileSizeLimit full(4096);
            vp::CheckedWriter writer(dir / "out.txt", "cannot open", "cannot write");
            vt::expect_throw_message<std::runtime_error>(
                [&] {
                    for (std::size_t done = 0; done < c.bytes; done += 1000)
                        writer.write(vp::Bytes(std::min<std::size_t>(1000, c.bytes - done), 7));
                    if (c.flush_first) writer.flush();
                    writer.close();
                },
                "cannot write");
        }
        if (c.existing) {
            EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"out.txt"}) << c.name;
            EXPECT_EQ(vt::read_bytes(dir / "out.txt"), text("old")) << c.name;
        } else {
            EXPECT_TRUE(entries(dir.path()).empty()) << c.name;
        }
    }
    // The whole-file write the BMP writers use, the same way.
    vt::TempDir dir;
    {
        const FileSizeLimit full(4096);
        vt::expect_throw_message<std::runtime_error>(
            [&] { vp::write_output_file((dir / "x.bmp").string(), vp::Bytes(768054, 1)); }, "cannot write output file");
    }
    EXPECT_TRUE(entries(dir.path()).empty());
}

TEST(OutputFile, NamesThatCannotBeWritten) {
    vt::TempDir dir;
    fs::create_directory(dir / "taken");
    vt::expect_throw_message<std::runtime_error>(
        [&] { vp::write_check_file(dir / "taken", text("x"), "cannot open", "cannot write"); }, "cannot open");
    vt::expect_throw_message<std::runtime_error>(
        [&] { vp::write_check_file(dir / "missing" / "x", text("x"), "cannot open", "cannot write"); },
        "cannot open");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"taken"});
    EXPECT_TRUE(entries(dir / "taken").empty());
}

// A link to a regular file stays a link and its target gets the bytes; a device is written in
// place, so its failures are the writer's own at once (no temporary file beside /dev/full).
TEST(OutputFile, LinksAndDevices) {
    vt::TempDir dir;
    fs::create_directory(dir / "real");
    vt::write_bytes(dir / "real" / "target.txt", text("old"));
    fs::create_symlink(dir / "real" / "target.txt", dir / "link.txt");
    vp::write_check_file(dir / "link.txt", text("new"), "cannot open", "cannot write");
    EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
    EXPECT_EQ(vt::read_bytes(dir / "real" / "target.txt"), text("new"));
    EXPECT_EQ(entries(dir / "real"), std::vector<std::string>{"target.txt"});

    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    fs::create_symlink("/dev/full", dir / "full.txt");
    vt::expect_throw_message<std::runtime_error>(
        [&] { vp::write_check_file(dir / "full.txt", text("x"), "cannot open", "cannot write"); }, "cannot write");
    EXPECT_TRUE(fs::is_symlink(dir / "full.txt"));
    vp::write_check_file("/dev/null", text("x"), "cannot open", "cannot write");
}

// A writer left by another failure (a check that stops) still finishes its file: what a run wrote
// before it failed stays. A writer whose own write failed leaves nothing.
TEST(OutputFile, AbandonedWritersFinishUnlessTheyFailed) {
    vt::TempDir dir;
    try {
        vp::CheckedWriter trace(dir / "trace.txt", "cannot open", "cannot write");
        trace.write(std::string_view("line 1\n"));
        throw std::runtime_error("check failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(vt::read_bytes(dir / "trace.txt"), text("line 1\n"));

    {
        const FileSizeLimit full(4096);
        try {
            vp::CheckedWriter trace(dir / "big.txt", "cannot open", "cannot write big");
            trace.write(vp::Bytes(1 << 20, 1));
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "cannot write big");
        }
        // Buffered bytes that cannot reach the disk when the writer is abandoned: removed too.
        try {
            vp::CheckedWriter trace(dir / "small.txt", "cannot open", "cannot write");
            trace.write(vp::Bytes(6000, 1));
            throw std::runtime_error("check failed");
        } catch (const std::runtime_error&) {
        }
    }
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"trace.txt"});
}
