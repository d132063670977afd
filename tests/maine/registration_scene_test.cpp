/*
 * Tests for the registration scene, which advances frame by frame through a fade-in, name editing
 * or a key wait, and a fade-out. It saves the score section through an operation sink and reports
 * its work as events. A Fixture wires a scene to a mirror score file, a counting random source and
 * sinks that log each call in order; when timed, it also installs a raster clock. The scene is
 * driven either with advance, one input word per frame, or with advance_elapsed, which spends
 * nanoseconds against the clock and reads the keys itself. The tests check that both paths reach
 * the same result.
 */
#include "maine/registration_scene.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/expect_throw.hpp"
#include "support/maine_printers.hpp"
#include "support/registration_fixture.hpp"
#include "support/score_file_builder.hpp"

namespace vp = vesk::portable;
namespace vt = vesk::test;
namespace reg = vp::registration;
namespace sf = vp::score_file;
using reg::Event;
using reg::Kind;
using reg::Scene;

namespace {

constexpr std::uint64_t kRefresh = 17'723'227;  // ns of one VSYNC period

// Stage 3 and rank 1 are fixed. The tests below show run_of(1, 1'000'000) placing at row 0 and
// run_of(0, 9'000'000) not placing.
reg::Run run_of(std::uint8_t turbo, std::uint64_t score) {
    reg::Run run;
    run.stage = 3;
    run.rank = 1;
    run.turbo = turbo;
    run.score = vt::score_digits(score);
    return run;
}

// A scene with its own file and random source; the log records the sinks' calls in order.
struct Fixture {
    sf::File file = vt::score_file_mirror();
    // Counts the random values drawn, which the key-wait test checks.
    vt::CountingRandom random;
    std::vector<std::string> log;
    std::vector<sf::Operation> operations;
    std::function<void(const sf::Operation&)> on_operation;
    vp::vsync::RasterClock clock;
    Scene scene;

    // The scene is the last member, so file, random and clock are already built when the scene's
    // constructor receives them.
    explicit Fixture(const reg::Run& run, bool timed = false, std::uint16_t input = 0)
        : scene(vt::synthetic_registration_assets(), run, file, random.source(), input,
                [this](const sf::Operation& op) {
                    // The test hook runs before the operation is recorded, so a throwing hook
                    // leaves the operation out of the list.
                    if (on_operation) on_operation(op);
                    operations.push_back(op);
                    log.push_back("op");
                },
                [this](const Event& e) { log.push_back(std::string(reg::kind_name(e.kind))); },
                timed ? (clock.install_irq(), &clock) : nullptr) {}
};

// Frame n (1-based) of a name typed "AT": a select, two rights, down held, select and erase in
// one word, the end key.
std::uint16_t script(std::uint32_t n) {
    if (n == 38) return 0x0020;
    if (n == 41 || n == 44) return 0x0008;
    if (n >= 50 && n < 90) return 0x0002;  // acts at 50, 83, 86 and 89
    if (n == 95) return 0x2030;            // both select keys and erase
    if (n == 100) return 0x1000;
    return 0;
}

// Loads a section from a copy of the file's image, so the fixture's file stays as saved, and
// returns the name byte at that position.
std::uint8_t name_byte(const sf::File& file, int position) {
    sf::File copy;
    copy.present = true;
    copy.image = file.image;
    sf::Section section{};
    vt::CountingRandom random;
    sf::load_for(section, copy, 0, 1, random.source());
    return section[sf::names_offset + static_cast<std::size_t>(position)];
}

}  // namespace

TEST(RegistrationScene, FadeInThenGridAndFirstStepInTheSameFrame) {
    Fixture f(run_of(1, 1'000'000));
    EXPECT_EQ(f.scene.state, Scene::state_fade_in);
    EXPECT_EQ(f.scene.tone, 0);
    EXPECT_EQ(f.scene.menu.place, 0);
    // Three music events, the second with the text NAME.
    EXPECT_EQ(f.scene.music_events.size(), 3u);
    EXPECT_EQ(f.scene.music_events[1].text, "NAME");
    std::vector<int> tones;
    for (int frame = 1; frame <= 34; ++frame) {
        f.scene.advance(0x0004);  // held through the fade: not acted on
        tones.push_back(f.scene.tone);
    }
    EXPECT_EQ(f.scene.state, Scene::state_fade_in);
    // Tone stays at 0 through frame 2, reaches 6 at frame 3 and 96 at frame 34.
    EXPECT_EQ(tones[1], 0);
    EXPECT_EQ(tones[2], 6);
    EXPECT_EQ(tones[33], 96);
    // The grid's attribute at text row 18, column 23 is still 0 while the fade runs.
    EXPECT_EQ(f.scene.renderer.text.attributes[18 * 80 + 23], 0);
    f.scene.advance(0x0004);
    EXPECT_EQ(f.scene.frames, 35u);
    EXPECT_EQ(f.scene.tone, 100);
    EXPECT_EQ(f.scene.state, Scene::state_menu);
    // Frame 35 sets the tone to 100, draws the grid and takes the first menu step, all in the same
    // frame.
    EXPECT_EQ(f.scene.renderer.text.attributes[18 * 80 + 23], 133);
    EXPECT_EQ(f.scene.renderer.text.attributes[18 * 80 + 25], 225);
    EXPECT_EQ(f.scene.menu.steps, 1u);
    EXPECT_EQ(f.scene.menu.column, 0);
}

