/*
 * Tests the readers of two sprite file formats and a pattern rasterizer. Each file is built in
 * memory by the test-support writers (write_cdg, cdg_header, write_bfnt, tiny_planar), parsed by
 * vp::CdgSheet or vp::sprite::Sheet, and read back through bit/byte_offset or pixel/packed_row.
 * Refusal tests compare the what() text of the thrown std::invalid_argument or std::out_of_range
 * with exact messages, and "(no error)" stands for acceptance. The tiny-pattern tests play a BFNT
 * cel through raster_unconverted_tiny16 and compare every emitted (column, row, colour) with what
 * the records decode to on their own.
 */
#include "data/sprite_sheet.hpp"

#include "support/sheet_writer.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace vp = vesk::portable;
namespace vt = vesk::test;

namespace {

// Runs the action and returns the what() text of an Error it throws, or "(no error)" if it returns
// normally; exceptions of other types pass through to the test.
template <typename Error>
std::string error_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& e) {
        return e.what();
    }
    return "(no error)";
}

// Deterministic pseudo-random colour indices, one per pixel in row-major order, so each seed gives
// a different but repeatable image.
std::vector<std::uint8_t> indices(std::uint32_t width, std::uint32_t height, unsigned seed) {
    // Widened to size_t before multiplying so that width * height cannot wrap in 32 bits.
    std::vector<std::uint8_t> values(std::size_t{width} * height);
    std::uint32_t state = seed * 747796405u + 2891336453u;
    for (auto& value : values) {
        state = state * 1664525u + 1013904223u;
        // Only the top four bits of the state are kept, so every value is a colour index 0..15.
        value = static_cast<std::uint8_t>(state >> 28);
    }
    return values;
}

// The file with `extra` bytes added (positive) or removed (negative) at the end.
vp::Bytes resized(vp::Bytes bytes, long extra) {
    // A negative extra shrinks the vector, and bytes added by a positive one are zero; extra must
    // not be below minus the current size.
    bytes.resize(static_cast<std::size_t>(static_cast<long>(bytes.size()) + extra), 0);
    return bytes;
}

}  // namespace

// --- CD2/CDG ---

TEST(CdgSheet, ReadsEveryLayoutBackAsWritten) {
    // Width 40 has 5 bytes of pixels: rows are refused unless whole words, so use 64 and 25..32.
    for (const std::uint32_t width : {32u, 29u, 64u}) {
        // Layout 0 has four colour planes, layout 1 a mask plane then four colour planes, and
        // layout 2 a single mask plane, as the planes check below expects.
        for (std::uint32_t layout = 0; layout < 3; ++layout) {
            SCOPED_TRACE(testing::Message() << "width " << width << " layout " << layout);
            const std::uint32_t height = 5;
            std::vector<std::vector<std::uint8_t>> images;
            for (unsigned i = 0; i < 3; ++i) {
                auto image = indices(width, height, i + layout * 10);
                if (layout == 1) {
                    // Every third pixel is made transparent so that the mask plane of layout 1 has
                    // both set and clear bits.
                    for (std::size_t p = 0; p < image.size(); p += 3) image[p] = vt::kCdgTransparent;
                }
                images.push_back(image);
            }
            const vp::Bytes file = vt::write_cdg(width, height, layout, images);
            const vp::CdgSheet sheet(file);
            // The sheet refers to the caller's bytes instead of holding its own copy, so the file
            // must outlive the sheet.
            EXPECT_EQ(&sheet.source(), &file);
            EXPECT_EQ(sheet.width, width);
            EXPECT_EQ(sheet.height, height);
            // Widths 29 and 32 fit one 32-bit row word and 64 needs two.
            EXPECT_EQ(sheet.row_words, width > 32 ? 2u : 1u);
            // For width 64 and height 5, one plane is 5 rows * 2 words * 4 bytes = 40 bytes.
            EXPECT_EQ(sheet.plane_bytes, height * sheet.row_words * 4);
            EXPECT_EQ(sheet.count, 3u);
            EXPECT_EQ(sheet.layout, layout);
            EXPECT_EQ(sheet.planes, layout == 0 ? 4u : layout == 1 ? 5u : 1u);
            EXPECT_EQ(sheet.image_bytes, std::uint64_t{sheet.planes} * sheet.plane_bytes);
            for (std::uint32_t i = 0; i < 3; ++i) {
                for (std::uint32_t y = 0; y < height; ++y) {
                    for (std::uint32_t x = 0; x < width; ++x) {
                        const std::uint8_t value = images[i][y * width + x];
                        if (layout == 2) {
                            // The single plane of layout 2 only records whether the written index
                            // was nonzero.
                            ASSERT_EQ(sheet.bit(i, 0, x, y), value != 0) << i << ' ' << x << ' ' << y;
                            continue;
                        }
                        // In layout 1 plane 0 is the mask, so the colour bits start one plane
                        // later.
                        const std::uint32_t first_colour = layout == 1 ? 1 : 0;
                        unsigned colour = 0;
                        // Plane first_colour + b holds bit b of the colour index, so the four bits
                        // are shifted back into place.
                        for (unsigned b = 0; b < 4; ++b) colour |= unsigned{sheet.bit(i, first_colour + b, x, y)} << b;
                        if (layout == 1) {
                            ASSERT_EQ(sheet.bit(i, 0, x, y), value != vt::kCdgTransparent) << i << ' ' << x << ' ' << y;
                            // The colour planes of a transparent pixel are not checked.
                            if (value == vt::kCdgTransparent) continue;
                        }
                        ASSERT_EQ(colour, value) << i << ' ' << x << ' ' << y;
                    }
                }
            }
        }
    }
}

