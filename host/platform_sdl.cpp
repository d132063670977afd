// The waveOut and joystick functions the devices expect, made over SDL2 for
// hosts without WinMM. waveOut semantics kept: buffers play in write order, each
// finished buffer comes back through the callback on another thread (SDL's audio
// thread), reset returns every queued buffer through the callback, and a
// prepared or queued buffer cannot be unprepared or closed away.

#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "host/audio_device.hpp"
#include "host/host_joystick.hpp"

namespace vesk::portable {

namespace {

// Result codes, numbered as the multimedia API numbers them.
constexpr std::uint32_t result_ok = 0;
constexpr std::uint32_t result_bad_device = 2;
constexpr std::uint32_t result_invalid_handle = 5;
constexpr std::uint32_t result_no_driver = 6;
constexpr std::uint32_t result_invalid_flag = 10;
constexpr std::uint32_t result_invalid_parameter = 11;
constexpr std::uint32_t result_bad_format = 32;
constexpr std::uint32_t result_still_playing = 33;
constexpr std::uint32_t result_unprepared = 34;
// These are the joystick results for bad arguments and for a device that does not answer.
constexpr std::uint32_t joystick_parameters = 165;
constexpr std::uint32_t joystick_unplugged = 167;

}  // namespace

}  // namespace vesk::portable

namespace vesk::portable::audio {

// The opaque waveOut handle of this substitute.
struct WaveOut {
    // Stays 0 until SDL opens a device.
    SDL_AudioDeviceID device = 0;
    WaveCallback callback = nullptr;
    std::uintptr_t instance = 0;
    // Guards queue and offset between SDL's audio thread and the callers' threads.
    std::mutex mutex;
    std::deque<WaveHeader*> queue;  // written, not yet finished, in play order
    std::uint32_t offset = 0;       // bytes of the front buffer already played
};

}  // namespace vesk::portable::audio