TEST(RegistrationScene, NonPlacingRunWaitsForAKeyThenFadesOut) {
    Fixture f(run_of(0, 9'000'000));
    ASSERT_EQ(f.scene.menu.place, reg::not_placed);
    // The state is recorded whenever it changes, so the list shows each state passed through.
    std::vector<std::int32_t> states{f.scene.state};
    const auto note = [&] {
        if (states.back() != f.scene.state) states.push_back(f.scene.state);
    };
    // A key held when the key wait begins must be released before a press counts.
    const auto frame = [&](std::uint16_t input) {
        f.scene.advance(input);
        note();
    };
    // Noting from the event sink as well catches states that are entered and left within one
    // frame.
    f.scene.event_sink = [&](const Event&) { note(); };
    // The key stays held through the 35 fade frames, so the key wait starts in the release state.
    for (int n = 1; n <= 35; ++n) frame(0x0020);
    EXPECT_EQ(f.scene.state, Scene::state_release);
    frame(0x0020);
    frame(0);
    EXPECT_EQ(f.scene.state, Scene::state_release);  // the previous frame's word still counts
    // Only the second frame with no key moves on to waiting for a press.
    frame(0);
    EXPECT_EQ(f.scene.state, Scene::state_press);
    frame(0);
    // A press after the release ends the wait and starts the fade-out.
    frame(0x0010);
    EXPECT_EQ(f.scene.state, Scene::state_fade_out);
    const std::uint32_t pressed = f.scene.frames;
    while (f.scene.state != Scene::state_done) frame(0);
    // The fade-out takes 18 frames to bring the tone down to 0.
    EXPECT_EQ(f.scene.frames - pressed, 18u);
    EXPECT_EQ(f.scene.tone, 0);
    EXPECT_EQ(states, (std::vector<std::int32_t>{0, 1, 2, 3, 1, 4, 5}));
    // The section was saved though the run did not place.
    EXPECT_EQ(f.operations, f.file.operations);
    EXPECT_EQ(f.random.count(), 22u);
    const std::uint32_t frames = f.scene.frames;
    // A scene that is done ignores advance, so the frame counter stays.
    f.scene.advance(0x0020);
    EXPECT_EQ(f.scene.frames, frames);
}

TEST(RegistrationScene, OperationsReachTheStoreBeforeTheirEvents) {
    Fixture f(run_of(1, 1'000'000));
    // n starts at 1, matching script's 1-based frames.
    for (std::uint32_t n = 1; f.scene.state != Scene::state_done; ++n) f.scene.advance(script(n));
    EXPECT_EQ(f.operations, f.file.operations);
    std::size_t ops = 0;
    for (std::size_t i = 0; i < f.log.size(); ++i) {
        if (f.log[i] == "op") {
            ++ops;
            ASSERT_LT(i + 1, f.log.size());
            // Each operation is followed at once by a file_io event, so the store has the change
            // before any event reports it.
            EXPECT_EQ(f.log[i + 1], "file_io");
        }
    }
    EXPECT_EQ(ops, f.file.operations.size());
    EXPECT_EQ(name_byte(f.file, 0), 0xAA);
    EXPECT_EQ(name_byte(f.file, 1), 0xBD);  // two right, then two rows down: 'T'
}

TEST(RegistrationScene, TimeDrivenEditingOnTheSameKeysSavesTheSameSection) {
    Fixture frame_driven(run_of(1, 1'000'000));
    for (std::uint32_t n = 1; frame_driven.scene.state != Scene::state_done; ++n) frame_driven.scene.advance(script(n));

    Fixture timed(run_of(1, 1'000'000), true);
    std::uint32_t hooks = 0;
    std::uint64_t spent = 0;
    std::vector<int> tones;
    // Keys come from script, keyed by the scene's own frame counter.
    const reg::KeySource keys = [&] { return script(timed.scene.frames); };
    int calls = 0;
    // Spans of three VSYNC periods plus 12345 ns each, with at most 1000 calls, so a scene that
    // never finishes cannot loop forever.
    while (timed.scene.state != Scene::state_done && calls++ < 1000) {
        const std::uint64_t left = timed.scene.advance_elapsed(
            3 * kRefresh + 12345, keys, [&](unsigned long long ns) { spent += ns; }, [&] { ++hooks; },
            [&](int tone) { tones.push_back(tone); });
        // Each span is used up unless the scene finishes inside it.
        EXPECT_TRUE(left == 0 || timed.scene.state == Scene::state_done);
    }
    EXPECT_EQ(timed.scene.state, Scene::state_done);
    EXPECT_EQ(timed.file.image, frame_driven.file.image);
    EXPECT_EQ(timed.scene.menu.events, frame_driven.scene.menu.events);
    EXPECT_EQ(timed.scene.frames, frame_driven.scene.frames);
    // The clock advanced by exactly the time passed to the wait callback.
    EXPECT_EQ(timed.clock.now_ns, spent);
    EXPECT_EQ(tones.front(), 0);
    EXPECT_EQ(tones.back(), 0);
    EXPECT_NE(std::find(tones.begin(), tones.end(), 100), tones.end());
    EXPECT_EQ(hooks, 100u - 35u);  // one per editing frame but the last, which ended the menu
    // Once the scene is done, the whole span comes back unspent.
    EXPECT_EQ(timed.scene.advance_elapsed(777, keys, nullptr, nullptr, nullptr), 777u);
}

