#include "pc98/palette_tone.hpp"

namespace vesk::portable::palette_tone {

std::uint8_t toned_component(std::uint8_t v, int tone) {
    int t = static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<unsigned>(tone) & 0xFFFFu));
    if (t < 0) {
        t = 0;
    }
    if (t <= 100) {
        return static_cast<std::uint8_t>(v * t / 100);
    }
    if (t <= 200) {
        return static_cast<std::uint8_t>(15 - (15 - v) * (200 - t) / 100);
    }
    return 15;
}

std::uint8_t expand_component(std::uint8_t c) {
    const unsigned s = static_cast<unsigned>((c << 2) | (c >> 2));
    return static_cast<std::uint8_t>((s << 2) | (s >> 4));
}

Bytes rgb_frame(std::span<const std::uint8_t> pixels, const std::array<std::uint8_t, 48>& levels) {
    std::array<std::uint8_t, 48> shown{};
    for (std::size_t i = 0; i < shown.size(); ++i) {
        shown[i] = expand_component(static_cast<std::uint8_t>(levels[i] & 0x0F));
    }
    Bytes frame(pixels.size() * 3);
    std::uint8_t* out = frame.data();
    for (const std::uint8_t index : pixels) {
        const std::uint8_t* colour = shown.data() + 3 * (index & 0x0F);
        out[0] = colour[0];
        out[1] = colour[1];
        out[2] = colour[2];
        out += 3;
    }
    return frame;
}

}  // namespace vesk::portable::palette_tone
