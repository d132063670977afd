/*
 * Checks the byte layout of the fixed-size pool record that `dw::pools_record` and `dw::pools`
 * build from a gameplay state and a stage program. `Game` starts a normal run, builds the gameplay
 * state from it and loads the synthetic stage program. Each test edits fields of that state and
 * compares the records taken before and after the edit. The tests cover the first and last slot of
 * every pool, including little-endian multi-byte fields and the translation of script IDs. They
 * also cover the four-byte header, the boss-ray overlay on the custom slots, and the exact
 * exception messages.
 */
#include "diagnostics/traces/demo_wire.hpp"

#include "main/main_state.hpp"
#include "main/stage_program.hpp"
#include "support/expect_throw.hpp"
#include "support/stage_writer.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vesk::test {
namespace {

namespace vp = vesk::portable;
namespace dw = vesk::portable::demo_wire;

// The constructor calls `start_normal` on `resident` before the gameplay `State` is built from it,
// and `program` is ready from its member initializer, so `record()` works as soon as construction
// ends.
struct Game {
    vp::application::State resident;
    std::unique_ptr<vp::gameplay::State> state;
    vp::stage::Program program{synthetic_stage_files(0).std};

    Game() {
        resident.start_normal(vp::application::Playchar::tarin, vp::application::ShotType{0});
        state = std::make_unique<vp::gameplay::State>(resident, vp::gameplay::Mode::ordinary, vp::player::LifeState{},
                                                     nullptr);
    }
    // `frame` goes into header bytes 0-1 (its low 16 bits); the rest of the record is read from
    // `*state` and `program`.
    std::vector<std::uint8_t> record(std::uint32_t frame = 0) const { return dw::pools_record(frame, *state, program); }
};

// A pool's first and last slot, each given a distinct value, and where the record must carry it.
struct PoolCase {
    const char* pool;
    // Applied to a fresh `Game`'s state between the baseline record and the checked record.
    std::function<void(vp::gameplay::State&)> set;
    std::vector<std::pair<std::size_t, std::uint8_t>> expected;  // record offset, byte
};

// Each slot's position is the pool offset plus the slot index times that pool's stride. The
// strides are 18 for shots, 64 for enemies, 16 for sparks, 26 for bullets and custom slots, 10 for
// circles, 20 for items, 16 for point numbers and 42 for gathers. Shots start at byte 4, right
// after the header.
TEST(DemoWire, FirstAndLastSlotOfEveryPoolLandAtTheirOffsets) {
    const Game probe;
    // Enemy script IDs are written as `original_script_offset(id)`, so ID 1 must exist.
    ASSERT_GT(probe.program.script_count, 1u);
    const std::uint32_t script_offset = probe.program.original_script_offset(1);
    // If the offset equalled the raw ID 1, the check could not tell a translated ID from an
    // untranslated one.
    ASSERT_NE(script_offset, 1u);
    // Slot 31 is the last enemy slot, at 31 * 64 bytes past the pool start.
    const std::size_t last_enemy = dw::kEnemiesOffset + 31 * 64;
    const std::size_t last_item = dw::kItemsOffset + 31 * 20;
    const std::vector<PoolCase> cases = {
        {"shots",
         [](vp::gameplay::State& g) {
             g.shots.snapshot().slots[0].state = 0x11;
             // `0x1234` goes out low byte first: 0x34 at slot byte 12, 0x12 at slot byte 13.
             g.shots.snapshot().slots[67].motion.velocity.y = 0x1234;
             g.shots.snapshot().slots[67].damage = 0x13;
         },
         {{4, 0x11}, {4 + 67 * 18 + 12, 0x34}, {4 + 67 * 18 + 13, 0x12}, {4 + 67 * 18 + 16, 0x13}}},
        {"enemies",
         [](vp::gameplay::State& g) {
             g.enemies.entities[0].state = 0x21;
             // ID `0xFFFF` is written as zero at slot bytes 22-23 rather than being translated.
             g.enemies.entities[0].script_id = 0xFFFF;
             g.enemies.entities[31].script_id = 1;
             g.enemies.entities[31].auto_fire_interval = 0x22;
             g.enemies.entities[31].spawned_left = true;
             // Signed -2 appears as the two's-complement bytes 0xFE, 0xFF at slot bytes 48-49.
             g.enemies.entities[31].bullet_template.origin.y = -2;
         },
         {{dw::kEnemiesOffset, 0x21},
          {dw::kEnemiesOffset + 22, 0},
          {dw::kEnemiesOffset + 23, 0},
          {last_enemy + 22, static_cast<std::uint8_t>(script_offset & 0xFF)},
          {last_enemy + 23, static_cast<std::uint8_t>(script_offset >> 8)},
          {last_enemy + 43, 1},
          {last_enemy + 48, 0xFE},
          {last_enemy + 49, 0xFF},
          {last_enemy + 63, 0x22}}},
        {"sparks",
         [](vp::gameplay::State& g) {
             g.sparks.slots[0].age = 0x31;
             g.sparks.slots[95].angle = 0x32;
         },
         {{dw::kSparksOffset + 1, 0x31}, {dw::kSparksOffset + 95 * 16 + 14, 0x32}}},
        {"bullets",
         [](vp::gameplay::State& g) {
             g.bullets.entities[0].state = 0x41;
             g.bullets.entities[0].pattern = 0x43;
             g.bullets.entities[439].sprite = 0x4142;
         },
         {{dw::kBulletsOffset, 0x41},
          {dw::kBulletsOffset + 14, 0x43},
          {dw::kBulletsOffset + 439 * 26 + 24, 0x42},
          {dw::kBulletsOffset + 439 * 26 + 25, 0x41}}},
        {"custom entities",
         [](vp::gameplay::State& g) {
             g.ilvane6_entities.crosses[0].state = 0x51;
             g.ilvane6_entities.crosses[0].position.x = 0x5253;
             // The circle occupies custom slot 31, right after the crosses, with `radius` at byte
             // 12 of that slot.
             g.ilvane6_entities.circle.state = 0x54;
             g.ilvane6_entities.circle.radius = 0x55;
         },
         {{dw::kCustomOffset, 0x51},
          {dw::kCustomOffset + 2, 0x53},
          {dw::kCustomOffset + 3, 0x52},
          {dw::kCustomOffset + 31 * 26, 0x54},
          {dw::kCustomOffset + 31 * 26 + 12, 0x55}}},
        {"circles",
         [](vp::gameplay::State& g) {
             g.circles.circles[0].state = 0x61;
             // Circle 15 sits at 15 * 10 = 150 bytes in, with `step` at bytes 8-9 little-endian.
             g.circles.circles[15].step = 0x6263;
         },
         {{dw::kCirclesOffset, 0x61}, {dw::kCirclesOffset + 150 + 8, 0x63}, {dw::kCirclesOffset + 150 + 9, 0x62}}},
        {"items",
         [](vp::gameplay::State& g) {
             g.items.items[0].state = 0x71;
             // In the record, `reserved1` lands at slot byte 1, `reserved2` at byte 15, `sprite`
             // at bytes 16-17 and `attracted` at byte 18, as the expected offsets below show.
             g.items.items[0].reserved1 = 0x72;  // slot byte 16
             g.items.items[31].type = vp::item::Type{6};
             g.items.items[31].attracted = true;   // slot byte 15
             g.items.items[31].reserved2 = 0x73;   // slot byte 17
             g.items.items[31].sprite = 0x0032;
         },
         {{dw::kItemsOffset, 0x71},
          {dw::kItemsOffset + 1, 0x72},
          {last_item + 14, 6},
          {last_item + 15, 0x73},
          {last_item + 16, 0x32},
          {last_item + 17, 0},
          {last_item + 18, 1},
          {last_item + 19, 0}}},
        {"point numbers",
         [](vp::gameplay::State& g) {
             g.point_numbers.entries[0].state = 0x81;
             // The last of 400 entries; `digits[3]` appears at entry byte 11.
             g.point_numbers.entries[399].digits[3] = 0x82;
             g.point_numbers.entries[399].reserved = 0x83;
         },
         {{dw::kPointNumbersOffset, 0x81},
          {dw::kPointNumbersOffset + 399 * 16 + 11, 0x82},
          {dw::kPointNumbersOffset + 399 * 16 + 15, 0x83}}},
        {"gather circles",
         [](vp::gameplay::State& g) {
             g.gathers.circles[0].state = 0x91;
             // `shrink` is the last field of the 42-byte slot, at bytes 40-41.
             g.gathers.circles[15].shrink = 0x1234;
             g.gathers.circles[15].bullet_template.spawn_mode = 0x92;
         },
         {{dw::kGathersOffset, 0x91},
          {dw::kGathersOffset + 15 * 42 + 20, 0x92},
          {dw::kGathersOffset + 15 * 42 + 40, 0x34},
          {dw::kGathersOffset + 15 * 42 + 41, 0x12}}},
    };
    for (const PoolCase& c : cases) {
        SCOPED_TRACE(c.pool);
        // A new `Game` for each case keeps the previous case's edits out of both records.
        Game game;
        const std::vector<std::uint8_t> before = game.record();
        c.set(*game.state);
        const std::vector<std::uint8_t> after = game.record();
        // The size is fixed whatever the pools hold.
        ASSERT_EQ(after.size(), dw::kPoolsRecordBytes);
        for (const auto& [offset, value] : c.expected) EXPECT_EQ(after[offset], value) << "offset " << offset;
        // Nothing else moved.
        std::size_t changed = 0;
        for (std::size_t i = 0; i < after.size(); ++i) changed += after[i] != before[i] ? 1 : 0;
        std::size_t expected_changes = 0;
        // Only expected bytes that differ from the baseline count. In the enemies case, for
        // example, bytes 22-23 may already be zero, so fewer than nine bytes change. Equality with
        // `changed` then proves that no unlisted byte moved.
        for (const auto& [offset, value] : c.expected) expected_changes += before[offset] != value ? 1 : 0;
        EXPECT_EQ(changed, expected_changes);
    }
}

// Header layout: bytes 0-1 hold the low 16 bits of the `frame` argument, and bytes 2-3 hold the
// low 16 bits of the state's update counter, little-endian.
TEST(DemoWire, HeaderCarriesFrameAndUpdateCounterAndRepeatsExactly) {
    Game game;
    const std::vector<std::uint8_t> fresh = game.record();
    ASSERT_EQ(fresh.size(), dw::kPoolsRecordBytes);
    EXPECT_EQ(fresh[2], 0);
    EXPECT_EQ(fresh[3], 0);
    game.state->frame = 0x10203;
    const std::vector<std::uint8_t> r = game.record(0x54321);
    EXPECT_EQ(r[0], 0x21);
    EXPECT_EQ(r[1], 0x43);
    // `0x10203` keeps only 0x0203, so the 0x01 is dropped; likewise `0x54321` keeps only 0x4321 in
    // bytes 0-1.
    EXPECT_EQ(r[2], 0x03);
    EXPECT_EQ(r[3], 0x02);
    // Taking the record twice gives identical bytes, so recording does not change its own output.
    EXPECT_EQ(game.record(0x54321), r);

    std::ostringstream out;
    // The stream form must write exactly the bytes that `pools_record` returns.
    dw::pools(out, 0x54321, *game.state, game.program);
    EXPECT_EQ(out.str(), std::string(r.begin(), r.end()));
}

TEST(DemoWire, ActiveStageTwoBossRaysOverlayTheFirstSixCustomSlots) {
    Game game;
    // Distinct per-slot values (0xA0 + i) make it visible which slots the overlay replaces.
    for (std::size_t i = 0; i < game.state->ilvane6_entities.crosses.size(); ++i)
        game.state->ilvane6_entities.crosses[i].state = static_cast<std::uint8_t>(0xA0 + i);
    const std::vector<std::uint8_t> plain = game.record();

    // The boss exists but `sevrin_active` is still false.
    game.state->sevrin.emplace();
    game.state->sevrin->rays[0].ray_state = 2;
    game.state->sevrin->rays[0].head.x = 0x0102;
    game.state->sevrin->rays[5].velocity.y = -1;
    // An inactive boss's rays are not shown.
    EXPECT_EQ(game.record(), plain);

    // With the flag set, rays 0-5 replace custom slots 0-5 using the same 26-byte stride.
    game.state->sevrin_active = true;
    const std::vector<std::uint8_t> r = game.record();
    const std::size_t c = dw::kCustomOffset;
    // Ray 0's `ray_state` is at slot byte 0, with byte 1 zero, and `head.x` 0x0102 is at bytes 2-3
    // low byte first.
    EXPECT_EQ(r[c], 2);
    EXPECT_EQ(r[c + 1], 0);
    EXPECT_EQ(r[c + 2], 0x02);
    EXPECT_EQ(r[c + 3], 0x01);
    EXPECT_EQ(r[c + 26], 0);  // ray 1 free, cross 1's 0xA1 hidden
    // Ray 5's `velocity.y` of -1 shows as 0xFF 0xFF at slot bytes 12-13.
    EXPECT_EQ(r[c + 5 * 26 + 12], 0xFF);
    EXPECT_EQ(r[c + 5 * 26 + 13], 0xFF);
    for (std::size_t i = c + 14; i < c + 26; ++i) EXPECT_EQ(r[i], 0) << i;
    // Slots 6 to 31 are still the stage-6 entities, and nothing outside the 156 bytes changed.
    EXPECT_EQ(r[c + 6 * 26], 0xA6);
    // Every byte outside the overlay span `[c, c + kSevrinOverlayBytes)` must match the record
    // taken without the boss.
    for (std::size_t i = 0; i < r.size(); ++i) {
        if (i >= c && i < c + dw::kSevrinOverlayBytes) continue;
        ASSERT_EQ(r[i], plain[i]) << i;
    }
}

TEST(DemoWire, FailuresKeepTheirMessages) {
    {
        Game game;
        // The flag is set while `sevrin` is never emplaced.
        game.state->sevrin_active = true;
        expect_throw_message<std::logic_error>([&] { (void)game.record(); },
                                               "active Sevrin has no custom-entity owner");
    }
    {
        Game game;
        // `script_count` is one past the last valid ID, so translating it throws.
        game.state->enemies.entities[3].script_id = static_cast<std::uint16_t>(game.program.script_count);
        expect_throw_message<std::out_of_range>([&] { (void)game.record(); }, "STD script ID");
    }
    {
        Game game;
        std::ostringstream out;
        // With `badbit` set, every write to the stream fails, so `pools` must report it.
        out.setstate(std::ios::badbit);
        expect_throw_message<std::runtime_error>([&] { dw::pools(out, 0, *game.state, game.program); },
                                                 "demo pool write failed");
    }
}

}  // namespace
}  // namespace vesk::test
