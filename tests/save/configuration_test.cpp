/*
 * Exercises the configuration record of ten or more bytes and the host store that keeps it as
 * PAVO.CFG in a save directory. The free functions are checked first: checksum over the six option
 * bytes, encode and decode between menu options and bytes, load that repairs out-of-range fields
 * in memory, and save that builds the full or update form while keeping trailing bytes. The store
 * tests build a TempDir, optionally plant a file or another filesystem object at PAVO.CFG,
 * construct HostStore on it, and compare the disk, image(), options() and setup_pending(). Commit
 * tests swap in a save_commit::Api to force failures, and check the temporary pending-directory
 * names and the removal of stale pending directories.
 */
#include "save/configuration.hpp"
#include "save/host_score.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/expect_throw.hpp"
#include "support/save_disk.hpp"
#include "support/temp_dir.hpp"

namespace vesk::portable::configuration {
namespace {

using vesk::test::expect_throw_message;
using vesk::test::read_bytes;
using vesk::test::TempDir;
using vesk::test::write_bytes;

// Every missing or unusable file is replaced by this record. Rank 0xFF marks setup as pending,
// bytes 6 to 8 are zero, and 7 is the checksum (255+3+2+1+1+1 = 263, and 263 − 256 = 7).
const Bytes kDefaultRecord{0xFF, 3, 2, 1, 1, 1, 0, 0, 0, 7};

// A record with a right checksum.
Bytes record(std::initializer_list<std::uint8_t> options, std::initializer_list<std::uint8_t> rest = {0, 0, 0}) {
    Bytes bytes(options);
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    // The checksum covers only the six option bytes, not rest. With the usual three-byte rest it
    // lands at index 9.
    bytes.push_back(checksum({bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5]}));
    return bytes;
}

// Returns the sorted names of the directory's direct entries, so tests can compare them against a
// fixed list and see that no temporary entries were left behind.
std::vector<std::string> entries(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ConfigurationRecord, ChecksumEncodeDecode) {
    // Both values match the low byte of the plain sum: 255+255+255 = 765, and 765 − 512 = 253 =
    // 0xFD.
    EXPECT_EQ(checksum({0xFF, 3, 2, 1, 1, 1}), 7);
    EXPECT_EQ(checksum({0xFF, 0xFF, 0xFF, 0, 0, 0}), 0xFD);
    const menu::Options options{2, 5, 1, 0, 2, 1};
    EXPECT_EQ(encode(options), (OptionBytes{2, 5, 1, 0, 2, 1}));
    // decode turns a nonzero sixth byte such as 0x80 into turbo 1. It passes the lives 9 and the 7
    // through untouched.
    EXPECT_EQ(decode({2, 9, 7, 3, 3, 0x80}), (menu::Options{2, 9, 7, 3, 3, 1}));
    EXPECT_EQ(decode({0, 1, 0, 0, 0, 0}).turbo, 0);
}

TEST(ConfigurationRecord, LoadRepairsButDoesNotNormalise) {
    struct Case {
        Bytes record;
        menu::Options expected;
    };
    // No case carries a matching checksum, and the third has an eleventh byte, yet all load. A
    // lives byte of 0 or 7 becomes 3, a third byte of 3 or 0xFF becomes 2, and a fourth or fifth
    // byte of 3 becomes 0. Rank 0xFF or 9, turbo 7 and lives 6 are kept.
    const Case cases[] = {
        {{1, 3, 2, 1, 1, 1, 0, 0, 0, 0}, {1, 3, 2, 1, 1, 1}},
        {{0xFF, 0, 3, 3, 3, 7, 0, 0, 0, 0}, {0xFF, 3, 2, 0, 0, 7}},
        {{9, 7, 0xFF, 2, 2, 0, 1, 2, 3, 4, 5}, {9, 3, 2, 2, 2, 0}},
        {{3, 6, 2, 0, 0, 1, 0, 0, 0, 0}, {3, 6, 2, 0, 0, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(load(c.record), c.expected);
    // Fewer than ten bytes cannot be loaded at all; the record is not padded.
    expect_throw_message<std::runtime_error>([] { load(Bytes(9, 1)); }, "incomplete VESK configuration record");
}

TEST(ConfigurationRecord, FullAndUpdateForms) {
    const Bytes old{1, 3, 2, 1, 1, 1, 1, 2, 3, 0, 0xAB, 0xCD};
    const OptionBytes options{2, 4, 0, 2, 2, 0};
    // Full form zeroes bytes 6 to 8, while update form keeps the old 1, 2, 3. Both recompute byte
    // 9 (2+4+0+2+2+0 = 10) and keep the trailing 0xAB 0xCD.
    EXPECT_EQ(save(old, options, true), (Bytes{2, 4, 0, 2, 2, 0, 0, 0, 0, 10, 0xAB, 0xCD}));
    EXPECT_EQ(save(old, options, false), (Bytes{2, 4, 0, 2, 2, 0, 1, 2, 3, 10, 0xAB, 0xCD}));
    // An old record shorter than ten bytes is not carried over, even in update form. The result is
    // ten bytes with zeros in bytes 6 to 8.
    EXPECT_EQ(save({5, 5}, options, false), (Bytes{2, 4, 0, 2, 2, 0, 0, 0, 0, 10}));
    EXPECT_EQ(save({}, {0xFF, 3, 2, 1, 1, 1}, true), kDefaultRecord);
}

TEST(ConfigurationStore, UnusableFilesAreReplacedByTheDefaultRecord) {
    struct Case {
        const char* label;
        std::optional<Bytes> file;
    };
    Bytes wrong_sum = record({1, 3, 2, 1, 1, 1});
    // Flipping the lowest bit of byte 9 breaks an otherwise matching checksum.
    wrong_sum[9] ^= 1;
    // Extra bytes after ten well-formed bytes do not make a file usable when its rank 4 is out of
    // range.
    Bytes long_bad = record({4, 3, 2, 1, 1, 1}, {0, 0, 0});
    long_bad.insert(long_bad.end(), {9, 9, 9});
    const Case cases[] = {
        {"missing", std::nullopt},
        {"empty", Bytes{}},
        {"9 bytes", Bytes{1, 3, 2, 1, 1, 1, 0, 0, 0}},
        {"wrong checksum", wrong_sum},
        {"rank 4", record({4, 3, 2, 1, 1, 1})},
        {"rank 254", record({254, 3, 2, 1, 1, 1})},
        {"turbo 2", record({1, 3, 2, 1, 1, 2})},
        {"long and unusable", long_bad},
    };
    for (const Case& c : cases) {
        // A fresh directory for each case keeps one case's rewritten file from feeding the next.
        TempDir dir;
        if (c.file) write_bytes(dir / "PAVO.CFG", *c.file);
        const HostStore store(dir.path());
        EXPECT_EQ(read_bytes(dir / "PAVO.CFG"), kDefaultRecord) << c.label;
        EXPECT_EQ(store.image(), kDefaultRecord) << c.label;
        EXPECT_TRUE(store.setup_pending()) << c.label;
        // options() reports rank 1 while the disk and image keep 0xFF, which is the pending-setup
        // state.
        EXPECT_EQ(store.options(), (menu::Options{1, 3, 2, 1, 1, 1})) << c.label;
        // Only PAVO.CFG remains, so writing the replacement leaves no pending directory behind.
        EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"PAVO.CFG"}) << c.label;
    }
}

TEST(ConfigurationStore, UsableFilesStayAsTheyAre) {
    struct Case {
        const char* label;
        Bytes file;
        menu::Options options;
        bool pending;
    };
    // Usable files are not rewritten at construction; out-of-range fields are repaired only in
    // options(). For example, lives 0 or 7 becomes 3, and the bytes 5, 4, 9 become 2, 0, 0. The
    // twelve-byte file keeps its two extra bytes in image().
    const Case cases[] = {
        {"lives 0 repaired in memory", record({2, 0, 1, 2, 2, 0}), {2, 3, 1, 2, 2, 0}, false},
        {"lives 7 repaired in memory", record({0, 7, 5, 4, 9, 1}), {0, 3, 2, 0, 0, 1}, false},
        {"setup pending", record({0xFF, 5, 1, 2, 0, 1}), {1, 5, 1, 2, 0, 1}, true},
        {"twelve bytes", [] {
             Bytes b = record({3, 2, 2, 1, 2, 1});
             b.insert(b.end(), {0x12, 0x34});
             return b;
         }(), {3, 2, 2, 1, 2, 1}, false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        write_bytes(dir / "PAVO.CFG", c.file);
        const HostStore store(dir.path());
        EXPECT_EQ(read_bytes(dir / "PAVO.CFG"), c.file) << c.label;
        EXPECT_EQ(store.image(), c.file) << c.label;
        EXPECT_EQ(store.options(), c.options) << c.label;
        EXPECT_EQ(store.setup_pending(), c.pending) << c.label;
    }
}

TEST(ConfigurationStore, SavesKeepTrailingBytesAndTheirForm) {
    TempDir dir;
    Bytes file = record({1, 0, 2, 1, 1, 1}, {1, 2, 3});
    file.insert(file.end(), {0x12, 0x34});
    write_bytes(dir / "PAVO.CFG", file);
    HostStore store(dir.path());
    // Update form keeps the stored 1, 2, 3 and the trailing 0x12 0x34. The checksum 10 is
    // 2+4+1+2+1+0.
    store.save({2, 4, 1, 2, 1, 0}, false);
    EXPECT_EQ(read_bytes(dir / "PAVO.CFG"), (Bytes{2, 4, 1, 2, 1, 0, 1, 2, 3, 10, 0x12, 0x34}));
    EXPECT_EQ(store.options(), (menu::Options{2, 4, 1, 2, 1, 0}));
    // Full form zeroes bytes 6 to 8 but still keeps the bytes past the checksum; 3+1+0+0+0+1 = 5.
    store.save({3, 1, 0, 0, 0, 1}, true);
    EXPECT_EQ(read_bytes(dir / "PAVO.CFG"), (Bytes{3, 1, 0, 0, 0, 1, 0, 0, 0, 5, 0x12, 0x34}));
    EXPECT_EQ(store.image(), read_bytes(dir / "PAVO.CFG"));
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"PAVO.CFG"});
}

TEST(ConfigurationStore, PendingSetupWritesRank0xFFUntilCompleted) {
    TempDir dir;
    HostStore store(dir.path());
    // While setup is pending, a save writes 0xFF in place of the rank yet keeps rank 2 in
    // options(). The checksum covers the bytes written: 255+5+1+2+2+0 = 265, whose low byte is 9.
    store.save({2, 5, 1, 2, 2, 0}, true);
    EXPECT_EQ(read_bytes(dir / "PAVO.CFG"), (Bytes{0xFF, 5, 1, 2, 2, 0, 0, 0, 0, 9}));
    EXPECT_EQ(store.options().rank, 2);
    EXPECT_TRUE(store.setup_pending());
    // A new store sees the setup still pending.
    EXPECT_TRUE(HostStore(dir.path()).setup_pending());

    // complete_setup(0, 2) clears the pending flag, sets rank 1 and puts its two arguments in the
    // fourth and fifth fields, all only in memory.
    store.complete_setup(0, 2);
    EXPECT_FALSE(store.setup_pending());
    EXPECT_EQ(store.options(), (menu::Options{1, 5, 1, 0, 2, 0}));
    EXPECT_EQ(read_bytes(dir / "PAVO.CFG")[0], 0xFF);  // nothing written yet
    // The next save writes the real rank, so a new store no longer sees setup pending.
    store.save(store.options(), false);
    EXPECT_EQ(read_bytes(dir / "PAVO.CFG"), (Bytes{1, 5, 1, 0, 2, 0, 0, 0, 0, 9}));
    const HostStore next(dir.path());
    EXPECT_FALSE(next.setup_pending());
    EXPECT_EQ(next.options(), (menu::Options{1, 5, 1, 0, 2, 0}));
}

TEST(ConfigurationStore, InvalidSetupCompletion) {
    TempDir dir;
    HostStore store(dir.path());
    // Each argument must be below 3, and a rejected call leaves setup pending. Once setup is
    // completed, a second completion is rejected even with valid values.
    for (const auto& modes : {std::pair{3, 0}, std::pair{0, 3}, std::pair{255, 255}}) {
        expect_throw_message<std::runtime_error>(
            [&] { store.complete_setup(static_cast<std::uint8_t>(modes.first), static_cast<std::uint8_t>(modes.second)); },
            "invalid native setup completion");
        EXPECT_TRUE(store.setup_pending());
    }
    store.complete_setup(2, 2);
    expect_throw_message<std::runtime_error>([&] { store.complete_setup(1, 1); }, "invalid native setup completion");
}

// Both stores read their file the same way, each failing with its own messages.
TEST(ConfigurationStore, ReadFailures) {
    struct Case {
        const char* file;
        std::function<void(const std::filesystem::path&)> open;
        const char* cannot_read;
        const char* read_failed;
    };
    // Each case pairs the file name a store reads with a lambda that constructs that store, so one
    // loop checks both stores against their own messages.
    const Case cases[] = {
        {"PAVO.CFG", [](const std::filesystem::path& d) { HostStore store(d); }, "cannot read native configuration",
         "native configuration read failed"},
        {"ZEPHRA.SCR", [](const std::filesystem::path& d) { score_file::HostStore store(d); },
         "cannot read native score file", "native score read failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Nothing that is not a regular file is read: a FIFO no one writes (which would hang the
        // read), a link to /dev/zero (which would never end) and a directory are refused at once,
        // and nothing is written in their place.
        TempDir dir;
        for (const vesk::test::NotAFile& f : vesk::test::not_regular_files(dir.path(), c.file)) {
            expect_throw_message<std::runtime_error>([&] { c.open(f.folder); }, c.cannot_read);
            EXPECT_EQ(entries(f.folder), std::vector<std::string>{c.file}) << f.kind;
        }

        // A socket exists but cannot be opened as a file.
        TempDir other;
        // A bound Unix socket puts a socket node at the file's path, which the store must report
        // as unreadable.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (other / c.file).string();
        // sun_path must hold the path plus its terminating zero, so an overlong temporary path
        // stops the test instead of being truncated.
        ASSERT_LT(path.size(), sizeof address.sun_path);
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        expect_throw_message<std::runtime_error>([&] { c.open(other.path()); }, c.cannot_read);
        ::close(fd);

        // A regular file whose read fails: the process's own memory file, unmapped at offset 0.
        TempDir memory;
        // The link passes the regular-file check, so the failure comes from the read and produces
        // the read_failed message.
        std::filesystem::create_symlink("/proc/self/mem", memory / c.file);
        expect_throw_message<std::runtime_error>([&] { c.open(memory.path()); }, c.read_failed);
    }

    // A link to a regular file is read through; a link that leads nowhere counts as no file.
    TempDir linked;
    write_bytes(linked / "real", record({2, 4, 1, 0, 2, 1}));
    std::filesystem::create_symlink(linked / "real", linked / "PAVO.CFG");
    // The link is followed to the real record, whose rank is 2.
    EXPECT_EQ(HostStore(linked.path()).options().rank, 2);
    TempDir dangling;
    std::filesystem::create_symlink(dangling / "nowhere", dangling / "PAVO.CFG");
    // A dangling link counts as a missing file, so the store ends up with the default record.
    EXPECT_EQ(HostStore(dangling.path()).image(), kDefaultRecord);
}

TEST(ConfigurationStore, MissingSaveDirectoryIsCreated) {
    TempDir dir;
    // Both missing levels a and b are created before the default record is written.
    const HostStore store(dir / "a" / "b");
    EXPECT_EQ(read_bytes(dir / "a" / "b" / "PAVO.CFG"), kDefaultRecord);
}

TEST(ConfigurationCommit, DirectoryAtTheTargetIsWin32Error5) {
    TempDir dir;
    HostStore store(dir.path());
    std::filesystem::remove(dir / "PAVO.CFG");
    // A non-empty directory now sits at the target, so the final replacement fails.
    std::filesystem::create_directory(dir / "PAVO.CFG");
    std::filesystem::create_directory(dir / "PAVO.CFG" / "inside");
    // The message carries Win32 error 5 on this host too.
    expect_throw_message<std::runtime_error>([&] { store.save({0, 3, 2, 1, 1, 1}, true); },
                                             "cannot replace native configuration file (Win32 error 5)");
    // A failed commit leaves image() at the previous record and leaves the directory and its
    // contents in place.
    EXPECT_EQ(store.image(), kDefaultRecord);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "PAVO.CFG" / "inside"));
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"PAVO.CFG"});
}

