#pragma once
// --resident-sound-checks DIR: the resident music driver across the life of OP, MAIN and MAINE,
// and the generated sound on its way from the sound runtime through the front end's audio output
// to a device. The device is a capturing one (`FrontendAudioDevice`) that compares every block it
// is given with the block the front end mixed; nothing reaches the host's sound output, and the
// run needs no sound hardware. The mode refuses a run that is not muted, has no resident driver
// profile (--pmd-driver none) or finds DIR in place: "resident checks need an installed profile
// and fresh muted outputs". Its own front ends run on unmuted asset copies, so that their outputs
// do build a device, always one of the factories below.
//
// In order: a transport check without the resident driver (the beeper's mono blocks doubled to
// both channels reach the device), a muted front end that must never call its factory, nine route
// cases, then the ending's measure-wait checks (measure_wait_checks.hpp).
//
// Route case m-e (stored music mode m outer, effect mode e inner, 0..2; character (m + e) mod 2):
// a first front end over a case save folder seeded with the two modes goes from OP through the
// Music Room into MAIN, keeping one resident driver; a second front end over the same folder seeds
// a finished run into the name entry and returns to a fresh OP, the driver's clock running on.
// Files in DIR/m-e: "mixed.pcm" (every stereo block of the first front end, 16-bit little-endian,
// left then right), "state.txt" ("BLOCK program generation frames" per block, "MAIN music effect
// chip-clock", "FRESH generation chip-clock case-frames"), "op.bmp", "main.bmp", "fresh-op.bmp",
// and "save/PAVO.CFG". Standard output per case:
// "RESIDENT_SOUND m-e character=c samples=n fresh_op=1 muted=1".
//
// A device error does not end the run by itself: the audio output catches it, latches failed and
// reports it through its error callback ("Audio output disabled: " on standard error); the checks
// on the failed flag and the frame counts then end the run with their own messages.

#include "diagnostics/run_title.hpp"
#include "host/audio_device.hpp"
#include "host/stereo_sample.hpp"
#include "sound/audio_output.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vesk::portable::resident_sound_checks {

inline constexpr const char* kModeGuard = "resident checks need an installed profile and fresh muted outputs";
inline constexpr const char* kDevicePieces = "frontend submitted duplicate or missing PCM frames";
inline constexpr const char* kDeviceChanged = "frontend transport changed mixed PCM";
inline constexpr const char* kMutedFactory = "muted factory reached";
inline constexpr const char* kCapturesIncomplete = "resident captures incomplete";

// What one front end's capturing device shares with the check. `block` is the last block the
// front end mixed, copied in by the check's audio hook before the output pushes it.
struct PcmCapture {
    std::vector<pmd::StereoSample> block;
    std::uint64_t pushed_frames = 0;
    std::uint64_t pushed_blocks = 0;
    std::uint32_t devices_made = 0;
    std::uint32_t devices_destroyed = 0;
};

// Accepts a push only when it is the capture's current block, whole and unchanged: "frontend
// submitted duplicate or missing PCM frames" for another length, "frontend transport changed
// mixed PCM" at the first differing sample. The block stays current after a push, so a block
// pushed twice (or never) passes here and shows only in the frame totals.
class FrontendAudioDevice final : public audio::Device {
public:
    explicit FrontendAudioDevice(PcmCapture& capture) : capture_(capture) {}
    ~FrontendAudioDevice() override;
    FrontendAudioDevice(const FrontendAudioDevice&) = delete;
    FrontendAudioDevice& operator=(const FrontendAudioDevice&) = delete;

    std::uint64_t queued_frames() const override { return 0; }
    std::uint32_t push(const pmd::StereoSample* samples, std::uint64_t count) override;

private:
    PcmCapture& capture_;
};

// Builds a FrontendAudioDevice on the capture and counts it in `devices_made`.
audio::DeviceFactory capturing_factory(PcmCapture& capture);
// Counts its call in `calls` and raises "muted factory reached".
audio::DeviceFactory muted_factory(int& calls);

void run_resident_sound_checks(const TitleRun& run, const std::filesystem::path& path);

void register_resident_sound_checks(TitleModes& modes);

}  // namespace vesk::portable::resident_sound_checks
