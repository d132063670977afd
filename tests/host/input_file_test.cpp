// The bounded file read: what a reader gets of a file longer than it can use, decided from the
// descriptor's size before reading, and the same bound for a file that grows while it is read.
#include "host/input_file.hpp"
#include "host/input_file_loop.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace vp = vesk::portable;
namespace vt = vesk::test;
namespace in = vp::input_file;
using in::Beyond;
using in::Result;

namespace {

std::vector<std::uint8_t> pattern(std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return bytes;
}

// A file as the shared loop sees it: the size its descriptor reports, the bytes reads yield (a
// few at a time), and optionally a failing read. Counts what the loop asked for.
struct FakeFile {
    std::uint64_t size = 0;
    std::vector<std::uint8_t> content;
    std::size_t per_call = 1000;
    std::size_t fail_at = SIZE_MAX;  // the read that starts at this offset fails
    std::size_t offset = 0;
    std::size_t calls = 0;
    std::uint64_t furthest = 0;  // the end of the furthest range a read asked for
    std::size_t largest_ask = 0;

    Result read(std::uint64_t most, Beyond beyond, std::vector<std::uint8_t>& bytes) {
        return in::detail::read_open(size, most, beyond, bytes, [this](std::uint8_t* into, std::size_t count) {
            ++calls;
            furthest = std::max<std::uint64_t>(furthest, offset + count);
            largest_ask = std::max(largest_ask, count);
            if (offset >= fail_at) return -1LL;
            const std::size_t n = std::min({count, per_call, content.size() - offset});
            std::copy_n(content.begin() + static_cast<std::ptrdiff_t>(offset), n, into);
            offset += n;
            return static_cast<long long>(n);
        });
    }
};

}  // namespace

TEST(InputFile, AReaderGetsAtMostItsBoundOfARealFile) {
    vt::TempDir dir;
    const std::vector<std::uint8_t> start = pattern(5000);
    struct Case {
        const char* what;
        std::uint64_t file_size;
        std::uint64_t most;
        Beyond beyond;
        Result result;
        std::size_t kept;
    };
    const Case cases[] = {
        {"exactly the bound", 5000, 5000, Beyond::refuse, Result::read, 5000},
        {"one byte over, refused", 5001, 5000, Beyond::refuse, Result::too_large, 0},
        {"one byte over, prefix", 5001, 5000, Beyond::ignore, Result::read, 5000},
        {"shorter than the bound", 5000, 9000, Beyond::ignore, Result::read, 5000},
        {"empty", 0, 0, Beyond::refuse, Result::read, 0},
        {"a prefix of nothing", 5000, 0, Beyond::ignore, Result::read, 0},
        {"whole", 5000, in::kWhole, Beyond::ignore, Result::read, 5000},
        // A gigabyte that is never read: only the bound's bytes, or none.
        {"huge, prefix", std::uint64_t{1} << 30, 4096, Beyond::ignore, Result::read, 4096},
        {"huge, refused", std::uint64_t{1} << 30, 4096, Beyond::refuse, Result::too_large, 0},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> written(start.begin(), start.begin() + std::min<std::uint64_t>(5000, c.file_size));
        vt::write_sparse(dir / "file", written, c.file_size);
        std::vector<std::uint8_t> bytes = {9, 9};
        std::uint64_t size = 1;
        EXPECT_EQ(in::read(dir / "file", bytes, c.most, c.beyond, &size), c.result) << c.what;
        EXPECT_EQ(size, c.file_size) << c.what;
        ASSERT_EQ(bytes.size(), c.kept) << c.what;
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), start.begin())) << c.what;
        EXPECT_EQ(in::read_whole(dir / "file", c.most).has_value(), c.result == Result::read && c.kept == c.file_size)
            << c.what;
    }
    std::uint64_t size = 1;
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(in::read(dir / "missing", bytes, 10, Beyond::ignore, &size), Result::missing);
    EXPECT_EQ(size, 0u);
}

