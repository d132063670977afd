/*
 * Writes the image formats for tests from per-pixel colour indices: CD2 sheets stored as one-bit
 * planes, BFNT files with packed four-bit pixels and an optional palette, and five-plane tiny cels
 * filled with 34-byte records. Each writer checks geometry and colour ranges and throws
 * std::invalid_argument instead of emitting bytes that break them. cel_from_planar reads a
 * five-plane cel back, with plane 0 as the drawn mask and planes 1..4 as colour bits, and refuses
 * pixels where the two disagree, which tiny_planar's filling of free bits avoids.
 */
#include "support/sheet_writer.hpp"

#include <stdexcept>

namespace vesk::test {

namespace {

// Little-endian, keeping only the low 16 bits of value; at() throws if the offset runs past the
// buffer.
void put16(Bytes& bytes, std::size_t offset, std::uint32_t value) {
    bytes.at(offset) = static_cast<std::uint8_t>(value);
    bytes.at(offset + 1) = static_cast<std::uint8_t>(value >> 8);
}

// Plane p occupies the bytes from p * plane_size onward, and each byte holds eight pixels with the
// leftmost in bit 0x80.
bool planar_bit(const Bytes& planar, std::size_t plane_size, std::size_t plane, std::size_t at, unsigned bit) {
    return (planar[plane * plane_size + at] & bit) != 0;
}

}  // namespace

Bytes cdg_header(std::uint16_t plane_bytes, std::uint16_t width, std::uint16_t height, std::uint16_t row_words,
                 std::uint8_t count, std::uint8_t layout) {
    // Bytes 6..7 and 12..15 of the header stay zero.
    Bytes header(16, 0);
    put16(header, 0, plane_bytes);
    put16(header, 2, width);
    put16(header, 4, height);
    put16(header, 8, row_words);
    header[10] = count;
    header[11] = layout;
    return header;
}

Bytes write_cdg(std::uint32_t width, std::uint32_t height, std::uint32_t layout,
                const std::vector<std::vector<std::uint8_t>>& images) {
    // A width of 32 gives 4 row bytes, one row word; a width of 20 gives 3 bytes and is refused.
    const std::uint32_t row_bytes = (width + 7) / 8;
    if (width == 0 || height == 0 || row_bytes % 4 != 0) throw std::invalid_argument("CD2 rows must be whole words");
    if (layout > 2) throw std::invalid_argument("CD2 layout is 0, 1 or 2");
    if (images.empty() || images.size() > 255) throw std::invalid_argument("CD2 holds 1 to 255 images");
    const std::uint32_t plane_bytes = row_bytes * height;
    if (plane_bytes > 0xFFFF) throw std::invalid_argument("CD2 plane too large");
    // Layout 0 stores the colour index in four planes, layout 1 puts a mask plane in front of
    // those four, and layout 2 keeps a single plane.
    const std::uint32_t planes = layout == 0 ? 4 : layout == 1 ? 5 : 1;

    Bytes file = cdg_header(static_cast<std::uint16_t>(plane_bytes), static_cast<std::uint16_t>(width),
                            static_cast<std::uint16_t>(height), static_cast<std::uint16_t>(row_bytes / 4),
                            static_cast<std::uint8_t>(images.size()), static_cast<std::uint8_t>(layout));
    for (const auto& image : images) {
        if (image.size() != std::size_t{width} * height) throw std::invalid_argument("CD2 image size");
        Bytes planar(std::size_t{planes} * plane_bytes, 0);
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint32_t x = 0; x < width; ++x) {
                const std::uint8_t value = image[std::size_t{y} * width + x];
                // Rows are stored from the bottom of the image up.
                const std::size_t at = std::size_t{height - 1 - y} * row_bytes + x / 8;
                const auto bit = static_cast<std::uint8_t>(0x80u >> (x % 8));
                std::uint32_t plane_set = 0;  // bit p set: plane p has the pixel's bit
                if (layout == 0) {
                    if (value > 15) throw std::invalid_argument("CD2 colour index above 15");
                    plane_set = value;
                } else if (layout == 1) {
                    if (value != kCdgTransparent) {
                        if (value > 15) throw std::invalid_argument("CD2 colour index above 15");
                        // Plane 0 marks the pixel as drawn and the colour bits move up one plane:
                        // colour 5 sets planes 0, 1 and 3. A transparent pixel sets no plane.
                        plane_set = 1u | (std::uint32_t{value} << 1);
                    }
                } else {
                    // Layout 2 keeps only whether the value is nonzero.
                    plane_set = value != 0 ? 1u : 0u;
                }
                for (std::uint32_t plane = 0; plane < planes; ++plane) {
                    if (plane_set & (1u << plane)) planar[std::size_t{plane} * plane_bytes + at] |= bit;
                }
            }
        }
        // Images follow the header one after another, each as its planes in order.
        file.insert(file.end(), planar.begin(), planar.end());
    }
    return file;
}

