#pragma once
// The host platform layer: each host's own functions for the devices, one source
// file per platform (platform_win32.cpp with WinMM, platform_sdl.cpp with SDL2).
// The devices reach them only through these records, so tests can substitute.

#include "host/audio_device.hpp"
#include "host/host_joystick.hpp"
