// The sound runtime: request routing, the refresh window, rendering with and without the resident
// driver, the beeper mix and the song measure.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sound/sound_runtime.hpp"
#include "support/efs_writer.hpp"
#include "support/expect_throw.hpp"
#include "support/song_assembler.hpp"

namespace vesk::test {
namespace {

namespace pmd = vesk::portable::pmd;
namespace snd = vesk::portable::sound;
using snd::Action;
using snd::Kind;
using snd::Request;

constexpr std::uint64_t kFrameNs = 17'723'227;

std::shared_ptr<snd::ResidentPmd> opn_driver() {
    return std::make_shared<snd::ResidentPmd>(snd::PmdProfile{pmd::Board::opn, 3'993'600, {}});
}

// A runtime whose sinks record every block.
struct Rig {
    explicit Rig(std::shared_ptr<snd::ResidentPmd> resident = {})
        : runtime(
              [this](const std::string& name) -> std::optional<Bytes> {
                  const auto it = files.find(name);
                  if (it == files.end()) return std::nullopt;
                  return it->second;
              },
              [this](const Action& a) { actions.push_back(a); }, [this](const Request& r) { requests.push_back(r); },
              [this](const std::vector<std::int16_t>& b) { mono.push_back(b); }, false, std::move(resident),
              [this](const std::vector<pmd::StereoSample>& b) { stereo.push_back(b); }) {}