Bytes write_bfnt(const BfntSpec& layout) {
    if (layout.cels.empty()) throw std::invalid_argument("BFNT needs a cel");
    if (layout.extension.size() > 0xFFFF) throw std::invalid_argument("BFNT extension too large");
    // Byte 5 is 0x83 with a palette and 0x03 without, and the header is padded to 32 bytes.
    Bytes file{'B', 'F', 'N', 'T', 0x1A, static_cast<std::uint8_t>(layout.palette ? 0x83 : 0x03)};
    file.resize(32, 0);
    put16(file, 8, layout.width);
    put16(file, 10, layout.height);
    put16(file, 12, layout.first_cel);
    // The last cel number is first_cel + count - 1, so three cels from 12 give 14.
    put16(file, 14, layout.first_cel + static_cast<std::uint32_t>(layout.cels.size()) - 1);
    put16(file, 28, static_cast<std::uint32_t>(layout.extension.size()));
    // Extension bytes follow the header, then come the palette, then the cels.
    file.insert(file.end(), layout.extension.begin(), layout.extension.end());
    if (layout.palette) {
        // A sheet keeps the file's entry (b0, b1, b2) as (b1, b2, b0).
        const auto& rgb = *layout.palette;
        for (std::size_t entry = 0; entry < 16; ++entry) {
            // Each entry is written as (rgb[2], rgb[0], rgb[1]), so the sheet's reordering gives
            // back rgb[0..2].
            file.push_back(rgb[entry * 3 + 2]);
            file.push_back(rgb[entry * 3 + 0]);
            file.push_back(rgb[entry * 3 + 1]);
        }
    }
    for (const auto& cel : layout.cels) {
        if (cel.size() != std::size_t{layout.width} * layout.height) throw std::invalid_argument("BFNT cel size");
        if (cel.size() % 2 != 0) throw std::invalid_argument("BFNT cel of odd pixel count");
        for (std::size_t i = 0; i < cel.size(); i += 2) {
            if (cel[i] > 15 || cel[i + 1] > 15) throw std::invalid_argument("BFNT colour index above 15");
            // Two pixels go in each byte, the left one in the high nibble: pixels 3 and 10 give
            // 0x3A.
            file.push_back(static_cast<std::uint8_t>((cel[i] << 4) | cel[i + 1]));
        }
    }
    // Trailing bytes are appended as given, after the last cel.
    file.insert(file.end(), layout.trailing.begin(), layout.trailing.end());
    return file;
}

Bytes tiny_planar(std::uint32_t width, std::uint32_t height, const std::vector<TinyRecord>& records,
                  std::optional<std::uint8_t> end) {
    if (width == 0 || width % 8 != 0 || height == 0) throw std::invalid_argument("tiny cel geometry");
    const std::size_t row_bytes = width / 8;
    const std::size_t plane_size = row_bytes * height;
    Bytes planar(plane_size * 5, 0);
    std::size_t written = 0;
    for (const TinyRecord& record : records) {
        // Each record takes 34 bytes: a 0x80 marker, the colour byte, and sixteen big-endian
        // 16-bit rows. Records run from byte 0 straight across plane boundaries.
        if (planar.size() - written < 34) throw std::invalid_argument("tiny records overflow the cel");
        planar[written] = 0x80;
        planar[written + 1] = record.colour_byte;
        for (std::size_t row = 0; row < 16; ++row) {
            planar[written + 2 + row * 2] = static_cast<std::uint8_t>(record.rows[row] >> 8);
            planar[written + 3 + row * 2] = static_cast<std::uint8_t>(record.rows[row]);
        }
        written += 34;
    }
    // The end byte is written only if room remains after the records.
    if (end && written < planar.size()) planar[written++] = *end;

    // Make the free bits agree with the written ones: a drawn pixel needs a colour bit, and a
    // pixel with a colour bit must be drawn.
    for (std::size_t at = 0; at < plane_size; ++at) {
        for (unsigned bit = 0x80; bit != 0; bit >>= 1) {
            const bool drawn = planar_bit(planar, plane_size, 0, at, bit);
            bool coloured = false;
            for (std::size_t plane = 1; plane <= 4; ++plane) coloured |= planar_bit(planar, plane_size, plane, at, bit);
            // Only bytes at or past written are changed, so record bytes keep their exact values.
            // A drawn pixel with no colour gets plane 1's bit, and a coloured pixel that is not
            // drawn gets plane 0's bit.
            if (drawn && !coloured && plane_size + at >= written) planar[plane_size + at] |= static_cast<std::uint8_t>(bit);
            if (!drawn && coloured && at >= written) planar[at] |= static_cast<std::uint8_t>(bit);
        }
    }
    return planar;
}

std::vector<std::uint8_t> cel_from_planar(std::uint32_t width, std::uint32_t height, const Bytes& planar) {
    const std::size_t row_bytes = width / 8;
    const std::size_t plane_size = row_bytes * height;
    // A width of 0 or one that is not a multiple of 8 is refused before any byte is read.
    if (width == 0 || width % 8 != 0 || planar.size() != plane_size * 5) throw std::invalid_argument("planar size");
    std::vector<std::uint8_t> cel(std::size_t{width} * height, 0);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t at = y * row_bytes + x / 8;
            const unsigned bit = 0x80u >> (x % 8);
            std::uint8_t colour = 0;
            for (std::size_t plane = 1; plane <= 4; ++plane) {
                // Plane 1 gives bit 0 of the colour and plane 4 gives bit 3; planes 1 and 3 set
                // give colour 5.
                if (planar_bit(planar, plane_size, plane, at, bit)) colour |= static_cast<std::uint8_t>(1u << (plane - 1));
            }
            // A pixel must be drawn exactly when its colour is nonzero, so colour 0 always reads
            // as not drawn.
            if (planar_bit(planar, plane_size, 0, at, bit) != (colour != 0)) {
                throw std::invalid_argument("planar mask disagrees with the colour planes");
            }
            cel[std::size_t{y} * width + x] = colour;
        }
    }
    return cel;
}

}  // namespace vesk::test
