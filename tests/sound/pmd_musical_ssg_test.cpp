#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sound/pmd_musical_ssg.hpp"
#include "support/expect_throw.hpp"
#include "support/pmd_rig.hpp"

namespace vesk::test {
namespace {

namespace pmd = vesk::portable::pmd;
using pmd::Board;
using pmd::SsgWrite;
using Values = std::vector<int>;

// The value written to SSG register `reg` in each of n ticks, -1 for a tick without one.
Values per_tick(PlayerRig& rig, std::uint8_t reg, int n) {
    Values out;
    for (int t = 0; t < n; ++t) {
        rig.ticks();
        const auto v = written(rig.ssg_writes, reg);
        out.push_back(v.empty() ? -1 : v.back());
    }
    return out;
}

TEST(PmdMusicalSsg, NotesGiveRoundedTonePeriods) {
    const struct {
        std::uint8_t note;
        std::uint16_t period;
    } cases[] = {
        {0x00, 3816}, {0x0B, 2022}, {0x19, 1135},  // 2269 >> 1, plus bit 0
        {0x49, 142},                               // 2269 >> 4 = 141, plus 1 for bit 3: 439.4 Hz
        {0x40, 239}, {0x7B, 16},                   // 2022 >> 7 = 15, plus bit 6
    };
    for (const auto& c : cases) EXPECT_EQ(pmd::MusicalSsg::frequency(c.note), c.period) << int{c.note};
    EXPECT_THROW(pmd::MusicalSsg::frequency(0x4C), std::out_of_range);
    PlayerRig rig("part ssg2\nnote 0x49 8\nend");
    rig.ticks();
    EXPECT_EQ(written(rig.ssg_writes, 2), std::vector<std::uint8_t>{142});
    EXPECT_EQ(written(rig.ssg_writes, 3), std::vector<std::uint8_t>{0});
    EXPECT_EQ(written(rig.ssg_writes, 9), std::vector<std::uint8_t>{8});  // volume 8 at start
    EXPECT_EQ(rig.ssg_writes.back(), (SsgWrite{7, 0xBF & ~0x02}));        // tone B on, key on last
}

TEST(PmdMusicalSsg, NormalEnvelopeAttacksDecaysAndReleases) {
    // AL 2, DD -3, SR 1, RR 1 at volume 12: 12, then 9 from the second tick after the note, then
    // one less each tick; at key-off (gate 6: the 5th tick) the level falls by one a tick to -15.
    PlayerRig rig("part ssg1\nenvelope 2 -3 1 1\nvolume 12\ngate 6\nc4 10\nend");
    EXPECT_EQ(per_tick(rig, 8, 8), (Values{12, -1, 9, 8, 7, 6, 5, 4}));
    EXPECT_EQ(rig.fm.ssg.parts[0].envelope.stage, 2);  // keyed off in the 5th tick
    per_tick(rig, 8, 20);
    EXPECT_EQ(rig.fm.ssg.parts[0].envelope.level, -15);
    EXPECT_EQ(written(rig.ssg_writes, 8), std::vector<std::uint8_t>{});  // stays silent
}

TEST(PmdMusicalSsg, ExtendedEnvelopeStepsByItsRates) {
    // AR 31 from AL 0 adds 15 at the note; DR 31 then falls to SL 14 on the next tick.
    PlayerRig rig("part ssg1\nssg_envelope 31 31 0 0x1F 0\nvolume 15\nc4 10\nend");
    EXPECT_EQ(per_tick(rig, 8, 3), (Values{15, 14, -1}));
    const pmd::SsgEnvelope& e = rig.fm.ssg.parts[0].envelope;
    EXPECT_TRUE(e.extended());
    EXPECT_EQ(e.ext_stage, 3);
    EXPECT_EQ(e.level, 14);

    // A positive counter moves the level by its size every tick; a negative one waits.
    pmd::SsgEnvelope slow;
    slow.stage = 255;
    slow.ar() = 14;  // counter -2: up by one every third tick
    slow.sl() = 0;
    pmd::MusicalSsg::start_envelope(slow);
    EXPECT_EQ(slow.level, 0);
    EXPECT_FALSE(pmd::MusicalSsg::envelope(slow, 2));
    EXPECT_TRUE(pmd::MusicalSsg::envelope(slow, 1));
    EXPECT_EQ(slow.level, 1);
    // Switching kinds keeps the other kind's bytes: 0xF0 after 0xCD starts from release at -15.
    PlayerRig both("part ssg1\nssg_envelope 31 0 0 0 0\nenvelope 0 0 0 0\nc4 4\nend");
    both.ticks();
    EXPECT_FALSE(both.fm.ssg.parts[0].envelope.extended());
}

TEST(PmdMusicalSsg, MasterAttenuationFadeAndOneShotVolume) {
    const struct {
        const char* source;
        std::uint8_t fade;
        Values values;
    } cases[] = {
        {"mask 0xFD 128; volume 15; c4 2; c4 2", 0, {7, -1, 7}},
        {"mask 0xFC 64; mask 0xFC 64; volume 15; c4 2", 0, {7}},
        {"mask 0xFD 128; mask 0xFC 0; volume 15; c4 2", 0, {15}},
        {"volume 15; c4 2", 255, {0}},
        {"volume 15; c4 2", 128, {7}},
        {"volume 14; volume_once_add 3; c4 2; c4 2", 0, {15, -1, 14}},  // the next note only
        {"volume 5; volume_once_sub 9; c4 2; c4 2", 0, {0, -1, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        PlayerRig rig(std::string("part ssg1\n") + c.source + "\nend");
        rig.fm.sequence.state.fade_level = c.fade;
        EXPECT_EQ(per_tick(rig, 8, static_cast<int>(c.values.size())), c.values);
    }
}

TEST(PmdMusicalSsg, GateKeysOffWhenTheTicksLeftFallToIt) {
    // Gate 2, length 10: off in the step where the length was 3 before counting down (tick 9).
    PlayerRig rig("part ssg1\ngate 2\nc4 10\nd4 4\nend");
    rig.ticks(8);
    EXPECT_EQ(rig.fm.ssg.parts[0].key_state, 0);
    rig.ticks();
    EXPECT_EQ(rig.fm.ssg.parts[0].key_state, 255);
    EXPECT_EQ(rig.fm.ssg.parts[0].envelope.stage, 2);
}

TEST(PmdMusicalSsg, DetuneIsPlainOrProportionalAndClamped) {
    const struct {
        std::uint16_t period;
        std::int16_t detune;
        bool proportional;
        std::uint16_t expected;
    } cases[] = {
        {1000, 5, false, 995}, {1000, 1, true, 999}, {1000, -1, true, 1002}, {1000, 0, true, 1000},
        {4090, -20, false, 4095},                      // past 4095: 0xFF, 0x0F
        {10, 20, false, 0},                            // below 0
        {30000, 10000, true, 4095},                    // the product wraps at 32 bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.period << " by " << c.detune);
        PlayerRig rig("part ssg1\nrest 8\nend");
        rig.fm.ssg.parts[0].period = c.period;
        rig.fm.ssg.parts[0].modes = c.proportional ? pmd::ssg_mode_proportional : 0;
        rig.part(6).detune = c.detune;
        rig.ssg_writes.clear();
        rig.fm.ssg.pitch(0);
        EXPECT_EQ(rig.ssg_writes, (std::vector<SsgWrite>{{0, static_cast<std::uint8_t>(c.expected & 0xFF)},
                                                         {1, static_cast<std::uint8_t>(c.expected >> 8)}}));
    }
}

TEST(PmdMusicalSsg, PortamentoSlidesThePeriod) {
    // c4 (239) to c5 (119) in 4 ticks: -120 = 4 x -30; the next note on the fifth tick.
    PlayerRig rig("part ssg1\nportamento c4 c5 4\nd4 4\nend");
    EXPECT_EQ(per_tick(rig, 0, 5), (Values{239, 209, 179, 149, 213}));
    expect_throw_message<std::invalid_argument>([] { PlayerRig("part ssg1\nportamento c4 c5 0\nend").ticks(); },
                                                "SSG zero portamento duration");
}

TEST(PmdMusicalSsg, NoiseCommandsClampThePeriod) {
    const struct {
        const char* source;
        std::uint8_t noise;
    } cases[] = {
        {"noise 3; noise_add -5", 0}, {"noise_add 40", 31}, {"noise 3; noise_add 4", 7}, {"noise 40", 40},
    };
    for (const auto& c : cases) {
        PlayerRig rig(std::string("part ssg1\n") + c.source + "\nrest 4\nend");
        rig.ticks();
        EXPECT_EQ(rig.fm.ssg.noise, c.noise) << c.source;
    }
    // A note writes the noise period it asks for once; tone and noise enables follow `mix`.
    PlayerRig rig("part ssg2\nnoise 9\nmix 0x10\nc4 2\nc4 2\nend");
    rig.ticks();
    EXPECT_EQ(written(rig.ssg_writes, 6), std::vector<std::uint8_t>{9});
    EXPECT_EQ(written(rig.ssg_writes, 7), std::vector<std::uint8_t>{0xBF & ~0x10});  // noise B only
    rig.ticks(2);
    EXPECT_TRUE(written(rig.ssg_writes, 6).empty());
}

TEST(PmdMusicalSsg, MixerKeepsChannelCWhileAnEffectRuns) {
    PlayerRig rig("part ssg1\nrest 1\nc4 8\nend\npart ssg2\nssg_effect 12\nrest 8\nend");
    rig.ticks();
    const std::uint8_t effect_bits = rig.fm.ssg.registers[7] & 0x24;
    ASSERT_NE(rig.fm.sequence.ssg_effects.priority, 0);
    rig.ticks();
    const std::uint8_t mixer = written(rig.ssg_writes, 7).back();
    EXPECT_EQ(mixer & 0x24, effect_bits);
    EXPECT_EQ(mixer & 0x09, 0x08);  // tone A on, noise A off
    rig.ssg_writes.clear();
    rig.fm.stop(pmd::StopReason::command);
    EXPECT_EQ(written(rig.ssg_writes, 7), std::vector<std::uint8_t>{static_cast<std::uint8_t>(effect_bits | 0x9B)});
    EXPECT_EQ(rig.fm.sequence.ssg_effects.registers[7], effect_bits | 0x9B);
}

TEST(PmdMusicalSsg, VolumeLfoAndTieAndMask) {
    // LFO A on volume, square depth 2: the level alternates around the volume.
    PlayerRig rig("part ssg1\nvolume 10\nlfo_a_shape 2\nlfo_a 0 1 1 2\nlfo_a_switch 2\nc4 8\nend");
    EXPECT_EQ(per_tick(rig, 8, 4), (Values{12, 8, 12, 8}));
    // 0xC0 1 turns the part's tone and noise off at once.
    PlayerRig masked("part ssg3\nc4 2\nmask 1\nc4 2\nend");
    masked.ticks(3);
    EXPECT_EQ(written(masked.ssg_writes, 7), (std::vector<std::uint8_t>{0xBB, 0xBF}));
    // A tie holds the envelope: the tied note goes on from -1 instead of restarting at 0.
    PlayerRig tied("part ssg1\nenvelope 0 0 1 0\nvolume 10\nc4 2\ntie\nd4 2\nend");
    tied.ticks(3);
    EXPECT_EQ(tied.fm.ssg.parts[0].envelope.level, -1);
}

TEST(PmdMusicalSsg, RefusalsAndRegisterBounds) {
    pmd::Sequence sequence;
    pmd::MusicalSsg ssg(sequence);
    const pmd::Event bad{pmd::Kind::command, 6, 0, 0x90, {}};
    expect_throw_message<std::invalid_argument>([&] { ssg.command(0, bad); }, "unrecovered musical SSG command 144");
    EXPECT_THROW(ssg.write(14, 0), std::out_of_range);
    EXPECT_THROW(ssg.mirror(14, 0), std::out_of_range);
    EXPECT_THROW(ssg.effect_write(SsgWrite{14, 0}), std::out_of_range);
    EXPECT_THROW(ssg.command(0, pmd::Event{pmd::Kind::command, 6, 0, 0xF2, {1, 2}}), std::out_of_range);
    ssg.parts[0].flags = pmd::lfo_a_pitch;
    EXPECT_THROW(ssg.prepare(0, 0x40), std::bad_function_call);
    // 0xEF above register 13 is not the SSG's: the FM side writes it.
    PlayerRig rig("part ssg1\nwrite_register 14 5\nrest 2\nend");
    rig.ticks();
    EXPECT_TRUE(rig.ssg_writes.empty());
    EXPECT_EQ(rig.fm_writes, (std::vector<pmd::FmWrite>{{0, 14, 5}}));
}

}  // namespace
}  // namespace vesk::test
