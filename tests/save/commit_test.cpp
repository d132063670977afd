// The atomic commit of both save stores: a failure at every step, the order of the syncs, and
// processes killed at every step and at random moments.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "save/configuration.hpp"
#include "save/host_score.hpp"
#include "support/save_disk.hpp"
#include "support/score_file_builder.hpp"
#include "support/temp_dir.hpp"

namespace vesk::portable {
namespace {

using vesk::test::read_bytes;
using vesk::test::TempDir;
using vesk::test::write_bytes;
namespace disk = vesk::test::save_disk;
using disk::Step;

// Sorted file names of the directory, so a test can compare the whole listing with a fixed vector
// whatever order iteration yields.
std::vector<std::string> entries(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Counts staging directories with either commit prefix (rfind at position 0 is a prefix test); the
// kill tests expect one to be left behind when the commit died after creating it.
std::size_t pending_directories(const std::filesystem::path& directory) {
    std::size_t count = 0;
    for (const auto& name : entries(directory))
        if (name.rfind(".config-pending-", 0) == 0 || name.rfind(".score-pending-", 0) == 0) ++count;
    return count;
}

// What a failure at each step raises, and whether the target already holds the new bytes.
struct Outcome {
    std::string message;  // empty: a std::filesystem::filesystem_error
    bool replaced;
};

// Maps a failing step to the error the save raises and to whether the target was already replaced.
// Failures up to and including move leave the old bytes. sync_directory reports the same Win32
// error 1117 message as move, but it comes after the move, so the new bytes are in place. A
// remove_directory failure surfaces as a filesystem_error after the replacement has succeeded.
Outcome outcome(Step step, const std::string& subject) {
    const std::string temporary = " native " + subject + " temporary ";
    switch (step) {
    case Step::create_directories:
    case Step::create_directory: return {"", false};
    case Step::create_file: return {"cannot create" + temporary + "file", false};
    case Step::write:
    case Step::sync: return {"cannot write" + temporary + "file", false};
    case Step::close: return {"cannot close" + temporary + "file", false};
    case Step::move: return {"cannot replace native " + subject + " file (Win32 error 1117)", false};
    case Step::sync_directory: return {"cannot replace native " + subject + " file (Win32 error 1117)", true};
    case Step::remove_directory: return {"", true};
    }
    // Reached only for a Step value outside the listed enumerators.
    return {};
}

// The message of what the call throws: "filesystem" for a file-system error.
template <typename F>
std::string failure_of(F&& call) {
    try {
        call();
    } catch (const std::filesystem::filesystem_error&) {
        return "filesystem";
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "no failure";
}

// The exact call order of one successful commit: the temporary file is synced before the move, the
// directory is synced after it, and the staging directory is removed last.
const std::vector<std::string> kCommitCalls{"create_directories", "create_directory", "create_file",
                                            "write",              "sync",             "close",
                                            "move",               "sync_directory",   "remove_directory"};

// --- Configuration store ---

const Bytes kOldRecord{2, 4, 1, 2, 1, 0, 0, 0, 0, 10};
// In each record used here, the six option bytes are followed by three zero bytes and a byte equal
// to their sum: 3+1+0+0+2+1 = 7 here, and 2+4+1+2+1+0 = 10 in kOldRecord.
const menu::Options kNewOptions{3, 1, 0, 0, 2, 1};
const Bytes kNewRecord{3, 1, 0, 0, 2, 1, 0, 0, 0, 7};

TEST(SaveCommit, ConfigurationSyncsTheDataBeforeTheMoveAndTheDirectoryAfter) {
    TempDir dir;
    write_bytes(dir / "PAVO.CFG", kOldRecord);
    configuration::HostStore store(dir.path(), disk::recording_api());
    // Arming with an empty plan records the calls without failing any; the full sequence must
    // match kCommitCalls.
    disk::arm({});
    store.save(kNewOptions, true);
    EXPECT_EQ(disk::calls(), kCommitCalls);
    EXPECT_EQ(read_bytes(dir / "PAVO.CFG"), kNewRecord);
    // Only the target remains: no temporary file or staging directory survives a success.
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"PAVO.CFG"});
}

TEST(SaveCommit, ConfigurationFailureAtEveryStep) {
    for (const Step step : disk::all_steps) {
        const std::string label = disk::step_name(step);
        TempDir dir;
        write_bytes(dir / "PAVO.CFG", kOldRecord);
        configuration::HostStore store(dir.path(), disk::recording_api());
        // fail_at makes the recording disk fail at the given step; each pass uses a fresh
        // directory and a fresh store.
        disk::arm(disk::fail_at(step));
        const Outcome expected = outcome(step, "configuration");
        EXPECT_EQ(failure_of([&] { store.save(kNewOptions, true); }),
                  expected.message.empty() ? "filesystem" : expected.message)
            << label;
        EXPECT_EQ(read_bytes(dir / "PAVO.CFG"), expected.replaced ? kNewRecord : kOldRecord) << label;
        EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"PAVO.CFG"}) << label;
        // A failed save changes nothing in the store.
        EXPECT_EQ(store.image(), kOldRecord) << label;
        EXPECT_EQ(store.options(), (menu::Options{2, 4, 1, 2, 1, 0})) << label;
        // The temporary file is closed also after a failed write or sync.
        if (step == Step::write || step == Step::sync) {
            const auto& calls = disk::calls();
            EXPECT_NE(std::find(calls.begin(), calls.end(), "close"), calls.end()) << label;
        }
        // The next commit succeeds.
        disk::arm({});
        // The same store, re-armed without failures, must commit normally, so a failed attempt
        // leaves nothing behind that blocks the next.
        store.save(kNewOptions, true);
        EXPECT_EQ(read_bytes(dir / "PAVO.CFG"), kNewRecord) << label;
    }
}

