/*
 * Converts a frame of 4-bit palette indices into 24-bit RGB: toned_frame takes each palette
 * component's high nibble and fades it toward black or white at the tone, then rgb_frame widens
 * the levels to 8 bits and maps the pixels through a table of colour pairs.
 */
#include "pc98/palette_tone.hpp"

#include <cstring>

namespace vesk::portable::palette_tone {

std::uint8_t toned_component(std::uint8_t v, int tone) {
    // Low 16 bits read as signed: a tone of 65636 acts as 100.
    int t = static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<unsigned>(tone) & 0xFFFFu));
    if (t < 0) {
        t = 0;
    }
    if (t <= 100) {
        // Level 15 at tone 50: 750 / 100 = 7.
        return static_cast<std::uint8_t>(v * t / 100);
    }
    if (t <= 200) {
        // Level 0 at tone 150: 15 - 15 * 50 / 100 = 8.
        return static_cast<std::uint8_t>(15 - (15 - v) * (200 - t) / 100);
    }
    return 15;
}

std::uint8_t expand_component(std::uint8_t c) {
    const unsigned s = static_cast<unsigned>((c << 2) | (c >> 2));
    // Level 4: s = 16 | 1 = 17, then 68 | 1 = 69.
    return static_cast<std::uint8_t>((s << 2) | (s >> 4));
}

Bytes rgb_frame(std::span<const std::uint8_t> pixels, const std::array<std::uint8_t, 48>& levels) {
    std::array<std::uint8_t, 48> shown{};
    for (std::size_t i = 0; i < shown.size(); ++i) {
        shown[i] = expand_component(static_cast<std::uint8_t>(levels[i] & 0x0F));
    }
    // Two pixels at a time from a table of every pair of colours, six bytes each.
    std::array<std::array<std::uint8_t, 6>, 256> pairs{};
    for (std::size_t a = 0; a < 16; ++a) {
        for (std::size_t b = 0; b < 16; ++b) {
            auto& pair = pairs[a * 16 + b];
            std::memcpy(pair.data(), shown.data() + 3 * a, 3);
            std::memcpy(pair.data() + 3, shown.data() + 3 * b, 3);
        }
    }
    Bytes frame(pixels.size() * 3);
    std::uint8_t* out = frame.data();
    std::size_t i = 0;
    for (; i + 1 < pixels.size(); i += 2, out += 6) {
        std::memcpy(out, pairs[(pixels[i] & 0x0F) * 16 + (pixels[i + 1] & 0x0F)].data(), 6);
    }
    // An odd pixel count leaves the last pixel to be copied alone.
    if (i < pixels.size()) {
        std::memcpy(out, shown.data() + 3 * (pixels[i] & 0x0F), 3);
    }
    return frame;
}

Bytes toned_frame(std::span<const std::uint8_t> pixels, const std::array<std::uint8_t, 48>& palette, int tone) {
    std::array<std::uint8_t, 48> levels{};
    for (std::size_t i = 0; i < levels.size(); ++i) {
        levels[i] = toned_component(static_cast<std::uint8_t>(palette[i] >> 4), tone);
    }
    return rgb_frame(pixels, levels);
}

}  // namespace vesk::portable::palette_tone