// Every candidate name taken: a hundred tries with the steady clock's count and the try number.
std::vector<std::filesystem::path> tried;
// Used as create_directory: it records each candidate and reports failure, so every name looks
// taken.
bool taken(const std::filesystem::path& directory) {
    tried.push_back(directory);
    return false;
}

TEST(ConfigurationCommit, AHundredTakenNamesAndNoReservation) {
    TempDir dir;
    write_bytes(dir / "PAVO.CFG", kDefaultRecord);
    vesk::test::save_disk::arm({});
    save_commit::Api api = vesk::test::save_disk::recording_api();
    // Only directory creation is swapped; the other api members stay as recording_api made them.
    api.create_directory = taken;
    tried.clear();
    HostStore store(dir.path(), api);
    expect_throw_message<std::runtime_error>([&] { store.save({1, 3, 2, 1, 1, 1}, true); },
                                             "cannot reserve native configuration temporary directory");
    EXPECT_EQ(read_bytes(dir / "PAVO.CFG"), kDefaultRecord);
    // The store gives up after exactly 100 candidates.
    ASSERT_EQ(tried.size(), 100u);
    const std::string first = tried.front().filename().string();
    ASSERT_EQ(first.rfind(".config-pending-", 0), 0u) << first;
    // The prefix is 16 characters long and the first try ends in "-0". Dropping both leaves the
    // stamp, which must parse as an integer.
    const std::string stamp = first.substr(16, first.size() - 16 - 2);
    EXPECT_NO_THROW((void)std::stoll(stamp)) << first;
    for (std::size_t i = 0; i < tried.size(); ++i) {
        EXPECT_EQ(tried[i].parent_path(), dir.path());
        // All tries share one stamp and differ only in the try number, 0 to 99.
        EXPECT_EQ(tried[i].filename().string(), ".config-pending-" + stamp + "-" + std::to_string(i));
    }
}

