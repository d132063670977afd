// The waveOut and joystick records filled with the system's WinMM functions.
// The device code uses this program's own types; the adapters below convert.

#include <windows.h>
#include <mmsystem.h>

#include <cstddef>

#include "host/audio_device.hpp"
#include "host/host_joystick.hpp"

namespace vesk::portable {

namespace {

using audio::WaveHandle;
using audio::WaveHeader;

// Wave headers are handed to the system as they are, so they must match its layout.
static_assert(sizeof(WaveHeader) == sizeof(WAVEHDR));
// Each field offset must match too, so native() can reinterpret a WaveHeader as a WAVEHDR and the
// system can read and write its flags directly.
static_assert(offsetof(WaveHeader, data) == offsetof(WAVEHDR, lpData));
static_assert(offsetof(WaveHeader, length) == offsetof(WAVEHDR, dwBufferLength));
static_assert(offsetof(WaveHeader, recorded) == offsetof(WAVEHDR, dwBytesRecorded));
static_assert(offsetof(WaveHeader, user) == offsetof(WAVEHDR, dwUser));
static_assert(offsetof(WaveHeader, flags) == offsetof(WAVEHDR, dwFlags));
static_assert(offsetof(WaveHeader, loops) == offsetof(WAVEHDR, dwLoops));
static_assert(offsetof(WaveHeader, next) == offsetof(WAVEHDR, lpNext));
static_assert(offsetof(WaveHeader, reserved) == offsetof(WAVEHDR, reserved));
// Handles and joystick positions are passed as the same bits, and the constants handed to the
// system unchanged must equal its own.
static_assert(sizeof(WaveHandle) == sizeof(HWAVEOUT));
static_assert(sizeof(host_joystick::Position) == sizeof(JOYINFOEX));
static_assert(audio::wom_done == WOM_DONE && audio::callback_function == CALLBACK_FUNCTION);
static_assert(audio::wave_mapper == WAVE_MAPPER);
static_assert(host_joystick::caps_has_pov == JOYCAPS_HASPOV);
static_assert(host_joystick::position_flags == (JOY_RETURNX | JOY_RETURNY | JOY_RETURNBUTTONS | JOY_RETURNPOVCTS));

// These are pointer casts only, valid because of the asserts above.
HWAVEOUT native(WaveHandle handle) { return reinterpret_cast<HWAVEOUT>(handle); }
WAVEHDR* native(WaveHeader* header) { return reinterpret_cast<WAVEHDR*>(header); }

// The format is copied field by field into WAVEFORMATEX, whose layout is not asserted against
// WaveFormat.
std::uint32_t wave_open(WaveHandle* handle, std::uint32_t device, const audio::WaveFormat* format,
                        audio::WaveCallback callback, std::uintptr_t instance, std::uint32_t flags) {
    WAVEFORMATEX wave{};
    wave.wFormatTag = format->format_tag;
    wave.nChannels = format->channels;
    wave.nSamplesPerSec = format->samples_per_second;
    wave.nAvgBytesPerSec = format->bytes_per_second;
    wave.nBlockAlign = format->block_align;
    wave.wBitsPerSample = format->bits_per_sample;
    wave.cbSize = format->extra_size;
    // out starts as nullptr and is copied to *handle whatever waveOutOpen returns.
    HWAVEOUT out = nullptr;
    // The callback has the system callback's parameters, pointer or integer of
    // the same widths, and x64 has one calling convention.
    const MMRESULT result = ::waveOutOpen(&out, device, &wave, reinterpret_cast<DWORD_PTR>(callback),
                                          static_cast<DWORD_PTR>(instance), flags);
    *handle = reinterpret_cast<WaveHandle>(out);
    return result;
}

// The size argument is ignored; sizeof(WAVEHDR) equals sizeof(WaveHeader) by the asserts.
std::uint32_t wave_prepare(WaveHandle handle, WaveHeader* header, std::uint32_t) {
    return ::waveOutPrepareHeader(native(handle), native(header), sizeof(WAVEHDR));
}

std::uint32_t wave_write(WaveHandle handle, WaveHeader* header, std::uint32_t) {
    return ::waveOutWrite(native(handle), native(header), sizeof(WAVEHDR));
}

// WinMM returns every queued buffer as done through the callback.
std::uint32_t wave_reset(WaveHandle handle) { return ::waveOutReset(native(handle)); }

std::uint32_t wave_unprepare(WaveHandle handle, WaveHeader* header, std::uint32_t) {
    return ::waveOutUnprepareHeader(native(handle), native(header), sizeof(WAVEHDR));
}

// WinMM refuses to close while buffers are still queued.
std::uint32_t wave_close(WaveHandle handle) { return ::waveOutClose(native(handle)); }

// This is WinMM's count of devices the driver supports, not of sticks plugged in.
std::uint32_t joy_count() { return ::joyGetNumDevs(); }

std::uint32_t joy_caps(std::uintptr_t device, host_joystick::Capabilities* caps, std::uint32_t) {
    // The ANSI variant is enough, since only numeric fields are copied.
    JOYCAPSA native_caps{};
    const MMRESULT result = ::joyGetDevCapsA(device, &native_caps, sizeof(native_caps));
    // On failure caps is left untouched and the WinMM error is returned as is.
    if (result != JOYERR_NOERROR) return result;
    caps->x_min = native_caps.wXmin;
    caps->x_max = native_caps.wXmax;
    caps->y_min = native_caps.wYmin;
    caps->y_max = native_caps.wYmax;
    caps->axes = native_caps.wNumAxes;
    caps->buttons = native_caps.wNumButtons;
    caps->caps = native_caps.wCaps;
    return result;
}

std::uint32_t joy_position(std::uint32_t device, host_joystick::Position* position) {
    // Fields are copied one by one because only the size of JOYINFOEX is asserted against
    // Position.
    JOYINFOEX info{};
    info.dwSize = sizeof(info);
    // The caller's flags choose which fields WinMM fills.
    info.dwFlags = position->flags;
    const MMRESULT result = ::joyGetPosEx(device, &info);
    // Copied even on failure; info starts zeroed.
    position->x = info.dwXpos;
    position->y = info.dwYpos;
    position->z = info.dwZpos;
    position->r = info.dwRpos;
    position->u = info.dwUpos;
    position->v = info.dwVpos;
    position->buttons = info.dwButtons;
    position->button_number = info.dwButtonNumber;
    position->pov = info.dwPOV;
    return result;
}

}  // namespace

audio::Api audio::system_api() {
    // No failure reason is given here; the entry is nullptr.
    return audio::Api{wave_open, wave_prepare, wave_write, wave_reset, wave_unprepare, wave_close, nullptr};
}

host_joystick::Api host_joystick::system_api() {
    return host_joystick::Api{joy_count, joy_caps, joy_position};
}

}  // namespace vesk::portable