TEST(SaveCommit, ConfigurationFailureWhileWritingTheDefaultRecordLeavesNoStore) {
    TempDir dir;
    // With no PAVO.CFG, the constructor writes a default record through the same commit, so a
    // failure at move escapes from the constructor and the directory stays empty.
    disk::arm(disk::fail_at(Step::move));
    EXPECT_EQ(failure_of([&] { configuration::HostStore store(dir.path(), disk::recording_api()); }),
              "cannot replace native configuration file (Win32 error 1117)");
    EXPECT_TRUE(entries(dir.path()).empty());
}

// --- Score store ---

struct ScoreFixture {
    TempDir dir;
    Bytes old_image = vesk::test::score_file_image(vesk::test::default_sections());
    Bytes new_image;

    // CountingRandom is seeded with 99 here and in save(), so the reference run on the in-memory
    // disk and a later run on a real store produce identical bytes.
    ScoreFixture() {
        write_bytes(dir / "ZEPHRA.SCR", old_image);
        // The name entry's save, done on a disk kept in memory, gives the bytes to expect.
        score_file::HostStore reference(dir.path(), disk::memory_api());
        vesk::test::CountingRandom random(99);
        vesk::test::name_entry_save(reference, 1, 2, vesk::test::score_digits(85000), random.source());
        new_image = disk::memory_bytes();
    }

    // Repeats the reference save against the given store; the tests expect its result to be 2.
    std::uint8_t save(score_file::HostStore& store) {
        vesk::test::CountingRandom random(99);
        return vesk::test::name_entry_save(store, 1, 2, vesk::test::score_digits(85000), random.source());
    }
};

TEST(SaveCommit, ScoreSyncsTheDataBeforeTheMoveAndTheDirectoryAfter) {
    ScoreFixture fixture;
    score_file::HostStore store(fixture.dir.path(), disk::recording_api());
    disk::arm({});
    EXPECT_EQ(fixture.save(store), 2);
    EXPECT_EQ(disk::calls(), kCommitCalls);
    EXPECT_EQ(read_bytes(fixture.dir / "ZEPHRA.SCR"), fixture.new_image);
    EXPECT_EQ(store.image(), fixture.new_image);
    EXPECT_EQ(store.file.image, fixture.new_image);
    // A successful commit counts once and leaves the replay closed; the failure test below expects
    // the opposite at every step.
    EXPECT_EQ(store.commit_count(), 1u);
    EXPECT_FALSE(store.open());
    EXPECT_EQ(entries(fixture.dir.path()), std::vector<std::string>{"ZEPHRA.SCR"});
}

