/*
 * Parses two sprite sheet formats and reads or draws their pixels. CdgSheet checks a CD2 header
 * against the file's exact size, keeps only a pointer to the bytes, and works out each pixel's
 * byte offset on demand, with rows stored bottom first. Sheet checks a BFNT header, reorders its
 * optional palette and copies the packed 4-bit cels. pixel and packed_row index those cels,
 * draw_cel copies one onto a page of colour indices while skipping colour 0, and
 * raster_unconverted_tiny16 rebuilds a cel's planar bytes and reads them as 34-byte one-colour
 * records.
 */
#include "data/sprite_sheet.hpp"

#include <algorithm>
#include <stdexcept>

namespace vesk::portable {

namespace {

constexpr std::size_t kCdgHeaderBytes = 16;
constexpr std::size_t kBfntHeaderBytes = 32;
constexpr std::size_t kPaletteBytes = 48;

// Header and range failures here are std::invalid_argument, while Sheet's pixel and packed_row
// throw std::out_of_range.
void check(bool condition, const char* message) {
    if (!condition) throw std::invalid_argument(message);
}

}  // namespace

CdgSheet::CdgSheet(const Bytes& file) : source_(&file) {
    check(file.size() >= kCdgHeaderBytes, "short CD2 file");
    plane_bytes = le16(file, 0);
    width = le16(file, 2);
    height = le16(file, 4);
    row_words = le16(file, 8);
    count = file[10];
    layout = file[11];
    // The plane size must match the geometry exactly: height 16 and row_words 1 need plane_bytes
    // 64.
    check(height != 0 && width != 0 && count != 0 && row_words != 0 &&
              std::uint64_t{height} * row_words * 4 == plane_bytes,
          "invalid CD2 geometry");
    // Rows carry no padding beyond whole words, so the width's byte count must be a multiple of 4:
    // width 32 gives 4 bytes and row_words 1, while width 24 gives 3 bytes and is rejected.
    check(row_words * 4 == (width + 7) / 8, "unsupported CD2 row padding");
    check(layout <= kMask, "unknown CD2 plane layout");
    // Layout 0 has 4 planes, layout 1 has 5 and layout 2 (kMask) has 1.
    planes = layout == kOpaqueColor ? 4 : layout == kAlphaColor ? 5 : 1;
    image_bytes = std::uint64_t{planes} * plane_bytes;
    // Trailing bytes are rejected as well as missing ones.
    check(file.size() == kCdgHeaderBytes + std::uint64_t{count} * image_bytes, "CD2 file size disagrees with header");
}

std::uint64_t CdgSheet::byte_offset(std::uint32_t image, std::uint32_t plane, std::uint32_t column,
                                    std::uint32_t row) const {
    check(image < count && plane < planes && column < width && row < height, "CD2 pixel outside image");
    const std::uint64_t row_bytes = std::uint64_t{row_words} * 4;
    // Rows are flipped, so with height 16, row 0 is the file's row 15. image_bytes is 64-bit, so
    // the image product does not overflow 32 bits.
    return kCdgHeaderBytes + image * image_bytes + std::uint64_t{plane} * plane_bytes +
           (height - 1 - row) * row_bytes + column / 8;
}

namespace sprite {

void draw_cel(const Sheet& sheet, std::uint32_t cel, std::span<std::uint8_t> page, std::int32_t page_width,
              std::int32_t x, std::int32_t y) {
    const std::uint8_t* cel_bytes = sheet.packed_row(cel, 0);
    // page_height is rounded down, so a partial last row of the page is never drawn into.
    const std::int64_t page_height = static_cast<std::int64_t>(page.size()) / page_width;
    // These are the cel columns that land on the page: x = -3 with a cel width of 16 gives first 3
    // and last 16 on a wide enough page.
    const std::int64_t first = std::max<std::int64_t>(0, -static_cast<std::int64_t>(x));
    const std::int64_t last = std::min<std::int64_t>(sheet.width, static_cast<std::int64_t>(page_width) - x);
    const std::size_t row_bytes = sheet.width / 2;
    for (std::uint32_t r = 0; r < sheet.height; ++r) {
        const std::int64_t row = static_cast<std::int64_t>(y) + r;
        if (row < 0 || row >= page_height) {
            continue;
        }
        const std::uint8_t* packed = cel_bytes + row_bytes * r;
        std::uint8_t* target = page.data() + row * page_width;
        // Two pixels a byte, the left one in the high nibble; a clear byte is two clear pixels.
        for (std::int64_t c = first & ~std::int64_t{1}; c < last; c += 2) {
            const std::uint8_t pair = packed[c / 2];
            if (pair == 0) {
                continue;
            }
            const std::uint8_t left = static_cast<std::uint8_t>(pair >> 4);
            const std::uint8_t right = static_cast<std::uint8_t>(pair & 0x0F);
            if (left != 0 && c >= first) {
                target[x + c] = left;
            }
            if (right != 0 && c + 1 < last) {
                target[x + c + 1] = right;
            }
        }
    }
}

Sheet::Sheet(const Bytes& file) {
    static constexpr std::uint8_t kMagic[5] = {'B', 'F', 'N', 'T', 0x1A};
    // The 32-byte header must be present. Byte 5 carries the type 3 in its low seven bits and the
    // palette flag in bit 7.
    check(file.size() > 31 && std::equal(std::begin(kMagic), std::end(kMagic), file.begin()) && (file[5] & 0x7F) == 3,
          "invalid BFNT sprite header");
    const std::uint32_t cel_width = le16(file, 8);
    const std::uint32_t cel_height = le16(file, 10);
    const std::uint32_t first = le16(file, 12);
    const std::uint32_t last = le16(file, 14);
    // A width that is a multiple of 8 keeps width / 2 and width / 8 whole, so packed and planar
    // rows are whole bytes.
    check(cel_width >= 1 && cel_width <= 256 && cel_width % 8 == 0 && cel_height >= 1 && cel_height <= 255 &&
              last >= first,
          "invalid BFNT sprite geometry");

    const bool palette_follows = (file[5] & 0x80) != 0;
    // The 16-bit length at offset 28 gives an extension after the header; the palette, if flagged,
    // follows it.
    const std::uint64_t extension_end = kBfntHeaderBytes + std::uint64_t{le16(file, 28)};
    check(file.size() >= extension_end && (!palette_follows || file.size() - extension_end >= kPaletteBytes),
          "truncated BFNT palette/extension");
    const std::uint64_t pixels_start = extension_end + (palette_follows ? kPaletteBytes : 0);
    const std::uint32_t cels = last - first + 1;
    // Up to 65,536 cels of 256 x 255 pixels: more than 32 bits can hold.
    const std::uint64_t pixel_bytes = std::uint64_t{cels} * cel_width * cel_height / 2;
    // The earlier check keeps pixels_start within the file, so this subtraction cannot wrap.
    check(file.size() - pixels_start >= pixel_bytes, "truncated BFNT sprite pixels");

    width = cel_width;
    height = cel_height;
    count = cels;
    has_palette = palette_follows;
    if (has_palette) {
        // The file keeps each entry in the order (b0, b1, b2); pictures keep red, green, blue = (b1, b2, b0).
        for (std::size_t entry = 0; entry < 16; ++entry) {
            const std::size_t at = static_cast<std::size_t>(extension_end) + entry * 3;
            palette[entry * 3 + 0] = file[at + 1];
            palette[entry * 3 + 1] = file[at + 2];
            palette[entry * 3 + 2] = file[at + 0];
        }
    }
    const auto from = file.begin() + static_cast<std::ptrdiff_t>(pixels_start);
    // Bytes after the last cel are ignored.
    pixels.assign(from, from + static_cast<std::ptrdiff_t>(pixel_bytes));
}

std::uint8_t Sheet::pixel(std::uint32_t cel, std::uint32_t column, std::uint32_t row) const {
    if (cel >= count || column >= width || row >= height) throw std::out_of_range("BFNT sprite pixel");
    // The index runs through all cels; since width is even, the column's parity picks the nibble.
    // For cel 1, height 2, width 8, row 0, column 3: index 19 gives byte 9, low nibble.
    const std::uint64_t index = (std::uint64_t{cel} * height + row) * width + column;
    const std::uint8_t packed = pixels[static_cast<std::size_t>(index / 2)];
    return (index % 2 == 0) ? static_cast<std::uint8_t>(packed >> 4) : static_cast<std::uint8_t>(packed & 0x0F);
}

const std::uint8_t* Sheet::packed_row(std::uint32_t cel, std::uint32_t row) const {
    if (cel >= count || row >= height) throw std::out_of_range("BFNT sprite row");
    return pixels.data() + static_cast<std::size_t>((std::uint64_t{cel} * height + row) * width / 2);
}

void raster_unconverted_tiny16(const Sheet& sheet, std::uint32_t cel, const TinyPixel& emit) {
    // The gate asks for exactly the first of the top row's first eight pixels to be set. That
    // makes the first planar byte 0x80, so the first record's header always matches.
    if (sheet.pixel(cel, 0, 0) == 0) return;
    for (std::uint32_t x = 1; x < 8; ++x) {
        if (sheet.pixel(cel, x, 0) != 0) return;
    }

    // The cel as the five planes of the PC-98 sprite memory: a mask plane, then bits 0 to 3.
    const std::size_t row_bytes = sheet.width / 8;
    const std::size_t plane_size = row_bytes * sheet.height;
    // Plane 0 marks every pixel that is not 0; plane k holds bit k-1 of the colour.
    Bytes planar(plane_size * 5, 0);
    for (std::uint32_t y = 0; y < sheet.height; ++y) {
        const std::uint8_t* packed = sheet.packed_row(cel, y);
        for (std::uint32_t x = 0; x < sheet.width; ++x) {
            const std::uint8_t colour = (x % 2 == 0) ? (packed[x / 2] >> 4) : (packed[x / 2] & 0x0F);
            if (colour == 0) continue;
            const std::size_t at = y * row_bytes + x / 8;
            const auto bit = static_cast<std::uint8_t>(0x80u >> (x % 8));
            planar[at] |= bit;
            for (std::size_t plane = 1; plane <= 4; ++plane) {
                if (colour & (1u << (plane - 1))) planar[plane * plane_size + at] |= bit;
            }
        }
    }

    // Consecutive 34-byte records: 0x80, a colour byte, then sixteen rows of a 16-pixel mask.
    constexpr std::size_t kRecordBytes = 34;
    std::size_t at = 0;
    for (;;) {
        // Running exactly onto the end of the planar bytes throws rather than returning.
        if (at == planar.size()) throw std::out_of_range("raw tiny header outside planar pattern");
        // The first header byte that is not 0x80 ends the records without error.
        if (planar[at] != 0x80) return;
        if (planar.size() - at < kRecordBytes) throw std::out_of_range("raw tiny mask outside planar pattern");
        const auto colour = static_cast<std::uint8_t>(planar[at + 1] & 0x0F);
        for (std::uint32_t row = 0; row < 16; ++row) {
            // Two bytes, high byte first; bit 15 is column 0.
            const unsigned mask = (planar[at + 2 + row * 2] << 8) | planar[at + 3 + row * 2];
            for (std::uint32_t column = 0; column < 16; ++column) {
                if (mask & (0x8000u >> column)) emit(column, row, colour);
            }
        }
        at += kRecordBytes;
    }
}

}  // namespace sprite
}  // namespace vesk::portable
