/*
 * Tests how the front end builds the MAIN input word from the PC-98 keyboard groups, the shift key
 * and the joystick. Input comes either through a byte source, read one group at a time, or through
 * a sampler that returns a whole sample. Ports holds the settable bytes and records each operation
 * code and group read, so tests can check the read order. The later tests run a live game to check
 * when begin_main_input refreshes the word, that replay markers set it only while a source is
 * present, and that held keys move the player.
 */
#include "frontend/view_state.hpp"

#include "support/expect_throw.hpp"
#include "support/front_end_fixture.hpp"
#include "support/live_main.hpp"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <vector>

namespace vp = vesk::portable;
namespace vt = vesk::test;

namespace {

using Playchar = vp::application::Playchar;

// Emulated ports with settable bytes that record what was read.
struct Ports {
    // One byte per keyboard group 0 to 9. The reader uses at(), so any other group throws.
    std::array<std::uint8_t, 10> groups{};
    bool shift = false;
    bool joystick = false;
    // The joystick byte is active low, so 0xFF means nothing is pressed.
    std::uint8_t joystick_byte = 0xFF;
    std::vector<std::uint32_t> operations;
    std::vector<std::uint32_t> reads;

    vp::pc98_input::ByteSource source() {
        return vp::pc98_input::ByteSource{
            [this](std::uint32_t op) { operations.push_back(op); },
            [this](std::uint32_t g) {
                reads.push_back(g);
                return groups.at(g);
            },
            [this] { return shift; }, [this] { return joystick; }, [this] { return joystick_byte; }};
    }
    // The same state as one Sample for the sampler path, with shift turned into 0 or 1.
    vp::pc98_input::Sample sample() const {
        vp::pc98_input::Sample s;
        s.groups = groups;
        s.shift = shift ? 1 : 0;
        s.joystick_present = joystick;
        s.joystick = joystick_byte;
        return s;
    }
};

// A group, the mask set in its byte, and the word poll_main must return. A word of 0 means those
// bits map to nothing.
struct KeyCase {
    const char* name;
    std::uint32_t group;
    std::uint8_t mask;
    std::uint16_t word;
};

const std::vector<KeyCase>& key_cases() {
    static const std::vector<KeyCase> cases{
        {"Z", 5, 0x02, 0x0020},          {"SPACE", 6, 0x10, 0x0020},      {"X", 5, 0x04, 0x0010},
        {"up arrow", 7, 0x04, 0x0001},   {"right arrow", 7, 0x10, 0x0008}, {"keypad 7", 8, 0x04, 0x0100},
        {"keypad 9", 8, 0x10, 0x0200},   {"keypad 1", 9, 0x04, 0x0400},    {"keypad 3", 9, 0x10, 0x0800},
        {"keypad 6", 9, 0x01, 0x0008},   {"ESC", 0, 0x01, 0x1000},         {"RETURN", 3, 0x10, 0x2000},
        {"Q", 2, 0x01, 0x4000},          {"group 1", 1, 0xFF, 0x0000},     {"group 4", 4, 0xFF, 0x0000},
        {"other bit of group 5", 5, 0x01, 0x0000},
    };
    return cases;
}

}  // namespace

TEST(MainInput, EachKeyGivesItsWordBitThroughBothKindsOfSource) {
    for (const KeyCase& c : key_cases()) {
        SCOPED_TRACE(c.name);
        Ports ports;
        ports.groups[c.group] = c.mask;
        for (const bool sampled : {false, true}) {
            // Each case runs once with the byte source set and once with the sampler set.
            auto front = vt::front_end(nullptr);
            vp::pc98_input::ByteSource source = ports.source();
            vp::FrontEnd::InputSampler sampler = [&](vp::pc98_input::Operation) { return ports.sample(); };
            if (sampled) {
                front->input_sampler = &sampler;
            } else {
                front->input_source = &source;
            }
            // Argument 0 asks for a fresh read, which starts from an empty word.
            EXPECT_EQ(front->poll_main(0), c.word) << (sampled ? "sampler" : "byte source");
        }
    }
}

