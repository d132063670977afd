/*
 * Tests the helpers that check modes use. prepare_check_directory refuses any path that already
 * exists; actor_prefix flattens game state into an integer list in three variants;
 * press_after_idle drives the setup scene. CheckedWriter and write_check_file throw
 * std::runtime_error with caller-given messages, StdoutRedirect puts std::cout back when it goes
 * out of scope, and with_private_save copies only the store files into a new save directory. Each
 * test works in its own TempDir.
 */
#include "diagnostics/check_harness.hpp"

#include "support/expect_throw.hpp"
#include "support/front_end_fixture.hpp"
#include "support/main_runner.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace vp = vesk::portable;
namespace vt = vesk::test;
namespace h = vp::harness;

TEST(CheckHarness, CheckDirectoryMustNotExistInAnyForm) {
    vt::TempDir dir;
    const std::string message = "use fresh muted test controls";
    std::filesystem::create_directory(dir / "empty");
    vt::write_bytes(dir / "file", {1});
    // An empty directory and a regular file are both refused with the caller's message.
    for (const char* taken : {"empty", "file"}) {
        vt::expect_throw_message<std::runtime_error>([&] { h::prepare_check_directory(dir / taken, message); },
                                                     message);
    }
    // A refused call leaves the existing directory and file as they were.
    EXPECT_TRUE(std::filesystem::is_empty(dir / "empty"));
    EXPECT_EQ(vt::read_bytes(dir / "file"), (vp::Bytes{1}));

    // Missing parent directories are created along with the target.
    h::prepare_check_directory(dir / "new" / "nested", message);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "new" / "nested"));
    // The directory the previous call made now exists, so a second call is refused.
    vt::expect_throw_message<std::runtime_error>([&] { h::prepare_check_directory(dir / "new" / "nested", message); },
                                                 message);
}

TEST(CheckHarness, ActorPrefixVariantsListEveryShotSlot) {
    vt::MainRunOptions options;
    options.background = false;
    options.front_end = false;
    auto run = vt::MainRun::new_game(options);
    vp::gameplay::State& game = *run->state;
    // Shows up only in variant b, as the value after the five-value head.
    game.lifecycle.life.invincibility = 77;
    auto& shots = game.shots.snapshot();
    // Shows up only in variant c, as the two values after the head.
    shots.laser.origin = {-1234, 4321};
    shots.laser.time = 40000;

    const auto a = h::actor_prefix(game, h::ActorVariant::a);
    const auto b = h::actor_prefix(game, h::ActorVariant::b);
    const auto c = h::actor_prefix(game, h::ActorVariant::c);
    // 5 head values + 68 slots * 4 = 277; b adds one value and c adds two.
    ASSERT_EQ(a.size(), 277u);
    ASSERT_EQ(b.size(), 278u);
    ASSERT_EQ(c.size(), 279u);
    // The head holds two fixed values, the trigger, the pattern counter, and the laser time set
    // above.
    const std::vector<std::int32_t> head = {3072, 5120, shots.trigger, shots.pattern_counter, 40000};
    EXPECT_EQ(std::vector<std::int32_t>(a.begin(), a.begin() + 5), head);
    EXPECT_EQ(b[5], 77);
    EXPECT_EQ(c[5], -1234);
    EXPECT_EQ(c[6], 4321);
    // A new game has no live shot: every slot is still listed, state 0.
    for (std::size_t slot = 0; slot < 68; ++slot) EXPECT_EQ(a[5 + 4 * slot], 0) << slot;
    // The tails of the three variants are the same slot list.
    EXPECT_TRUE(std::equal(a.begin() + 5, a.end(), c.begin() + 7));
    EXPECT_TRUE(std::equal(a.begin() + 5, a.end(), b.begin() + 6));

    // Shooting fills slots; their positions are sign-extended 16-bit values.
    for (int frame = 0; frame < 12; ++frame) run->frame(vt::kHostShot);
    const auto shooting = h::actor_prefix(game, h::ActorVariant::a);
    std::size_t live = 0;
    for (std::size_t slot = 0; slot < 68; ++slot) {
        const vp::shot::Slot& s = game.shots.snapshot().slots[slot];
        live += s.state != 0;
        // Each slot gives state, pattern, then the current x and y of its motion.
        EXPECT_EQ(shooting[5 + 4 * slot], s.state);
        EXPECT_EQ(shooting[6 + 4 * slot], s.pattern);
        EXPECT_EQ(shooting[7 + 4 * slot], s.motion.current.x);
        EXPECT_EQ(shooting[8 + 4 * slot], s.motion.current.y);
    }
    EXPECT_GT(live, 0u);
    EXPECT_NE(shooting, a);

    // A front end with no assets has no MAIN scene, so actor_prefix refuses it.
    const auto front = vt::front_end(nullptr);
    vt::expect_throw_message<std::runtime_error>([&] { h::actor_prefix(*front, h::ActorVariant::b); },
                                                 "MAIN scene is not active");
}

