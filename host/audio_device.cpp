/*
 * Plays 48 kHz 16-bit stereo PCM through a table of waveOut-style functions. The constructor opens
 * the device, giving it the callback and the Block's address, then prepares the 16 headers. push
 * copies frames into a staging array on the caller's thread and sends a buffer to waveOutWrite
 * each time 1,024 frames are staged. The callback runs on the system's thread, marks the buffer
 * free again and subtracts its frames from queued. The Block lives in its own allocation so that
 * close can keep it alive, by retiring it, when the driver may still hold its buffers.
 */
#include "host/audio_device.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace vesk::portable::audio {

namespace {

// Builds "call failed (WinMM N)" and appends ": reason" only when a non-empty reason is given.
std::runtime_error winmm_failure(const char* call, std::uint32_t result, const char* reason = nullptr) {
    std::string message = std::string(call) + " failed (WinMM " + std::to_string(result) + ")";
    if (reason != nullptr && *reason != '\0') message += std::string(": ") + reason;
    return std::runtime_error(message);
}

// Buffer blocks a driver may still write into after a failed close are kept
// here for the life of the process instead of being freed.
void retire(std::unique_ptr<WaveDevice::Block> block) {
    // The vector is created with new and never deleted, so exit-time destruction never frees
    // blocks a driver may still reach. The mutex serializes concurrent retires.
    static std::mutex mutex;
    static auto* kept = new std::vector<WaveDevice::Block*>();
    std::lock_guard<std::mutex> lock(mutex);
    kept->push_back(block.release());
}

// Two 16-bit channels make 4-byte frames (block_align); 48,000 × 4 gives 192,000 bytes per second.
constexpr WaveFormat output_format{format_pcm, 2, 48000, 192000, 4, 16, 0};

}  // namespace

WaveDevice::WaveDevice(const Api& api) : api_(api), buffers_(std::make_unique<Block>()) {
    for (Buffer& buffer : buffers_->buffers) buffer.free.store(true, std::memory_order_relaxed);
    const std::uint32_t opened = api_.waveOutOpen(&handle_, wave_mapper, &output_format, &WaveDevice::callback,
                                                  reinterpret_cast<std::uintptr_t>(buffers_.get()), callback_function);
    // The host's reason is fetched right away, since it describes the last open on this thread.
    if (opened != 0) {
        handle_ = nullptr;
        throw winmm_failure("waveOutOpen", opened, api_.failure_reason != nullptr ? api_.failure_reason() : nullptr);
    }
    for (std::uint32_t index = 0; index < buffer_count; ++index) {
        Buffer& buffer = buffers_->buffers[index];
        buffer.header.data = reinterpret_cast<char*>(buffer.data.data());
        buffer.header.length = buffer_bytes;
        // The callback gets the buffer back from this index.
        buffer.header.user = index;
        const std::uint32_t prepared = api_.waveOutPrepareHeader(handle_, &buffer.header, sizeof(WaveHeader));
        if (prepared != 0) {
            // The constructor is throwing, so the destructor will not run; this close is the only
            // thing that unprepares the headers already prepared and closes the handle.
            close();
            throw winmm_failure("waveOutPrepareHeader", prepared);
        }
        buffer.prepared = true;
    }
}

WaveDevice::~WaveDevice() { close(); }

void WaveDevice::close() noexcept {
    if (handle_ == nullptr) return;
    // clean records whether every step succeeded. If any did not, the buffers may still be
    // referenced.
    bool clean = api_.waveOutReset(handle_) == 0;
    for (Buffer& buffer : buffers_->buffers) {
        if (!buffer.prepared) continue;
        if (api_.waveOutUnprepareHeader(handle_, &buffer.header, sizeof(WaveHeader)) == 0) {
            buffer.prepared = false;
        } else {
            clean = false;
        }
    }
    if (api_.waveOutClose(handle_) != 0) {
        // The device is still open and may still write into the buffers.
        retire(std::move(buffers_));
        return;
    }
    handle_ = nullptr;
    // After a failed reset or unprepare, the block is retired instead of being freed by the
    // unique_ptr.
    if (!clean) retire(std::move(buffers_));
}