    std::map<std::string, Bytes> files{{"pavo.efs", synthetic_efs()}};
    std::vector<Action> actions;
    std::vector<Request> requests;
    std::vector<std::vector<std::int16_t>> mono;
    std::vector<std::vector<pmd::StereoSample>> stereo;
    snd::Runtime runtime;
};

TEST(SoundRuntime, WithoutADriverRendersMonoBlocksCarryingTheRemainder) {
    Rig rig;
    const struct {
        std::size_t samples;
        std::uint64_t remainder;
    } expected[] = {{850, 714'896'000}, {851, 429'792'000}, {851, 144'688'000}, {850, 859'584'000}};
    for (const auto& e : expected) {
        rig.runtime.advance(kFrameNs);
        EXPECT_EQ(rig.mono.back().size(), e.samples);
        EXPECT_EQ(rig.runtime.mono_remainder, e.remainder);
    }
    // An empty block is handed on too.
    rig.runtime.advance(0);
    EXPECT_EQ(rig.mono.size(), 5u);
    EXPECT_TRUE(rig.mono.back().empty());
    expect_throw_message<std::out_of_range>([&] { rig.runtime.advance(1'000'000'001); },
                                            "sound refresh exceeds one second");
    EXPECT_TRUE(rig.stereo.empty());
}

TEST(SoundRuntime, RefreshWindow) {
    Rig rig;
    snd::Runtime& rt = rig.runtime;
    expect_throw_message<std::logic_error>([&] { rt.end_refresh(); }, "sound refresh was not begun");
    expect_throw_message<std::logic_error>([&] { rt.begin_refresh(1'000'000'001); }, "sound refresh admission");
    rt.begin_refresh(1'000'000'000);
    expect_throw_message<std::logic_error>([&] { rt.begin_refresh(1); }, "sound refresh admission");
    EXPECT_TRUE(rig.mono.empty());
    rt.end_refresh();
    ASSERT_EQ(rig.mono.size(), 1u);
    EXPECT_EQ(rig.mono[0].size(), 48'000u);
    EXPECT_FALSE(rt.refresh_open);

    // A window of 0 ns renders nothing.
    rt.begin_refresh(0);
    rt.end_refresh();
    EXPECT_EQ(rig.mono.size(), 1u);

    // Frame update outside a window only updates; inside one it renders the pending time first
    // and leaves the window open and empty.
    rt.handle({Action::frame_update, 0, {}});
    EXPECT_EQ(rig.mono.size(), 1u);
    rt.begin_refresh(kFrameNs);
    rt.handle({Action::frame_update, 0, {}});
    ASSERT_EQ(rig.mono.size(), 2u);
    EXPECT_EQ(rig.mono[1].size(), 850u);
    EXPECT_TRUE(rt.refresh_open);
    EXPECT_EQ(rt.pending, 0u);
    rt.end_refresh();
    EXPECT_EQ(rig.mono.size(), 2u);
    EXPECT_EQ(rig.actions.size(), 2u);

    // The guard renders at the end of its scope and drops the window while an exception unwinds.
    { snd::Refresh guard(&rt, kFrameNs); }
    EXPECT_EQ(rig.mono.size(), 3u);
    EXPECT_FALSE(rt.refresh_open);
    try {
        snd::Refresh guard(&rt, kFrameNs);
        throw std::runtime_error("frame");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(rig.mono.size(), 3u);
    EXPECT_FALSE(rt.refresh_open);
    EXPECT_EQ(rt.pending, 0u);
    { snd::Refresh none(nullptr, 5); }

    // A render failure ends the guarded frame with its message and keeps the window's time.
    rt.mono_sink = [](const std::vector<std::int16_t>&) { throw std::runtime_error("sink failed"); };
    expect_throw_message<std::runtime_error>([&] { snd::Refresh guard(&rt, 1000); }, "sink failed");
    EXPECT_TRUE(rt.refresh_open);
    EXPECT_EQ(rt.pending, 1000u);
}

TEST(SoundRuntime, RoutesRequestsToTheBeeperFirstAndTheDriverSecond) {
    Rig rig(opn_driver());
    snd::Runtime& rt = rig.runtime;
    // No EFS file loaded: the beeper answers -13.
    EXPECT_EQ(rt.consume({Kind::beep, 1, 0, {}}), std::optional<std::int32_t>(-13));
    EXPECT_EQ(rt.last_result, static_cast<std::uint32_t>(-13));
    EXPECT_EQ(rt.consume({Kind::interrupt, 0x61, 0x0900, {}}), std::nullopt);
    EXPECT_EQ(rt.unhandled, 1u);
    EXPECT_EQ(rt.consume({Kind::interrupt, 0x60, 0x0900, {}}), std::optional<std::int32_t>(0x4800));
    EXPECT_EQ(rt.last_ax, 0x4800);
    EXPECT_EQ(rig.requests.size(), 3u);

    // The driver's presence word replaces the given one: music mode 1 on the OPN board.
    EXPECT_EQ(rt.configure(2, 1, snd::no_drivers), 1);
    EXPECT_EQ(rig.requests.back(), (Request{Kind::interrupt, 0x60, 0x0901, {}}));
    EXPECT_EQ(rt.command(0x0900, 7), 0x4800);
    EXPECT_EQ(rt.command(0x0A00, 7), 0x00FF);

    // Without a driver nothing answers the interrupt and the fallback comes back.
    Rig bare;
    EXPECT_EQ(bare.runtime.configure(2, 2, snd::no_drivers), 0);
    EXPECT_EQ(bare.runtime.unhandled, 1u);
    EXPECT_EQ(bare.runtime.command(0x0900, 7), 7);

    for (const std::string& name : {std::string(), std::string("ninechars")})
        expect_throw_message<std::invalid_argument>([&] { rt.handle({Action::load, 0x0600, name}); },
                                                    "sound runtime base name");
}

TEST(SoundRuntime, BeeperMixesIntoTheDriversBlocks) {
    Rig rig(opn_driver());
    snd::Runtime& rt = rig.runtime;
    rt.configure(0, 2, snd::no_drivers);
    rt.handle({Action::load, snd::effect_file_word, "pavo"});
    ASSERT_EQ(rt.last_result, 0u);
    rt.handle({Action::play, 1, {}});
    for (int frame = 0; frame < 6; ++frame) {
        snd::Refresh guard(&rt, kFrameNs);
        rt.handle({Action::frame_update, 0, {}});
    }
    ASSERT_EQ(rig.mono.size(), rig.stereo.size());
    bool beeped = false;
    for (std::size_t b = 0; b < rig.mono.size(); ++b) {
        ASSERT_EQ(rig.mono[b].size(), rig.stereo[b].size());
        for (std::size_t i = 0; i < rig.mono[b].size(); ++i) {
            // The chip is silent: the mix is the beeper on both channels.
            EXPECT_EQ(rig.stereo[b][i].left, rig.mono[b][i]);
            EXPECT_EQ(rig.stereo[b][i].right, rig.mono[b][i]);
            beeped = beeped || rig.mono[b][i] != 0;
        }
    }
    EXPECT_TRUE(beeped);
    // Driver blocks follow the chip clock: 850 or 851 frames a refresh.
    EXPECT_EQ(rig.stereo[0].size() + rig.stereo[1].size(), 1701u);

    std::vector<pmd::StereoSample> block{{30000, -30000}, {-30000, 30000}, {100, -100}};
    snd::mix_beeper(block, {8192, -8192, -8192});
    EXPECT_EQ(block[0], (pmd::StereoSample{32767, -21808}));
    EXPECT_EQ(block[1], (pmd::StereoSample{-32768, 21808}));
    EXPECT_EQ(block[2], (pmd::StereoSample{-8092, -8292}));
}

TEST(SoundRuntime, SongMeasureRendersThePendingTimeFirst) {
    Rig bare;
    EXPECT_EQ(bare.runtime.song_measure(), std::nullopt);

    Rig rig(opn_driver());
    snd::Runtime& rt = rig.runtime;
    rig.files["one.m26"] = assemble_song(
        "part fm1\nmeasure_length 8\nvoice 0\nloop_point\nc4 8\nend\nvoices\n" + record_statement(carrier_voice(0)) + "\nbyte 0xFF\n");
    // Music off: nothing, and the window keeps its time.
    rt.configure(0, 0, snd::no_drivers);
    rt.begin_refresh(kFrameNs);
    EXPECT_EQ(rt.song_measure(), std::nullopt);
    EXPECT_EQ(rt.pending, kFrameNs);
    rt.end_refresh();

    rt.configure(1, 0, snd::no_drivers);
    rt.handle({Action::load, 0x0600, "one"});
    rt.handle({Action::command, 0x0000, {}});
    EXPECT_EQ(rt.song_measure(), std::optional<std::uint16_t>(0));
    // 8-tick measures at 16.15 ms a tick after the first at 73.85 ms: measure 3 after 0.5 s.
    for (int frame = 0; frame < 29; ++frame) {
        rt.begin_refresh(kFrameNs);
        if (frame == 28) {
            const std::size_t blocks = rig.stereo.size();
            EXPECT_EQ(rt.song_measure(), std::optional<std::uint16_t>(3));
            EXPECT_EQ(rig.stereo.size(), blocks + 1);
            EXPECT_EQ(rt.pending, 0u);
        }
        rt.end_refresh();
    }
}

}  // namespace
}  // namespace vesk::test
