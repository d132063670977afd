/*
 * Tests the sound control, which turns music and effect option words plus a driver-presence word
 * into modes, builds 8.3 resource names, and hands each driver or file Request to the sink it is
 * built with. A Recorder keeps every Request the control emits, so each test compares that list
 * with an expected sequence. Calls follow the order the control relies on: determine sets the
 * modes, MIDI flag and vector that load and command then use, and play only records an offer that
 * the next update starts. PrintTo lets gtest show Requests in failure messages.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "sound/sound_control.hpp"
#include "support/expect_throw.hpp"

namespace vesk::portable::sound {

// Defined in the Request's own namespace so gtest finds it by argument-dependent lookup; arg and
// ax print in hex, and std::dec restores the stream's base afterwards.
void PrintTo(const Request& r, std::ostream* os) {
    *os << kind_name(r.kind) << " arg 0x" << std::hex << r.arg << " ax 0x" << r.ax << std::dec;
    if (!r.name.empty()) *os << " " << r.name;
}

}  // namespace vesk::portable::sound

namespace vesk::test {
namespace {

namespace sound = vesk::portable::sound;
using sound::Control;
using sound::Kind;
using sound::Request;

// Copies at most 13 characters into a zero-filled array, so a name of up to 12 characters keeps a
// terminating zero and a 13-character name fills it without one.
std::array<char, 13> base(const std::string& name) {
    std::array<char, 13> b{};
    for (std::size_t i = 0; i < name.size() && i < b.size(); ++i) b[i] = name[i];
    return b;
}

// Request fields in order are kind, arg, ax and name; an interrupt carries the vector in arg and
// the service word in ax.
Request interrupt(std::uint16_t vector, std::uint16_t ax) { return {Kind::interrupt, vector, ax, {}}; }
Request open(const std::string& name) { return {Kind::open, 0, 0, name}; }
// The read and close that end every file load in the table carry these fixed fields.
const Request kRead{Kind::read, 0x5000, 0, {}};
const Request kClose{Kind::close, 0, 0, {}};
// A beeper start carries the effect index in arg.
Request beep(std::uint16_t effect) { return {Kind::beep, effect, 0, {}}; }

// A control whose requests are kept in order; its sink refers to it, so it stays where it is built.
struct Recorder {
    // The mode is set after the member control is built; 0 leaves effects off, and the queue tests
    // pass 2 so that starts arrive as beep requests.
    explicit Recorder(std::uint8_t effect_mode = 0) { control.effect_mode = effect_mode; }
    // Copies are deleted because the sink captures this: a copy's control would still push into
    // the source's vector.
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    std::vector<Request> requests;
    // Declared after requests, so the vector exists before the sink that fills it.
    Control control{[this](const Request& r) { requests.push_back(r); }};
};

TEST(SoundControl, RequestSequencesOfModeDecisionAndLoads) {
    constexpr sound::Drivers opn = sound::fm_driver(0);
    constexpr sound::Drivers board2 = sound::fm_driver(2);  // 0x48020001
    constexpr sound::Drivers none = sound::no_drivers;      // 0x00FF0000
    // OR-ing 0x0100 into the FM word marks a MIDI driver; with music option 3 this moves music
    // loads to vector 0x61.
    constexpr sound::Drivers midi = opn | 0x0100;           // a MIDI driver beside the FM one
    struct Case {
        const char* what;
        sound::Drivers drivers;
        std::uint16_t music, effect;
        const char* base;
        std::uint16_t word;
        std::uint8_t music_mode, effect_mode;
        std::vector<Request> expected;  // the board query of `determine`, then the load
    };
    // Traced from the rows: every row with an FM driver sends the board query with ax 0x0901,
    // except option 3 without a MIDI driver, which sends 0x0900 like the rows without a driver.
    // Music mode 1 loads ".m26", 2 ".m86" and 3 ".mmd"; effect mode 1 loads ".efc" through the
    // driver, effect mode 2 sends one beep_file for ".efs", and mode 0 loads nothing. Board 2 with
    // option 7 falls to mode 2, and MIDI sends 0x0100 to 0x61 but a buffer word of 0x0700 to 0x60.
    const std::vector<Case> cases = {
        {"op in music mode 1", opn, 1, 0, "op", 0x0600, 1, 0,
         {interrupt(0x60, 0x0901), interrupt(0x60, 0x0100), open("op.m26"), interrupt(0x60, 0x0600), kRead, kClose}},
        {"op in music mode 2", board2, 2, 0, "op", 0x0600, 2, 0,
         {interrupt(0x60, 0x0901), interrupt(0x60, 0x0100), open("op.m86"), interrupt(0x60, 0x0600), kRead, kClose}},
        {"op in music mode 0", board2, 0, 2, "op", 0x0600, 0, 2, {interrupt(0x60, 0x0901)}},
        {"board 2 with options 1 and 1 keeps the OPN files", board2, 1, 1, "op", 0x0600, 1, 1,
         {interrupt(0x60, 0x0901), interrupt(0x60, 0x0100), open("op.m26"), interrupt(0x60, 0x0600), kRead, kClose}},
        {"music option 2 on the OPN board", opn, 2, 0, "s1", 0x0601, 1, 0,
         {interrupt(0x60, 0x0901), interrupt(0x60, 0x0100), open("s1.m26"), interrupt(0x60, 0x0601), kRead, kClose}},
        {"an unknown music option follows the board", board2, 7, 0, "op", 0x0600, 2, 0,
         {interrupt(0x60, 0x0901), interrupt(0x60, 0x0100), open("op.m86"), interrupt(0x60, 0x0600), kRead, kClose}},
        {"no FM driver, options 2 and 1", none, 2, 1, "op", 0x0600, 0, 0, {interrupt(0x60, 0x0900)}},
        {"no FM driver, music option 1", none, 1, 0, "op", 0x0600, 0, 0, {interrupt(0x60, 0x0900)}},
        {"pavo in effect mode 0", opn, 1, 0, "pavo", 0x0B00, 1, 0, {interrupt(0x60, 0x0901)}},
        {"pavo in effect mode 1", opn, 1, 1, "pavo", 0x0B00, 1, 1,
         {interrupt(0x60, 0x0901), open("pavo.efc"), interrupt(0x60, 0x0B00), kRead, kClose}},
        {"pavo in effect mode 2", opn, 1, 2, "pavo", 0x0B00, 1, 2,
         {interrupt(0x60, 0x0901), {Kind::beep_file, 0, 0, "pavo.efs"}}},
        {"no FM driver, options 2 and 2", none, 2, 2, "pavo", 0x0B00, 0, 2,
         {interrupt(0x60, 0x0900), {Kind::beep_file, 0, 0, "pavo.efs"}}},
        {"an effect file in music mode 0", none, 0, 2, "pavo", 0x0B00, 0, 2,
         {interrupt(0x60, 0x0900), {Kind::beep_file, 0, 0, "pavo.efs"}}},
        {"MIDI option without a MIDI driver", opn, 3, 0, "op", 0x0600, 1, 0,
         {interrupt(0x60, 0x0900), interrupt(0x60, 0x0100), open("op.m26"), interrupt(0x60, 0x0600), kRead, kClose}},
        {"MIDI music, buffer word 0x06xx", midi, 3, 1, "op", 0x0600, 3, 1,
         {interrupt(0x60, 0x0901), interrupt(0x61, 0x0100), open("op.mmd"), interrupt(0x61, 0x0600), kRead, kClose}},
        {"MIDI music, another buffer word", midi, 3, 1, "op", 0x0700, 3, 1,
         {interrupt(0x60, 0x0901), interrupt(0x61, 0x0100), open("op.mmd"), interrupt(0x60, 0x0700), kRead, kClose}},
        {"eight-letter base, names unchanged", board2, 2, 0, "Song_10a", 0x0600, 2, 0,
         {interrupt(0x60, 0x0901), interrupt(0x60, 0x0100), open("Song_10a.m86"), interrupt(0x60, 0x0600), kRead,
          kClose}},
    };
    // A fresh Recorder per row keeps modes, vector and requests from leaking between rows.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder r;
        // determine returns the music mode it stores, so both are checked.
        EXPECT_EQ(r.control.determine(c.music, c.effect, c.drivers), c.music_mode);
        EXPECT_EQ(r.control.music_mode, c.music_mode);
        EXPECT_EQ(r.control.effect_mode, c.effect_mode);
        // load runs after determine because its requests depend on the modes and vector chosen
        // there.
        r.control.load(base(c.base), c.word);
        EXPECT_EQ(r.requests, c.expected);
    }
}

TEST(SoundControl, MidiAnswerSetsFlagAndVector) {
    Recorder r;
    // Music option 3 with a MIDI driver beside the FM one selects MIDI, which sets the flag and
    // moves the vector to 0x61.
    r.control.determine(3, 0, sound::fm_driver(0) | 0x0100);
    EXPECT_EQ(r.control.midi, 1);
    EXPECT_EQ(r.control.vector, 0x61);
    // A later decision without MIDI clears both.
    r.control.determine(3, 0, sound::fm_driver(0));
    EXPECT_EQ(r.control.midi, 0);
    EXPECT_EQ(r.control.vector, 0x60);
}

TEST(SoundControl, FileNameKeepsTheLastNameBuilt) {
    Recorder r;
    // Reads up to the first zero, so it relies on the name being terminated inside the array.
    const auto text = [&] { return std::string(r.control.file_name.data()); };
    // A new control starts with an all-zero name.
    EXPECT_EQ(r.control.file_name, (std::array<char, 13>{}));
    // Effects off: the name stops after "ef".
    r.control.load(base("pavo"), 0x0B00);
    // With effects off no request follows, yet the name is still built up to "ef".
    EXPECT_EQ(text(), "pavo.ef");
    // Music off: only the dot and the end are written; the base's bytes after its zero stay.
    std::array<char, 13> tail = base("op");
    tail[3] = 'x';
    tail[4] = 'y';
    tail[7] = 'z';
    r.control.load(tail, 0x0600);
    // The whole base array lands in the name, replacing "pavo.ef"; the dot takes the base's zero
    // at index 2, and 'x', 'y' and 'z' remain from the base.
    EXPECT_EQ(r.control.file_name, (std::array<char, 13>{'o', 'p', '.', 'x', 'y', 0, 0, 'z'}));
    // Both loads ran with modes 0, so neither emitted anything.
    EXPECT_TRUE(r.requests.empty());
}

TEST(SoundControl, RefusedCallsEmitNothing) {
    Recorder r;
    // Options 2 and 2 on board 2 set music and effect mode 2; clearing drops the board query, so
    // the check at the end sees only the refused calls.
    r.control.determine(2, 2, sound::fm_driver(2));
    r.requests.clear();
    // An empty base is refused with the same message as one too long.
    expect_throw_message<std::invalid_argument>([&] { r.control.load(base(""), 0x0600); },
                                                "sound resource base must fit 8.3");
    // Nine characters exceed the eight a base may have, also for the effect word 0x0B00.
    expect_throw_message<std::invalid_argument>([&] { r.control.load(base("ninechars"), 0x0B00); },
                                                "sound resource base must fit 8.3");
    // Thirteen characters with no zero byte leave the base unterminated, which is refused too.
    std::array<char, 13> full;
    full.fill('a');
    expect_throw_message<std::invalid_argument>([&] { r.control.load(full, 0x0600); },
                                                "sound resource base must fit 8.3");
    // Only modes 0 to 3 appear in the table; 4 makes load refuse before emitting anything.
    r.control.music_mode = 4;
    expect_throw_message<std::out_of_range>([&] { r.control.load(base("op"), 0x0600); }, "sound music mode");
    // Index 17 is refused, while 16 is started in QueueCases.
    expect_throw_message<std::out_of_range>([&] { r.control.play(17); }, "sound effect index");
    // A slot holding 17 makes play refuse while comparing against it and update refuse when
    // reading its duration.
    r.control.current = 17;
    expect_throw_message<std::out_of_range>([&] { r.control.play(3); }, "sound effect index");
    expect_throw_message<std::out_of_range>([&] { r.control.update(); }, "sound effect duration index");
    // 254 is not taken as the idle slot either.
    r.control.current = 254;
    expect_throw_message<std::out_of_range>([&] { r.control.play(3); }, "sound effect index");
    EXPECT_TRUE(r.requests.empty());
    // Six kinds are named, so value 6 has no name.
    expect_throw_message<std::logic_error>([] { sound::kind_name(static_cast<Kind>(6)); }, "sound request kind");

    // With effects off the queue checks nothing.
    Recorder off;
    // A slot of 200 and an index of 17 would both be refused with effects on.
    off.control.current = 200;
    EXPECT_NO_THROW(off.control.play(17));
    EXPECT_NO_THROW(off.control.update());
    EXPECT_TRUE(off.requests.empty());
}

// The name table follows the kind values 0 to 5, with an interrupt printed as "int".
TEST(SoundControl, KindNames) {
    const char* names[] = {"int", "open", "read", "close", "beep_file", "beep"};
    for (std::uint32_t k = 0; k < 6; ++k) EXPECT_STREQ(sound::kind_name(static_cast<Kind>(k)), names[k]);
}

// An exception from the sink passes out of load unchanged, and requests sent before it stay with
// the sink.
TEST(SoundControl, SinkFailurePassesThroughAndEarlierRequestsStay) {
    std::vector<Request> seen;
    Control control([&](const Request& r) {
        if (r.kind == Kind::open) throw std::runtime_error("disk gone");
        seen.push_back(r);
    });
    // Set directly without determine, so the vector keeps its default, which the recorded 0x60
    // shows.
    control.music_mode = 1;
    expect_throw_message<std::runtime_error>([&] { control.load(base("op"), 0x0600); }, "disk gone");
    // Only the request before the failing open was kept; the buffer-word interrupt, read and close
    // never ran.
    EXPECT_EQ(seen, (std::vector<Request>{interrupt(0x60, 0x0100)}));
    // Without a sink requests are dropped.
    Control silent;
    silent.music_mode = 1;
    // A default-built control has no sink, and load still completes.
    EXPECT_NO_THROW(silent.load(base("op"), 0x0600));
}

// Effect mode 2, whose starts arrive as beep requests.
constexpr std::uint8_t kBeeperEffects = 2;

// Each effect is played alone and updated until the slot is idle again; the cap of 200 updates
// ends the loop if it never is.
TEST(SoundControl, EveryEffectStartsOnceAndHoldsTheSlotForItsDurationPlusOne) {
    for (std::uint16_t e = 0; e < sound::effect_count; ++e) {
        SCOPED_TRACE(e);
        Recorder r(kBeeperEffects);
        r.control.play(e);
        EXPECT_TRUE(r.requests.empty());  // nothing until the update
        std::uint32_t updates = 0;
        while (r.control.current != sound::idle && updates < 200) {
            r.control.update();
            ++updates;
        }
        // A duration of d takes d + 1 updates; effect 7, with 48, takes 49.
        EXPECT_EQ(updates, Control::durations()[e] + 1u);
        EXPECT_EQ(r.requests, (std::vector<Request>{beep(e)}));
        // The counter is back at 0 once the slot is idle.
        EXPECT_EQ(r.control.count, 0);
    }
    // These two values are what the effect-7 queue case relies on.
    EXPECT_EQ(Control::durations()[7], 48);
    EXPECT_EQ(Control::priorities()[7], 64);
}

TEST(SoundControl, QueueCases) {
    {
        SCOPED_TRACE("equal priority restarts, also the same effect");
        Recorder r(kBeeperEffects);
        r.control.play(5);
        r.control.update();
        r.control.update();
        r.control.play(6);  // 18 against 18
        // An equal-priority offer zeroes the count at once, before the next update starts it.
        EXPECT_EQ(r.control.count, 0);
        r.control.update();
        // Replaying the running effect restarts it as well, hence a second beep(6).
        r.control.play(6);
        r.control.update();
        EXPECT_EQ(r.requests, (std::vector<Request>{beep(5), beep(6), beep(6)}));
    }
    {
        SCOPED_TRACE("lower priority is ignored");
        Recorder r(kBeeperEffects);
        r.control.play(2);  // 32
        r.control.update();
        r.control.play(3);  // 16
        r.control.update();
        // Effect 2 keeps running: two updates have counted 2, and effect 3 never started.
        EXPECT_EQ(r.control.current, 2);
        EXPECT_EQ(r.control.count, 2);
        EXPECT_EQ(r.requests, (std::vector<Request>{beep(2)}));
    }
    {
        SCOPED_TRACE("effect 7 cannot be interrupted, only restarted");
        Recorder r(kBeeperEffects);
        r.control.play(7);
        r.control.update();
        // Every other index is offered while 7 runs; none displaces it, and only replaying 7 gives
        // a second beep.
        for (std::uint16_t e = 0; e < sound::effect_count; ++e) {
            if (e != 7) r.control.play(e);
        }
        r.control.update();
        EXPECT_EQ(r.control.current, 7);
        // Counting goes on across the refused offers.
        EXPECT_EQ(r.control.count, 2);
        r.control.play(7);
        r.control.update();
        EXPECT_EQ(r.requests, (std::vector<Request>{beep(7), beep(7)}));
    }
    // Each of these takes a single update in the duration test, so their durations are 0.
    for (std::uint16_t e : {0, 1, 16}) {
        SCOPED_TRACE("effect " + std::to_string(e) + " frees the slot on its starting update");
        Recorder r(kBeeperEffects);
        r.control.play(e);
        r.control.update();
        EXPECT_EQ(r.control.current, sound::idle);
        // While it waits any effect replaces it, even one of priority 0.
        r.control.play(e);
        // While the slot is idle the second offer wins over the first, so only it starts.
        r.control.play(e == 0 ? 1 : 0);
        r.control.update();
        EXPECT_EQ(r.requests, (std::vector<Request>{beep(e), beep(e == 0 ? 1 : 0)}));
    }
    {
        SCOPED_TRACE("two plays before one update: only the winner starts");
        Recorder r(kBeeperEffects);
        r.control.play(3);  // 16
        r.control.play(9);  // 17
        r.control.play(4);  // 2, ignored
        r.control.update();
        EXPECT_EQ(r.requests, (std::vector<Request>{beep(9)}));
    }
    {
        SCOPED_TRACE("FM effects start through driver service 0x0C");
        Recorder r;
        // Effect mode 1 sends effects to the driver: ax is 0x0C << 8 | 12 = 0x0C0C, with the
        // effect index in the low byte.
        r.control.effect_mode = 1;
        r.control.play(12);
        r.control.update();
        EXPECT_EQ(r.requests, (std::vector<Request>{interrupt(0x60, 0x0C0C)}));
    }
    {
        SCOPED_TRACE("reset empties the slot before the effect starts");
        Recorder r(kBeeperEffects);
        r.control.play(7);
        // reset drops the pending offer, so the update has nothing to start.
        r.control.reset();
        r.control.update();
        EXPECT_EQ(r.control.current, sound::idle);
        EXPECT_TRUE(r.requests.empty());
    }
}

TEST(SoundControl, CommandsGoToTheMusicDriver) {
    Recorder r;
    // Command words go out unchanged as ax.
    r.control.command(0x0000);
    EXPECT_TRUE(r.requests.empty());  // music off
    r.control.music_mode = 2;
    r.control.command(0x0204);
    // Mode 3 sends the command to 0x61 even though determine never set the MIDI vector.
    r.control.music_mode = 3;
    r.control.command(0x0500);
    EXPECT_EQ(r.requests, (std::vector<Request>{interrupt(0x60, 0x0204), interrupt(0x61, 0x0500)}));
}

TEST(SoundAction, DefaultIsAnEmptyFrameUpdate) {
    const sound::Action action;
    EXPECT_EQ(action.kind, sound::Action::frame_update);
    // The default kind is value 1 of the Action enum.
    EXPECT_EQ(action.kind, 1u);
    EXPECT_EQ(action.value, 0);
    EXPECT_TRUE(action.name.empty());
}

}  // namespace
}  // namespace vesk::test