TEST(RegistrationScene, SpanEndingInAVsyncWaitResumes) {
    Fixture f(run_of(1, 1'000'000), true);
    const reg::KeySource keys = [] { return std::uint16_t{0}; };
    // The fade-in takes 35 VSYNCs; the span ends inside the editing frame after it.
    EXPECT_EQ(f.scene.advance_elapsed(36 * kRefresh, keys, nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(f.scene.state, Scene::state_menu);
    // The span ran out inside the VSYNC wait of the frame after the fade-in, so the wait stays
    // armed for the next call.
    EXPECT_TRUE(f.scene.vsync_wait.armed);
    const std::uint32_t steps = f.scene.menu.steps;
    const std::uint32_t frames = f.scene.frames;
    // A quarter period does not end the wait. The next full period completes it and takes exactly
    // one more step and frame.
    EXPECT_EQ(f.scene.advance_elapsed(kRefresh / 4, keys, nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(f.scene.advance_elapsed(kRefresh, keys, nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(f.scene.menu.steps, steps + 1);
    EXPECT_EQ(f.scene.frames, frames + 1);

    // Without the VSYNC interrupt the counter cannot move: the span passes in one go.
    f.clock.irq_owned = 0;
    const std::uint64_t before = f.clock.now_ns;
    // The span is consumed whole, and no menu step is taken.
    EXPECT_EQ(f.scene.advance_elapsed(5 * kRefresh, keys, nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(f.clock.now_ns - before, 5 * kRefresh);
    EXPECT_EQ(f.scene.menu.steps, steps + 1);
}

TEST(RegistrationScene, FailuresAndRefusals) {
    Fixture frame(run_of(0, 10));
    // A scene built without a clock refuses advance_elapsed, even when keys are given.
    vt::expect_throw_message<std::logic_error>(
        [&] { frame.scene.advance_elapsed(1, [] { return std::uint16_t{0}; }, nullptr, nullptr, nullptr); },
        "elapsed registration requires clock and keys");
    Fixture timed(run_of(0, 10), true);
    vt::expect_throw_message<std::logic_error>([&] { timed.scene.advance(0); },
                                               "timed registration requires elapsed admission");
    vt::expect_throw_message<std::logic_error>([&] { timed.scene.advance_elapsed(1, nullptr, nullptr, nullptr, nullptr); },
                                               "elapsed registration requires clock and keys");

    // The store refuses the save: the scene is marked failed and ignores every later step.
    frame.on_operation = [](const sf::Operation& op) {
        // Only write operations fail; other operations pass through.
        if (op.kind == sf::op_write) throw std::runtime_error("disk full");
    };
    for (int n = 1; n < 35; ++n) frame.scene.advance(0);
    // The save happens on the 35th frame, and the store's exception passes out of advance.
    vt::expect_throw_message<std::runtime_error>([&] { frame.scene.advance(0); }, "disk full");
    EXPECT_TRUE(frame.scene.failed);
    const std::uint32_t frames = frame.scene.frames;
    frame.scene.advance(0);
    EXPECT_EQ(frame.scene.frames, frames);

    timed.on_operation = frame.on_operation;
    const reg::KeySource keys = [] { return std::uint16_t{0}; };
    vt::expect_throw_message<std::runtime_error>(
        [&] { timed.scene.advance_elapsed(40 * kRefresh, keys, nullptr, nullptr, nullptr); }, "disk full");
    EXPECT_TRUE(timed.scene.failed);
    // A failed timed scene returns every later span unspent.
    EXPECT_EQ(timed.scene.advance_elapsed(1234, keys, nullptr, nullptr, nullptr), 1234u);

    // A failing event sink passes through without marking the scene.
    Fixture sink(run_of(0, 10));
    sink.scene.event_sink = [](const Event& e) {
        // Throws on the first wait event, which the 35th frame emits.
        if (e.kind == Kind::wait) throw std::runtime_error("sink");
    };
    for (int n = 1; n < 35; ++n) sink.scene.advance(0);
    vt::expect_throw_message<std::runtime_error>([&] { sink.scene.advance(0); }, "sink");
    EXPECT_FALSE(sink.scene.failed);
}
