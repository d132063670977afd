#pragma once
// The emulated PC-98 text plane: 80x25 cells of character and attribute words in text RAM, with
// the rest of the real-mode address space kept in sparse pages, and the overlay that draws the
// text layer over a finished 640x400 frame.

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string_view>
#include <vector>

#include "app/main.hpp"
#include "main/dialog.hpp"

namespace vesk::portable::registration {

inline constexpr int text_columns = 80;
inline constexpr int text_rows = 25;
inline constexpr std::size_t text_cells = 2000;
inline constexpr std::uint32_t text_ram_address = 0xA0000;       // character words
inline constexpr std::uint32_t attribute_ram_address = 0xA2000;  // attribute words
inline constexpr std::uint32_t real_mode_limit = 0x110000;
inline constexpr int frame_width = 640;
inline constexpr int frame_height = 400;

// Attribute bits that the overlay draws (only the low byte is drawn).
inline constexpr std::uint16_t attribute_visible = 0x01;
inline constexpr std::uint16_t attribute_blink = 0x02;
inline constexpr std::uint16_t attribute_reverse = 0x04;
inline constexpr std::uint16_t attribute_blue = 0x20;
inline constexpr std::uint16_t attribute_red = 0x40;
inline constexpr std::uint16_t attribute_green = 0x80;

// What the 32-bit overlay keeps from one repaint to the next: each cell's row patterns with the
// word, attribute, pairing and blink state they were decoded from, and the gaiji bank (by its
// glyphs) and font (by its bytes' address: the MAIN banks never replace theirs in place) they were
// read from; a different bank or font decodes every cell again. A repaint decodes only
// the cells that changed and paints only those with ink, runs of solid cells as whole rows; the
// picture is the full walk's.
struct OverlayCache {
    static constexpr std::uint32_t no_key = 0xFFFFFFFFu;  // no cell state has bits 26..31 set
    enum Ink : std::uint8_t { blank, glyph, solid };  // solid: all 16 rows 0xFF
    struct Cell {
        std::uint32_t key = no_key;
        std::uint32_t colour = 0;  // 0xAARRGGBB of the ink
        std::array<std::uint8_t, 16> rows{};
        Ink ink = blank;
    };
    std::array<Cell, text_cells> cells{};
    std::vector<std::uint8_t> gaiji;  // the 256 glyphs last read
    const std::uint8_t* font_data = nullptr;
    std::size_t font_size = 0;
    std::uint32_t font_offset = 0;
};

struct TextPlane {
    using Page = std::array<std::uint8_t, 256>;

    std::array<std::uint16_t, text_cells> text{};
    std::array<std::uint16_t, text_cells> attributes{};
    std::map<std::uint32_t, Page> pages;  // key = address / 256; created zero-filled on first write
    std::uint16_t segment = 0xA000;

    TextPlane() = default;
    // From 8000 bytes: 2000 little-endian text words, then 2000 attribute words.
    explicit TextPlane(const Bytes& initial_banks);

    void store_byte(std::uint32_t address, std::uint8_t value);
    void store_word(std::uint16_t segment_value, std::uint16_t offset, std::uint16_t value);
    void load_memory(std::uint32_t address, const Bytes& bytes);
    Bytes physical_bytes(std::uint32_t address, std::uint64_t size) const;
    std::uint8_t load_byte(std::uint32_t address) const;

    void put(std::int32_t x, std::int32_t y, std::uint8_t gaiji, std::uint16_t attribute);
    void put_character(std::int32_t x, std::int32_t y, std::uint16_t code, std::uint16_t attribute);
    void put_string(std::int32_t x, std::int32_t y, std::string_view bytes, std::uint16_t attribute);
    void put_sjis(std::int32_t x, std::int32_t y, std::string_view sjis, std::uint16_t attribute);
    void clear();
    void copy_rectangle(const TextPlane& source, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                        std::uint32_t height);

    // 24-bit frame: 768,000 bytes red, green, blue, rows from the top.
    void overlay(std::span<std::uint8_t> rgb_frame, const Bytes& gaiji, const dialog::Font& font,
                 bool blink_phase) const;
    // 32-bit frame: 256,000 pixels 0xAARRGGBB.
    void overlay(std::span<std::uint32_t> argb_frame, const Bytes& gaiji, const dialog::Font& font,
                 bool blink_phase) const;
    // The same picture through `cache`, which the next repaint of any plane may reuse.
    void overlay(std::span<std::uint32_t> argb_frame, const Bytes& gaiji, const dialog::Font& font, bool blink_phase,
                 OverlayCache& cache) const;

    Bytes bytes() const;

private:
    // Writes the k-th cell of a put operation at (x, y): its character word and its attribute.
    void put_cell(std::int32_t x, std::int32_t y, std::uint32_t k, std::uint16_t word, std::uint16_t attribute);
    void store_word_at(std::uint32_t address, std::uint16_t value);
};

}  // namespace vesk::portable::registration
