#pragma once
// The two sprite sheet formats of the game: CD2/CDG bit-plane sheets and BFNT packed 4-bit sheets.

#include "app/main.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <span>

namespace vesk::portable {

// A CD2/CDG sheet: N equal images of 4 (opaque colour), 5 (mask + colour) or 1 (mask) bit planes.
// It copies nothing: it refers to the file's bytes, which must outlive it and stay unchanged.
class CdgSheet {
public:
    static constexpr std::uint32_t kOpaqueColor = 0;
    static constexpr std::uint32_t kAlphaColor = 1;
    static constexpr std::uint32_t kMask = 2;

    explicit CdgSheet(const Bytes& file);
    explicit CdgSheet(Bytes&&) = delete;

    const Bytes& source() const { return *source_; }

    std::uint32_t plane_bytes = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t row_words = 0;
    std::uint32_t count = 0;
    std::uint32_t layout = 0;
    std::uint32_t planes = 0;
    std::uint64_t image_bytes = 0;

    // File offset of the byte holding pixel (column, row) of one plane of one image; rows count
    // from the top of the image although the file stores them bottom row first.
    // An image, plane, column or row outside the sheet throws std::invalid_argument
    // "CD2 pixel outside image".
    std::uint64_t byte_offset(std::uint32_t image, std::uint32_t plane, std::uint32_t column, std::uint32_t row) const;

    // The bit of that pixel in that plane (the most significant bit of a byte is the leftmost pixel).
    bool bit(std::uint32_t image, std::uint32_t plane, std::uint32_t column, std::uint32_t row) const {
        return ((*source_)[byte_offset(image, plane, column, row)] >> (7 - column % 8)) & 1u;
    }

private:
    const Bytes* source_;
};

namespace sprite {

// A BFNT sheet: `count` cels of width x height 4-bit pixels, packed two per byte, even column high.
class Sheet {
public:
    explicit Sheet(const Bytes& file);

    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t count = 0;
    bool has_palette = false;
    std::array<std::uint8_t, 48> palette{};  // red, green, blue per entry; zero without a palette
    Bytes pixels;

    // The colour index at (column, row) of a cel: std::out_of_range "BFNT sprite pixel" outside.
    std::uint8_t pixel(std::uint32_t cel, std::uint32_t column, std::uint32_t row) const;

    // The width / 2 packed bytes of one row of a cel: std::out_of_range "BFNT sprite row" outside.
    const std::uint8_t* packed_row(std::uint32_t cel, std::uint32_t row) const;
};

// Draws one cel with its top-left corner at (x, y) onto a page of colour indices, row-major,
// `page_width` pixels a row: every pixel whose index is not 0 and that lands inside the page
// (so negative positions are skipped). std::out_of_range "BFNT sprite row" for a cel beyond the
// sheet.
void draw_cel(const Sheet& sheet, std::uint32_t cel, std::span<std::uint8_t> page, std::int32_t page_width,
              std::int32_t x, std::int32_t y);

using TinyPixel = std::function<void(std::uint32_t column, std::uint32_t row, std::uint8_t colour)>;

// Plays out the raw 16x16 one-colour patterns that some cels carry in planar form instead of a
// picture. A cel that does not start like such a pattern gives no callback.
void raster_unconverted_tiny16(const Sheet& sheet, std::uint32_t cel, const TinyPixel& emit);

}  // namespace sprite
}  // namespace vesk::portable
