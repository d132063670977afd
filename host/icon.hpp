#pragma once
// The program's icon, drawn here: a light arrowhead ship with a cyan cockpit and an orange engine
// flame on a dark rounded square with a bright cyan outline. Both platforms show this one drawing:
// the Windows executable embeds it as an .ico made from it by tools/vesk-icon (committed as
// host/resources/vesk-rodu64.ico), and the SDL window is given it directly.
//
// The drawing is done in integer arithmetic (16 samples a pixel for the edges), so every build
// gives the same pixels bit for bit and the committed .ico can be checked against a fresh one.

#include <cstdint>
#include <vector>

namespace vesk::portable::icon {

// The sizes the .ico holds, smallest first.
inline constexpr int ico_sizes[] = {16, 24, 32, 48, 64, 256};

// The icon at `size` x `size` pixels (1..1024), rows top-down, 0xAARRGGBB with straight (not
// premultiplied) alpha; fully transparent pixels are 0. Throws std::invalid_argument on other sizes.
std::vector<std::uint32_t> pixels(int size);

}  // namespace vesk::portable::icon