// What interrupted commits leave: pending directories, some still holding their temporary file.
// Only exact names of stale ones go; look-alikes, links, fresh ones and foreign contents stay.
TEST(ConfigurationStore, StalePendingDirectoriesAreRemovedAtStart) {
    namespace fs = std::filesystem;
    TempDir dir;
    TempDir outside;
    write_bytes(outside / "config", {1, 2, 3});
    // Creates a directory in dir, optionally holding a config file as a commit's temporary file
    // would.
    const auto pending = [&](const std::string& name, bool with_file) {
        fs::create_directory(dir / name);
        if (with_file) write_bytes(dir / name / "config", {9});
    };
    pending(".config-pending-123456789-0", true);
    // A negative count with try 99 is still an exact name, so it is removed.
    pending(".config-pending--42-99", false);
    pending(".config-pending-7-3", true);
    pending(".config-pending-0-00", true);        // a try number this program never writes
    pending(".config-pending-12x-0", false);      // not a count
    pending(".config-pending-5-100", false);      // past the hundred tries
    pending(".config-pending-5-1-old", false);    // trailing text
    pending("config-pending-5-1", false);         // no dot
    pending(".score-pending-5-1", false);         // the score store's, not this store's
    write_bytes(dir / ".score-pending-5-1" / "score", {9});
    pending(".config-pending-8-1", true);
    write_bytes(dir / ".config-pending-8-1" / "note", {1});  // someone else's file inside
    write_bytes(dir / ".config-pending-9-0", {1});           // a file, not a directory
    fs::create_directory_symlink(outside.path(), dir / ".config-pending-10-0");  // a link: not followed
    // Everything except the links is backdated by five minutes so it counts as stale. Setting a
    // link's time would change its target outside dir.
    const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(5);
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        if (!entry.is_symlink()) fs::last_write_time(entry.path(), old);
    }
    // This one is created after the backdating, so its fresh time keeps it.
    pending(".config-pending-11-0", true);  // a commit of another running copy: fresh, stays

    HostStore store(dir.path());
    store.save({1, 3, 2, 1, 1, 1}, true);

    // Exactly 123456789-0, --42-99 and 7-3 are gone: exact names of backdated directories holding
    // nothing but an optional config file.
    EXPECT_EQ(entries(dir.path()),
              (std::vector<std::string>{".config-pending-0-00", ".config-pending-10-0", ".config-pending-11-0",
                                        ".config-pending-12x-0", ".config-pending-5-1-old", ".config-pending-5-100",
                                        ".config-pending-8-1", ".config-pending-9-0", ".score-pending-5-1",
                                        "PAVO.CFG", "config-pending-5-1"}));
    EXPECT_EQ(entries(dir / ".config-pending-8-1"), std::vector<std::string>{"note"});
    EXPECT_EQ(entries(dir / ".config-pending-11-0"), std::vector<std::string>{"config"});
    EXPECT_EQ(entries(dir / ".score-pending-5-1"), std::vector<std::string>{"score"});
    // The link's target folder and its file are untouched.
    EXPECT_EQ(read_bytes(outside / "config"), (Bytes{1, 2, 3}));
}

}  // namespace
}  // namespace vesk::portable::configuration
