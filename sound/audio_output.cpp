/*
 * Gates each sound block onto a host audio device that is created lazily, and keeps frame counts
 * of what was offered, played, dropped and silenced. `stereo` and `mono` run `admit` and then
 * `send` inside one try block. Any exception from either goes to `fail`, which latches the error,
 * destroys the device and turns every later block into a silenced one.
 */
#include "sound/audio_output.hpp"

#include <stdexcept>
#include <utility>

namespace vesk::portable::audio {

Output::Output(bool muted_, DeviceFactory factory_, std::function<void(const std::string&)> on_error_)
    : muted(muted_), factory(std::move(factory_)), on_error(std::move(on_error_)) {}

bool Output::admit(std::uint64_t frames) {
    // Counted before any check, so an empty block adds to `offered` but to no other tally.
    offered += frames;
    if (frames == 0) return false;
    if (muted || failed) {
        silenced += frames;
        return false;
    }
    if (frames > max_queued_frames) {
        dropped += frames;
        return false;
    }
    if (!device) {
        ++creations;
        if (!factory) throw std::runtime_error("audio output has no device factory");
        device = factory();
        if (!device) throw std::runtime_error("audio device factory returned no device");
    }
    // The block alone already fits, so this subtraction cannot wrap. With 9000 frames queued, a
    // 700-frame block is dropped, since 9600 - 700 = 8900 < 9000.
    if (max_queued_frames - frames < device->queued_frames()) {
        dropped += frames;
        return false;
    }
    return true;
}

void Output::send(const pmd::StereoSample* samples, std::uint64_t frames) {
    // A push result of 1 counts the whole block as dropped; any other result counts it as played.
    if (device->push(samples, frames) == 1) {
        dropped += frames;
    } else {
        played += frames;
    }
}

void Output::fail(const std::exception& e) {
    failed = true;
    error = e.what();
    device.reset();
    // Recomputed rather than incremented, so that a block in flight (offered but neither played
    // nor dropped) ends up counted as silenced.
    silenced = offered - played - dropped;
    if (!on_error) return;
    try {
        on_error(error);
    } catch (...) {
        // The program goes on silent whatever the report does.
    }
}

void Output::stereo(const std::vector<pmd::StereoSample>& block) {
    try {
        if (admit(block.size())) send(block.data(), block.size());
    } catch (const std::exception& e) {
        fail(e);
    } catch (...) {
        fail(std::runtime_error("audio device failure"));
    }
}

void Output::mono(const std::vector<std::int16_t>& block) {
    try {
        if (!admit(block.size())) return;
        std::vector<pmd::StereoSample> frames(block.size());
        for (std::size_t i = 0; i < block.size(); ++i) frames[i] = {block[i], block[i]};
        send(frames.data(), frames.size());
    } catch (const std::exception& e) {
        fail(e);
    } catch (...) {
        fail(std::runtime_error("audio device failure"));
    }
}

}  // namespace vesk::portable::audio