TEST(SaveCommit, ScoreFailureAtEveryStepLeavesTheReplayOpen) {
    for (const Step step : disk::all_steps) {
        const std::string label = disk::step_name(step);
        ScoreFixture fixture;
        score_file::HostStore store(fixture.dir.path(), disk::recording_api());
        disk::arm(disk::fail_at(step));
        const Outcome expected = outcome(step, "score");
        EXPECT_EQ(failure_of([&] { fixture.save(store); }), expected.message.empty() ? "filesystem" : expected.message)
            << label;
        EXPECT_EQ(read_bytes(fixture.dir / "ZEPHRA.SCR"), expected.replaced ? fixture.new_image : fixture.old_image)
            << label;
        EXPECT_EQ(entries(fixture.dir.path()), std::vector<std::string>{"ZEPHRA.SCR"}) << label;
        // The store keeps the new bytes, open and dirty, and counts no commit.
        EXPECT_EQ(store.image(), fixture.new_image) << label;
        EXPECT_TRUE(store.open()) << label;
        EXPECT_TRUE(store.dirty()) << label;
        EXPECT_EQ(store.commit_count(), 0u) << label;
        // A second op_open is rejected as already open, which shows that the replay stayed open
        // after the failed commit.
        EXPECT_EQ(failure_of([&] { store.apply({score_file::op_open, 0, 0, {}}); }), "native score file already open")
            << label;
    }
}

TEST(SaveCommit, DirectoryAtTheScoreTargetIsWin32Error5) {
    ScoreFixture fixture;
    score_file::HostStore store(fixture.dir.path());
    std::filesystem::remove(fixture.dir / "ZEPHRA.SCR");
    // With the target replaced by a directory, the move fails with Win32 error 5 in the message,
    // and both the directory and the listing stay as they were.
    std::filesystem::create_directory(fixture.dir / "ZEPHRA.SCR");
    EXPECT_EQ(failure_of([&] { fixture.save(store); }), "cannot replace native score file (Win32 error 5)");
    EXPECT_TRUE(std::filesystem::is_directory(fixture.dir / "ZEPHRA.SCR"));
    EXPECT_EQ(entries(fixture.dir.path()), std::vector<std::string>{"ZEPHRA.SCR"});
}

// --- Killed processes ---

