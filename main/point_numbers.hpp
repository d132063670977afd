#pragma once
// The rising score values shown where an item was taken, a bullet turned into points or a boss paid
// a bonus. Their digit glyphs are read from the game's own MAIN program file.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "app/main.hpp"
#include "pc98/motion.hpp"

namespace vesk::portable::pointnum {

struct Entry {
    std::uint8_t state = 0;  // 0 free, 1 active, 2 freed at the next update
    std::uint8_t age = 0;
    motion::Point point;     // sixteenths of a pixel
    std::int16_t previous_y = 0;
    std::array<std::uint8_t, 4> digits{};  // ones, tens, hundreds, value / 1000 (may exceed 9)
    std::uint16_t width = 0;               // pixels, written by prepare_render
    bool suffix = false;
    std::uint8_t reserved = 0;

    friend bool operator==(const Entry&, const Entry&) = default;
};

struct Draw {
    std::int32_t x = 0;       // screen pixel of the glyph's left edge
    std::uint32_t row = 0;    // screen line of the glyph's top, 0..399
    std::uint32_t glyph = 0;  // 0..9 digits, 10 and 11 the suffix
    std::uint8_t colour = 0;

    friend bool operator==(const Draw&, const Draw&) = default;
};

// Twelve 8x8 glyphs, one byte per row, bit 7 leftmost.
class Font {
public:
    static constexpr std::size_t kFileSize = 156258;
    static constexpr std::size_t kGlyphOffset = 144586;
    static constexpr std::size_t kGlyphBytes = 128;  // 8 pre-shifted copies of 8 rows of 16 bits

    // Checks the file's size and fingerprint ("unsupported point-number MAIN asset topology") and
    // that every pre-shifted copy agrees with the plain glyph ("point-number preshift asset
    // disagreement"), both std::invalid_argument.
    explicit Font(const Bytes& main_program);

    // std::out_of_range "point-number glyph coordinate" for a glyph above 11 or x or y above 7.
    bool pixel(std::uint32_t glyph, std::uint32_t x, std::uint32_t y) const;

    const std::array<std::array<std::uint8_t, 8>, 12>& glyphs() const { return glyphs_; }

private:
    std::array<std::array<std::uint8_t, 8>, 12> glyphs_{};
};

struct System {
    static constexpr std::size_t kRingSize = 200;
    static constexpr std::size_t kEntries = 2 * kRingSize;

    std::array<Entry, kEntries> entries{};  // 0..199 plain, 200..399 highlighted
    std::array<std::uint8_t, 2> cursors{};  // plain, highlighted
    std::array<std::uint16_t, kEntries + 1> visible{};  // entry numbers + 1, ended by 0
    std::uint16_t list_marker = 0;  // entry number (+1) of the first highlighted listed entry; 0 none
    std::vector<Draw> draws;

    void initialize();
    // std::logic_error "point-number ring cursor outside pool" when the ring's cursor is corrupt.
    void add(motion::Point point, std::uint16_t value, bool highlighted, bool suffix);
    void update();
    // Rebuilds `draws`. Fails, changing nothing, with std::logic_error "point-number list outside
    // pool", std::domain_error "original zero point-number render has no bounded glyph extent" or
    // "original point-number digit exceeds font".
    void prepare_render(bool scrolled, std::uint16_t scroll_line);

    friend bool operator==(const System&, const System&) = default;
};

using Plot = std::function<void(int x, int y, std::uint8_t colour)>;

// Plots one glyph into the 640x400 page; rows wrap at 400 and positions past the page are skipped.
// std::out_of_range "point-number row outside VRAM" or "point-number glyph coordinate".
void raster(const Font& font, const Draw& draw, const Plot& plot);

}  // namespace vesk::portable::pointnum