std::uint64_t WaveDevice::queued_frames() const {
    // buffers_ is null once retired. Example: 3 buffers in flight and 500 staged frames give 3,072
    // + 500 = 3,572.
    const std::uint64_t queued = buffers_ ? buffers_->queued.load(std::memory_order_acquire) : 0;
    return queued + staged_;
}

std::uint32_t WaveDevice::free_buffers() const {
    std::uint32_t count = 0;
    for (const Buffer& buffer : buffers_->buffers) {
        if (buffer.free.load(std::memory_order_acquire)) ++count;
    }
    return count;
}

bool WaveDevice::buffer_free(std::uint32_t index) const {
    return buffers_->buffers.at(index).free.load(std::memory_order_acquire);
}

std::uint32_t WaveDevice::push(const pmd::StereoSample* samples, std::uint64_t count) {
    if (count > max_push_frames) return 1;
    // Example: 300 staged plus 2,000 offered fill (2,300)/1,024 = 2 buffers, so at least 2 must be
    // free, or nothing is copied. max_push_frames keeps this within 16 even with 1,023 staged.
    if (free_buffers() < (count + staged_) / buffer_frames) return 1;
    if (count == 0) return 0;
    while (count > 0) {
        const std::uint64_t take = std::min(count, buffer_frames - staged_);
        std::memcpy(staging_.data() + staged_, samples, take * sizeof(pmd::StereoSample));
        staged_ += take;
        samples += take;
        count -= take;
        // A partial block stays staged for the next push.
        if (staged_ < buffer_frames) break;

        // The callback only ever frees buffers, so the free buffers counted
        // above are still free.
        std::uint32_t index = 0;
        while (!buffers_->buffers[index].free.load(std::memory_order_acquire)) ++index;
        Buffer& buffer = buffers_->buffers[index];
        std::memcpy(buffer.data.data(), staging_.data(), buffer_bytes);
        buffer.frames = buffer_frames;
        buffer.header.length = buffer_bytes;
        // The buffer is marked busy and counted before waveOutWrite, because the callback may fire
        // on its own thread as soon as the write is made. Doing it afterwards would let the
        // callback skip a buffer it sees as free, or subtract before the add.
        buffer.free.store(false, std::memory_order_relaxed);
        buffers_->queued.fetch_add(buffer_frames, std::memory_order_acq_rel);
        const std::uint32_t written = api_.waveOutWrite(handle_, &buffer.header, sizeof(WaveHeader));
        // A failed write is undone: the count is restored, the buffer is freed, and the staged
        // frames are dropped.
        if (written != 0) {
            buffers_->queued.fetch_sub(buffer_frames, std::memory_order_acq_rel);
            buffer.free.store(true, std::memory_order_release);
            staged_ = 0;
            throw winmm_failure("waveOutWrite", written);
        }
        staged_ = 0;
    }
    return 0;
}

void WaveDevice::callback(WaveHandle, std::uint32_t message, std::uintptr_t instance, std::uintptr_t param1,
                          std::uintptr_t) {
    // Only completion messages that carry both pointers count; open and close messages are
    // ignored.
    if (message != wom_done || instance == 0 || param1 == 0) return;
    auto* block = reinterpret_cast<Block*>(instance);
    const auto* header = reinterpret_cast<const WaveHeader*>(param1);
    if (header->user >= buffer_count) return;
    Buffer& buffer = block->buffers[header->user];
    // A buffer reported twice is released once: only a buffer in flight counts.
    if (buffer.free.load(std::memory_order_acquire)) return;
    // The frames are subtracted before the buffer is released, so push cannot reuse the buffer and
    // change frames first.
    block->queued.fetch_sub(buffer.frames, std::memory_order_acq_rel);
    buffer.free.store(true, std::memory_order_release);
}

std::unique_ptr<Device> platform_device(const Api& api) {
    // All six entry points are required; failure_reason may be missing.
    if (!api.waveOutOpen || !api.waveOutPrepareHeader || !api.waveOutWrite || !api.waveOutReset ||
        !api.waveOutUnprepareHeader || !api.waveOutClose) {
        throw std::invalid_argument("incomplete WinMM audio API");
    }
    return std::make_unique<WaveDevice>(api);
}

std::unique_ptr<Device> platform_device() { return platform_device(system_api()); }

}  // namespace vesk::portable::audio
