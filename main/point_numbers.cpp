/*
 * Loads an 8x8 glyph font from a fixed-layout asset and runs a pool of floating point-number
 * entries in two rings, plain and highlighted. Each frame the entries age and rise, and the live
 * ones are turned into glyph draw records. The font constructor checks fixed header words and that
 * each glyph's seven pre-shifted copies match rotations of its plain rows, then keeps only the
 * plain bytes. add writes an entry into its ring. update builds the zero-terminated visible list,
 * and prepare_render must follow it, turning that list into draws and widths. raster hands each
 * lit pixel of one draw to a callback.
 */
#include "main/point_numbers.hpp"

#include <stdexcept>

namespace vesk::portable::pointnum {

namespace {

// Little-endian. A word that would run past the end throws rather than being read.
std::uint16_t word_at(const Bytes& bytes, std::size_t offset) {
    if (offset + 2 > bytes.size()) {
        throw std::invalid_argument("unsupported point-number MAIN asset topology");
    }
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

std::uint16_t rotate_right16(std::uint16_t value, unsigned shift) {
    return static_cast<std::uint16_t>(((value << (16 - shift)) | (value >> shift)) & 0xFFFFu);
}

// The digit layout of one listed number: its glyph count and how far left of centre it starts.
struct Extent {
    unsigned digits;
    int offset;
    std::uint16_t width;
};

// The highest nonzero digit sets the count, so 1005 has four digits and 5 has one. The width
// counts the fixed trailing zero as well: four digits plus the zero make five 8-pixel glyphs, or
// 40.
Extent extent_of(const Entry& entry) {
    if (entry.digits[3] != 0) {
        return {4, 12, 40};
    }
    if (entry.digits[2] != 0) {
        return {3, 16, 32};
    }
    if (entry.digits[1] != 0) {
        return {2, 20, 24};
    }
    if (entry.digits[0] != 0) {
        return {1, 24, 16};
    }
    throw std::domain_error("original zero point-number render has no bounded glyph extent");
}

}  // namespace

Font::Font(const Bytes& file) {
    if (file.size() != kFileSize || word_at(file, 0) != 23117 || word_at(file, 6) != 1136 ||
        word_at(file, 8) != 384 || word_at(file, 6145) != 8500) {
        throw std::invalid_argument("unsupported point-number MAIN asset topology");
    }
    for (std::size_t g = 0; g < glyphs_.size(); ++g) {
        const std::size_t base = kGlyphOffset + kGlyphBytes * g;
        for (std::size_t row = 0; row < 8; ++row) {
            const std::uint16_t plain = word_at(file, base + 2 * row);
            // Plain rows must fit in the low byte, because each pre-shifted copy is its right
            // rotation spreading into the high byte.
            if ((plain & 0xFF00u) != 0) {
                throw std::invalid_argument("point-number preshift asset disagreement");
            }
            for (unsigned shift = 1; shift < 8; ++shift) {
                if (word_at(file, base + 16 * shift + 2 * row) != rotate_right16(plain, shift)) {
                    throw std::invalid_argument("point-number preshift asset disagreement");
                }
            }
            glyphs_[g][row] = static_cast<std::uint8_t>(plain);
        }
    }
}

bool Font::pixel(std::uint32_t glyph, std::uint32_t x, std::uint32_t y) const {
    if (glyph > 11 || x > 7 || y > 7) {
        throw std::out_of_range("point-number glyph coordinate");
    }
    // Bit 7 of a row byte is column 0.
    return ((glyphs_[glyph][y] >> (7 - x)) & 1u) != 0;
}

void System::initialize() {
    cursors = {0, 0};
}

void System::add(motion::Point point, std::uint16_t value, bool highlighted, bool suffix) {
    // Highlighted entries take the second half of the pool. Each ring cursor wraps at kRingSize,
    // so a new entry overwrites the oldest in its ring.
    std::uint8_t& cursor = cursors[highlighted ? 1 : 0];
    if (cursor >= kRingSize) {
        throw std::logic_error("point-number ring cursor outside pool");
    }
    Entry& entry = entries[(highlighted ? kRingSize : 0) + cursor];
    cursor = static_cast<std::uint8_t>(cursor == kRingSize - 1 ? 0 : cursor + 1);
    entry.state = 1;
    entry.age = 0;
    entry.point = point;
    entry.width = 0;
    entry.suffix = suffix;
    // Digits are stored ones first. The thousands place is not reduced mod 10, so a value of 65535
    // stores 65, and prepare_render refuses it as above 11.
    entry.digits = {static_cast<std::uint8_t>(value % 10), static_cast<std::uint8_t>(value / 10 % 10),
                    static_cast<std::uint8_t>(value / 100 % 10), static_cast<std::uint8_t>(value / 1000)};
}

void System::update() {
    list_marker = 0;
    std::size_t listed = 0;
    for (std::size_t i = 0; i < kEntries; ++i) {
        Entry& entry = entries[i];
        if (entry.state == 2) {
            entry.state = 0;
            continue;
        }
        if (entry.state != 1) {
            continue;
        }
        // After 24 frames an entry rises 8 units per update. It ends once y drops below -63 or age
        // passes 36.
        entry.previous_y = entry.point.y;
        if (entry.age > 23) {
            entry.point.y = motion::wrap(entry.point.y - 8);
        }
        if (entry.point.y < -63) {
            // An ended entry stays in state 2 for one update before its slot is freed.
            entry.state = 2;
            continue;
        }
        ++entry.age;
        if (entry.age > 36) {
            entry.state = 2;
            continue;
        }
        // The list stores index + 1 so that 0 can end it. list_marker is the first listed
        // highlighted entry.
        visible[listed++] = static_cast<std::uint16_t>(i + 1);
        if (i >= kRingSize && list_marker == 0) {
            list_marker = static_cast<std::uint16_t>(i + 1);
        }
    }
    visible[listed] = 0;
}

void System::prepare_render(bool scrolled, std::uint16_t scroll_line) {
    // Validate the whole list first so that a refused call leaves the draw list and widths alone.
    for (std::uint16_t d : visible) {
        if (d == 0) {
            break;
        }
        if (d > kEntries) {
            throw std::logic_error("point-number list outside pool");
        }
        const Entry& entry = entries[d - 1u];
        const Extent extent = extent_of(entry);
        for (unsigned k = 0; k < extent.digits; ++k) {
            if (entry.digits[k] > 11) {
                throw std::domain_error("original point-number digit exceeds font");
            }
        }
    }

    draws.clear();
    std::uint8_t colour = 15;
    for (std::uint16_t d : visible) {
        if (d == 0) {
            break;
        }
        Entry& entry = entries[d - 1u];
        const Extent extent = extent_of(entry);
        // Shown values carry an implied trailing zero, so 125 draws as 1, 2, 5, 0. The row is (y +
        // 192) / 16 plus the scroll line, folded once into 0..399.
        const std::int32_t x = (std::int32_t{entry.point.x} >> 4) + extent.offset;
        std::int32_t row = (std::int32_t{entry.point.y} + 192) >> 4;
        if (scrolled) {
            row += scroll_line;
        }
        if (row < 0) {
            row += 400;
        } else if (row > 399) {
            row -= 400;
        }
        // Highlighted entries follow plain ones in the list, so from the marker onward every draw
        // uses colour 11.
        if (d == list_marker) {
            colour = 11;
        }
        std::int32_t column = x;
        for (unsigned k = extent.digits; k-- > 0;) {
            draws.push_back({column, static_cast<std::uint32_t>(row), entry.digits[k], colour});
            column += 8;
        }
        draws.push_back({column, static_cast<std::uint32_t>(row), 0, colour});  // the fixed trailing zero
        column += 8;
        // Suffix glyphs 10 and 11 add two more columns and 16 more width.
        if (entry.suffix) {
            draws.push_back({column, static_cast<std::uint32_t>(row), 10, colour});
            draws.push_back({column + 8, static_cast<std::uint32_t>(row), 11, colour});
            entry.width = static_cast<std::uint16_t>(extent.width + 16);
        } else {
            entry.width = extent.width;
        }
    }
}

void raster(const Font& font, const Draw& draw, const Plot& plot) {
    // Only the row is range-checked. raster works out a linear page position, so a column past 639
    // runs onto the next row and positions outside the page are skipped.
    if (draw.row > 399) {
        throw std::out_of_range("point-number row outside VRAM");
    }
    if (draw.glyph > 11) {
        throw std::out_of_range("point-number glyph coordinate");
    }
    const auto& rows = font.glyphs()[draw.glyph];
    for (std::uint32_t i = 0; i < 8; ++i) {
        for (std::uint32_t j = 0; j < 8; ++j) {
            if (((rows[i] >> (7 - j)) & 1u) == 0) {
                continue;
            }
            const std::int64_t position =
                std::int64_t((draw.row + i) % 400) * 640 + std::int64_t{draw.x} + std::int64_t{j};
            // A negative position wraps to a huge unsigned address on the original: skipped too.
            if (position < 0 || position > 255999) {
                continue;
            }
            if (plot) {
                plot(static_cast<int>(position % 640), static_cast<int>(position / 640), draw.colour);
            }
        }
    }
}

}  // namespace vesk::portable::pointnum
