// Renders a song of the synthetic game (or of an HDI image) through the sound runtime, with FM
// effects offered at given times, to a 48 kHz stereo WAV file, or plays it on the audio device:
//   vesk-render [--hdi GAME.hdi] [--profile pmd|pmdb2|pmd86] [--rom RHYTHM.ROM] [--seconds N]
//               [--effect SECONDS:NUMBER ...] STEM (OUT.wav | --play)
// The OPNA profiles use the synthetic rhythm ROM unless --rom names one.
#include <cctype>
#include <chrono>
#include <cmath>
#include <exception>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "sound/audio_output.hpp"
#include "support/sound_render.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace pmd = vesk::portable::pmd;
namespace audio = vesk::portable::audio;
namespace vt = vesk::test;

int usage() {
    std::cerr << "usage: vesk-render [--hdi GAME.hdi] [--profile pmd|pmdb2|pmd86] [--rom RHYTHM.ROM] "
                 "[--seconds N] [--effect SECONDS:NUMBER ...] STEM (OUT.wav | --play)\n";
    return 2;
}

// Converts seconds to refresh periods, rounding to the nearest, so 10 seconds become 10e9 /
// refresh_ns refreshes; effect times and the length both use this count.
std::uint64_t frames_of(double seconds) {
    return static_cast<std::uint64_t>(std::llround(seconds * 1e9 / static_cast<double>(vt::refresh_ns)));
}

}  // namespace

int main(int argc, char** argv) {
    std::string hdi;
    std::string profile = "pmd";
    std::string rom_path;
    std::string stem;
    std::string out;
    bool play = false;
    double seconds = 10;
    std::vector<vt::EffectAt> effects;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            const bool more = i + 1 < argc;
            if (arg == "--hdi" && more) {
                hdi = argv[++i];
            } else if (arg == "--profile" && more) {
                profile = argv[++i];
            } else if (arg == "--rom" && more) {
                rom_path = argv[++i];
            } else if (arg == "--seconds" && more) {
                seconds = std::stod(argv[++i]);
                // The negated test also rejects NaN.
                if (!(seconds > 0 && seconds <= 3600)) return usage();
            } else if (arg == "--effect" && more) {
                const std::string wanted = argv[++i];
                const std::size_t colon = wanted.find(':');
                if (colon == std::string::npos) return usage();
                const int number = std::stoi(wanted.substr(colon + 1));
                if (number < 0 || number > 16) return usage();
                effects.push_back({frames_of(std::stod(wanted.substr(0, colon))), static_cast<std::uint16_t>(number)});
            } else if (arg == "--play") {
                play = true;
            } else if (!arg.empty() && arg[0] != '-' && stem.empty()) {
                stem = arg;
            } else if (!arg.empty() && arg[0] != '-' && out.empty()) {
                out = arg;
            } else {
                return usage();
            }
        }
        // Exactly one of an output file and --play must be given.
        if (stem.empty() || play == !out.empty()) return usage();
        for (char& c : stem) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

        // An empty ROM leaves the OPNA profiles on the synthetic rhythm ROM.
        const std::vector<std::uint8_t> rom = rom_path.empty() ? std::vector<std::uint8_t>{} : vt::read_bytes(rom_path);
        vt::SongRender render(hdi.empty() ? vt::synthetic_sound_files() : vt::hdi_sound_files(vt::read_bytes(hdi)),
                              vt::sound_profile(profile, rom), stem);
        const std::uint64_t frames = frames_of(seconds);
        if (!play) {
            vt::write_bytes(out, vt::wav_file(render.frames(frames, effects)));
            return 0;
        }

        // Refresh-sized blocks through the audio output, paced by the device's queue.
        std::string failure;
        // A device error is stored in `failure`, which ends the render loop and makes the exit
        // status 1.
        audio::Output output(false, [] { return audio::platform_device(); },
                             [&](const std::string& e) { failure = e; });
        render.on_block = [&](const std::vector<pmd::StereoSample>& block) {
            // Waits while this block would push the device's queue past max_queued_frames, so
            // rendering keeps pace with playback.
            while (output.device && output.device->queued_frames() + block.size() > audio::max_queued_frames)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            output.stereo(block);
        };
        // Renders one refresh per call, so each block goes through on_block as it is made and a
        // failure stops the loop at once.
        for (std::uint64_t f = 0; f < frames && failure.empty(); ++f) render.frames(1, effects);
        // The device sends only whole buffers: silence completes the last one before the wait.
        const std::uint64_t partial = output.played % audio::WaveDevice::buffer_frames;
        if (failure.empty() && partial != 0)
            output.stereo(std::vector<pmd::StereoSample>(audio::WaveDevice::buffer_frames - partial));
        // The drain wait gives up after five seconds even if frames stay queued.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (output.device && output.device->queued_frames() > 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!failure.empty()) {
            std::cerr << "vesk-render: audio output disabled: " << failure << '\n';
            return 1;
        }
        std::cout << "played " << output.played << " of " << output.offered << " frames\n";
    } catch (const std::exception& e) {
        std::cerr << "vesk-render: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
