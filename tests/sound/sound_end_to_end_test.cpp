// The whole sound path on each profile: songs and effects loaded by name through the runtime's
// requests, the resident driver's timers and players on the chip, the filter, the 48 kHz blocks,
// and the audio output on the SDL2 device.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "sound/audio_output.hpp"
#include "support/adpcma_encoder.hpp"
#include "support/signal_analysis.hpp"
#include "support/song_assembler.hpp"
#include "support/sound_render.hpp"
#include "support/synthetic_game.hpp"
#include "support/synthetic_sound.hpp"
#include "support/temp_dir.hpp"

namespace vesk::test {
namespace {

namespace pmd = vesk::portable::pmd;
namespace snd = vesk::portable::sound;
namespace audio = vesk::portable::audio;

// Each end-to-end test runs once for every profile name passed to sound_profile.
const char* const kProfiles[] = {"pmd", "pmdb2", "pmd86"};

// Only "pmd" stores songs as .M26; the other two profiles use .M86.
std::string extension(const std::string& profile) { return profile == "pmd" ? ".M26" : ".M86"; }

// Takes the left channel only and stops at the end of the samples, so near the end it returns
// fewer than count values.
std::vector<double> left_of(const std::vector<pmd::StereoSample>& samples, std::size_t from, std::size_t count) {
    std::vector<double> out;
    for (std::size_t i = from; i < from + count && i < samples.size(); ++i) out.push_back(samples[i].left);
    return out;
}

// The files of one test song under "TEST" and the synthetic effects.
std::map<std::string, Bytes> with_song(const std::string& profile, const std::string& source) {
    // The song is stored under "TEST" with the synthetic effect file beside it, so both the song
    // "test" and effect loads find a file.
    return {{"TEST" + extension(profile), assemble_song(source)}, {"PAVO.EFC", synthetic_efc()}};
}

TEST(SoundEndToEnd, OneNoteSongSounds440HzFromTheFirstTimerBTick) {
    const std::string song =
        "part fm1\nvoice 0\nnote 0x49 255\nend\nvoices\n" + record_statement(carrier_voice(0)) + "\nbyte 0xFF\n";
    // Timer B's first expiry (16 x 256 x 72 cycles of 3,993,600 Hz) plus the filter's 127.5 chip
    // samples at 332,800 Hz.
    const double expected_onset = 294'912.0 / 3'993'600.0 + 127.5 / 332'800.0;
    for (const std::string profile : kProfiles) {
        SCOPED_TRACE(profile);
        SongRender render(with_song(profile, song), sound_profile(profile), "test");
        const std::vector<pmd::StereoSample> out = render.frames(45);
        std::size_t onset = 0;
        while (onset < out.size() && std::abs(out[onset].left) < 100) ++onset;
        ASSERT_LT(onset, out.size());
        // 0.001 s allows about 48 samples either way.
        EXPECT_NEAR(onset / 48'000.0, expected_onset, 0.001);
        for (std::size_t i = 0; i < onset; ++i) ASSERT_LT(std::abs(out[i].left), 100) << i;
        // Skips 2,400 samples (50 ms) past the onset and measures over 24,000 (half a second).
        const std::vector<double> tone = left_of(out, onset + 2400, 24'000);
        EXPECT_NEAR(zero_crossing_frequency(tone, 48'000), 440.0, 0.5);
        EXPECT_GT(peak(tone), 300.0);
        // A mid-tone sample is equal on both channels.
        EXPECT_EQ(out[onset + 5000].left, out[onset + 5000].right);
    }
}

TEST(SoundEndToEnd, AnEffectOfferedThroughPlayAndFrameUpdateIsHeard) {
    for (const std::string profile : kProfiles) {
        SCOPED_TRACE(profile);
        SongRender render(synthetic_sound_files(), sound_profile(profile), "");
        const std::vector<pmd::StereoSample> quiet = render.frames(8);
        EXPECT_LT(peak(left_of(quiet, 0, quiet.size())), 2.0);
        // Offered in frame 10, started by that frame's update, heard in the next frames.
        const std::vector<pmd::StereoSample> out = render.frames(12, {{10, 2}});
        // Blocks hold 850 or 851 samples, so this is the whole-sample average per frame.
        const std::size_t frame_samples = out.size() / 12;
        // With 8 frames already rendered, frame 10 is the third of this call, so the first three
        // frames stay quiet and the next three carry the effect.
        EXPECT_LT(peak(left_of(out, 0, 3 * frame_samples)), 2.0);
        EXPECT_GT(rms(left_of(out, 3 * frame_samples, 3 * frame_samples)), 100.0);
        // The effect is still running in the FM player after the render.
        EXPECT_EQ(render.resident->fm_player().effects.playing, 1);
    }
}

TEST(SoundEndToEnd, TheRhythmRomsBassDrumSoundsOnOpna) {
    const std::string song = "part rhythm\nrhythm_total 63\nloop_point\nplay 0\nend\npattern 0\nhit 0x0001 24\nend\n";
    const std::vector<std::uint8_t> silent_rom = build_rhythm_rom({});
    for (const std::string profile : {"pmdb2", "pmd86"}) {
        SCOPED_TRACE(profile);
        const auto level = [&](const std::vector<std::uint8_t>& rom) {
            SongRender render(with_song(profile, song), sound_profile(profile, rom), "test");
            const std::vector<pmd::StereoSample> out = render.frames(40);
            // The window starts 4,000 samples in and spans half a second.
            return tone_amplitude(left_of(out, 4000, 24'000), synthetic_bass_drum_hz, 48'000);
        };
        // Comparing with a ROM built from no samples shows that the drum's tone comes from the
        // ROM's data.
        const double drum = level(synthetic_rhythm_rom());
        const double without = level(silent_rom);
        EXPECT_GT(drum, 200.0);
        EXPECT_GT(drum, 10.0 * without);
    }
}

TEST(SoundEndToEnd, RendersRepeatExactlyAndSt00PassesMeasureTwoWithinFiveSeconds) {
    const std::map<std::string, Bytes> files = synthetic_sound_files();
    for (const std::string profile : kProfiles) {
        SCOPED_TRACE(profile);
        SongRender first(files, sound_profile(profile), "st00");
        SongRender second(files, sound_profile(profile), "st00");
        const std::vector<pmd::StereoSample> a = first.frames(60, {{20, 5}});
        // Two renders of the same files and the same effect offer must match sample for sample.
        EXPECT_EQ(a, second.frames(60, {{20, 5}}));
        EXPECT_GT(rms(left_of(a, 4800, 48'000)), 300.0);

        std::uint64_t frames = 60;
        // Renders one frame at a time until the song reaches measure 2, with 400 frames as the
        // cap.
        while (first.runtime->song_measure().value_or(0) < 2 && frames < 400) {
            first.frames(1);
            ++frames;
        }
        // The frame count times the refresh length must stay under five seconds.
        EXPECT_LT(static_cast<double>(frames) * refresh_ns, 5e9);
    }
}

TEST(SoundEndToEnd, TheSdlDevicePlaysEveryOfferedFrame) {
    // The dummy SDL driver lets the device open without audio hardware; the 1 overwrites any value
    // already set.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::vector<std::string> errors;
    audio::Output output(false, [] { return audio::platform_device(); },
                         [&](const std::string& e) { errors.push_back(e); });
    SongRender render(synthetic_sound_files(), sound_profile("pmd"), "logo");
    render.on_block = [&](const std::vector<pmd::StereoSample>& block) {
        // Offer a block only when the queue has room for it, as a display paced by the refresh does.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Waits in 2 ms steps until the block fits under the queue limit or 5 s pass, then offers
        // it either way.
        while (output.device && output.device->queued_frames() + block.size() > audio::max_queued_frames &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        output.stereo(block);
    };
    render.frames(30);
    // The message is streamed only on failure, when errors holds at least one entry.
    EXPECT_TRUE(errors.empty()) << errors.front();
    // The device was created once for the whole run.
    EXPECT_EQ(output.creations, 1u);
    EXPECT_GT(output.offered, 25'000u);
    // Every offered frame was played and none dropped, which the pacing above makes possible.
    EXPECT_EQ(output.played, output.offered);
    EXPECT_EQ(output.dropped, 0u);
}

TEST(SoundEndToEnd, RenderToolWritesTheWavOfAnHdisSong) {
    TempDir dir;
    write_bytes(dir / "game.hdi", synthetic_game().hdi());
    const std::string tool = std::string(VESK_BINARY_DIR) + "/vesk-render";
    const auto made = run_command(tool + " --hdi " + (dir / "game.hdi").string() +
                                  " --profile pmd86 --seconds 0.5 --effect 0.2:4 ST01 " + (dir / "st01.wav").string());
    ASSERT_EQ(made.status, 0) << made.err;
    SongRender render(synthetic_sound_files(), sound_profile("pmd86"), "st01");
    // The tool's 0.5 s and its effect 4 at 0.2 s must match 28 frames here, with effect 4 offered
    // in frame 11.
    const Bytes wav = wav_file(render.frames(28, {{11, 4}}));
    EXPECT_EQ(read_bytes(dir / "st01.wav"), wav);
    // 28 frames give 23,820 stereo frames of 4 bytes after the 44-byte header: 95,324 bytes.
    EXPECT_EQ(wav.size(), 44u + 4u * 23'820u);
    // A bare song name with no options exits with status 2.
    EXPECT_EQ(run_command(tool + " st01").status, 2);
    const auto missing = run_command(tool + " --play nosuch");
    EXPECT_EQ(missing.status, 1);
    // A song with no file fails with status 1 and names the resource the tool looked for.
    EXPECT_EQ(missing.err, "vesk-render: missing PMD resource: nosuch.m26\n");
}

}  // namespace
}  // namespace vesk::test
