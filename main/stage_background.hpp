#pragma once
// The scrolling tile background of a stage: the MPN tile images, and the ring of 25 tile rows
// that scrolls down by whole pixels and is refilled at the top from the MAP sections in the order
// and at the speeds that the STD header gives.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace vesk::portable::stage {

// Tile images of the MPN file, decoded to one colour index per byte.
struct TileImages {
    std::uint32_t count = 0;
    std::vector<std::uint8_t> pixels;  // image i, pixel (x, y) at i * 256 + y * 16 + x

    // std::invalid_argument "invalid MPN header" or "truncated MPN planes".
    explicit TileImages(std::span<const std::uint8_t> mpn);

    // std::out_of_range "MPN tile pixel".
    std::uint8_t pixel(unsigned image, unsigned x, unsigned y) const;

    friend bool operator==(const TileImages&, const TileImages&) = default;
};

inline constexpr unsigned kTileColumns = 24;
inline constexpr unsigned kRingRows = 25;
inline constexpr unsigned kSectionRows = 5;
inline constexpr unsigned kRingLines = 400;

using TileRow = std::array<std::uint32_t, kTileColumns>;
using Section = std::array<TileRow, kSectionRows>;
using Ring = std::array<TileRow, kRingRows>;

// The tile index a MAP tile word addresses; false for an invalid word.
bool tile_index_of_word(std::uint16_t word, std::uint32_t& index);

struct Background {
    std::vector<Section> sections;
    std::vector<std::uint8_t> map_order;
    std::vector<std::uint8_t> speeds;
    Ring ring{};
    Ring frame_start{};
    bool frame_start_valid = false;
    std::uint32_t exposed_line = 0;
    std::uint32_t exposed_line_count = 0;
    std::uint32_t tile_limit = 0;  // highest tile index ever stored + 1
    std::uint32_t map_cursor = 4;
    std::uint32_t speed_cursor = 4;
    std::uint32_t rows_left = 0;
    std::uint32_t scroll_line = 0;   // ring line at the top of the scrolled field
    std::uint32_t display_line = 0;  // ring line shown at screen line 0
    std::uint32_t last_row = 0;
    std::uint8_t subpixel = 0;  // sixteenths of a pixel
    std::uint8_t speed = 0;     // sixteenths of a pixel per frame; 0: scrolling finished
    std::uint8_t last_step = 0;
    std::int16_t last_step16 = 0;
    bool released = false;

    // std::invalid_argument on malformed MAP or STD bytes.
    Background(std::span<const std::uint8_t> map, std::span<const std::uint8_t> std_bytes);

    // One frame of scrolling; `follow` lets the display line follow the scroll one frame late.
    void update(bool follow);
    void begin_frame();
    void set_display_line(unsigned line);
    // Tile index to draw at playfield x (0..383) on screen line (0..399).
    std::uint32_t draw_image_at(unsigned x, unsigned line) const;
    std::uint32_t image_at(unsigned x, unsigned line) const;
    // Overwrites one ring tile under a playfield point in sixteenths of a pixel.
    void set_tile(std::int16_t x, std::int16_t y, std::uint32_t index);
    void set_tile_vram(std::int16_t x, std::int16_t y, std::uint32_t word);
    // Copies one section row into one ring row, without checks.
    void refill(std::uint32_t ring_row, std::uint32_t section, std::uint32_t section_row);
    void release_finished_streams();

    friend bool operator==(const Background&, const Background&) = default;
};

}  // namespace vesk::portable::stage
