#include "frontend/view_draw.hpp"

#include <algorithm>
#include <bit>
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

// n copies of a colour. Written in blocks of eight so that the compiler turns each block into
// vector stores: several times faster than an element loop.
void fill_colour(std::uint32_t* at, std::size_t n, std::uint32_t colour) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint32_t* block = at + i;
        block[0] = colour;
        block[1] = colour;
        block[2] = colour;
        block[3] = colour;
        block[4] = colour;
        block[5] = colour;
        block[6] = colour;
        block[7] = colour;
    }
    for (; i < n; ++i) at[i] = colour;
}

// Two bytes, the low byte of the value at the lower address.
inline void store_two(std::uint8_t* at, std::uint16_t two) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(at, &two, sizeof two);
    } else {
        at[0] = static_cast<std::uint8_t>(two);
        at[1] = static_cast<std::uint8_t>(two >> 8);
    }
}

enum class CdgKind { mask, combined, opaque };

// Two colours, the first at the lower address; one 8-byte store where the byte order allows it.
inline void store_pair(std::uint32_t* at, std::uint64_t two) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(at, &two, sizeof two);
    } else {
        at[0] = static_cast<std::uint32_t>(two);
        at[1] = static_cast<std::uint32_t>(two >> 32);
    }
}

// Two colours stored by store_pair, read back.
inline std::uint64_t load_pair(const std::uint32_t* at) {
    std::uint64_t two;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&two, at, sizeof two);
    } else {
        two = at[0] | std::uint64_t{at[1]} << 32;
    }
    return two;
}

// Two bytes stored by store_two, read back.
inline std::uint16_t load_two(const std::uint8_t* at) {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint16_t two;
        std::memcpy(&two, at, sizeof two);
        return two;
    } else {
        return static_cast<std::uint16_t>(at[0] | at[1] << 8);
    }
}

// For a packed sprite byte (the even column in the high nibble): which of its two pixels are
// transparent and keep what lies below. kKeepColours has the low 32 bits set for the even pixel and
// the high 32 for the odd one, as store_pair orders them; kKeepIndices the low and high byte.
constexpr std::array<std::uint64_t, 256> make_keep_colours() {
    std::array<std::uint64_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        if ((b >> 4) == 0) table[b] |= 0xFFFFFFFFu;
        if ((b & 15) == 0) table[b] |= std::uint64_t{0xFFFFFFFFu} << 32;
    }
    return table;
}
constexpr std::array<std::uint16_t, 256> make_keep_indices() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        if ((b >> 4) == 0) table[b] |= 0x00FF;
        if ((b & 15) == 0) table[b] |= 0xFF00;
    }
    return table;
}
constexpr std::array<std::uint64_t, 256> kKeepColours = make_keep_colours();
constexpr std::array<std::uint16_t, 256> kKeepIndices = make_keep_indices();

// Eight bytes, byte k of the word (k = 0 the lowest) at at[k].
inline void store_bytes(std::uint8_t* at, std::uint64_t bytes) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(at, &bytes, sizeof bytes);
    } else {
        for (unsigned k = 0; k < 8; ++k) at[k] = static_cast<std::uint8_t>(bytes >> (8 * k));
    }
}

// The eight pixels of plane byte b of a CD2 row: `draw` holds 1 in byte k when pixel k is drawn,
// `index` its palette index in byte k.
template <CdgKind kKind>
inline void decode_byte(const std::uint8_t* src, std::uint64_t plane, std::int64_t b, std::uint8_t mask_index,
                 std::uint64_t& draw, std::uint64_t& index) {
    if constexpr (kKind == CdgKind::mask) {
        draw = kSpread[src[b]];
        index = draw * mask_index;
    } else if constexpr (kKind == CdgKind::combined) {
        draw = kSpread[src[b]];
        index = kSpread[src[plane + b]] | kSpread[src[2 * plane + b]] << 1 | kSpread[src[3 * plane + b]] << 2 |
                kSpread[src[4 * plane + b]] << 3;
    } else {
        draw = 0x0101010101010101u;
        index = kSpread[src[b]] | kSpread[src[plane + b]] << 1 | kSpread[src[2 * plane + b]] << 2 |
                kSpread[src[3 * plane + b]] << 3;
    }
}