TEST(CdgSheet, PixelAddressing) {
    // One mask image 32x3: the first stored row is the bottom row of the image.
    vp::Bytes file = vt::cdg_header(12, 32, 3, 1, 2, 2);
    // The header is 16 bytes, and layout 2 gives each of the two images one 12-byte plane of three
    // 4-byte rows.
    file.resize(16 + 2 * 12, 0);
    file[16 + 0] = 0x80;       // image 0, stored row 0 (bottom), column 0
    file[16 + 8 + 3] = 0x01;   // image 0, stored row 2 (top), column 31
    file[16 + 12 + 4] = 0x40;  // image 1, stored row 1 (middle), column 1
    const vp::CdgSheet sheet(file);
    // Arguments are image, plane, column, row. Stored row 0 is the bottom, so the bit at byte 16
    // is row 2 of the image.
    EXPECT_TRUE(sheet.bit(0, 0, 0, 2));
    EXPECT_FALSE(sheet.bit(0, 0, 0, 0));
    EXPECT_TRUE(sheet.bit(0, 0, 31, 0));
    EXPECT_FALSE(sheet.bit(0, 0, 31, 2));
    EXPECT_TRUE(sheet.bit(1, 0, 1, 1));
    // 16 header bytes + image 1 * 12 + stored row (3 - 1 - 1 = 1) * 4 + column 1 / 8 = 0 gives 16
    // + 12 + 4.
    EXPECT_EQ(sheet.byte_offset(1, 0, 1, 1), 16u + 12 + 4);
    EXPECT_EQ(sheet.byte_offset(0, 0, 31, 0), 16u + 8 + 3);

    // Each tuple is one past the range in exactly one coordinate. The 0xFFFFFFFF entries check
    // that huge values are refused rather than wrapped into range.
    const std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t> outside[] = {
        {2, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 32, 0}, {0, 0, 0, 3}, {0xFFFFFFFF, 0, 0, 0}, {0, 0, 0, 0xFFFFFFFF}};
    for (const auto& [image, plane, column, row] : outside) {
        // The structured bindings are copied into named captures so the lambda has its own values
        // for each case.
        EXPECT_EQ(error_of<std::invalid_argument>([&, image = image, plane = plane, column = column, row = row] { sheet.bit(image, plane, column, row); }),
                  "CD2 pixel outside image");
    }

    // Planes of one image follow one another, P bytes each.
    vp::Bytes colour = vt::cdg_header(4, 32, 1, 1, 1, 1);
    // Layout 1 has five planes of 4 bytes (one 32-pixel row) for the single image.
    colour.resize(16 + 5 * 4, 0);
    // The top bit of the first byte of plane 3 is column 0 of the only row.
    colour[16 + 3 * 4] = 0x80;
    const vp::CdgSheet alpha(colour);
    // Plane 3 starts 3 * 4 = 12 bytes after the header.
    EXPECT_EQ(alpha.byte_offset(0, 3, 0, 0), 16u + 12);
    EXPECT_TRUE(alpha.bit(0, 3, 0, 0));
    EXPECT_FALSE(alpha.bit(0, 2, 0, 0));
}

