#include "frontend/view_draw.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace vesk::portable {

namespace {

// The source columns (or rows) of a shape of `size` pixels placed at `position` that land inside a
// frame dimension of `limit` pixels: [begin, end). Formed in 64 bits: with the unsigned frame size,
// limit - position for a position beyond the frame must not wrap into a huge count.
struct Span {
    std::int64_t begin = 0;
    std::int64_t end = 0;
    bool empty() const { return end <= begin; }
};

Span visible(std::int64_t position, std::int64_t size, std::int64_t limit) {
    return {std::max<std::int64_t>(0, -position), std::min<std::int64_t>(size, limit - position)};
}

std::uint32_t colour_of(const Frame& frame, const PiImage& image, unsigned index) {
    require_view(index < 16, "palette index outside image");
    return frame.colors ? (*frame.colors)[index] : palette_color(image, index);
}

// Writes one pixel known to be inside the frame.
void write_at(Frame& frame, std::uint64_t at, std::uint32_t colour, std::uint8_t index) {
    frame.pixels[at] = colour;
    if (!frame.indices.empty()) frame.indices[at] = index;
}

bool inside(const Frame& frame, std::int64_t x, std::int64_t y) {
    return x >= 0 && y >= 0 && x < std::int64_t{frame.width} && y < std::int64_t{frame.height};
}

// Byte k of spread[b] (k = 0 the lowest) is bit 7 - k of b: the eight pixels of a plane byte,
// leftmost first, one a byte.
constexpr std::array<std::uint64_t, 256> make_spread() {
    std::array<std::uint64_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        for (unsigned k = 0; k < 8; ++k) {
            if (b & (0x80u >> k)) table[b] |= std::uint64_t{1} << (8 * k);
        }
    }
    return table;
}
constexpr std::array<std::uint64_t, 256> kSpread = make_spread();

enum class CdgKind { mask, combined, opaque };

// Draws one CD2 image. For each plane byte of a visible row the eight pixels come out at once: a
// draw flag and an index per byte of two 64-bit words.
void put_cdg(Frame& frame, const PiImage& image, const CdgSheet& sheet, unsigned image_number, int x, int y,
             CdgKind kind, unsigned mask_index) {
    require_frame(frame);
    if (sheet.width == 0 || sheet.height == 0) return;
    if (image_number >= sheet.count) throw std::invalid_argument("CD2 pixel outside image");
    const Span cols = visible(x, sheet.width, frame.width);
    const Span rows = visible(y, sheet.height, frame.height);
    if (cols.empty() || rows.empty()) return;

    const std::array<std::uint32_t, 16> table = frame_colors(frame, image);
    // A mask drawn in an index of 16 or more fails at its first visible set bit.
    const bool mask_index_valid = mask_index < 16;
    const std::uint32_t mask_colour = mask_index_valid ? table[mask_index] : 0;

    const std::uint8_t* base = sheet.source().data() + 16 + image_number * sheet.image_bytes;
    const std::uint64_t row_bytes = std::uint64_t{sheet.row_words} * 4;
    const std::uint64_t plane = sheet.plane_bytes;
    const bool with_indices = !frame.indices.empty();
    const std::int64_t first_byte = cols.begin / 8;
    const std::int64_t last_byte = (cols.end - 1) / 8;

    for (std::int64_t r = rows.begin; r < rows.end; ++r) {
        const std::uint8_t* src = base + (sheet.height - 1 - r) * row_bytes;
        // Row start in the frame; column c of the image is element x + c of it.
        const auto dst_row = static_cast<std::size_t>((y + r) * std::int64_t{frame.width});
        std::uint32_t* pixels = frame.pixels.data() + dst_row;
        std::uint8_t* indices = with_indices ? frame.indices.data() + dst_row : nullptr;
        for (std::int64_t b = first_byte; b <= last_byte; ++b) {
            std::uint64_t draw = 0;
            std::uint64_t index = 0;
            switch (kind) {
            case CdgKind::mask:
                draw = kSpread[src[b]];
                break;
            case CdgKind::combined:
                draw = kSpread[src[b]];
                index = kSpread[src[plane + b]] | kSpread[src[2 * plane + b]] << 1 |
                        kSpread[src[3 * plane + b]] << 2 | kSpread[src[4 * plane + b]] << 3;
                break;
            case CdgKind::opaque:
                draw = 0x0101010101010101u;
                index = kSpread[src[b]] | kSpread[src[plane + b]] << 1 | kSpread[src[2 * plane + b]] << 2 |
                        kSpread[src[3 * plane + b]] << 3;
                break;
            }
            if (draw == 0) continue;
            const std::int64_t c0 = std::max<std::int64_t>(8 * b, cols.begin);
            const std::int64_t c1 = std::min<std::int64_t>(8 * b + 8, cols.end);
            for (std::int64_t c = c0; c < c1; ++c) {
                const unsigned k = static_cast<unsigned>(c - 8 * b);
                if (((draw >> (8 * k)) & 1) == 0) continue;
                std::uint32_t colour;
                std::uint8_t value;
                if (kind == CdgKind::mask) {
                    require_view(mask_index_valid, "palette index outside image");
                    colour = mask_colour;
                    value = static_cast<std::uint8_t>(mask_index);
                } else {
                    value = static_cast<std::uint8_t>((index >> (8 * k)) & 15);
                    colour = table[value];
                }
                pixels[x + c] = colour;
                if (indices) indices[x + c] = value;
            }
        }
    }
}

}  // namespace