// The visible rows and columns of one CD2 image; `base` is the image's first byte in the file.
template <CdgKind kKind, bool kIndices>
void cdg_rows(Frame& frame, const CdgSheet& sheet, const std::uint8_t* base, int x, int y, Span cols, Span rows,
              const std::array<std::uint32_t, 16>& table, std::uint8_t mask_index) {
    const std::uint64_t row_bytes = std::uint64_t{sheet.row_words} * 4;
    const std::uint64_t plane = sheet.plane_bytes;
    const std::int64_t first_byte = cols.begin / 8;
    const std::int64_t last_byte = (cols.end - 1) / 8;
    // The colours of every pair of indices (a + 16 b gives colour a low, b high), built once per
    // image for the opaque kind's whole bytes.
    std::array<std::uint64_t, 256> pairs{};
    if constexpr (kKind == CdgKind::opaque) {
        for (unsigned b = 0; b < 256; ++b) pairs[b] = table[b & 15] | std::uint64_t{table[b >> 4]} << 32;
    }
    for (std::int64_t r = rows.begin; r < rows.end; ++r) {
        const std::uint8_t* src = base + (sheet.height - 1 - r) * row_bytes;  // rows are stored bottom-up
        // Column c of the image is element x + c of the frame row.
        const auto row_start = static_cast<std::size_t>((y + r) * std::int64_t{frame.width});
        std::uint32_t* pixels = frame.pixels.data() + row_start;
        std::uint8_t* indices = kIndices ? frame.indices.data() + row_start : nullptr;
        for (std::int64_t b = first_byte; b <= last_byte; ++b) {
            std::uint64_t draw = 0;
            std::uint64_t index = 0;
            decode_byte<kKind>(src, plane, b, mask_index, draw, index);
            if (kKind != CdgKind::opaque && draw == 0) continue;
            const std::int64_t c0 = std::max<std::int64_t>(8 * b, cols.begin);
            const std::int64_t c1 = std::min<std::int64_t>(8 * b + 8, cols.end);
            // Frame column of pixel k of this byte: o + k (o may be negative; o + k is not).
            const std::int64_t o = x + 8 * b;
            if (kKind == CdgKind::opaque && c1 - c0 == 8) {
                // A whole byte: the eight colours two at a time, the eight indices at once. Byte
                // 2j of `nibbles` is the index pair of pixels 2j and 2j + 1, low nibble first.
                const std::uint64_t nibbles = index | index >> 4;
                store_pair(pixels + o, pairs[nibbles & 0xFF]);
                store_pair(pixels + o + 2, pairs[(nibbles >> 16) & 0xFF]);
                store_pair(pixels + o + 4, pairs[(nibbles >> 32) & 0xFF]);
                store_pair(pixels + o + 6, pairs[(nibbles >> 48) & 0xFF]);
                if constexpr (kIndices) store_bytes(indices + o, index);
                continue;
            }
            for (auto k = static_cast<unsigned>(c0 - 8 * b); k < static_cast<unsigned>(c1 - 8 * b); ++k) {
                if (((draw >> (8 * k)) & 1) == 0) continue;
                const auto value = static_cast<std::uint8_t>((index >> (8 * k)) & 15);
                pixels[o + k] = table[value];
                if constexpr (kIndices) indices[o + k] = value;
            }
        }
    }
}

// Draws one CD2 image of the given kind.
void put_cdg(Frame& frame, const PiImage& image, const CdgSheet& sheet, unsigned image_number, int x, int y,
             CdgKind kind, unsigned mask_index) {
    require_frame(frame);
    if (sheet.width == 0 || sheet.height == 0) return;
    if (image_number >= sheet.count) throw std::invalid_argument("CD2 pixel outside image");
    const Span cols = visible(x, sheet.width, frame.width);
    const Span rows = visible(y, sheet.height, frame.height);
    if (cols.empty() || rows.empty()) return;
    const std::uint8_t* base = sheet.source().data() + 16 + image_number * sheet.image_bytes;

    if (kind == CdgKind::mask && mask_index >= 16) {
        // A mask in an index of 16 or more fails at its first visible set bit and draws nothing.
        const std::uint64_t row_bytes = std::uint64_t{sheet.row_words} * 4;
        for (std::int64_t r = rows.begin; r < rows.end; ++r) {
            const std::uint8_t* src = base + (sheet.height - 1 - r) * row_bytes;
            for (std::int64_t c = cols.begin; c < cols.end; ++c)
                require_view(((src[c / 8] >> (7 - c % 8)) & 1) == 0, "palette index outside image");
        }
        return;
    }

    const std::array<std::uint32_t, 16> table = frame_colors(frame, image);
    const auto mask = static_cast<std::uint8_t>(mask_index);
    const bool with_indices = !frame.indices.empty();
    switch (kind) {
    case CdgKind::mask:
        with_indices ? cdg_rows<CdgKind::mask, true>(frame, sheet, base, x, y, cols, rows, table, mask)
                     : cdg_rows<CdgKind::mask, false>(frame, sheet, base, x, y, cols, rows, table, mask);
        break;
    case CdgKind::combined:
        with_indices ? cdg_rows<CdgKind::combined, true>(frame, sheet, base, x, y, cols, rows, table, mask)
                     : cdg_rows<CdgKind::combined, false>(frame, sheet, base, x, y, cols, rows, table, mask);
        break;
    case CdgKind::opaque:
        with_indices ? cdg_rows<CdgKind::opaque, true>(frame, sheet, base, x, y, cols, rows, table, mask)
                     : cdg_rows<CdgKind::opaque, false>(frame, sheet, base, x, y, cols, rows, table, mask);
        break;
    }
}

