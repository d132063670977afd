#pragma once
// Admission of the sound's 48 kHz blocks to the host's audio device (host/audio_device.hpp).
//
// The device is created lazily, on the first block that is admitted and not empty, so a silent
// program never opens the sound hardware. A block goes to the device only whole and only when the
// device's queue, with the block, stays within 9600 frames (200 ms): otherwise it is dropped, so
// sound never lags behind the picture. The first failure (no factory, a factory that returns no
// device, any exception from the device) is latched: the device is destroyed, the error callback
// gets the text once, and every later block only counts as silenced. Nothing leaves `stereo` or
// `mono`. Beeper blocks are mono and go to both channels. Called on the window thread only.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/audio_device.hpp"
#include "host/stereo_sample.hpp"

namespace vesk::portable::audio {

inline constexpr std::uint64_t max_queued_frames = 9600;

using DeviceFactory = std::function<std::unique_ptr<Device>()>;

class Output {
public:
    Output(bool muted, DeviceFactory factory, std::function<void(const std::string&)> on_error);

    void stereo(const std::vector<pmd::StereoSample>& block);
    void mono(const std::vector<std::int16_t>& block);

    // Whether a block of `frames` may be pushed (creates the device when needed).
    bool admit(std::uint64_t frames);
    void send(const pmd::StereoSample* samples, std::uint64_t frames);
    void fail(const std::exception& e);

    bool muted = false;
    DeviceFactory factory;
    std::function<void(const std::string&)> on_error;
    std::unique_ptr<Device> device;
    std::uint64_t offered = 0;
    std::uint64_t played = 0;
    std::uint64_t silenced = 0;
    std::uint64_t dropped = 0;
    std::uint64_t creations = 0;
    bool failed = false;
    std::string error;
};

}  // namespace vesk::portable::audio
