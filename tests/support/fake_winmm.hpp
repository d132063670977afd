#pragma once
// A scripted waveOut for the audio device tests. It behaves as the system's
// does where the device relies on it (prepared headers, write order, reset
// returning every queued buffer through the callback, no close while buffers
// are queued), records every call, and can fail any call with a chosen code.
// Only one fake exists at a time; the function pointers of its api() reach it.

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "host/audio_device.hpp"

namespace vesk::test {

class FakeWaveOut {
public:
    FakeWaveOut();
    ~FakeWaveOut();
    FakeWaveOut(const FakeWaveOut&) = delete;
    FakeWaveOut& operator=(const FakeWaveOut&) = delete;

    vesk::portable::audio::Api api() const;

    // Results to give; the *_fail_at fields count calls from 0 (-1 never fails).
    std::uint32_t open_result = 0;
    int prepare_fail_at = -1;
    std::uint32_t prepare_result = 0;
    int write_fail_at = -1;
    std::uint32_t write_result = 0;
    std::uint32_t reset_result = 0;  // a failing reset returns nothing through the callback
    std::uint32_t unprepare_result = 0;
    std::uint32_t close_result = 0;

    // What the device asked for (window thread only).
    std::vector<std::string> calls;
    std::uint32_t device = 0;
    vesk::portable::audio::WaveFormat format{};
    vesk::portable::audio::WaveCallback callback = nullptr;
    std::uintptr_t instance = 0;
    std::uint32_t flags = 0;
    int prepares = 0;
    int writes = 0;
    // Protocol faults seen: a write of an unprepared or queued header, an
    // unprepare of a queued header, a close with queued buffers, a wrong size.
    int violations = 0;

    // The frames of every successful write, copied when written.
    std::vector<std::vector<vesk::portable::pmd::StereoSample>> written();
    // The frames of every completed buffer, copied when it completed ("played").
    std::vector<std::vector<vesk::portable::pmd::StereoSample>> played();
    std::size_t queued_buffers();
    // The buffer index (header user value) of each queued buffer, oldest first.
    std::vector<std::uintptr_t> queued_indices();

    // Completes the oldest queued buffer through the callback (from whichever
    // thread calls it); false when none is queued.
    bool complete_next();
    // Completes the queued buffer with the given index; false when not queued.
    bool complete_index(std::uintptr_t index);
    std::size_t complete_all();

    vesk::portable::audio::WaveHandle handle() const;

private:
    friend struct FakeWaveOutCalls;
    bool complete(std::deque<vesk::portable::audio::WaveHeader*>::iterator it, std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::deque<vesk::portable::audio::WaveHeader*> queue_;
    std::vector<std::vector<vesk::portable::pmd::StereoSample>> written_;
    std::vector<std::vector<vesk::portable::pmd::StereoSample>> played_;
};

}  // namespace vesk::test