TEST(MainInput, TheByteSourceReadsEightGroupsInOrderThenShiftAndJoystick) {
    Ports ports;
    ports.shift = true;
    ports.joystick = true;
    ports.joystick_byte = 0xDE;  // active low: up and the first button
    auto front = vt::front_end(nullptr);
    vp::pc98_input::ByteSource source = ports.source();
    front->input_source = &source;
    std::vector<vp::pc98_input::Observation> seen;
    std::function<void(const vp::pc98_input::Observation&)> observer = [&](const vp::pc98_input::Observation& o) {
        seen.push_back(o);
    };
    front->input_observer = &observer;
    // The prior word 0x0004 is dropped by the fresh read, as the observation's before and after
    // show.
    front->main_input = 0x0004;
    const std::uint32_t value = front->poll_main(0);
    // The low 16 bits hold the word (0x21 from the joystick), bit 16 carries shift, and nothing
    // reaches bits 24 and up.
    EXPECT_EQ(value, 0x10021u);
    EXPECT_EQ(value >> 24, 0u);
    // Groups 1 and 4 are never read.
    EXPECT_EQ(ports.reads, (std::vector<std::uint32_t>{7, 9, 8, 5, 2, 0, 3, 6}));
    // A single operation, code 0, for the one fresh read.
    EXPECT_EQ(ports.operations, std::vector<std::uint32_t>{0});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].operation, 0u);
    EXPECT_EQ(seen[0].before, (vp::pc98_input::Snapshot{0x0004, 0}));
    EXPECT_EQ(seen[0].after, (vp::pc98_input::Snapshot{0x0021, 1}));
    EXPECT_TRUE(seen[0].sample.joystick_present);
    EXPECT_EQ(seen[0].sample.joystick, 0xDE);
    EXPECT_EQ(seen[0].sample.shift, 1);

    // An absent joystick leaves the low bits to the keyboard and is recorded as 0xFF.
    ports.joystick = false;
    ports.groups[5] = 0x04;
    // With the joystick absent, the 0x04 bit of group 5 gives 0x10, and shift is still in bit 16.
    EXPECT_EQ(front->poll_main(0), 0x10010u);
    EXPECT_FALSE(seen.back().sample.joystick_present);
    EXPECT_EQ(seen.back().sample.joystick, 0xFF);
    front->input_source = nullptr;
    front->input_observer = nullptr;
}

TEST(MainInput, AFurtherReadKeepsTheWordAFreshReadDropsIt) {
    for (const bool sampled : {false, true}) {
        SCOPED_TRACE(sampled ? "sampler" : "byte source");
        Ports ports;
        auto front = vt::front_end(nullptr);
        vp::pc98_input::ByteSource source = ports.source();
        vp::FrontEnd::InputSampler sampler = [&](vp::pc98_input::Operation) { return ports.sample(); };
        if (sampled) {
            front->input_sampler = &sampler;
        } else {
            front->input_source = &source;
        }
        ports.groups[7] = 0x04;  // up
        EXPECT_EQ(front->poll_main(0), 0x0001u);
        ports.groups[7] = 0;
        ports.groups[5] = 0x02;  // Z
        // A further read ORs Z's 0x20 into the up bit 0x01 kept from before.
        EXPECT_EQ(front->poll_main(1), 0x0021u);
        // A fresh read drops up, so only Z remains.
        EXPECT_EQ(front->poll_main(0), 0x0020u);
        // The snapshot callable keeps bits 0 to 23.
        ports.shift = true;
        EXPECT_EQ(front->main_poll()(1), (vp::pc98_input::Snapshot{0x0020, 1}));
    }
}

TEST(MainInput, APollWithoutASourceFails) {
    auto front = vt::front_end(nullptr);
    vt::expect_throw_message<std::runtime_error>([&] { front->poll_main(0); }, "MAIN input source missing");
}