TEST(CdgSheet, RefusesMalformedHeaders) {
    struct Case {
        const char* what;
        vp::Bytes file;
        const char* message;  // nullptr: accepted
    };
    // The header with the images it declares, every plane zero.
    auto sheet_file = [](std::uint16_t p, std::uint16_t w, std::uint16_t h, std::uint16_t rw, std::uint8_t n,
                         std::uint8_t layout, std::size_t planes) {
        vp::Bytes file = vt::cdg_header(p, w, h, rw, n, layout);
        // The body holds n images of planes * p bytes each, so the file size matches the header
        // unless a case resizes it.
        file.resize(16 + std::size_t{n} * planes * p, 0);
        return file;
    };
    // Geometry is accepted only when plane bytes equal height * row words * 4 and the width leaves
    // at most 7 padding bits in the last word (25..32 in one word, 64 in two). The order of the
    // cases shows the checks run as length, geometry, padding, layout, then file size. The last
    // case uses 65532 = 16383 * 1 * 4, the largest such plane size a 16-bit field holds.
    const Case cases[] = {
        {"empty", {}, "short CD2 file"},
        {"15 bytes", vp::Bytes(15, 0), "short CD2 file"},
        {"header of zeros", vp::Bytes(16, 0), "invalid CD2 geometry"},
        {"height 0", sheet_file(0, 32, 0, 1, 1, 0, 4), "invalid CD2 geometry"},
        {"width 0", sheet_file(8, 0, 2, 1, 1, 0, 4), "invalid CD2 geometry"},
        {"no images", sheet_file(8, 32, 2, 1, 0, 0, 4), "invalid CD2 geometry"},
        {"row words 0", sheet_file(0, 32, 2, 0, 1, 0, 4), "invalid CD2 geometry"},
        {"plane bytes too large", sheet_file(12, 32, 2, 1, 1, 0, 4), "invalid CD2 geometry"},
        {"plane bytes too small", sheet_file(4, 32, 2, 1, 1, 0, 4), "invalid CD2 geometry"},
        {"width 32 in one word", sheet_file(8, 32, 2, 1, 1, 0, 4), nullptr},
        {"width 25 in one word", sheet_file(8, 25, 2, 1, 1, 0, 4), nullptr},
        {"width 64 in two words", sheet_file(16, 64, 2, 2, 1, 0, 4), nullptr},
        {"width 33 in one word", sheet_file(8, 33, 2, 1, 1, 0, 4), "unsupported CD2 row padding"},
        {"width 24 in one word", sheet_file(8, 24, 2, 1, 1, 0, 4), "unsupported CD2 row padding"},
        {"width 24 in two words", sheet_file(16, 24, 2, 2, 1, 0, 4), "unsupported CD2 row padding"},
        {"width 64 in one word", sheet_file(8, 64, 2, 1, 1, 0, 4), "unsupported CD2 row padding"},
        {"width 8 in one word", sheet_file(8, 8, 2, 1, 1, 0, 4), "unsupported CD2 row padding"},
        {"layout 3", sheet_file(8, 32, 2, 1, 1, 3, 4), "unknown CD2 plane layout"},
        {"layout 255", sheet_file(8, 32, 2, 1, 1, 255, 4), "unknown CD2 plane layout"},
        {"layout 3 with bad geometry", sheet_file(9, 32, 2, 1, 1, 3, 4), "invalid CD2 geometry"},
        {"layout 3 with bad padding", sheet_file(8, 33, 2, 1, 1, 3, 4), "unsupported CD2 row padding"},
        {"layout 0 exact", sheet_file(8, 32, 2, 1, 3, 0, 4), nullptr},
        {"layout 0 one byte more", resized(sheet_file(8, 32, 2, 1, 3, 0, 4), 1), "CD2 file size disagrees with header"},
        {"layout 0 one byte less", resized(sheet_file(8, 32, 2, 1, 3, 0, 4), -1), "CD2 file size disagrees with header"},
        {"layout 1 exact", sheet_file(8, 32, 2, 1, 3, 1, 5), nullptr},
        {"layout 1 sized as layout 0", sheet_file(8, 32, 2, 1, 3, 1, 4), "CD2 file size disagrees with header"},
        {"layout 1 one byte less", resized(sheet_file(8, 32, 2, 1, 3, 1, 5), -1), "CD2 file size disagrees with header"},
        {"layout 2 exact", sheet_file(8, 32, 2, 1, 3, 2, 1), nullptr},
        {"layout 2 one byte more", resized(sheet_file(8, 32, 2, 1, 3, 2, 1), 1), "CD2 file size disagrees with header"},
        {"header alone", vt::cdg_header(8, 32, 2, 1, 1, 2), "CD2 file size disagrees with header"},
        {"largest plane", sheet_file(65532, 32, 16383, 1, 2, 1, 5), nullptr},
    };
    // Every case is read separately, so a refused case cannot affect the next one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The sheet is built only to run the constructor's checks and is then dropped.
        EXPECT_EQ(error_of<std::invalid_argument>([&] { vp::CdgSheet sheet(c.file); }),
                  c.message ? c.message : "(no error)");
    }
}