// Runs `child` in a forked process and returns how it ended.
template <typename F>
int run_child(F&& child) {
    // _exit ends the child without running atexit handlers or static destructors, so the forked
    // copy of the test runner does no cleanup or reporting of its own; the parent reads how the
    // child ended from waitpid.
    const pid_t pid = ::fork();
    if (pid == 0) {
        child();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// The kill tests require the child to die by SIGKILL, not by exiting or by any other signal.
bool killed(int status) { return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL; }

// Runs `commits` in a forked process and kills it at a random moment of its commits: `commits`
// calls `started` after its first commit and then commits on until it is killed; the kill comes
// 0 to 3 commit durations (`commit_us`) after that.
template <typename F>
bool killed_at_random(std::mt19937& pick, std::uint64_t commit_us, F&& commits) {
    // The pipe tells the parent when the first commit is done, so the random kill delay is
    // measured from the start of the looping commits.
    int ready[2];
    if (::pipe(ready) != 0) return false;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        commits([&] {
            const char byte = 1;
            // Exiting with 2 keeps a run whose signal byte was lost from counting as killed.
            if (::write(ready[1], &byte, 1) != 1) ::_exit(2);
        });
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    // read blocks until started() writes; if the child ends first, its write end closes, read
    // returns 0 and started is false.
    const bool started = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    ::usleep(static_cast<useconds_t>(pick() % (3 * commit_us + 1)));
    ::kill(pid, SIGKILL);
    // The delay above is pick() % (3·commit_us + 1) µs, for example 0 to 600 µs for a 200 µs
    // commit. The result is true only if the child reached started and was then killed by SIGKILL
    // rather than ending on its own.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return started && killed(status);
}

// Microseconds one call of `commit` takes, on average over five.
template <typename F>
std::uint64_t commit_duration(F&& commit) {
    const auto start = std::chrono::steady_clock::now();
    // The +1 keeps the result at least 1 µs; 4 µs spent gives 4/5 + 1 = 1, so the kill window in
    // killed_at_random is never fixed at zero.
    for (int i = 0; i < 5; ++i) commit();
    const auto spent = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    return static_cast<std::uint64_t>(spent.count()) / 5 + 1;
}

TEST(SaveCommitKill, ConfigurationKilledBeforeEachStep) {
    for (const Step step : disk::all_steps) {
        const std::string label = disk::step_name(step);
        TempDir dir;
        write_bytes(dir / "PAVO.CFG", kOldRecord);
        const int status = run_child([&] {
            configuration::HostStore store(dir.path(), disk::recording_api());
            // kill_at kills the child just before the given step, so each pass stops the commit at
            // a different point.
            disk::arm(disk::kill_at(step));
            store.save(kNewOptions, true);
        });
        ASSERT_TRUE(killed(status)) << label;
        // The move is the replacing step, so a kill before any later step finds the new record in
        // place.
        const bool replaced = step == Step::sync_directory || step == Step::remove_directory;
        EXPECT_EQ(read_bytes(dir / "PAVO.CFG"), replaced ? kNewRecord : kOldRecord) << label;
        // A fresh store in the parent must load whatever the target holds, old or new.
        const configuration::HostStore next(dir.path());
        EXPECT_EQ(next.image(), replaced ? kNewRecord : kOldRecord) << label;
        EXPECT_EQ(next.options(), (replaced ? kNewOptions : menu::Options{2, 4, 1, 2, 1, 0})) << label;
        // A directory the killed commit left behind is no obstacle.
        EXPECT_EQ(pending_directories(dir.path()), step == Step::create_directories || step == Step::create_directory ? 0u : 1u)
            << label;
        // A further save next to any leftover staging directory must still succeed.
        configuration::HostStore again(dir.path());
        again.save({1, 2, 2, 2, 2, 1}, true);
        EXPECT_EQ(read_bytes(dir / "PAVO.CFG"), (Bytes{1, 2, 2, 2, 2, 1, 0, 0, 0, 10})) << label;
    }
}

TEST(SaveCommitKill, ScoreKilledBeforeEachStep) {
    for (const Step step : disk::all_steps) {
        const std::string label = disk::step_name(step);
        ScoreFixture fixture;
        const int status = run_child([&] {
            score_file::HostStore store(fixture.dir.path(), disk::recording_api());
            disk::arm(disk::kill_at(step));
            fixture.save(store);
        });
        ASSERT_TRUE(killed(status)) << label;
        const bool replaced = step == Step::sync_directory || step == Step::remove_directory;
        EXPECT_EQ(read_bytes(fixture.dir / "ZEPHRA.SCR"), replaced ? fixture.new_image : fixture.old_image) << label;
        score_file::HostStore next(fixture.dir.path());
        vesk::test::CountingRandom random;
        score_file::Section section{};
        // load_for succeeds on the surviving file whether the kill came before or after the
        // replacement.
        EXPECT_EQ(score_file::load_for(section, next.file, 1, 2, random.source()), 0) << label;
        EXPECT_EQ(section[94 + 8 * 2 + 3], replaced ? 0xA5 : 0xA0) << label;  // row 2: 85000 or 80000
        // A save on the reloaded store commits, and it is counted once.
        EXPECT_EQ(fixture.save(next), 2) << label;
        EXPECT_EQ(next.commit_count(), 1u) << label;
    }
}

// A child that commits two contents in turn until it is killed at a random moment: the target is
// always exactly one of them, and a new store loads it as it is.
TEST(SaveCommitKill, ConfigurationKilledAtRandomMoments) {
    TempDir dir;
    const menu::Options first{0, 1, 0, 1, 1, 0};
    const menu::Options second{3, 6, 2, 2, 2, 1};
    const Bytes first_record{0, 1, 0, 1, 1, 0, 0, 0, 0, 3};
    const Bytes second_record{3, 6, 2, 2, 2, 1, 0, 0, 0, 16};
    write_bytes(dir / "PAVO.CFG", first_record);
    // Times a full commit with fresh stores, so the random delay spans about three commits.
    const std::uint64_t commit_us = commit_duration([&] { configuration::HostStore(dir.path()).save(first, true); });
    // A fixed seed makes the 20 kill moments repeatable.
    std::mt19937 pick(19);
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(killed_at_random(pick, commit_us, [&](auto started) {
            configuration::HostStore store(dir.path());
            store.save(second, true);
            started();
            // Alternates first for odd i and second for even i, without end, until the parent
            // kills the child.
            for (unsigned i = 1;; ++i) store.save(i % 2 == 0 ? second : first, true);
        })) << round;
        const Bytes target = read_bytes(dir / "PAVO.CFG");
        // A torn, empty or missing target fails here: the replacement must leave exactly one whole
        // record.
        ASSERT_TRUE(target == first_record || target == second_record) << round;
        const configuration::HostStore next(dir.path());
        EXPECT_EQ(next.image(), target) << round;
        EXPECT_EQ(next.options(), target == first_record ? first : second) << round;
    }
}

TEST(SaveCommitKill, ScoreKilledAtRandomMoments) {
    TempDir dir;
    auto sections = vesk::test::default_sections();
    const Bytes first = vesk::test::score_file_image(sections);
    // second differs from first only in that every section's clear is set to 3.
    for (auto& wanted : sections) wanted.clear = 3;
    const Bytes second = vesk::test::score_file_image(sections);
    write_bytes(dir / "ZEPHRA.SCR", first);
    // Rewrites the whole file through the mirror, as a recreation does.
    const auto rewrite = [](score_file::HostStore& store, const Bytes& image) {
        // Marks where this rewrite's operations start, so apply_since commits only those; clearing
        // the log afterwards stops it from growing across the endless loop.
        const std::size_t from = store.file.operations.size();
        store.file.open(score_file::open_create);
        // Ten sections of 196 bytes are copied from the image, with one write per section.
        for (std::size_t s = 0; s < 10; ++s) {
            score_file::Section section{};
            std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(196 * s), 196, section.begin());
            store.file.write(section);
        }
        store.file.close();
        store.apply_since(from);
        store.file.operations.clear();
    };
    const std::uint64_t commit_us = commit_duration([&] {
        score_file::HostStore store(dir.path());
        rewrite(store, first);
    });
    std::mt19937 pick(23);
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(killed_at_random(pick, commit_us, [&](auto started) {
            score_file::HostStore store(dir.path());
            rewrite(store, second);
            started();
            for (unsigned i = 1;; ++i) rewrite(store, i % 2 == 0 ? second : first);
        })) << round;
        const Bytes target = read_bytes(dir / "ZEPHRA.SCR");
        ASSERT_TRUE(target == first || target == second) << round;
        score_file::HostStore next(dir.path());
        vesk::test::CountingRandom random;
        score_file::Section section{};
        EXPECT_EQ(score_file::load_for(section, next.file, 0, 1, random.source()), 0) << round;
        // Byte 174 tells the two images apart: 3 in second, where clear was set to 3, and 25 in
        // first.
        EXPECT_EQ(section[174], target == first ? 25 : 3) << round;
    }
}

}  // namespace
}  // namespace vesk::portable