TEST(CheckHarness, PressAfterIdleIsTwoIdleRefreshesThenThePress) {
    vt::TempDir dir;
    const vp::MainAssets assets = vt::front_end_assets(dir.path(), false);
    auto front = vt::front_end(&assets);
    front->enable_configuration();
    ASSERT_NE(front->setup, nullptr);
    // The setup scene reports each refresh's word while it waits for keys.
    while (front->setup->phase != vp::op_setup::Scene::Phase::press) h::refresh(*front, 0);
    std::vector<std::int32_t> words;
    // Only sense events are recorded, each by its word.
    front->setup_observer = [&](const vp::op_setup::Event& e) {
        if (e.kind == vp::op_setup::Kind::sense) words.push_back(e.a);
    };
    const std::uint64_t before = front->text_refreshes;
    h::press_after_idle(*front, vp::harness::kHostDown);
    // Exactly three text refreshes: two idle ones reporting word 0, then the press reporting 2.
    EXPECT_EQ(front->text_refreshes - before, 3u);
    EXPECT_EQ(words, (std::vector<std::int32_t>{0, 0, 2}));
}

TEST(CheckHarness, CheckedWriterTestsOpenEveryWriteAndClose) {
    vt::TempDir dir;
    {
        h::CheckedWriter writer(dir / "out.bin", "cannot open", "cannot write");
        // Both the string_view and the byte-vector overloads append to the same file.
        writer.write(std::string_view("ab"));
        writer.write(vp::Bytes{0, 10, 255});
        writer.close();
        // A write after close fails with the write message, not the open one.
        vt::expect_throw_message<std::runtime_error>([&] { writer.write(std::string_view("x")); }, "cannot write");
    }
    // The bytes from both overloads are in the file in the order written.
    EXPECT_EQ(vt::read_bytes(dir / "out.bin"), (vp::Bytes{'a', 'b', 0, 10, 255}));

    // A missing parent directory fails in the constructor with the open message.
    vt::expect_throw_message<std::runtime_error>(
        [&] { h::CheckedWriter writer(dir / "missing" / "out.bin", "cannot open", "cannot write"); }, "cannot open");

    // A full device accepts the buffered write and refuses at the flush.
    h::CheckedWriter full("/dev/full", "cannot open", "cannot write");
    // The small write fits the stream buffer, so the device's refusal only surfaces when close
    // flushes.
    full.write(std::string_view("small"));
    vt::expect_throw_message<std::runtime_error>([&] { full.close(); }, "cannot write");
    // A write larger than the stream's buffer fails at once.
    h::CheckedWriter large("/dev/full", "cannot open", "cannot write");
    // 1 MiB, larger than the stream's buffer, so the write reaches the device and fails at once.
    const vp::Bytes block(1 << 20, 7);
    vt::expect_throw_message<std::runtime_error>([&] { large.write(block); }, "cannot write");
}

