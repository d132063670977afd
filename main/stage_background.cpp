/*
 * Decodes a stage's MPN tile images and its MAP and STD streams, and scrolls the tile ring built
 * from them. The Background constructor checks the MAP sections and the STD order and speed lists,
 * then fills the ring with the first five sections. Each update adds speed into a sixteenth-pixel
 * counter, moves scroll_line up the 400-line ring and refills each newly reached tile row from the
 * next section row. begin_frame snapshots the ring so draw_image_at takes only freshly exposed
 * lines from the live ring. release_finished_streams frees the streams once speed is zero, and
 * update throws after that.
 */
#include "main/stage_background.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace vesk::portable::stage {

namespace {

constexpr std::size_t kMpnHeader = 54;
constexpr std::size_t kImageBytes = 128;
constexpr std::size_t kMapHeader = 8;
constexpr std::size_t kSectionBytes = 320;
// The largest multiple of 320 not above this is 10240, so a MAP holds at most 32 sections.
constexpr std::size_t kMaxSectionBytes = 10559;

[[noreturn]] void invalid(const char* message) { throw std::invalid_argument(message); }

std::uint16_t word_at(std::span<const std::uint8_t> bytes, std::size_t offset) {
    if (offset + 2 > bytes.size()) invalid("truncated stage word");
    // Little-endian: low byte first.
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

}  // namespace

TileImages::TileImages(std::span<const std::uint8_t> mpn) {
    if (mpn.size() < kMpnHeader || std::memcmp(mpn.data(), "MPTN", 4) != 0) invalid("invalid MPN header");
    // The count byte stores the count minus one, so there are 1..256 images, each 128 bytes after
    // the 54-byte header.
    count = static_cast<std::uint32_t>(mpn[4]) + 1;
    if (mpn.size() - kMpnHeader < kImageBytes * count) invalid("truncated MPN planes");
    pixels.assign(std::size_t{count} * 256, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* image = mpn.data() + kMpnHeader + kImageBytes * i;
        for (std::size_t y = 0; y < 16; ++y) {
            for (std::size_t x = 0; x < 16; ++x) {
                std::uint8_t colour = 0;
                for (std::size_t plane = 0; plane < 4; ++plane) {
                    // Four planes of 32 bytes, two bytes per row, bit 7 leftmost, and plane p
                    // gives colour bit p. Pixel (9, 3) reads bit 6 of byte 32p + 7.
                    const std::uint8_t byte = image[32 * plane + 2 * y + x / 8];
                    colour |= static_cast<std::uint8_t>(((byte >> (7 - x % 8)) & 1) << plane);
                }
                pixels[i * 256 + y * 16 + x] = colour;
            }
        }
    }
}

std::uint8_t TileImages::pixel(unsigned image, unsigned x, unsigned y) const {
    if (image >= count || x > 15 || y > 15) throw std::out_of_range("MPN tile pixel");
    return pixels[std::size_t{image} * 256 + y * 16 + x];
}

bool tile_index_of_word(std::uint16_t word, std::uint32_t& index) {
    if (word < 72) return false;
    const unsigned m = word - 72u;
    // Only words 72 + 1280a + b pass, with b in {0, 2, 4, 6} and a at most 24, giving indices
    // 0..99. Word 3916 has a = 3 and b = 4, so it gives 3 + 25 x 2 = 53.
    if (m % 1280 > 6 || m % 2 != 0 || m > 31999) return false;
    index = m / 1280 + 25 * ((m % 1280) / 2);
    return true;
}

Background::Background(std::span<const std::uint8_t> map, std::span<const std::uint8_t> std_bytes) {
    const std::size_t section_bytes = word_at(map, 0);
    if (section_bytes == 0 || section_bytes > kMaxSectionBytes || section_bytes % kSectionBytes != 0 ||
        map.size() < section_bytes + kMapHeader)
        invalid("invalid MAP section extent");
    sections.resize(section_bytes / kSectionBytes);
    for (std::size_t s = 0; s < sections.size(); ++s) {
        for (std::size_t r = 0; r < kSectionRows; ++r) {
            for (std::size_t k = 0; k < kTileColumns; ++k) {
                // Section rows are 64 bytes apart, but only the first 24 words of each are read.
                const std::uint16_t word = word_at(map, kMapHeader + kSectionBytes * s + 64 * r + 2 * k);
                std::uint32_t index = 0;
                if (!tile_index_of_word(word, index)) invalid("invalid MAP tile address");
                sections[s][r][k] = index;
                tile_limit = std::max(tile_limit, index + 1);
            }
        }
    }

    const std::size_t extent = word_at(std_bytes, 0);
    if (extent < 2 || std_bytes.size() < extent + 2) invalid("truncated STD extent");
    const std::size_t end = extent + 2;
    const std::size_t order_count = std_bytes[2];
    // At least five sections are needed for the initial fill, and the speed count byte that
    // follows the order list must still lie inside the extent.
    if (order_count + 3 >= end || order_count < 5) invalid("invalid STD map order");
    const std::size_t speed_count = std_bytes[3 + order_count];
    // The speeds hold one entry per order entry plus a terminator at speeds[order_count], which
    // must be 0. A longer speed list is accepted.
    if (speed_count < order_count + 1 || order_count + speed_count + 4 > end) invalid("invalid STD speed stream");
    map_order.assign(std_bytes.begin() + 3, std_bytes.begin() + static_cast<std::ptrdiff_t>(3 + order_count));
    speeds.assign(std_bytes.begin() + static_cast<std::ptrdiff_t>(4 + order_count),
                  std_bytes.begin() + static_cast<std::ptrdiff_t>(4 + order_count + speed_count));
    if (speeds[order_count] != 0) invalid("STD scroll terminator missing");
    for (std::uint8_t section : map_order)
        if (section >= sections.size()) invalid("STD map section missing");

    // The first five sections fill the field from the bottom up.
    for (std::uint32_t i = 0; i < 5; ++i)
        for (std::uint32_t r = 0; r < kSectionRows; ++r) refill(20 - 5 * i + r, map_order[i], r);
    speed = static_cast<std::uint8_t>(speed_count);
}

void Background::update(bool follow) {
    if (released) throw std::logic_error("released MAP/STD streams updated");
    exposed_line_count = 0;
    const std::int16_t previous_step16 = last_step16;
    // scroll_line still holds last frame's value here, so the display trails the scroll by one
    // frame, and only after a frame that moved.
    if (follow && last_step != 0) display_line = scroll_line;
    subpixel = static_cast<std::uint8_t>(subpixel + speed);
    std::uint8_t step = 0;
    // Whole pixels leave the counter and move scroll_line up the ring. Subpixel 12 plus speed 24
    // makes 36, which is a step of 2 with 4 kept, and scroll_line 0 becomes 398.
    if (subpixel > 15) {
        step = static_cast<std::uint8_t>(subpixel / 16);
        subpixel &= 15;
        scroll_line = (scroll_line + kRingLines - step) % kRingLines;
        last_step16 = static_cast<std::int16_t>(step * 16);
    } else {
        last_step16 = 0;
        // Nothing moved in this frame or the last, so the cursors and last_step stay as they are.
        if (last_step == 0) return;
    }
    if (speed == 0) return;

    const std::uint32_t row = scroll_line / 16;
    if (row != last_row) {
        // A new row has come into view at the top; sections enter bottom row first.
        last_row = row;
        std::uint32_t section_row = 0;
        // Section rows count down from 4, because scrolling moves up the ring and reaches a
        // section's bottom row first. After row 0, the next section starts at row 4 and brings its
        // own speed.
        if (rows_left > 0) {
            section_row = --rows_left;
        } else {
            rows_left = 4;
            section_row = 4;
            ++map_cursor;
            ++speed_cursor;
            if (speed_cursor >= speeds.size()) throw std::out_of_range("STD speed cursor");
            speed = speeds[speed_cursor];
            if (speed == 0) {
                scroll_line = 0;
                last_step = 0;
                return;
            }
        }
        if (map_cursor >= map_order.size()) throw std::out_of_range("STD map cursor");
        refill(row, map_order[map_cursor], section_row);
    }
    last_step = step;
    if (follow && speed != 0) {
        exposed_line = scroll_line;
        // The exposed span covers the lines of the previous and current steps together, so steps
        // of 1 and 2 mark 3 lines from scroll_line.
        exposed_line_count = static_cast<std::uint32_t>((previous_step16 + last_step16) / 16);
    }
}

void Background::begin_frame() {
    // The snapshot lets draw_image_at take every line not exposed this frame from the ring as it
    // stood at the start of the frame.
    frame_start = ring;
    frame_start_valid = true;
    exposed_line_count = 0;
}

void Background::set_display_line(unsigned line) {
    if (line >= kRingLines) throw std::out_of_range("display scroll line");
    display_line = line;
}

std::uint32_t Background::draw_image_at(unsigned x, unsigned line) const {
    if (x >= 384 || line >= kRingLines) throw std::out_of_range("background draw coordinate");
    const unsigned c = (line + display_line) % kRingLines;
    const bool from_start = frame_start_valid && (c + kRingLines - exposed_line) % kRingLines >= exposed_line_count;
    return (from_start ? frame_start : ring)[c / 16][x / 16];
}

std::uint32_t Background::image_at(unsigned x, unsigned line) const {
    if (x >= 384 || line >= kRingLines) throw std::out_of_range("background pixel coordinate");
    const unsigned c = (line + display_line) % kRingLines;
    return ring[c / 16][x / 16];
}

void Background::set_tile(std::int16_t x, std::int16_t y, std::uint32_t index) {
    // An arithmetic shift rounds negative positions down. The division below rounds toward zero,
    // so px from -15 to -1 still lands in column 0.
    const int px = x >> 4;  // floor(x / 16)
    // y is offset by 256 sixteenths before the shift, and the sum is cut to 16 bits. With y = -256
    // the tile lies at scroll_line itself.
    const int pixel_line = static_cast<std::int16_t>(y + 256) >> 4;
    int line = pixel_line + static_cast<int>(scroll_line);
    // Only one wrap is applied, and a line still outside the ring fails the row check below.
    if (line < 0) {
        line += static_cast<int>(kRingLines);
    } else if (line >= static_cast<int>(kRingLines)) {
        line -= static_cast<int>(kRingLines);
    }
    const int column = px / 16;
    const int row = line / 16;
    if (px < -15 || px > 383 || row < 0 || row > 24) throw std::out_of_range("stage tile write");
    ring[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = index;
    tile_limit = std::max(tile_limit, index + 1);
}

void Background::set_tile_vram(std::int16_t x, std::int16_t y, std::uint32_t word) {
    std::uint32_t index = 0;
    // Words above 16 bits are refused before decoding.
    if (word > 0xFFFF || !tile_index_of_word(static_cast<std::uint16_t>(word), index))
        invalid("invalid MAP tile address");
    set_tile(x, y, index);
}

void Background::refill(std::uint32_t ring_row, std::uint32_t section, std::uint32_t section_row) {
    // Callers pass checked values; a wrong one must still not write outside the tables.
    if (ring_row >= kRingRows || section >= sections.size() || section_row >= kSectionRows)
        throw std::out_of_range("background refill");
    ring[ring_row] = sections[section][section_row];
}

void Background::release_finished_streams() {
    // Allowed only once, and only after a zero speed has ended the scroll.
    if (speed != 0 || released) throw std::logic_error("invalid MAP/STD release");
    // Swapping with empty vectors frees their storage, not just their contents.
    std::vector<Section>().swap(sections);
    std::vector<std::uint8_t>().swap(map_order);
    std::vector<std::uint8_t>().swap(speeds);
    released = true;
}

}  // namespace vesk::portable::stage