namespace vesk::portable {

namespace {

using audio::WaveHandle;
using audio::WaveHeader;

// SDL's audio thread: plays queued buffers in order, silence when none, and
// reports every finished buffer. SDL holds the device lock meanwhile, so a
// reset that takes the lock never races a report.
void SDLCALL fill_stream(void* userdata, Uint8* stream, int length) {
    auto* out = static_cast<audio::WaveOut*>(userdata);
    // Finished buffers are collected here and reported after the mutex is released; at most 64
    // finish in one call.
    std::array<WaveHeader*, 64> finished{};
    std::size_t finished_count = 0;
    std::size_t filled = 0;
    // A negative length is treated as 0.
    const std::size_t wanted = length > 0 ? static_cast<std::size_t>(length) : 0;
    {
        std::lock_guard<std::mutex> lock(out->mutex);
        while (filled < wanted && !out->queue.empty() && finished_count < finished.size()) {
            WaveHeader* header = out->queue.front();
            const std::size_t left = header->length - out->offset;
            // The front buffer gives what it has left, up to the stream's remaining space. With
            // length 3000, offset 2000 and 4096 wanted, 1000 bytes are taken, the buffer finishes,
            // and the next buffer starts at byte 1000 of the stream.
            const std::size_t take = std::min(left, wanted - filled);
            std::memcpy(stream + filled, header->data + out->offset, take);
            filled += take;
            out->offset += static_cast<std::uint32_t>(take);
            if (out->offset >= header->length) {
                // done is set and in_queue cleared before the report, so the callback may write
                // the header again at once.
                header->flags = (header->flags | audio::header_done) & ~audio::header_in_queue;
                out->queue.pop_front();
                out->offset = 0;
                finished[finished_count++] = header;
            }
        }
    }
    if (filled < wanted) std::memset(stream + filled, 0, wanted - filled);
    // Reports run outside the mutex. wave_write takes the same std::mutex, which is not recursive,
    // so a callback that writes again would deadlock if the reports ran inside it.
    for (std::size_t i = 0; i < finished_count; ++i) {
        out->callback(out, audio::wom_done, out->instance, reinterpret_cast<std::uintptr_t>(finished[i]), 0);
    }
}

// SDL's reason for the last failed open on this thread, kept before SDL_QuitSubSystem can replace
// it, so that the failure line tells a user what to change (the driver named by SDL_AUDIODRIVER,
// a missing device).
thread_local std::string open_failure;

// Keeps SDL's message, or an empty string when SDL gives none, and passes the result through.
std::uint32_t failed_open(std::uint32_t result) {
    const char* reason = SDL_GetError();
    open_failure = reason != nullptr ? reason : "";
    return result;
}

// Returns nullptr when no open has failed with a reason.
const char* wave_failure_reason() { return open_failure.empty() ? nullptr : open_failure.c_str(); }

std::uint32_t wave_open(WaveHandle* handle, std::uint32_t device, const audio::WaveFormat* format,
                        audio::WaveCallback callback, std::uintptr_t instance, std::uint32_t flags) {
    // Cleared first so that an earlier failure's reason never outlives a later open, even one
    // refused on its arguments.
    open_failure.clear();
    if (handle == nullptr || format == nullptr || callback == nullptr) return result_invalid_parameter;
    *handle = nullptr;
    // Only the mapper or device 0 is accepted; both open SDL's default output.
    if (device != audio::wave_mapper && device != 0) return result_bad_device;
    if (flags != audio::callback_function) return result_invalid_flag;
    // Only 16-bit stereo PCM with consistent rates is accepted: 44100 samples per second need
    // 176400 bytes per second and 4-byte blocks.
    if (format->format_tag != audio::format_pcm || format->channels != 2 || format->bits_per_sample != 16 ||
        format->block_align != 4 || format->samples_per_second == 0 ||
        format->bytes_per_second != format->samples_per_second * 4) {
        return result_bad_format;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return failed_open(result_no_driver);
    auto* out = new audio::WaveOut();
    out->callback = callback;
    out->instance = instance;
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(format->samples_per_second);
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    // With allowed changes set to 0, SDL converts to this spec itself, so have is left unread.
    want.samples = 1024;
    want.callback = fill_stream;
    want.userdata = out;
    SDL_AudioSpec have{};
    out->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    // On failure the WaveOut is freed and the audio subsystem is released again, so a failed open
    // leaves no init count behind.
    if (out->device == 0) {
        delete out;
        failed_open(result_bad_device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return result_bad_device;
    }
    *handle = out;
    // The open report comes before unpausing. SDL opens devices paused, so fill_stream cannot
    // report a done buffer first.
    callback(out, audio::wom_open, instance, 0, 0);
    SDL_PauseAudioDevice(out->device, 0);
    return result_ok;
}

std::uint32_t wave_prepare(WaveHandle handle, WaveHeader* header, std::uint32_t size) {
    if (handle == nullptr) return result_invalid_handle;
    // Preparing only sets the flag; data must be non-null because fill_stream copies from it.
    if (header == nullptr || size != sizeof(WaveHeader) || header->data == nullptr) return result_invalid_parameter;
    header->flags |= audio::header_prepared;
    return result_ok;
}

std::uint32_t wave_write(WaveHandle handle, WaveHeader* header, std::uint32_t size) {
    if (handle == nullptr) return result_invalid_handle;
    if (header == nullptr || size != sizeof(WaveHeader)) return result_invalid_parameter;
    // The prepared flag is read before locking, and the in_queue flag under the lock, because the
    // audio thread clears in_queue.
    if ((header->flags & audio::header_prepared) == 0) return result_unprepared;
    std::lock_guard<std::mutex> lock(handle->mutex);
    if ((header->flags & audio::header_in_queue) != 0) return result_still_playing;
    // Clearing done lets the caller see the buffer as pending again.
    header->flags = (header->flags | audio::header_in_queue) & ~audio::header_done;
    handle->queue.push_back(header);
    return result_ok;
}

std::uint32_t wave_reset(WaveHandle handle) {
    if (handle == nullptr) return result_invalid_handle;
    std::deque<WaveHeader*> returned;
    // The device lock keeps fill_stream from running, so no buffer can finish or be reported
    // between the swap and the loop below.
    SDL_LockAudioDevice(handle->device);
    {
        std::lock_guard<std::mutex> lock(handle->mutex);
        returned.swap(handle->queue);
        handle->offset = 0;
    }
    SDL_UnlockAudioDevice(handle->device);
    // Every buffer comes back done, including the partly played front one, in play order and
    // outside both locks.
    for (WaveHeader* header : returned) {
        header->flags = (header->flags | audio::header_done) & ~audio::header_in_queue;
        handle->callback(handle, audio::wom_done, handle->instance, reinterpret_cast<std::uintptr_t>(header), 0);
    }
    return result_ok;
}

std::uint32_t wave_unprepare(WaveHandle handle, WaveHeader* header, std::uint32_t size) {
    if (handle == nullptr) return result_invalid_handle;
    if (header == nullptr || size != sizeof(WaveHeader)) return result_invalid_parameter;
    // Checked under the lock because the audio thread clears in_queue.
    std::lock_guard<std::mutex> lock(handle->mutex);
    if ((header->flags & audio::header_in_queue) != 0) return result_still_playing;
    header->flags &= ~audio::header_prepared;
    return result_ok;
}

std::uint32_t wave_close(WaveHandle handle) {
    if (handle == nullptr) return result_invalid_handle;
    {
        std::lock_guard<std::mutex> lock(handle->mutex);
        // Queued buffers must first come back through reset or playback.
        if (!handle->queue.empty()) return result_still_playing;
    }
    // Closing waits for SDL's audio thread, so no report is in flight afterwards.
    SDL_CloseAudioDevice(handle->device);
    // The close report follows SDL_CloseAudioDevice. The handle is freed right after, and quitting
    // the subsystem balances the init in wave_open.
    handle->callback(handle, audio::wom_close, handle->instance, 0, 0);
    delete handle;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return result_ok;
}

// Joysticks: SDL device index i is joystick i. Opened devices stay open until
// they stop answering. Everything runs on the window thread.
std::array<SDL_Joystick*, 16> open_joysticks{};

// Initialized once, on first use; if the subsystem fails to start, every joystick call finds no
// device.
bool joystick_ready() {
    static const bool ready = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
    return ready;
}

// Reopens sticks by index: a stick no longer attached is closed, and an empty slot is opened when
// SDL lists that many devices. Indexes 16 and above give nullptr.
SDL_Joystick* joystick(std::uintptr_t device) {
    if (device >= open_joysticks.size() || !joystick_ready()) return nullptr;
    SDL_Joystick*& slot = open_joysticks[device];
    if (slot != nullptr && !SDL_JoystickGetAttached(slot)) {
        SDL_JoystickClose(slot);
        slot = nullptr;
    }
    if (slot == nullptr && static_cast<int>(device) < SDL_NumJoysticks()) {
        slot = SDL_JoystickOpen(static_cast<int>(device));
    }
    return slot;
}

std::uint32_t joy_count() {
    if (!joystick_ready()) return 0;
    // Refreshes SDL's device list before counting; more than 16 devices are reported as 16.
    SDL_JoystickUpdate();
    const int count = SDL_NumJoysticks();
    return count > 0 ? static_cast<std::uint32_t>(std::min<int>(count, open_joysticks.size())) : 0;
}

std::uint32_t joy_caps(std::uintptr_t device, host_joystick::Capabilities* caps, std::uint32_t size) {
    if (caps == nullptr || size != sizeof(host_joystick::Capabilities)) return joystick_parameters;
    SDL_Joystick* stick = joystick(device);
    if (stick == nullptr) return joystick_unplugged;
    *caps = host_joystick::Capabilities{};
    // The range matches joy_position, which shifts SDL's -32768..32767 up by 32768; the minimums
    // stay 0.
    caps->x_max = 65535;
    caps->y_max = 65535;
    // SDL gives a negative count on error. These lines clamp it to 0, and buttons to 32, the width
    // of the button mask.
    caps->axes = static_cast<std::uint32_t>(std::max(0, SDL_JoystickNumAxes(stick)));
    caps->buttons = static_cast<std::uint32_t>(std::clamp(SDL_JoystickNumButtons(stick), 0, 32));
    caps->caps = SDL_JoystickNumHats(stick) > 0 ? host_joystick::caps_has_pov : 0;
    return 0;
}

// Gives hundredths of a degree clockwise from up; centred or any unlisted value gives pov_centred.
std::uint32_t hat_angle(Uint8 hat) {
    switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return host_joystick::pov_centred;
    }
}

std::uint32_t joy_position(std::uint32_t device, host_joystick::Position* position) {
    // The caller sets size. flags are kept across the reset of every other field, which leaves z,
    // r, u and v at 0.
    if (position == nullptr || position->size != sizeof(host_joystick::Position)) return joystick_parameters;
    SDL_Joystick* stick = joystick(device);
    if (stick == nullptr) return joystick_unplugged;
    // Reads fresh state and catches an unplug that happened since joystick() checked.
    SDL_JoystickUpdate();
    if (!SDL_JoystickGetAttached(stick)) return joystick_unplugged;
    const std::uint32_t flags = position->flags;
    *position = host_joystick::Position{};
    position->flags = flags;
    // An axis at -32768 gives 0, at 0 gives 32768 and at 32767 gives 65535.
    position->x = static_cast<std::uint32_t>(SDL_JoystickGetAxis(stick, 0) + 32768);
    position->y = static_cast<std::uint32_t>(SDL_JoystickGetAxis(stick, 1) + 32768);
    const int buttons = std::clamp(SDL_JoystickNumButtons(stick), 0, 32);
    for (int b = 0; b < buttons; ++b) {
        if (SDL_JoystickGetButton(stick, b)) {
            // Only the first 32 buttons fit the mask; button_number counts those pressed.
            position->buttons |= 1u << b;
            ++position->button_number;
        }
    }
    position->pov = SDL_JoystickNumHats(stick) > 0 ? hat_angle(SDL_JoystickGetHat(stick, 0))
                                                   : host_joystick::pov_centred;
    return 0;
}

}  // namespace

// Records the SDL-backed functions, including the failure reason for the caller's error line.
audio::Api audio::system_api() {
    return audio::Api{wave_open, wave_prepare, wave_write, wave_reset, wave_unprepare, wave_close,
                      wave_failure_reason};
}

host_joystick::Api host_joystick::system_api() {
    return host_joystick::Api{joy_count, joy_caps, joy_position};
}

}  // namespace vesk::portable