TEST(MainInput, TheRefreshReadsOnlyInLiveMainBetweenTheGamesOwnReads) {
    vt::LiveMain m;
    m.start_normal(Playchar::tarin);
    vp::FrontEnd& f = *m.front;
    Ports ports;
    vp::pc98_input::ByteSource source = ports.source();
    f.input_source = &source;

    // The first refresh makes one fresh and one further read before the game's own fresh read.
    f.begin_main_input();
    EXPECT_EQ(ports.operations, (std::vector<std::uint32_t>{0, 1}));
    EXPECT_TRUE(f.main_input_primed && f.main_input_polled);
    // A second refresh before the game has read does nothing.
    f.begin_main_input();
    EXPECT_EQ(ports.operations.size(), 2u);
    // The game's read through its provider starts a fresh word and allows the next further read.
    ports.groups[5] = 0x02;
    const std::optional<vp::pc98_input::Snapshot> read = f.game->input_override();
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->word, 0x0020);
    // The game's read clears main_input_polled, so the next refresh runs again.
    EXPECT_FALSE(f.main_input_polled);
    f.begin_main_input();
    EXPECT_EQ(ports.operations, (std::vector<std::uint32_t>{0, 1, 0, 1}));

    struct Case {
        const char* name;
        std::function<void(vp::FrontEnd&)> block;
        std::function<void(vp::FrontEnd&)> unblock;
    };
    const std::vector<Case> cases{
        {"fade", [](vp::FrontEnd& x) { x.fade.emplace(10); }, [](vp::FrontEnd& x) { x.fade.reset(); }},
        {"another screen", [](vp::FrontEnd& x) { x.screen = 7; }, [](vp::FrontEnd& x) { x.screen = 2; }},
        {"next stage", [](vp::FrontEnd& x) { x.game->next_stage_ready = true; },
         [](vp::FrontEnd& x) { x.game->next_stage_ready = false; }},
        {"all clear", [](vp::FrontEnd& x) { x.game->final_clear_ready = true; },
         [](vp::FrontEnd& x) { x.game->final_clear_ready = false; }},
        {"ending", [](vp::FrontEnd& x) { x.game->ending_ready = true; },
         [](vp::FrontEnd& x) { x.game->ending_ready = false; }},
        {"score route", [](vp::FrontEnd& x) { x.game->score_route_ready = true; },
         [](vp::FrontEnd& x) { x.game->score_route_ready = false; }},
        {"Extra end", [](vp::FrontEnd& x) { x.game->extra_end_ready = true; },
         [](vp::FrontEnd& x) { x.game->extra_end_ready = false; }},
        {"no source", [](vp::FrontEnd& x) { x.input_source = nullptr; },
         [&](vp::FrontEnd& x) { x.input_source = &source; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that, unless blocked, the refresh would read.
        f.main_input_polled = false;
        ports.operations.clear();
        c.block(f);
        f.begin_main_input();
        EXPECT_TRUE(ports.operations.empty());
        c.unblock(f);
        f.begin_main_input();
        // Once unblocked, only the further read (operation 1) happens, since the word is already
        // primed.
        EXPECT_EQ(ports.operations, std::vector<std::uint32_t>{1});
    }

    // Without a source the game's provider answers nothing and MAIN takes the host word.
    f.input_source = nullptr;
    EXPECT_FALSE(f.game->input_override().has_value());
}

TEST(MainInput, ReplayMarkersSetTheWordOnlyWithASource) {
    vt::LiveMain m;
    m.start_normal(Playchar::tarin);
    vp::FrontEnd& f = *m.front;
    f.game->demo_sample_hook(vp::pc98_input::Snapshot{0x0021, 1});
    // Without a source the marker leaves the word at 0.
    EXPECT_EQ(f.main_input, 0);
    Ports ports;
    vp::pc98_input::ByteSource source = ports.source();
    f.input_source = &source;
    f.game->demo_sample_hook(vp::pc98_input::Snapshot{0x0021, 1});
    EXPECT_EQ(f.main_input, 0x0021);
    // The marker's second value lands in main_input_extra.
    EXPECT_EQ(f.main_input_extra, 1);
    f.input_source = nullptr;
}

TEST(MainInput, AGameFedThroughAByteSourcePlaysTheKeysOfTheMatrix) {
    vt::LiveMain m;
    m.start_normal(Playchar::tarin);
    vp::FrontEnd& f = *m.front;
    Ports ports;
    vp::pc98_input::ByteSource source = ports.source();
    f.input_source = &source;
    ports.groups[7] = 0x08;  // left arrow
    const std::int16_t x = f.game->movement.motion.current.x;
    // Twenty frames with left held must move the player left.
    for (int i = 0; i < 20; ++i) f.advance(0, false);
    EXPECT_LT(f.game->movement.motion.current.x, x);
    f.input_source = nullptr;
}