TEST(CheckHarness, EarlierOutputsStayAfterAFailure) {
    vt::TempDir dir;
    const auto run_mode = [&] {
        // The first file is written and reported before the second write fails on a missing
        // directory.
        h::prepare_check_directory(dir / "check", "fresh");
        h::write_check_file(dir / "check" / "first.txt", {'1', '\n'}, "open", "write");
        std::cout << "FIRST ok=1\n";
        h::write_check_file(dir / "check" / "no" / "second.txt", {'2'}, "second cannot open", "write");
        std::cout << "SECOND ok=1\n";
    };
    std::ostringstream out;
    {
        h::StdoutRedirect redirect(out.rdbuf());
        // The redirect goes out of scope only after the failure is caught, so the first line is
        // already in out.
        vt::expect_throw_message<std::runtime_error>(run_mode, "second cannot open");
    }
    // Only the line printed before the failure reached the output.
    EXPECT_EQ(out.str(), "FIRST ok=1\n");
    // The first file is kept even though the mode failed later.
    EXPECT_EQ(vt::read_bytes(dir / "check" / "first.txt"), (vp::Bytes{'1', '\n'}));
}

TEST(CheckHarness, StdoutIsRestoredOnEveryExit) {
    std::streambuf* const real = std::cout.rdbuf();
    std::ostringstream trace;
    try {
        h::StdoutRedirect redirect(trace.rdbuf(), true);
        // original() gives the buffer std::cout had before the redirect.
        EXPECT_EQ(redirect.original(), real);
        std::cout << "into the trace\n";
        throw std::runtime_error("mode failed");
    } catch (const std::runtime_error&) {
        EXPECT_EQ(std::cout.rdbuf(), real);  // main's report does not land in the trace
    }
    EXPECT_EQ(trace.str(), "into the trace\n");

    // A target that has failed leaves standard output usable.
    {
        // A default-constructed ofstream opens no file, so writes to its buffer fail.
        std::ofstream closed;
        h::StdoutRedirect redirect(closed.rdbuf());
        std::cout << "lost";
    }
    EXPECT_EQ(std::cout.rdbuf(), real);
    // Writing to the failed target leaves no error state on std::cout once it is restored.
    EXPECT_TRUE(std::cout.good());
}

TEST(CheckHarness, PrivateSaveCopiesOnlyTheTwoStoreFiles) {
    vt::TempDir dir;
    const std::filesystem::path run_save = dir / "run-save";
    std::filesystem::create_directory(run_save);
    vt::write_bytes(run_save / "PAVO.CFG", {1, 2, 3});
    vt::write_bytes(run_save / "ZEPHRA.SCR", {4, 5});
    vt::write_bytes(run_save / "phase.txt", {'0'});
    vp::MainAssets assets;
    // A field with no save role, used to check that the copy carries it over unchanged.
    assets.save_dir = run_save.string();
    assets.setup_checks = "kept";

    // Returns a changed copy; the caller's assets keep the run's save directory.
    const vp::MainAssets copy = h::with_private_save(assets, dir / "check");
    EXPECT_EQ(copy.save_dir, (dir / "check" / "save").string());
    EXPECT_EQ(copy.setup_checks, "kept");
    EXPECT_EQ(assets.save_dir, run_save.string());
    EXPECT_EQ(vt::read_bytes(dir / "check" / "save" / "PAVO.CFG"), (vp::Bytes{1, 2, 3}));
    EXPECT_EQ(vt::read_bytes(dir / "check" / "save" / "ZEPHRA.SCR"), (vp::Bytes{4, 5}));
    // Files other than the two store files are not copied.
    EXPECT_FALSE(std::filesystem::exists(dir / "check" / "save" / "phase.txt"));

    // A save directory without the files gives an empty private one.
    std::filesystem::remove(run_save / "PAVO.CFG");
    std::filesystem::remove(run_save / "ZEPHRA.SCR");
    const vp::MainAssets empty = h::with_private_save(assets, dir / "other");
    EXPECT_TRUE(std::filesystem::is_empty(empty.save_dir));
}
