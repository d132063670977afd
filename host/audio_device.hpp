#pragma once
// The sink for the 48 kHz stereo blocks the sound renders, and its waveOut
// implementation. The waveOut entry points come in as a record of function
// pointers, filled with the system's functions or with a substitute.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "host/stereo_sample.hpp"

namespace vesk::portable::audio {

class Device {
public:
    virtual ~Device() = default;
    // Frames accepted and not yet played.
    virtual std::uint64_t queued_frames() const = 0;
    // Offers count frames: 0 accepted, 1 dropped (nothing taken).
    virtual std::uint32_t push(const pmd::StereoSample* samples, std::uint64_t count) = 0;
};

// The waveOut surface the device needs, with this program's own types. A header
// has the layout of the system's wave header (48 bytes on 64-bit hosts).
struct WaveOut;
using WaveHandle = WaveOut*;

struct WaveHeader {
    char* data;
    std::uint32_t length;
    std::uint32_t recorded;
    std::uintptr_t user;
    std::uint32_t flags;
    std::uint32_t loops;
    WaveHeader* next;
    std::uintptr_t reserved;
};
static_assert(sizeof(void*) != 8 || sizeof(WaveHeader) == 48);

struct WaveFormat {
    std::uint16_t format_tag;
    std::uint16_t channels;
    std::uint32_t samples_per_second;
    std::uint32_t bytes_per_second;
    std::uint16_t block_align;
    std::uint16_t bits_per_sample;
    std::uint16_t extra_size;
};

// The completion callback: handle, message, instance value, two message parameters.
using WaveCallback = void (*)(WaveHandle, std::uint32_t, std::uintptr_t, std::uintptr_t, std::uintptr_t);

inline constexpr std::uint32_t wave_mapper = 0xFFFFFFFFu;
inline constexpr std::uint32_t callback_function = 0x00030000u;
inline constexpr std::uint32_t wom_open = 0x3BB;
inline constexpr std::uint32_t wom_close = 0x3BC;
inline constexpr std::uint32_t wom_done = 0x3BD;
inline constexpr std::uint16_t format_pcm = 1;
inline constexpr std::uint32_t header_done = 0x01;
inline constexpr std::uint32_t header_prepared = 0x02;
inline constexpr std::uint32_t header_in_queue = 0x10;

struct Api {
    std::uint32_t (*waveOutOpen)(WaveHandle* handle, std::uint32_t device, const WaveFormat* format,
                                 WaveCallback callback, std::uintptr_t instance, std::uint32_t flags);
    std::uint32_t (*waveOutPrepareHeader)(WaveHandle handle, WaveHeader* header, std::uint32_t size);
    std::uint32_t (*waveOutWrite)(WaveHandle handle, WaveHeader* header, std::uint32_t size);
    std::uint32_t (*waveOutReset)(WaveHandle handle);
    std::uint32_t (*waveOutUnprepareHeader)(WaveHandle handle, WaveHeader* header, std::uint32_t size);
    std::uint32_t (*waveOutClose)(WaveHandle handle);
    // The host's own words for why the last waveOutOpen on this thread failed (SDL's reason for a
    // missing driver or device), or null: WinMM has none beyond its code. May itself be null.
    const char* (*failure_reason)();
};

// The host's own waveOut functions (WinMM on Windows, an SDL2 substitute elsewhere).
Api system_api();

// The waveOut device: 16 buffers of 1,024 frames, filled on the caller's thread
// and released by the completion callback on the system's callback thread.
class WaveDevice final : public Device {
public:
    static constexpr std::uint32_t buffer_count = 16;
    static constexpr std::uint64_t buffer_frames = 1024;
    static constexpr std::uint32_t buffer_bytes = 4096;
    static constexpr std::uint64_t max_push_frames = 16384;

    struct Buffer {
        WaveHeader header;
        std::array<std::uint8_t, buffer_bytes> data;
        std::atomic<bool> free;
        std::uint64_t frames;
        bool prepared;
    };
    // One allocation shared with the callback: the buffers, then the frames
    // handed to the device and not yet reported done.
    struct Block {
        std::array<Buffer, buffer_count> buffers;
        std::atomic<std::uint64_t> queued;
    };

    // Opens the device: "waveOutOpen failed (WinMM N)", followed by ": " and the host's reason
    // when `failure_reason` gives one, or "waveOutPrepareHeader failed (WinMM N)" (runtime error).
    explicit WaveDevice(const Api& api);
    ~WaveDevice() override;
    WaveDevice(const WaveDevice&) = delete;
    WaveDevice& operator=(const WaveDevice&) = delete;

    std::uint64_t queued_frames() const override;
    std::uint32_t push(const pmd::StereoSample* samples, std::uint64_t count) override;

    static void callback(WaveHandle handle, std::uint32_t message, std::uintptr_t instance, std::uintptr_t param1,
                         std::uintptr_t param2);

    WaveHandle handle() const { return handle_; }
    std::uint64_t staged() const { return staged_; }
    std::uint32_t free_buffers() const;
    bool buffer_free(std::uint32_t index) const;

private:
    void close() noexcept;

    Api api_;
    WaveHandle handle_ = nullptr;
    std::unique_ptr<Block> buffers_;
    std::array<pmd::StereoSample, buffer_frames> staging_{};
    std::uint64_t staged_ = 0;
};

// Builds and opens a waveOut device: "incomplete WinMM audio API" (invalid
// argument) when an entry point is missing.
std::unique_ptr<Device> platform_device(const Api& api);
std::unique_ptr<Device> platform_device();

}  // namespace vesk::portable::audio