// The visible part of a BFNT cel at scale 1 in the 16 colours of the frame. Value 0 is never
// written; with kFlash every other value is written as index 15.
template <bool kIndices, bool kFlash>
void sprite_rows(Frame& frame, const sprite::Sheet& sheet, unsigned cel, int x, int y, Span cols, Span rows,
                 const std::array<std::uint32_t, 16>& table) {
    const std::uint64_t row_bytes = sheet.width / 2;
    const std::uint8_t* cel_pixels = sheet.pixels.data() + std::uint64_t{cel} * sheet.height * row_bytes;
    for (std::int64_t r = rows.begin; r < rows.end; ++r) {
        const std::uint8_t* src = cel_pixels + r * row_bytes;
        // Column c of the cel is element x + c of the frame row.
        const auto row_start = static_cast<std::size_t>((y + r) * std::int64_t{frame.width});
        std::uint32_t* p = frame.pixels.data() + row_start;
        std::uint8_t* q = kIndices ? frame.indices.data() + row_start : nullptr;
        auto put = [&](std::int64_t c, unsigned v) {
            if (v == 0) return;
            p[x + c] = table[kFlash ? 15 : v];
            if constexpr (kIndices) q[x + c] = static_cast<std::uint8_t>(kFlash ? 15 : v);
        };
        std::int64_t c = cols.begin;
        if (c & 1) {
            put(c, src[c >> 1] & 15u);
            ++c;
        }
        // Two pixels a packed byte, the even column in the high nibble.
        const std::int64_t pairs = (cols.end - c) / 2;
        const std::uint8_t* in = src + (c >> 1);
        std::uint32_t* out = p + x + c;
        std::uint8_t* out_indices = kIndices ? q + x + c : nullptr;
        for (std::int64_t i = 0; i < pairs; ++i) {
            const unsigned packed = in[i];
            if (packed == 0) continue;
            const unsigned high = kFlash ? 15 : packed >> 4;
            const unsigned low = kFlash ? 15 : packed & 15u;
            const std::uint64_t colours = table[high] | std::uint64_t{table[low]} << 32;
            const auto both = static_cast<std::uint16_t>(high | low << 8);
            if ((packed & 0xF0) != 0 && (packed & 0x0F) != 0) {
                // Both opaque (the inside of most sprites): one store for the two colours, one for
                // the two indices.
                store_pair(out + 2 * i, colours);
                if constexpr (kIndices) store_two(out_indices + 2 * i, both);
                continue;
            }
            // One of the two on the outline: both at once without a branch on which, the
            // transparent one writing back what was there.
            const std::uint64_t keep = kKeepColours[packed];
            store_pair(out + 2 * i, (load_pair(out + 2 * i) & keep) | (colours & ~keep));
            if constexpr (kIndices) {
                const std::uint16_t keep_index = kKeepIndices[packed];
                store_two(out_indices + 2 * i,
                          static_cast<std::uint16_t>((load_two(out_indices + 2 * i) & keep_index) | (both & ~keep_index)));
            }
        }
        c += 2 * pairs;
        if (c < cols.end) put(c, static_cast<unsigned>(src[c >> 1]) >> 4);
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

PointWriter::PointWriter(Frame& frame, const PiImage& image, unsigned index)
    : frame_(frame), image_(image), pixels_(nullptr), indices_(nullptr), width_(frame.width), height_(frame.height),
      index_(static_cast<std::uint8_t>(index)), full_index_(index) {
    require_frame(frame);
    pixels_ = frame.pixels.data();
    indices_ = frame.indices.empty() ? nullptr : frame.indices.data();
}

void PointWriter::look_up() {
    // The first point inside the frame checks the index, as put_indexed_pixel would.
    colour_ = colour_of(frame_, image_, full_index_);
    looked_up_ = true;
}

void put_points(Frame& frame, const PiImage& image, const std::vector<motion::Point>& points, unsigned index) {
    PointWriter write(frame, image, index);
    for (const motion::Point p : points) write(p);
}

PlainPixelWriter::PlainPixelWriter(Frame& frame, const PiImage& image)
    : pixels_(nullptr), indices_(nullptr), width_(frame.width), height_(frame.height) {
    require_frame(frame);
    pixels_ = frame.pixels.data();
    indices_ = frame.indices.empty() ? nullptr : frame.indices.data();
    colors_ = frame_colors(frame, image);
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
        fill_colour(frame.pixels.data() + at, count, colour);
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
    if (frame.indices.empty()) {
        flash ? sprite_rows<false, true>(frame, sheet, cel, x, y, cols, rows, table)
              : sprite_rows<false, false>(frame, sheet, cel, x, y, cols, rows, table);
    } else {
        flash ? sprite_rows<true, true>(frame, sheet, cel, x, y, cols, rows, table)
              : sprite_rows<true, false>(frame, sheet, cel, x, y, cols, rows, table);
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