void put_indexed_pixel(Frame& frame, const PiImage& image, int x, int y, unsigned dx, unsigned dy, unsigned index) {
    require_frame(frame);
    const auto px = static_cast<int>(static_cast<unsigned>(x) + dx);
    const auto py = static_cast<int>(static_cast<unsigned>(y) + dy);
    if (!inside(frame, px, py)) return;
    write_at(frame, std::uint64_t(unsigned(py)) * frame.width + unsigned(px), colour_of(frame, image, index),
             static_cast<std::uint8_t>(index));
}

void fill_rect(Frame& frame, const PiImage& image, int x, int y, int width, int height, unsigned index) {
    require_frame(frame);
    const std::int64_t x0 = std::max<std::int64_t>(x, 0);
    const std::int64_t x1 = std::min<std::int64_t>(frame.width, std::int64_t{x} + width);
    const std::int64_t y0 = std::max<std::int64_t>(y, 0);
    const std::int64_t y1 = std::min<std::int64_t>(frame.height, std::int64_t{y} + height);
    if (x0 >= x1 || y0 >= y1) return;
    const std::uint32_t colour = colour_of(frame, image, index);
    const auto count = static_cast<std::size_t>(x1 - x0);
    for (std::int64_t row = y0; row < y1; ++row) {
        const auto at = static_cast<std::size_t>(row * frame.width + x0);
        std::fill_n(frame.pixels.data() + at, count, colour);
        if (!frame.indices.empty()) std::memset(frame.indices.data() + at, static_cast<int>(index), count);
    }
}

