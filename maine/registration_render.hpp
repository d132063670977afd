#pragma once
// `registration::Renderer` turns the name entry's events into the PC-98 screen: two 640x400
// graphics pages on a `cutscene::Canvas`, the 80x25 text plane, and the score numerals, which
// the PC-98 program drew as super sprites through the GRCG. The numerals keep that path:
// `numerals::row` lays out the digits of one score and `sprite::super::put` writes each digit's
// planar pattern into the access page through an emulated GRCG (mode and tile ports, and its
// read-modify-write VRAM access). `rgb` composes a page at a palette tone with the text plane.
//
// Table layout of row p (0..9) of character k: base line y = 98 for p 0, else 16p + 114; text
// row 6 for p 0, else p + 7. Character 0's table starts at x 16 and text column 2, character
// 1's at x 320 and text column 40. The name and the stage are drawn twice, a shadow on the base
// line and a face 2 pixels up and left; the row of the inserted run (p = `place` in the table
// of `character`) shows its name on the text plane and its digits highlighted.
//
// Every failure is a std::invalid_argument (std::out_of_range for a page index). A failing
// event keeps what it had drawn; nothing is rolled back.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/main.hpp"
#include "data/sprite_sheet.hpp"
#include "maine/registration.hpp"
#include "maine/registration_assets.hpp"
#include "pc98/cutscene_scene.hpp"
#include "pc98/registration_render.hpp"

namespace vesk::portable::registration {

// A numeral's planar pattern: the mask block then planes 0 to 3, each 16 rows of 2 bytes (the
// left 8 pixels first, the leftmost in bit 7).
using NumeralPattern = std::array<std::uint8_t, 160>;

inline constexpr std::int32_t name_attribute = 65;         // 0x41, the inserted row's name
inline constexpr std::int32_t name_cursor_attribute = 69;  // 0x45, its character under the cursor

namespace detail {

// The graphics charger as the numerals use it: the mode register, the four tiles and the index
// of the next tile write, set up afresh for every numeral.
struct Grcg {
    std::uint8_t mode = 0;
    std::uint8_t index = 0;
    std::array<std::uint8_t, 4> tiles{};
    std::uint64_t tile_lanes = 0;  // the tiles' colour of each pixel of a plane byte

    // The mode (0x7C) and tile (0x7E) ports; "unknown registration sprite port" for others.
    void port(std::uint16_t port, std::uint8_t value);
    // A 1- or 2-byte write at a plane byte offset: in read-modify-write mode only the pixels of
    // set data bits change; the enabled planes (mode bit 0 clear for plane 0 ...) take the tile
    // bits. "registration sprite outside GRCG mode" unless mode bit 7 is set.
    void write(Bytes& page, std::uint16_t offset, std::uint32_t size, std::uint16_t value) const;
};

// 1 or 2 bytes of a pattern, the first low; "unowned registration pattern read" past its end.
std::uint16_t read_pattern(const NumeralPattern& pattern, std::uint32_t offset, std::uint32_t size);

}  // namespace detail

class Renderer {
public:
    // Throws "invalid selected registration character" for a character above 1 and "invalid
    // registration placement" for a place from 10 to 254; empty pages become blank ones.
    // The assets must outlive the renderer.
    Renderer(const GraphicsAssets& assets, std::uint8_t character, std::uint8_t place, std::array<Bytes, 2> pages,
             std::uint32_t shown);

    void apply(const Event& event);

    // One row of character `table_character`'s table from a 196-byte section.
    void row(std::span<const std::uint8_t> section, std::uint32_t p, std::uint32_t table_character);
    // The name of row p up to its zero byte. Throws "invalid registration row" unless the
    // section is 196 bytes and p below 10, "registration name lacks a bounded terminator".
    static std::string name(std::span<const std::uint8_t> section, std::uint32_t p);
    // Copies the clean background (page 1) back onto page 0 from x rounded down to 8, over the
    // width rounded down to 16; page 0 becomes the access page.
    void restore_name_background(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
    // One numeral through the emulated GRCG onto the access page.
    void put_numeral(std::uint16_t x, std::uint16_t y, std::uint16_t cel);
    // 768,000 bytes, red, green, blue per pixel; tone 0 black, 100 the palette, 200 white.
    Bytes rgb(std::uint32_t page, std::int32_t tone) const;

    const GraphicsAssets* assets;
    cutscene::Canvas canvas;
    TextPlane text;
    std::optional<sprite::Sheet> sheet;  // between numerals_load and numerals_free
    std::vector<NumeralPattern> patterns;
    std::uint8_t character = 0;
    std::uint8_t place = not_placed;

private:
    void numerals_load();
    void redraw_name(const Event& event);
};

}  // namespace vesk::portable::registration
