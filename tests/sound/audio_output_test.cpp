// Admission of sound blocks to the audio device, on a fake device.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "sound/audio_output.hpp"

namespace vesk::test {
namespace {

namespace audio = vesk::portable::audio;
namespace pmd = vesk::portable::pmd;

// Answers queued_frames from the shared Log and copies each pushed block into log.pushes. A push
// returns log.answer, or throws when throw_on_push is set. Tests change the Log between calls to
// steer the device.
struct FakeDevice final : audio::Device {
    struct Log {
        std::uint64_t queued = 0;
        std::uint32_t answer = 0;
        bool throw_on_push = false;
        std::vector<std::vector<pmd::StereoSample>> pushes;
    };
    explicit FakeDevice(Log& log_) : log(log_) {}
    std::uint64_t queued_frames() const override { return log.queued; }
    std::uint32_t push(const pmd::StereoSample* samples, std::uint64_t count) override {
        if (log.throw_on_push) throw std::runtime_error("device lost");
        log.pushes.emplace_back(samples, samples + count);
        return log.answer;
    }
    Log& log;
};

// Wires an Output to a factory that builds a FakeDevice on log, or returns nullptr when
// null_device is set. The reporter records each message and then throws, so a failing reporter is
// covered too. log and errors are declared before output, so they are built first.
struct Rig {
    explicit Rig(bool muted = false, bool null_device = false)
        : output(
              muted,
              [this, null_device]() -> std::unique_ptr<audio::Device> {
                  if (null_device) return nullptr;
                  return std::make_unique<FakeDevice>(log);
              },
              [this](const std::string& e) {
                  errors.push_back(e);
                  throw std::runtime_error("the report fails too");
              }) {}
    FakeDevice::Log log;
    std::vector<std::string> errors;
    audio::Output output;
};

std::vector<pmd::StereoSample> frames(std::size_t n) { return std::vector<pmd::StereoSample>(n, {1, -1}); }

TEST(AudioOutput, EmptyAndMutedBlocksOnlyCount) {
    Rig rig;
    // Empty blocks add nothing to offered and never call the factory. The device is only made for
    // a non-empty block.
    rig.output.stereo({});
    rig.output.mono({});
    EXPECT_EQ(rig.output.offered, 0u);
    EXPECT_EQ(rig.output.creations, 0u);
    EXPECT_EQ(rig.output.device, nullptr);

    Rig muted(true);
    muted.output.stereo(frames(850));
    EXPECT_EQ(muted.output.offered, 850u);
    EXPECT_EQ(muted.output.silenced, 850u);
    EXPECT_EQ(muted.output.creations, 0u);
}

TEST(AudioOutput, AdmitsWholeBlocksWithinTheQueueLimit) {
    Rig rig;
    audio::Output& out = rig.output;
    // Too large: dropped before any device exists.
    out.stereo(frames(9601));
    EXPECT_EQ(out.dropped, 9601u);
    EXPECT_EQ(out.creations, 0u);
    // 9600 frames only into an empty queue.
    rig.log.queued = 1;
    // The 9600-frame limit counts frames already queued, so 1 + 9600 is over it. The block is
    // dropped, but the device is created so that its queue can be read.
    out.stereo(frames(9600));
    EXPECT_EQ(out.creations, 1u);
    EXPECT_EQ(out.dropped, 9601u + 9600u);
    rig.log.queued = 0;
    out.stereo(frames(9600));
    EXPECT_EQ(out.played, 9600u);
    // With 8000 queued: 1600 fits, 1601 does not.
    rig.log.queued = 8000;
    out.stereo(frames(1600));
    out.stereo(frames(1601));
    // 9600 + 1600 = 11200 frames played.
    EXPECT_EQ(out.played, 11'200u);
    EXPECT_EQ(out.dropped, 9601u + 9600u + 1601u);
    EXPECT_EQ(rig.log.pushes.size(), 2u);
    // A push answering 1 is a drop, and the output keeps working.
    rig.log.queued = 0;
    rig.log.answer = 1;
    out.stereo(frames(10));
    EXPECT_EQ(out.dropped, 9601u + 9600u + 1601u + 10u);
    rig.log.answer = 0;
    // Mono blocks go to both channels.
    out.mono({5, -7});
    ASSERT_EQ(rig.log.pushes.back().size(), 2u);
    EXPECT_EQ(rig.log.pushes.back()[0], (pmd::StereoSample{5, 5}));
    EXPECT_EQ(rig.log.pushes.back()[1], (pmd::StereoSample{-7, -7}));
    EXPECT_EQ(out.played, 11'202u);
    EXPECT_EQ(out.creations, 1u);
    EXPECT_FALSE(out.failed);
    EXPECT_TRUE(rig.errors.empty());
}

TEST(AudioOutput, FirstFailureSilencesForGood) {
    Rig none(false, true);
    // A factory that returns nothing is tried once, so creations stays 1. The error is recorded
    // once even though the reporter throws, and every later frame, 850 + 851, counts as silenced.
    none.output.stereo(frames(850));
    none.output.mono(std::vector<std::int16_t>(851));
    EXPECT_TRUE(none.output.failed);
    EXPECT_EQ(none.output.error, "audio device factory returned no device");
    EXPECT_EQ(none.errors, std::vector<std::string>{"audio device factory returned no device"});
    EXPECT_EQ(none.output.creations, 1u);
    EXPECT_EQ(none.output.silenced, 1701u);

    // With no factory the error is set but no reporter is called, since none is given.
    audio::Output bare(false, {}, {});
    bare.stereo(frames(3));
    EXPECT_EQ(bare.error, "audio output has no device factory");
    EXPECT_EQ(bare.silenced, 3u);

    Rig lost;
    lost.output.stereo(frames(100));
    lost.log.throw_on_push = true;
    // The throwing push releases the device. Its 50 frames and the next 20 are silenced, so played
    // stays at the first 100 and offered reaches 170.
    lost.output.stereo(frames(50));
    lost.output.stereo(frames(20));
    EXPECT_TRUE(lost.output.failed);
    EXPECT_EQ(lost.output.device, nullptr);
    EXPECT_EQ(lost.errors, std::vector<std::string>{"device lost"});
    EXPECT_EQ(lost.output.played, 100u);
    EXPECT_EQ(lost.output.silenced, 70u);
    EXPECT_EQ(lost.output.offered, 170u);
}

}  // namespace
}  // namespace vesk::test
