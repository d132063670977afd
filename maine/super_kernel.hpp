#pragma once
// `sprite::super::put`: the PC-98 "super" sprite kernel that draws a planar pattern into VRAM
// through the graphics charger (GRCG). The caller supplies the three things the kernel touches:
//
//   reader(offset, size) -> std::uint16_t    pattern bytes; size 1 or 2, two bytes first-low
//   writer(offset, size, value)              a VRAM write of 1 or 2 plane bytes at a 16-bit
//                                            offset (80 bytes a line, 8 pixels a byte, leftmost
//                                            in bit 7); byte i of the value is bits 8i..8i+7
//   ports(port, value)                       GRCG mode (0x7C) and tile (0x7E) port writes
//
// A pattern is the mask block (bit set where the sprite's pixel is not 0) followed by the four
// colour planes, each block h rows of w bytes. The passes: GRCG on in read-modify-write mode
// with all planes and zero tiles (the mask clears the sprite's pixels to colour 0), then one
// pass a plane with tiles 0xFF and the other three planes disabled, then GRCG off. Each pass
// reads the next h x w bytes; a 2-byte pattern row lands on pixels x .. x + 15 of its line.
//
// A template, so that the callbacks inline: twenty rows of numerals make some 25,000 writes.

#include <cstdint>

namespace vesk::portable::sprite::super {

inline constexpr std::uint16_t mode_port = 0x7C;
inline constexpr std::uint16_t tile_port = 0x7E;
inline constexpr std::uint8_t plane_modes[4] = {0xCE, 0xCD, 0xCB, 0xC7};  // plane 0 .. plane 3 only

constexpr std::uint16_t rotate_right(std::uint16_t v, unsigned s) {
    return static_cast<std::uint16_t>(s == 0 ? v : (v >> s) | (v << (16 - s)));
}

// `size`: width in bytes in the high byte, rows in the low byte (0 means 256).
template <typename Reader, typename Writer, typename Ports>
void put(std::uint16_t x, std::uint16_t y, std::uint16_t size, Reader&& reader, Writer&& writer, Ports&& ports) {
    const unsigned w = size >> 8;
    const unsigned h = (size & 0xFF) == 0 ? 256 : (size & 0xFF);
    const unsigned s = x % 8;
    const std::uint16_t m = static_cast<std::uint16_t>(0xFF >> s);
    const std::uint16_t origin = static_cast<std::uint16_t>(80u * y + x / 8u);
    const bool odd = (origin & 1) != 0;
    // An odd start begins one byte early so that every word write stays aligned.
    const std::uint16_t start = odd ? static_cast<std::uint16_t>(origin - 1) : origin;
    // A 16-bit count: an odd start with a width of 0 runs 65,535 words.
    const std::uint16_t words = static_cast<std::uint16_t>(odd && w % 2 == 0 ? w / 2 - 1 : w / 2);
    const std::uint16_t skip = static_cast<std::uint16_t>(odd ? 78 + w % 2 - w : 80 - w);
    const bool single_tail = odd == (w % 2 != 0);
    std::uint32_t read_at = 0;
    const auto read = [&](std::uint32_t bytes) {
        const std::uint16_t v = reader(read_at, bytes);
        read_at += bytes;
        return v;
    };

    const auto draw = [&] {
        std::uint16_t at = start;
        for (unsigned r = 0; r < h; ++r) {
            std::uint16_t carry = 0;
            if (odd) {
                const std::uint16_t t = rotate_right(read(1), s);
                writer(at, 2, static_cast<std::uint16_t>(t << 8));
                at = static_cast<std::uint16_t>(at + 2);
                carry = t >> 8;
            }
            const unsigned count = (words == 0 && !odd && w % 2 == 0) ? 256 : words;
            for (unsigned k = 0; k < count; ++k) {
                const std::uint16_t t = rotate_right(read(2), s);
                writer(at, 2, static_cast<std::uint16_t>((t & (0xFF00 | m)) | carry));
                at = static_cast<std::uint16_t>(at + 2);
                carry = static_cast<std::uint16_t>(t & 0xFF & ~m);
            }
            if (single_tail) {
                writer(at, 1, carry);
            } else {
                writer(at, 2, static_cast<std::uint16_t>(carry | rotate_right(read(1), s)));
                at = static_cast<std::uint16_t>(at + (odd ? 2 : 1));
            }
            at = static_cast<std::uint16_t>(at + skip);
        }
    };

    ports(mode_port, std::uint8_t{0xC0});
    for (int i = 0; i < 4; ++i) ports(tile_port, std::uint8_t{0x00});
    draw();
    ports(mode_port, plane_modes[0]);
    for (int i = 0; i < 4; ++i) ports(tile_port, std::uint8_t{0xFF});
    draw();
    for (int p = 1; p < 4; ++p) {
        ports(mode_port, plane_modes[p]);
        draw();
    }
    ports(mode_port, std::uint8_t{0x00});
}

}  // namespace vesk::portable::sprite::super