void put_sprite(Frame& frame, const PiImage& image, const sprite::Sheet& sheet, unsigned cel, int x, int y, bool flash,
                unsigned scale) {
    require_frame(frame);
    if (scale != 1) {
        if (sheet.width == 0 || sheet.height == 0) return;
        const std::array<std::uint32_t, 16> table = frame_colors(frame, image);
        for (std::uint32_t r = 0; r < sheet.height; ++r) {
            for (std::uint32_t c = 0; c < sheet.width; ++c) {
                const std::uint8_t v = sheet.pixel(cel, c, r);
                if (v == 0) continue;
                const std::uint8_t value = flash ? 15 : v;
                for (int k = 0; k < 4; ++k) {
                    const std::int64_t px = std::int64_t{x} + 2 * std::int64_t{c} + (k & 1);
                    const std::int64_t py = std::int64_t{y} + 2 * std::int64_t{r} + (k >> 1);
                    if (inside(frame, px, py)) write_at(frame, py * frame.width + px, table[value], value);
                }
            }
        }
        return;
    }

    require_view(cel < sheet.count, "BFNT sprite image outside sheet");
    const Span cols = visible(x, sheet.width, frame.width);
    const Span rows = visible(y, sheet.height, frame.height);
    if (cols.empty() || rows.empty()) return;

    const std::array<std::uint32_t, 16> table = frame_colors(frame, image);
    const bool with_indices = !frame.indices.empty();
    const std::uint64_t row_bytes = sheet.width / 2;
    const std::uint8_t* cel_pixels = sheet.pixels.data() + std::uint64_t{cel} * sheet.height * row_bytes;
    for (std::int64_t r = rows.begin; r < rows.end; ++r) {
        const std::uint8_t* src = cel_pixels + r * row_bytes;
        const auto dst_row = static_cast<std::size_t>((y + r) * std::int64_t{frame.width});
        std::uint32_t* pixels = frame.pixels.data() + dst_row;
        std::uint8_t* indices = with_indices ? frame.indices.data() + dst_row : nullptr;
        for (std::int64_t c = cols.begin; c < cols.end; ++c) {
            const std::uint8_t packed = src[c >> 1];
            const std::uint8_t v = (c & 1) ? (packed & 15) : (packed >> 4);
            if (v == 0) continue;
            const std::uint8_t value = flash ? 15 : v;
            pixels[x + c] = table[value];
            if (indices) indices[x + c] = value;
        }
    }
}

void put_monochrome(Frame& frame, const PiImage& image, const CdgSheet& sheet, unsigned image_number, int x, int y,
                    unsigned index) {
    require_view(sheet.layout == CdgSheet::kMask, "CD2 is not a mask sheet");
    put_cdg(frame, image, sheet, image_number, x, y, CdgKind::mask, index);
}

void put_combined(Frame& frame, const PiImage& image, const CdgSheet& sheet, unsigned image_number, int x, int y) {
    require_view(sheet.layout == CdgSheet::kAlphaColor, "CD2 is not an alpha/color sheet");
    put_cdg(frame, image, sheet, image_number, x, y, CdgKind::combined, 0);
}

void put_opaque(Frame& frame, const PiImage& image, const CdgSheet& sheet, unsigned image_number, int x, int y) {
    require_view(sheet.layout == CdgSheet::kOpaqueColor, "CD2 is not an opaque color sheet");
    put_cdg(frame, image, sheet, image_number, x, y, CdgKind::opaque, 0);
}

PixelWriter plain_writer(Frame& frame, const PiImage& image) {
    return [&frame, &image](int x, int y, std::uint8_t value) { put_indexed_pixel(frame, image, x, y, 0, 0, value); };
}

sprite::TinyPixel anchored_writer(Frame& frame, const PiImage& image, motion::Point position) {
    // >> on a negative value rounds toward minus infinity.
    const int ax = (position.x >> 4) + 24;
    const int ay = (position.y >> 4) + 8;
    return [&frame, &image, ax, ay](std::uint32_t dx, std::uint32_t dy, std::uint8_t value) {
        put_indexed_pixel(frame, image, ax, ay, dx, dy, value);
    };
}

PixelWriter wrapped_writer(Frame& frame, const PiImage& image, std::uint32_t scroll_row) {
    return [&frame, &image, scroll_row](int x, int y, std::uint8_t value) {
        const std::int64_t row = (std::int64_t{y} + 400 - std::int64_t{scroll_row}) % 400;
        if (row < 0) return;
        put_indexed_pixel(frame, image, x, static_cast<int>(row), 0, 0, value);
    };
}

std::array<std::uint8_t, 7> glyph(char letter) {
    switch (letter) {
    case 'A': return {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11};
    case 'B': return {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E};
    case 'C': return {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E};
    case 'D': return {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E};
    case 'E': return {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F};
    case 'F': return {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10};
    case 'H': return {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11};
    case 'I': return {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E};
    case 'L': return {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F};
    case 'M': return {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11};
    case 'N': return {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11};
    case 'O': return {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E};
    case 'P': return {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10};
    case 'R': return {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11};
    case 'S': return {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E};
    case 'T': return {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04};
    case 'U': return {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E};
    case 'Y': return {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04};
    default: return {};
    }
}

}  // namespace vesk::portable