// --- BFNT ---

TEST(BfntSheet, ReadsCelsAndPaletteBackAsWritten) {
    // Distinct nonzero entries, so a palette read from the wrong place or order is detected.
    std::array<std::uint8_t, 48> palette{};
    for (std::size_t i = 0; i < 48; ++i) palette[i] = static_cast<std::uint8_t>(i * 5 + 1);
    struct Case {
        const char* what;
        vt::BfntSpec layout;
    };
    const Case cases[] = {
        {"no palette", {16, 16, 0, {indices(16, 16, 1), indices(16, 16, 2)}, std::nullopt, {}, {}}},
        {"palette, extension and trailing bytes",
         {8, 3, 40, {indices(8, 3, 3), indices(8, 3, 4), indices(8, 3, 5)}, palette, vp::Bytes(7, 0xEE), vp::Bytes(5, 0xDD)}},
        {"one wide cel", {256, 2, 9, {indices(256, 2, 6)}, std::nullopt, vp::Bytes(300, 1), {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const vp::Bytes file = vt::write_bfnt(c.layout);
        // The third argument of each spec changes what the file holds but not what the sheet reads
        // back here.
        const vp::sprite::Sheet sheet(file);
        EXPECT_EQ(sheet.width, c.layout.width);
        EXPECT_EQ(sheet.height, c.layout.height);
        EXPECT_EQ(sheet.count, c.layout.cels.size());
        EXPECT_EQ(sheet.has_palette, c.layout.palette.has_value());
        // Without a palette in the file, the sheet's palette is all zeros.
        EXPECT_EQ(sheet.palette, c.layout.palette.value_or(std::array<std::uint8_t, 48>{}));
        // Two 4-bit pixels are packed in each byte, so a 16x16 sheet of two cels has 256 pixel
        // bytes.
        EXPECT_EQ(sheet.pixels.size(), c.layout.cels.size() * c.layout.width * c.layout.height / 2);
        for (std::uint32_t cel = 0; cel < sheet.count; ++cel) {
            for (std::uint32_t y = 0; y < sheet.height; ++y) {
                const std::uint8_t* row = sheet.packed_row(cel, y);
                for (std::uint32_t x = 0; x < sheet.width; ++x) {
                    const std::uint8_t want = c.layout.cels[cel][y * sheet.width + x];
                    ASSERT_EQ(sheet.pixel(cel, x, y), want) << cel << ' ' << x << ' ' << y;
                    // Even columns are the high nibble of their byte and odd columns the low
                    // nibble.
                    ASSERT_EQ((x % 2 == 0) ? (row[x / 2] >> 4) : (row[x / 2] & 0x0F), want);
                }
            }
        }
    }
}

TEST(BfntSheet, FileLayoutInDetail) {
    // Width 8, height 2, cels 5 and 6, a 2-byte extension, a palette, then 16 pixel bytes.
    vp::Bytes file{'B', 'F', 'N', 'T', 0x1A, 0x83, 0, 0, 8, 0, 2, 0, 5, 0, 6, 0};
    file.resize(28, 0x77);  // not read
    // Bytes 28..29 give the extension length 2, bytes 30..31 are still header, and the extension
    // 0xAB 0xCD fills bytes 32..33, where the palette-flag cases below show the extension starts.
    file.insert(file.end(), {2, 0, 0x99, 0x99, 0xAB, 0xCD});
    // The 48 palette bytes are 0..47, so each kept value shows which file byte it came from.
    for (std::uint8_t i = 0; i < 48; ++i) file.push_back(i);
    // Pixel byte i has high nibble i and low nibble (i + 5) mod 16. For example, byte 12 is 0xC1
    // and byte 15 is 0xF4.
    for (std::uint8_t i = 0; i < 16; ++i) file.push_back(static_cast<std::uint8_t>((i << 4) | ((i + 5) & 0x0F)));
    // With no trailing bytes, the last 16 bytes of the file are exactly the pixel bytes.
    const vp::Bytes trailing_free = file;
    const vp::sprite::Sheet sheet(file);
    // The cel count is last - first + 1 = 6 - 5 + 1.
    EXPECT_EQ(sheet.count, 2u);
    EXPECT_TRUE(sheet.has_palette);
    // Each file entry (b0, b1, b2) is kept as (b1, b2, b0).
    EXPECT_EQ(sheet.palette[0], 1);
    EXPECT_EQ(sheet.palette[1], 2);
    EXPECT_EQ(sheet.palette[2], 0);
    // The last entry, file bytes (45, 46, 47), becomes (46, 47, 45).
    EXPECT_EQ(sheet.palette[45], 46);
    EXPECT_EQ(sheet.palette[46], 47);
    EXPECT_EQ(sheet.palette[47], 45);
    // Cel 1, row 1 starts at pixel byte (1 x 16 + 1 x 8) / 2 = 12 (0xC1) and ends at byte 15 (0xF4).
    EXPECT_EQ(sheet.pixel(1, 0, 1), 0xC);
    EXPECT_EQ(sheet.pixel(1, 1, 1), 0x1);
    EXPECT_EQ(sheet.pixel(1, 6, 1), 0xF);
    EXPECT_EQ(sheet.pixel(1, 7, 1), 0x4);  // the last column is the low nibble of the row's last byte
    EXPECT_EQ(sheet.packed_row(1, 1), sheet.pixels.data() + 12);
    // Cel 0 starts at pixel byte 0 = 0x05: high nibble 0, then low nibble 5.
    EXPECT_EQ(sheet.pixel(0, 0, 0), 0x0);
    EXPECT_EQ(sheet.pixel(0, 1, 0), 0x5);
    // The sheet holds the pixel bytes by value, equal to the file's last 16.
    EXPECT_EQ(sheet.pixels, vp::Bytes(trailing_free.end() - 16, trailing_free.end()));
}

TEST(BfntSheet, RefusesMalformedFiles) {
    struct Case {
        const char* what;
        std::function<void(vp::Bytes&)> edit;  // applied to a valid 16x4 sheet of 2 cels with a 4-byte extension
        const char* message;                    // nullptr: accepted
    };
    // Stores a 16-bit value little-endian, matching the header fields at bytes 8, 10, 12, 14 and
    // 28.
    auto set16 = [](vp::Bytes& f, std::size_t at, std::uint16_t v) {
        f[at] = static_cast<std::uint8_t>(v);
        f[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    // The cases show: a header of at least 32 bytes, a width that passes at 8, 16 and 256 but not
    // at 12 or 264, a height of 1..255, and a last cel not below the first. Then 48 palette bytes
    // when flagged, and enough pixel bytes for all cels; trailing bytes are allowed. The last case
    // claims 65536 cels of 256x255 and must still end in the pixel check rather than an overflowed
    // size.
    const Case cases[] = {
        {"valid", [](vp::Bytes&) {}, nullptr},
        {"31 bytes", [](vp::Bytes& f) { f.resize(31); }, "invalid BFNT sprite header"},
        {"magic", [](vp::Bytes& f) { f[3] = 'X'; }, "invalid BFNT sprite header"},
        {"no 0x1A after the magic", [](vp::Bytes& f) { f[4] = 0x1B; }, "invalid BFNT sprite header"},
        {"type 0x43", [](vp::Bytes& f) { f[5] = 0x43; }, "invalid BFNT sprite header"},
        {"type 0x02", [](vp::Bytes& f) { f[5] = 0x02; }, "invalid BFNT sprite header"},
        {"type 0x13", [](vp::Bytes& f) { f[5] = 0x13; }, "invalid BFNT sprite header"},
        {"header checked before geometry", [&](vp::Bytes& f) { f[5] = 0x04; set16(f, 8, 0); }, "invalid BFNT sprite header"},
        {"width 0", [&](vp::Bytes& f) { set16(f, 8, 0); }, "invalid BFNT sprite geometry"},
        {"width 12", [&](vp::Bytes& f) { set16(f, 8, 12); }, "invalid BFNT sprite geometry"},
        {"width 264", [&](vp::Bytes& f) { set16(f, 8, 264); }, "invalid BFNT sprite geometry"},
        {"height 0", [&](vp::Bytes& f) { set16(f, 10, 0); }, "invalid BFNT sprite geometry"},
        {"height 256", [&](vp::Bytes& f) { set16(f, 10, 256); }, "invalid BFNT sprite geometry"},
        {"last cel below the first", [&](vp::Bytes& f) { set16(f, 12, 3); set16(f, 14, 2); }, "invalid BFNT sprite geometry"},
        {"first and last equal", [&](vp::Bytes& f) { set16(f, 12, 7); set16(f, 14, 7); }, nullptr},
        {"extension past the end", [&](vp::Bytes& f) { set16(f, 28, static_cast<std::uint16_t>(f.size() - 31)); },
         "truncated BFNT palette/extension"},
        {"extension to the very end", [&](vp::Bytes& f) { set16(f, 28, static_cast<std::uint16_t>(f.size() - 32)); },
         "truncated BFNT sprite pixels"},
        {"palette flag with 47 bytes left",
         [&](vp::Bytes& f) { f[5] = 0x83; set16(f, 28, static_cast<std::uint16_t>(f.size() - 32 - 47)); },
         "truncated BFNT palette/extension"},
        {"palette flag with 48 bytes left",
         [&](vp::Bytes& f) { f[5] = 0x83; set16(f, 28, static_cast<std::uint16_t>(f.size() - 32 - 48)); },
         "truncated BFNT sprite pixels"},
        {"palette taking the first pixel bytes", [&](vp::Bytes& f) { f[5] = 0x83; }, "truncated BFNT sprite pixels"},
        {"pixels one byte short", [](vp::Bytes& f) { f.pop_back(); }, "truncated BFNT sprite pixels"},
        {"trailing bytes", [](vp::Bytes& f) { f.insert(f.end(), 100, 0x5C); }, nullptr},
        {"one cel more than the pixels hold", [&](vp::Bytes& f) { set16(f, 14, 2); }, "truncated BFNT sprite pixels"},
        {"largest geometry on a short file",
         [&](vp::Bytes& f) { set16(f, 8, 256); set16(f, 10, 255); set16(f, 12, 0); set16(f, 14, 0xFFFF); },
         "truncated BFNT sprite pixels"},
    };
    // The unedited file is 32 header bytes + 4 extension bytes + 2 cels * 16 * 4 / 2 = 64 pixel
    // bytes, 100 in all.
    vt::BfntSpec layout{16, 4, 0, {indices(16, 4, 1), indices(16, 4, 2)}, std::nullopt, vp::Bytes(4, 0x3C), {}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case edits a fresh copy of the valid file.
        vp::Bytes file = vt::write_bfnt(layout);
        c.edit(file);
        EXPECT_EQ(error_of<std::invalid_argument>([&] { vp::sprite::Sheet sheet(file); }),
                  c.message ? c.message : "(no error)");
    }
}

TEST(BfntSheet, LargestCelsAndAccessorBounds) {
    // 256x255 is the largest geometry the refusal cases accept.
    vt::BfntSpec layout{256, 255, 0, {indices(256, 255, 1), indices(256, 255, 2)}, std::nullopt, {}, {}};
    const vp::Bytes file = vt::write_bfnt(layout);
    const vp::sprite::Sheet sheet(file);
    // The last column of the last row of the last cel is the final written index.
    EXPECT_EQ(sheet.pixel(1, 255, 254), layout.cels[1].back());
    // A 256-pixel row packs into 128 bytes, so the last row of the last cel is the final 128 pixel
    // bytes.
    EXPECT_EQ(sheet.packed_row(1, 254), sheet.pixels.data() + sheet.pixels.size() - 128);

    // BFNT accessors throw std::out_of_range, unlike the std::invalid_argument of the CD2 reader.
    const std::tuple<std::uint32_t, std::uint32_t, std::uint32_t> outside[] = {
        {2, 0, 0}, {0, 256, 0}, {0, 0, 255}, {0xFFFFFFFF, 0, 0}, {0, 0xFFFFFFFF, 0}, {0, 0, 0xFFFFFFFF}};
    for (const auto& [cel, column, row] : outside) {
        EXPECT_EQ(error_of<std::out_of_range>([&, cel = cel, column = column, row = row] { sheet.pixel(cel, column, row); }), "BFNT sprite pixel");
    }
    // Only the cel and the row are bounded here, since packed_row takes no column.
    for (const auto& [cel, row] : {std::pair{2u, 0u}, std::pair{0u, 255u}, std::pair{0xFFFFFFFFu, 0u}}) {
        EXPECT_EQ(error_of<std::out_of_range>([&, cel = cel, row = row] { sheet.packed_row(cel, row); }), "BFNT sprite row");
    }
}

// --- Raw tiny patterns ---

namespace {

// One callback call from the rasterizer, compared field by field.
struct Emitted {
    std::uint32_t column, row;
    std::uint8_t colour;
    bool operator==(const Emitted&) const = default;
};

// Records every pixel the rasterizer reports for the cel, in the order it reports them.
std::vector<Emitted> play(const vp::sprite::Sheet& sheet, std::uint32_t cel) {
    std::vector<Emitted> out;
    vp::sprite::raster_unconverted_tiny16(sheet, cel, [&](std::uint32_t column, std::uint32_t row, std::uint8_t colour) {
        out.push_back({column, row, colour});
    });
    return out;
}

// Decodes records on its own: each has 16 rows of 16-bit masks whose top bit is column 0, and
// every set bit gives the low nibble of the colour byte as its colour.
std::vector<Emitted> expected_from(const std::vector<vt::TinyRecord>& records) {
    std::vector<Emitted> out;
    for (const auto& record : records) {
        for (std::uint32_t row = 0; row < 16; ++row) {
            for (std::uint32_t column = 0; column < 16; ++column) {
                if (record.rows[row] & (0x8000u >> column)) {
                    out.push_back({column, row, static_cast<std::uint8_t>(record.colour_byte & 0x0F)});
                }
            }
        }
    }
    return out;
}

// Rows are filled from bits 12..27 of a linear congruential sequence, so each seed gives a
// repeatable set of masks.
vt::TinyRecord record(std::uint8_t colour_byte, unsigned seed) {
    vt::TinyRecord r;
    r.colour_byte = colour_byte;
    std::uint32_t state = seed;
    for (auto& row : r.rows) {
        state = state * 1103515245u + 12345u;
        row = static_cast<std::uint16_t>(state >> 12);
    }
    return r;
}

}  // namespace

TEST(TinyPatterns, PlaysRecordsUntilTheEndByte) {
    // Colour bytes 0xF3, 0x0C and 0x80 give colours 3, 0xC and 0, and their high nibbles must not
    // reach the output.
    const std::vector<vt::TinyRecord> records{record(0xF3, 1), record(0x0C, 2), record(0x80, 3)};
    // 16 x 64: a mask plane of 128 bytes holds the three records and the end byte.
    const vp::Bytes planar = vt::tiny_planar(16, 64, records, std::uint8_t{0x00});
    // Cel 0 is random filler, so the patterns in cel 1 must be found at that cel's own pixel
    // offset.
    vt::BfntSpec layout{16, 64, 0, {indices(16, 64, 9), vt::cel_from_planar(16, 64, planar)}, std::nullopt, {}, {}};
    const vp::Bytes file = vt::write_bfnt(layout);
    const vp::sprite::Sheet sheet(file);
    EXPECT_EQ(play(sheet, 1), expected_from(records));
    // Any byte other than 0x80 at a record start ends the patterns.
    const vp::Bytes planar81 = vt::tiny_planar(16, 64, records, std::uint8_t{0x81});
    layout.cels[1] = vt::cel_from_planar(16, 64, planar81);
    const vp::Bytes file81 = vt::write_bfnt(layout);
    // With end byte 0x81 in place of 0x00, the same three records are played and nothing more.
    EXPECT_EQ(play(vp::sprite::Sheet(file81), 1), expected_from(records));
}

TEST(TinyPatterns, CelsThatAreNotPatterns) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> top;  // the first pixels of the top row
    };
    const Case cases[] = {
        {"pixel 0 clear", {0, 0, 0, 0, 0, 0, 0, 0}},
        {"two drawn pixels", {5, 3, 0, 0, 0, 0, 0, 0}},
        {"pixel 7 drawn", {1, 0, 0, 0, 0, 0, 0, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 8x40 cel, starting all zeros.
        std::vector<std::uint8_t> cel(8 * 40, 0);
        std::copy(c.top.begin(), c.top.end(), cel.begin());
        // Row 1 would read as a colour byte and the rest as masks if this were taken for a pattern.
        std::fill(cel.begin() + 8, cel.end(), std::uint8_t{0xF});
        const vp::Bytes file = vt::write_bfnt({8, 40, 0, {cel}, std::nullopt, {}, {}});
        // Nothing is emitted and nothing is thrown. The 8x8 cel below, with only pixel 0 of its
        // top row drawn, is played as a pattern.
        EXPECT_TRUE(play(vp::sprite::Sheet(file), 0).empty());
    }
    // A sheet with one cel; asking for cel 1 gives the same out_of_range message as Sheet::pixel.
    const vp::Bytes file = vt::write_bfnt({8, 2, 0, {std::vector<std::uint8_t>(16, 1)}, std::nullopt, {}, {}});
    EXPECT_EQ(error_of<std::out_of_range>([&] { play(vp::sprite::Sheet(file), 1); }), "BFNT sprite pixel");
}

TEST(TinyPatterns, PatternsRunningOffTheCel) {
    // 16 x 17: each of the five planes is exactly one record, so the pattern is full to its end.
    // Identical records keep the mask plane equal to the union of the colour planes.
    const std::vector<vt::TinyRecord> five(5, record(0x05, 7));
    // No end byte is written, so once the records are played the next record header lies past the
    // planes.
    const vp::Bytes full = vt::tiny_planar(16, 17, five, std::nullopt);
    // A 16x17 plane is 16 * 17 / 8 = 34 bytes: two header bytes and 32 mask bytes, one record per
    // plane.
    const vp::Bytes full_file = vt::write_bfnt({16, 17, 0, {vt::cel_from_planar(16, 17, full)}, std::nullopt, {}, {}});
    std::vector<Emitted> seen;
    const vp::sprite::Sheet full_sheet(full_file);
    // Reading a sixth record header past the fifth plane throws, after the callback has seen all
    // five records.
    EXPECT_EQ(error_of<std::out_of_range>([&] {
                  vp::sprite::raster_unconverted_tiny16(full_sheet, 0, [&](std::uint32_t x, std::uint32_t y, std::uint8_t c) {
                      seen.push_back({x, y, c});
                  });
              }),
              "raw tiny header outside planar pattern");
    EXPECT_EQ(seen, expected_from(five));  // every record was played before the end was met

    // 8 x 8: 40 planar bytes; a second record would start at byte 34 with only 6 bytes left.
    // Pixel (0,0) of colour 1 puts 0x80 at bytes 0 (mask) and 8 (bit 0); pixel (0,2) of colour 8
    // puts 0x80 at bytes 2 (mask) and 34 (bit 3).
    std::vector<std::uint8_t> cel(64, 0);
    cel[0] = 1;
    cel[16] = 8;
    const vp::Bytes short_file = vt::write_bfnt({8, 8, 0, {cel}, std::nullopt, {}, {}});
    seen.clear();
    // The second record would need its header and 32 mask bytes from byte 34, but only 6 bytes
    // remain.
    const vp::sprite::Sheet short_sheet(short_file);
    // The message differs from the 16x17 case: the header of the second record fits, but its masks
    // do not.
    EXPECT_EQ(error_of<std::out_of_range>([&] {
                  vp::sprite::raster_unconverted_tiny16(short_sheet, 0, [&](std::uint32_t x, std::uint32_t y, std::uint8_t c) {
                      seen.push_back({x, y, c});
                  });
              }),
              "raw tiny mask outside planar pattern");
    // The first record: colour byte 1 (pixels 8..15 of row 0, none drawn) is colour 0; its mask rows
    // are bytes 2..33, set at byte 2 (row 0, column 0) and byte 8 (row 3, column 0).
    EXPECT_EQ(seen, (std::vector<Emitted>{{0, 0, 0}, {0, 3, 0}}));
}
