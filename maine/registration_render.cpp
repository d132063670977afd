/*
 * Draws the registration screen from the menu's events. `apply` sends page and picture events to
 * the cutscene canvas and sends text-plane events to `text`. A table event runs `row` ten times,
 * once per score-file row. `numerals_load` must come before any table event, because it decodes
 * the digit sheet into the planar patterns that `put_numeral` uses. `put_numeral` hands one
 * pattern to `sprite::super::put` with a fresh `detail::Grcg`, which turns the port and VRAM
 * writes into changes on the access page's pixels. `rgb` tones the palette and lays the text plane
 * over a page.
 */
#include "maine/registration_render.hpp"

#include <stdexcept>
#include <utility>

#include "maine/registration_numerals.hpp"
#include "maine/super_kernel.hpp"
#include "pc98/palette_tone.hpp"
#include "pc98/plane_lanes.hpp"
#include "save/score_file.hpp"

namespace vesk::portable::registration {

namespace {

constexpr std::uint32_t plane_limit = 31999;  // last plane byte of a 640x400 page
constexpr std::int32_t shadow_colour = 14;
constexpr std::int32_t face_colour = 12;
constexpr std::int32_t highlight_stage_colour = 7;

// Where one table row goes: the pixel base line and left edge for gaiji, and the text-plane cell
// for the highlighted name.
struct RowLayout {
    std::int32_t y;       // base line
    std::int32_t text_row;
    std::int32_t x0;
    std::int32_t text_column;
};

// Row 0 sits apart from the rest: p 0 gives y 98 and text row 6, while p 1 gives y 130 and text
// row 8. For p 3 of table 1 this returns y 162, text row 10, x0 320 and text column 40.
RowLayout layout(std::uint32_t p, std::uint32_t table_character) {
    const auto row = static_cast<std::int32_t>(p);
    return {p == 0 ? 98 : 16 * row + 114, p == 0 ? 6 : row + 7, table_character == 0 ? 16 : 320,
            table_character == 0 ? 2 : 40};
}

// The sixth field of the cutscene event is always zero here, and unused arguments default to zero
// and empty text.
cutscene::Event canvas_event(cutscene::Kind kind, std::int32_t a = 0, std::int32_t b = 0, std::int32_t c = 0,
                             std::int32_t d = 0, std::string text = {}) {
    return cutscene::Event{kind, a, b, c, d, 0, std::move(text)};
}

}  // namespace

// A mode write resets the tile index, so the next four tile writes fill tiles 0 to 3 in order. A
// fifth write wraps round and replaces tile 0.
void detail::Grcg::port(std::uint16_t port, std::uint8_t value) {
    if (port == sprite::super::mode_port) {
        mode = value;
        index = 0;
    } else if (port == sprite::super::tile_port) {
        tiles[index] = value;
        index = static_cast<std::uint8_t>((index + 1) % 4);
        // Rebuilt after every tile write, with tile i shifted to bit i of each pixel lane, so each
        // lane holds that pixel's four-plane colour.
        tile_lanes = plane_lanes::spread(tiles[0]) | plane_lanes::spread(tiles[1]) << 1 |
                     plane_lanes::spread(tiles[2]) << 2 | plane_lanes::spread(tiles[3]) << 3;
    } else {
        throw std::invalid_argument("unknown registration sprite port");
    }
}

// Handles the bytes of `value` low byte first, at consecutive plane-byte offsets. For each pixel
// it replaces the bits of the enabled planes with the tile colour and keeps the other planes'
// bits.
void detail::Grcg::write(Bytes& page, std::uint16_t offset, std::uint32_t size, std::uint16_t value) const {
    if ((mode & 0x80) == 0) throw std::invalid_argument("registration sprite outside GRCG mode");
    const bool rmw = (mode & 0x40) != 0;
    // The mode's low nibble disables planes, so its complement is copied into every one of the
    // eight byte lanes. Mode 0xC0 enables all four planes in every lane.
    const std::uint64_t enabled = static_cast<std::uint64_t>(~mode & 0x0F) * 0x0101010101010101ull;
    for (std::uint32_t i = 0; i < size; ++i) {
        const std::uint32_t at = offset + i;
        // Offsets past the page are dropped without error. A 2-byte write at 31999 keeps only its
        // first byte.
        if (at > plane_limit) continue;
        const auto data = static_cast<std::uint8_t>(value >> (8 * i));
        // In read-modify-write mode only the lanes of set data bits change. Otherwise every lane
        // of the byte changes.
        const std::uint64_t changed = (rmw ? plane_lanes::spread(data) * 0xFF : ~std::uint64_t{0}) & enabled;
        if (changed == 0) continue;
        // The page stores one byte per pixel, so plane byte n covers page bytes 8n to 8n+7.
        std::uint8_t* pixels = page.data() + static_cast<std::size_t>(at) * 8;
        plane_lanes::store(pixels, (plane_lanes::load(pixels) & ~changed) | (tile_lanes & changed));
    }
}

std::uint16_t detail::read_pattern(const NumeralPattern& pattern, std::uint32_t offset, std::uint32_t size) {
    // Any size other than 1 is read as 2 bytes, low byte first. The bound check covers both bytes
    // of the read.
    if (offset + size > pattern.size()) throw std::invalid_argument("unowned registration pattern read");
    return size == 1 ? pattern[offset] : static_cast<std::uint16_t>(pattern[offset] | (pattern[offset + 1] << 8));
}

Renderer::Renderer(const GraphicsAssets& graphics, std::uint8_t selected, std::uint8_t placed,
                   std::array<Bytes, 2> pages, std::uint32_t shown)
    : assets(&graphics), canvas(graphics.scene, std::move(pages[0]), std::move(pages[1]), shown),
      character(selected), place(placed) {
    // A placement must be a row from 0 to 9 or `not_placed`.
    if (character > 1) throw std::invalid_argument("invalid selected registration character");
    if (place >= 10 && place != not_placed) throw std::invalid_argument("invalid registration placement");
}

void Renderer::apply(const Event& event) {
    switch (event.kind) {
        case Kind::access:
            canvas.apply(canvas_event(cutscene::Kind::access, event.a));
            break;
        case Kind::pi_load:
            canvas.apply(canvas_event(cutscene::Kind::pi_load, 0, 0, 0, 0, event.text));
            break;
        case Kind::pi_palette:
            canvas.apply(canvas_event(cutscene::Kind::pi_palette));
            break;
        case Kind::pi_put:
            canvas.apply(canvas_event(cutscene::Kind::pi_put, event.a, event.b));
            break;
        case Kind::pi_free:
            canvas.apply(canvas_event(cutscene::Kind::pi_free));
            break;
        case Kind::copy_page:
            canvas.apply(canvas_event(cutscene::Kind::copy_page, event.a));
            break;
        case Kind::numerals_load:
            numerals_load();
            break;
        case Kind::table:
            // All ten rows come from the same section for table `event.a`. If a row throws, the
            // rows before it stay drawn.
            for (std::uint32_t p = 0; p < 10; ++p) row(event.bytes, p, static_cast<std::uint32_t>(event.a));
            break;
        case Kind::notice:
            // The notice is checked only when a notice event arrives, so a scene that never shows
            // one needs no notice text.
            if (assets->notice.empty()) throw std::invalid_argument("registration notice text is missing");
            canvas.put_text(event.a, event.b, assets->notice, static_cast<std::uint32_t>(event.c),
                            assets->notice_effect);
            break;
        case Kind::gaiji:
            text.put(event.a, event.b, static_cast<std::uint8_t>(event.c), static_cast<std::uint16_t>(event.d));
            break;
        case Kind::name:
            redraw_name(event);
            break;
        case Kind::numerals_free:
            // After this, any numeral drawn by a table event throws until the next
            // `numerals_load`.
            sheet.reset();
            patterns.clear();
            break;
        case Kind::text_clear:
            text.clear();
            break;
        default:
            break;  // tone, file_io, music, fade and wait belong to the scene
    }
}

std::string Renderer::name(std::span<const std::uint8_t> section, std::uint32_t p) {
    if (section.size() != score_file::section_size || p >= 10) throw std::invalid_argument("invalid registration row");
    // The name's first byte. A zero there gives an empty name.
    const std::size_t start = score_file::names_offset + score_file::name_size * p;
    // The search for the terminator runs to the end of the section, not only to the end of this
    // name's slot.
    for (std::size_t at = start; at < section.size(); ++at)
        if (section[at] == 0) return std::string(section.begin() + static_cast<std::ptrdiff_t>(start), section.begin() + static_cast<std::ptrdiff_t>(at));
    throw std::invalid_argument("registration name lacks a bounded terminator");
}

void Renderer::row(std::span<const std::uint8_t> section, std::uint32_t p, std::uint32_t table_character) {
    if (table_character > 1) throw std::invalid_argument("invalid rendered registration character");
    const std::string row_name = name(section, p);
    const RowLayout at = layout(p, table_character);
    // Only one row in one of the two tables can match. With `not_placed` no row matches, because p
    // is always below 10.
    const bool highlight = p == place && table_character == character;
    // Shadow first, 2 pixels right of the face and on the base line. The face or the text-plane
    // name then sits up and left of it.
    canvas.put_gaiji(at.x0 + 2, at.y, row_name, 16, shadow_colour);
    if (highlight) {
        // The highlighted name goes on the text plane instead of being drawn as a graphic face,
        // and `rgb` lays it over the page.
        text.put_string(at.text_column, at.text_row, row_name, name_attribute);
    } else {
        canvas.put_gaiji(at.x0, at.y - 2, row_name, 16, face_colour);
    }
    // Eight score bytes per row, stored one after another from `scores_offset`.
    const auto score = section.subspan(score_file::scores_offset + 8 * p).first<8>();
    for (const numerals::Request& digit : numerals::row(score, p, highlight, table_character))
        put_numeral(digit.x, digit.y, digit.cel);
    // The stage byte is drawn as a gaiji code. It is a shadow and face pair like the name, and the
    // face uses colour 7 in the highlighted row.
    const std::int32_t stage = section[score_file::stages_offset + p];
    const std::int32_t stage_x = table_character == 0 ? 294 : 602;
    canvas.apply(canvas_event(cutscene::Kind::gaiji, stage_x, at.y, stage, shadow_colour));
    canvas.apply(canvas_event(cutscene::Kind::gaiji, stage_x - 2, at.y - 2, stage,
                              highlight ? highlight_stage_colour : face_colour));
}

void Renderer::redraw_name(const Event& event) {
    const auto p = static_cast<std::uint32_t>(event.a);
    const auto table_character = static_cast<std::uint32_t>(event.b);
    const auto cursor = static_cast<std::uint32_t>(event.c);
    // The cursor may be 0 to 7, so it indexes one of the first eight bytes of the row's name slot.
    if (p > 9 || table_character > 1 || cursor > 7) throw std::invalid_argument("invalid registration name cursor");
    const RowLayout at = layout(p, table_character);
    // Clears the old shadow and face together. For table 0, x0 + 2 = 18 is rounded down to 16 in
    // `restore_name_background`.
    restore_name_background(at.x0 + 2, at.y, 128, 16);
    const std::string row_name = name(event.bytes, p);
    canvas.put_gaiji(at.x0 + 2, at.y, row_name, 16, shadow_colour);
    text.put_string(at.text_column, at.text_row, row_name, name_attribute);
    // The cursor cell shows the raw byte stored at the cursor, which is the zero terminator when
    // the cursor sits just after the name.
    const std::uint8_t under_cursor = event.bytes[score_file::names_offset + score_file::name_size * p + cursor];
    // Each name byte covers two text columns, so cursor 3 in table 1 falls on column 46.
    text.put(at.text_column + 2 * static_cast<std::int32_t>(cursor), at.text_row, under_cursor, name_cursor_attribute);
}

void Renderer::restore_name_background(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
    if (x < 0) throw std::invalid_argument("negative registration background column");
    // Copies from page 1 to page 0 with mask 0xFFFF. x is aligned down to a plane-byte boundary
    // and width down to a multiple of 16, so x 18 becomes 16 and width 20 becomes 16.
    canvas.rect_copy(1, 0, x & ~7, y, static_cast<std::uint32_t>(width & ~15), static_cast<std::uint32_t>(height),
                     0xFFFF);
    // Set last so that drawing after a restore lands on page 0 whatever page was the access page
    // before.
    canvas.access_page = 0;
}

void Renderer::put_numeral(std::uint16_t x, std::uint16_t y, std::uint16_t cel) {
    // Bit 15 of the cel is ignored. Only the lower bits choose the pattern.
    const std::uint16_t index = cel & 0x7FFF;
    if (!sheet || index >= sheet->count) throw std::invalid_argument("unowned registration numeral memory");
    if (index >= patterns.size()) throw std::invalid_argument("registration planar slot missing");
    Bytes& page = canvas.pages.at(canvas.access_page);
    const NumeralPattern& pattern = patterns[index];
    // A fresh charger for each numeral, so no mode or tile from an earlier digit carries over.
    detail::Grcg grcg;
    sprite::super::put(
        x, y, 0x0210,
        [&pattern](std::uint32_t offset, std::uint32_t size) { return detail::read_pattern(pattern, offset, size); },
        [&grcg, &page](std::uint16_t offset, std::uint32_t size, std::uint16_t value) {
            grcg.write(page, offset, size, value);
        },
        [&grcg](std::uint16_t port, std::uint8_t value) { grcg.port(port, value); });
}

void Renderer::numerals_load() {
    sheet.emplace(assets->score_digits);
    // The pattern layout below assumes exactly 20 cels of 16x16 pixels.
    if (sheet->width != 16 || sheet->height != 16 || sheet->count != 20)
        throw std::invalid_argument("SCNUM2 geometry differs");
    patterns.assign(20, NumeralPattern{});
    for (std::uint32_t cel = 0; cel < 20; ++cel) {
        NumeralPattern& pattern = patterns[cel];
        for (std::uint32_t y = 0; y < 16; ++y)
            for (std::uint32_t x = 0; x < 16; ++x) {
                const std::uint8_t colour = sheet->pixel(cel, x, y);
                // Two bytes per pixel row. x 9 and y 3 give byte 7 and bit 0x40, and a colour-5
                // pixel there sets the mask byte 7 and the plane bytes 39 (plane 0) and 103 (plane
                // 2).
                const std::size_t at = 2 * y + x / 8;
                const auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
                // Any non-zero colour is opaque in the mask. Colour 0 stays clear in the mask and
                // in every plane.
                if (colour != 0) pattern[at] |= bit;
                for (unsigned plane = 0; plane < 4; ++plane)
                    if ((colour >> plane) & 1) pattern[32 * (plane + 1) + at] |= bit;
            }
    }
    // Checked only for a sheet that carries a palette, and only after the patterns are built. A
    // mismatch therefore leaves the sheet and the patterns loaded.
    if (sheet->has_palette && sheet->palette != canvas.palette)
        throw std::invalid_argument("registration PI/BFNT palettes differ");
}

Bytes Renderer::rgb(std::uint32_t page, std::int32_t tone) const {
    const Bytes& pixels = canvas.pages.at(page);
    std::array<std::uint8_t, 48> levels{};
    // The 48 levels are the 16 colours' red, green and blue. Only the high four bits of each
    // palette entry are toned.
    for (std::size_t i = 0; i < levels.size(); ++i)
        levels[i] = palette_tone::toned_component(static_cast<std::uint8_t>(canvas.palette[i] >> 4), tone);
    Bytes frame = palette_tone::rgb_frame(pixels, levels);
    // The text plane is drawn over the toned graphics, using the scene's gaiji and the canvas
    // font.
    text.overlay(std::span<std::uint8_t>(frame), assets->scene.gaiji, canvas.font, true);
    return frame;
}

}  // namespace vesk::portable::registration