// A file whose size says nothing (as in /proc) is read on past it, under the same bound.
TEST(InputFile, AFileWithoutASizeIsReadUnderTheSameBound) {
    std::ifstream stream("/proc/self/cmdline", std::ios::binary);
    if (!stream) GTEST_SKIP() << "no /proc";
    const std::vector<std::uint8_t> expected((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    ASSERT_GT(expected.size(), 4u);
    std::vector<std::uint8_t> bytes;
    std::uint64_t size = 1;
    EXPECT_EQ(in::read("/proc/self/cmdline", bytes, in::kWhole, Beyond::ignore, &size), Result::read);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(in::read("/proc/self/cmdline", bytes, 4, Beyond::ignore), Result::read);
    EXPECT_EQ(bytes, std::vector<std::uint8_t>(expected.begin(), expected.begin() + 4));
    EXPECT_EQ(in::read("/proc/self/cmdline", bytes, 4, Beyond::refuse), Result::too_large);
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(in::read_whole("/proc/self/cmdline", 4).has_value());
    EXPECT_EQ(in::read_whole("/proc/self/cmdline", expected.size()), expected);
}

TEST(InputFile, TheLoopNeverAsksForMoreThanTheBoundAllows) {
    struct Case {
        const char* what;
        std::uint64_t size;
        std::size_t content;
        std::uint64_t most;
        Beyond beyond;
        Result result;
        std::size_t kept;
    };
    const std::uint64_t huge = std::uint64_t{1} << 40;
    const Case cases[] = {
        {"the size as promised", 3000, 3000, in::kWhole, Beyond::ignore, Result::read, 3000},
        {"grows while read", 10, 300'000, in::kWhole, Beyond::ignore, Result::read, 300'000},
        {"grows past a prefix", 10, 300'000, 100'000, Beyond::ignore, Result::read, 100'000},
        {"grows past a refusal", 10, 300'000, 100'000, Beyond::refuse, Result::too_large, 0},
        {"grows up to a refusal", 10, 100'000, 100'000, Beyond::refuse, Result::read, 100'000},
        {"shrinks while read", 3000, 10, in::kWhole, Beyond::ignore, Result::read, 10},
        {"no size at all", 0, 5000, in::kWhole, Beyond::ignore, Result::read, 5000},
        {"claims a terabyte, prefix", huge, 5000, 1000, Beyond::ignore, Result::read, 1000},
        {"claims a terabyte, refused", huge, 5000, 1000, Beyond::refuse, Result::too_large, 0},
    };
    for (const Case& c : cases) {
        FakeFile file{.size = c.size, .content = pattern(c.content)};
        std::vector<std::uint8_t> bytes;
        EXPECT_EQ(file.read(c.most, c.beyond, bytes), c.result) << c.what;
        ASSERT_EQ(bytes.size(), c.kept) << c.what;
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), file.content.begin())) << c.what;
        // A prefix is never read past; a refusal reads at most one step past its bound, and one
        // decided from the size reads nothing.
        if (c.beyond == Beyond::ignore) {
            EXPECT_LE(file.furthest, c.most) << c.what;
        } else {
            EXPECT_LE(file.offset, c.most + in::detail::kStep) << c.what;
        }
        if (c.size > c.most && c.beyond == Beyond::refuse) {
            EXPECT_EQ(file.calls, 0u) << c.what;
        }
        // Past the size, room is taken only for bytes that arrived.
        if (c.content > c.size) {
            EXPECT_LE(file.largest_ask, std::max<std::size_t>(c.size, in::detail::kStep)) << c.what;
        }
        EXPECT_LE(bytes.capacity(), std::max<std::size_t>(2 * bytes.size(), c.size) + in::detail::kStep) << c.what;
    }
}

TEST(InputFile, AFailedReadKeepsNothing) {
    for (const std::size_t fail_at : {std::size_t{0}, std::size_t{2000}, std::size_t{5000}}) {
        FakeFile file{.size = 3000, .content = pattern(8000), .fail_at = fail_at};
        std::vector<std::uint8_t> bytes;
        EXPECT_EQ(file.read(in::kWhole, Beyond::ignore, bytes), Result::failed) << fail_at;
        EXPECT_TRUE(bytes.empty()) << fail_at;
    }
}
