/*
 * Tests for the registration renderer, which turns scene events into drawing on two 640 x 400
 * indexed pages and an 80-column text plane. Most tests build a Renderer from the synthetic assets
 * and replay the menu's background events through apply. They then compare the pages pixel by
 * pixel, either with the numeral sprite sheet or with a second renderer fed the same events.
 * Lower-level pieces are also checked on their own: the super-sprite row writer, the numeral row
 * layout, the GRCG port emulation and the bounded pattern reader. Each refusal is matched by its
 * exact exception message through expect_throw_message.
 */
#include "maine/registration_render.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/sprite_sheet.hpp"
#include "maine/registration_numerals.hpp"
#include "maine/super_kernel.hpp"
#include "pc98/palette_tone.hpp"
#include "support/expect_throw.hpp"
#include "support/maine_printers.hpp"
#include "support/registration_fixture.hpp"
#include "support/sheet_writer.hpp"
#include "support/synthetic_game.hpp"

namespace vp = vesk::portable;
namespace vt = vesk::test;
namespace reg = vp::registration;
namespace sf = vp::score_file;
using reg::Event;
using reg::Kind;
using reg::Renderer;

namespace {

// Every test shares one synthetic asset set; a test that needs altered assets copies it first, as
// NumeralSheetChecks does.
const reg::GraphicsAssets& assets() { return vt::synthetic_registration_assets(); }

// Arguments follow the order of Event's fields, except that the byte payload comes before the text
// in Event; Event's last field is left value-initialised.
Event ev(Kind kind, int a = 0, int b = 0, int c = 0, int d = 0, std::string text = {}, vp::Bytes bytes = {}) {
    return Event{kind, a, b, c, d, std::move(bytes), std::move(text), {}};
}

// The background set-up of the start-up, as the menu emits it.
void set_up_background(Renderer& renderer) {
    // numerals_load comes after pi_palette, and NumeralSheetChecks relies on this sequence when it
    // expects a sheet palette that differs from the picture's to be refused.
    for (const Event& e : {ev(Kind::access, 1), ev(Kind::pi_load, 0, 0, 0, 0, "HI01.PI"), ev(Kind::pi_palette),
                           ev(Kind::pi_put), ev(Kind::pi_free), ev(Kind::copy_page, 0),
                           ev(Kind::numerals_load, 0, 0, 0, 0, "SCNUM2.BFT")})
        renderer.apply(e);
}

// The default table with row 2 named "ABCDEFGH" and scored 12,345,670.
vp::Bytes named_section() {
    // A local copy, so changing row 2 does not touch the fixture's table.
    auto wanted = vt::default_sections()[0];
    // Name bytes 0xAA to 0xB1; the text-plane and name tests below expect these same eight bytes
    // back.
    for (int i = 0; i < 8; ++i) wanted.rows[2].name[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(0xAA + i);
    wanted.rows[2].score = vt::score_digits(12'345'670);
    // Table and name events carry their section as raw bytes, so the plain section is copied into
    // Bytes.
    const sf::Section plain = vt::plain_section(wanted);
    return vp::Bytes(plain.begin(), plain.end());
}

// Decoded once on first use; the tests read their expected numeral pixels from it by cel, x and y.
const vp::sprite::Sheet& numerals_sheet() {
    static const vp::sprite::Sheet sheet(assets().score_digits);
    return sheet;
}

// Pages are row-major, 640 bytes per row and one palette index per pixel; for example, (268, 144)
// is index 144 * 640 + 268 = 92428.
std::uint8_t pixel(const Renderer& r, int page, int x, int y) { return r.canvas.pages[page][y * 640 + x]; }

// The part of the two pages that differs, as a bounding box (x0, y0, x1, y1), or all -1.
std::array<int, 4> difference(const vp::Bytes& a, const vp::Bytes& b) {
    // All -1 means no pixel differs, which is what the blit test expects.
    std::array<int, 4> box{-1, -1, -1, -1};
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x) {
            if (a[y * 640 + x] == b[y * 640 + x]) continue;
            // The first differing pixel seeds the box, so the min and max below start from a real
            // point and not from -1.
            if (box[0] < 0) box = {x, y, x, y};
            box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
        }
    return box;
}

}  // namespace

TEST(RegistrationRender, NumeralThroughTheGrcgEqualsAPlainBlit) {
    // Character 0 and a run that did not place; only the numerals are needed here.
    Renderer renderer(assets(), 0, reg::not_placed, {}, 0);
    // No picture is loaded, because the page is filled by hand below.
    renderer.apply(ev(Kind::numerals_load));
    vp::Bytes& page = renderer.canvas.pages[0];
    // Colour (x * 7 + y * 3) mod 16, so neighbouring pixels differ; for example, pixel (1, 0) is
    // 7. A byte written at the wrong place or with the wrong shift then shows up as a difference.
    for (int i = 0; i < 256000; ++i) page[i] = static_cast<std::uint8_t>(((i % 640) * 7 + (i / 640) * 3) & 15);
    const vp::Bytes background = page;
    // Every shift, at odd (x / 8 = 17) and even (18) plane bytes, and a numeral cut by the bottom.
    std::vector<std::array<int, 3>> cases;  // x, y, cel
    // x from 136 to 151 covers every shift 0 to 7 at plane bytes 17 and 18. y cycles through 50 to
    // 52 and the cel is (x * 3) mod 20, so x 140 gives y 52 and cel 0.
    for (int x = 136; x < 152; ++x) cases.push_back({x, 50 + x % 3, (x * 3) % 20});
    cases.push_back({8, 390, 19});
    for (const auto& [x, y, cel] : cases) {
        SCOPED_TRACE(testing::Message() << "x " << x << " y " << y << " cel " << cel);
        // Each case starts from the same background, so a stray write from one case cannot hide in
        // the next.
        page = background;
        renderer.put_numeral(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), static_cast<std::uint16_t>(cel));
        vp::Bytes expected = background;
        // The expected image treats colour 0 as transparent and drops every line at y 400 or
        // below.
        for (int j = 0; j < 16 && y + j < 400; ++j)
            for (int i = 0; i < 16; ++i) {
                const std::uint8_t c = numerals_sheet().pixel(static_cast<std::uint32_t>(cel), static_cast<std::uint32_t>(i),
                                                              static_cast<std::uint32_t>(j));
                if (c != 0) expected[static_cast<std::size_t>((y + j) * 640 + x + i)] = c;
            }
        EXPECT_EQ(difference(page, expected), (std::array<int, 4>{-1, -1, -1, -1}));
    }
}

TEST(RegistrationRender, SuperSpriteRowShapes) {
    struct Write {
        std::uint16_t offset;
        std::uint32_t size;
        std::uint16_t value;
        bool operator==(const Write&) const = default;
    };
    // A 2 x 16 pattern whose first line is 0xF0 0x0F and every other byte 0.
    vp::Bytes pattern(160, 0);
    pattern[0] = 0xF0;
    pattern[1] = 0x0F;
    // Runs super::put with three recorders: a pattern reader that totals the bytes read, a VRAM
    // writer and a port writer that logs each port write in order.
    const auto run = [&](std::uint16_t x) {
        std::vector<Write> writes;
        std::vector<std::pair<std::uint16_t, std::uint8_t>> ports;
        std::uint32_t reads = 0;
        vp::sprite::super::put(
            x, 10, 0x0210,
            [&](std::uint32_t offset, std::uint32_t size) -> std::uint16_t {
                reads += size;
                // Word reads are little-endian: the byte at offset is the low byte and the next
                // one is the high byte.
                return size == 1 ? pattern[offset] : static_cast<std::uint16_t>(pattern[offset] | pattern[offset + 1] << 8);
            },
            [&](std::uint16_t offset, std::uint32_t size, std::uint16_t value) {
                // Writes are kept only until the sixth port write, so the list holds the pass made
                // between the fifth and sixth port writes.
                if (ports.size() <= 5) writes.push_back({offset, size, value});  // the mask pass
            },
            [&](std::uint16_t port, std::uint8_t value) { ports.emplace_back(port, value); });
        // The reads add up to exactly the 160 bytes of the pattern.
        EXPECT_EQ(reads, 160u);
        EXPECT_EQ(ports.size(), 14u);
        // Only the ends and a few middle positions of the fourteen port writes are pinned: mode
        // writes to 0x7C open and close the sequence, with 0x7E written at position 6.
        EXPECT_EQ(ports.front(), (std::pair<std::uint16_t, std::uint8_t>{0x7C, 0xC0}));
        EXPECT_EQ(ports[5], (std::pair<std::uint16_t, std::uint8_t>{0x7C, 0xCE}));
        EXPECT_EQ(ports[6], (std::pair<std::uint16_t, std::uint8_t>{0x7E, 0xFF}));
        EXPECT_EQ(ports[12], (std::pair<std::uint16_t, std::uint8_t>{0x7C, 0xC7}));
        EXPECT_EQ(ports[13], (std::pair<std::uint16_t, std::uint8_t>{0x7C, 0x00}));
        return writes;
    };
    // x 140: plane byte 817 is odd, the line starts one byte early and spreads over three bytes.
    const std::vector<Write> odd = run(140);
    ASSERT_EQ(odd.size(), 32u);
    EXPECT_EQ(odd[0], (Write{816, 2, 0x0F00}));  // 0xF0 >> 4 lands in byte 817
    EXPECT_EQ(odd[1], (Write{818, 2, 0xF000}));  // 0xF0's rest is 0, then 0x0F >> 4 and its carry
    // The second line starts 80 bytes lower, at 816 + 80 = 896. It is all zero, since only the
    // first pattern line has bits.
    EXPECT_EQ(odd[2], (Write{896, 2, 0x0000}));
    // x 448: plane byte 856 is even and the shift 0: one aligned word and an empty carry byte.
    const std::vector<Write> even = run(448);
    ASSERT_EQ(even.size(), 32u);
    // 448 / 8 = 56, so the line starts at 856. With shift 0 the pattern word is written as it
    // stands: 0xF0 at byte 856 and 0x0F at 857, read little-endian as 0x0FF0.
    EXPECT_EQ(even[0], (Write{856, 2, 0x0FF0}));
    // The carry byte is still written, as a single zero byte, keeping two writes per line.
    EXPECT_EQ(even[1], (Write{858, 1, 0x0000}));
    // The next line is 80 bytes lower, at 936.
    EXPECT_EQ(even[2], (Write{936, 2, 0x0000}));
}

TEST(RegistrationRender, NumeralRowLayout) {
    using reg::numerals::Request;
    // Byte 0 is the least significant and is drawn rightmost. Each cel is the byte less 0xA0, so
    // 0xA9 in byte 7 gives cel 9 at the left.
    std::array<std::uint8_t, 8> score{0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA9};
    std::vector<Request> plain = reg::numerals::row(score, 0, false, 0);
    ASSERT_EQ(plain.size(), 8u);
    // Numerals are 16 pixels apart, so the eight run from x 156 to 268 at y 96 for row 0.
    EXPECT_EQ(plain[0], (Request{156, 96, 9}));
    EXPECT_EQ(plain[1], (Request{172, 96, 7}));
    EXPECT_EQ(plain[7], (Request{268, 96, 1}));

    // A top byte of 170 or more: nine numerals, the tens at base x - 32.
    score[7] = 0xAA;
    // 0xAA is 170, which is split into the digits 1 and 0 and takes two numerals. With the flag
    // set every cel is 10 higher: 1 gives 11, 0 gives 10 and 0xA7 gives 17.
    std::vector<Request> nine = reg::numerals::row(score, 3, true, 1);
    ASSERT_EQ(nine.size(), 9u);
    EXPECT_EQ(nine[0], (Request{448, 160, 11}));
    EXPECT_EQ(nine[1], (Request{464, 160, 10}));
    EXPECT_EQ(nine[2], (Request{480, 160, 17}));
    EXPECT_EQ(nine[8], (Request{576, 160, 11}));
    score[7] = 0xFF;  // 95
    // 0xFF is 255 less 160, so 95: the tens 9 sit at x 140 and the units 5 at x 156, on row 9 at y
    // 256.
    nine = reg::numerals::row(score, 9, false, 0);
    ASSERT_EQ(nine.size(), 9u);
    EXPECT_EQ(nine[0], (Request{140, 256, 9}));
    EXPECT_EQ(nine[1], (Request{156, 256, 5}));

    // Row 10 and character 2 are each out of range, and both are refused with the same message.
    for (const auto& [row, character] : {std::pair{10u, 0u}, std::pair{0u, 2u}})
        vt::expect_throw_message<std::invalid_argument>([&, row = row, character = character] { reg::numerals::row(score, row, false, character); },
                                                        "registration numeral row ownership");
}

TEST(RegistrationRender, InsertedRowOnTheTextPlaneWithHighlightedDigits) {
    // One renderer places the run at row 2 and the other does not; both get identical events, so
    // any difference comes from the placement.
    Renderer placed(assets(), 0, 2, {}, 0);
    Renderer plain(assets(), 0, reg::not_placed, {}, 0);
    const vp::Bytes section = named_section();
    for (Renderer* r : {&placed, &plain}) {
        set_up_background(*r);
        // The table event's first argument selects the character, and both tables are given the
        // same section bytes.
        r->apply(ev(Kind::table, 1, 0, 0, 0, {}, section));
        r->apply(ev(Kind::table, 0, 0, 0, 0, {}, section));
    }
    // Only row 2 of character 0's table differs: the name face, digits and stage.
    const auto box = difference(placed.canvas.pages[0], plain.canvas.pages[0]);
    EXPECT_GE(box[0], 16);
    EXPECT_LT(box[2], 320);
    EXPECT_GE(box[1], 144 - 2);
    EXPECT_LT(box[3], 146 + 16);
    // The name on the text plane at column 2 of text row 9, attribute 65; none in the other table.
    for (int column = 0; column < 80; ++column) {
        // Text row 9 has 80 cells. The eight name bytes fill 16 columns, 2 to 17, two columns per
        // byte.
        const std::size_t cell = 9 * 80 + static_cast<std::size_t>(column);
        EXPECT_EQ(placed.text.attributes[cell], column >= 2 && column < 18 ? 65 : 0) << column;
        EXPECT_EQ(plain.text.attributes[cell], 0);
    }
    vp::registration::TextPlane name_only;
    // A fresh plane holding only the name must equal the placed renderer's plane, so nothing else
    // went to the text plane.
    name_only.put_string(2, 9, "\xAA\xAB\xAC\xAD\xAE\xAF\xB0\xB1", 65);
    EXPECT_EQ(placed.text.text, name_only.text);
    // The least significant digit (0) from cel 10 at x 268, 2 pixels above the base line 146.
    for (std::uint32_t j = 0; j < 16; ++j)
        for (std::uint32_t i = 0; i < 16; ++i) {
            // For the same digit 0, the placed row draws cel 10 and the plain row cel 0, the
            // offset of 10 seen in NumeralRowLayout.
            const std::uint8_t c = numerals_sheet().pixel(10, i, j);
            if (c != 0) {
                EXPECT_EQ(pixel(placed, 0, 268 + static_cast<int>(i), 144 + static_cast<int>(j)), c);
            }
            const std::uint8_t p = numerals_sheet().pixel(0, i, j);
            if (p != 0) {
                EXPECT_EQ(pixel(plain, 0, 268 + static_cast<int>(i), 144 + static_cast<int>(j)), p);
            }
        }
}

TEST(RegistrationRender, NameEventMarksTheCursor) {
    Renderer renderer(assets(), 0, 2, {}, 0);
    set_up_background(renderer);
    const vp::Bytes section = named_section();
    renderer.apply(ev(Kind::table, 0, 0, 0, 0, {}, section));
    vp::Bytes edited = section;
    // Each name takes 9 bytes, so row 2's name starts 18 bytes into the names and this replaces
    // its fourth byte.
    edited[sf::names_offset + 9 * 2 + 3] = 0xC0;
    // Row 2, character 0 and cursor 3, with the edited section as payload.
    renderer.apply(ev(Kind::name, 2, 0, 3, 0, {}, edited));
    // Cursor 3 covers columns 2 + 3 * 2 = 8 and 9, which become 69; the other name columns stay
    // 65.
    for (int column = 2; column < 18; ++column)
        EXPECT_EQ(renderer.text.attributes[9 * 80 + static_cast<std::size_t>(column)], column / 2 == 4 ? 69 : 65)
            << column;
    vp::registration::TextPlane expected;
    expected.put_string(2, 9, "\xAA\xAB\xAC\xC0\xAE\xAF\xB0\xB1", 65);
    // The edited byte shows at its position in the name, and the rest of the name is unchanged.
    EXPECT_EQ(renderer.text.text, expected.text);
    EXPECT_EQ(renderer.canvas.access_page, 0u);

    // Each triple puts one argument out of range: row 10, character 2 or cursor 8. Cursor
    // positions therefore run from 0 to 7.
    for (const auto& [p, k, cursor] : {std::array{10, 0, 0}, std::array{0, 2, 0}, std::array{0, 0, 8}})
        vt::expect_throw_message<std::invalid_argument>([&, p = p, k = k, cursor = cursor] { renderer.apply(ev(Kind::name, p, k, cursor, 0, {}, edited)); },
                                                        "invalid registration name cursor");
}

TEST(RegistrationRender, RestoringTheNameBackground) {
    Renderer renderer(assets(), 0, 0, {}, 0);
    set_up_background(renderer);
    vp::Bytes& page = renderer.canvas.pages[0];
    // Page 0 is zeroed, so every restored pixel stands out against it.
    std::fill(page.begin(), page.end(), 0);
    // Access points at page 1 before the call, and the check below expects it back at 0
    // afterwards.
    renderer.canvas.access_page = 1;
    renderer.restore_name_background(19, 100, 130, 16);  // x rounds down to 16, the width to 128
    EXPECT_EQ(difference(page, vp::Bytes(256000, 0)), (std::array<int, 4>{16, 100, 143, 115}));
    EXPECT_EQ(renderer.canvas.access_page, 0u);
    vt::expect_throw_message<std::invalid_argument>([&] { renderer.restore_name_background(-1, 0, 16, 16); },
                                                    "negative registration background column");
}

TEST(RegistrationRender, NumeralSheetChecks) {
    const auto with_digits = [](vp::Bytes digits) {
        reg::GraphicsAssets a = assets();
        a.score_digits = std::move(digits);
        return a;
    };
    // Each sheet changes one of the three numbers 16, 16 and 20: one side of a cel, or the cel
    // count.
    for (const vp::Bytes& sheet : {vt::synthetic_bfnt("SCNUM2", 16, 16, 19, false),
                                   vt::synthetic_bfnt("SCNUM2", 16, 32, 20, false),
                                   vt::synthetic_bfnt("SCNUM2", 32, 16, 20, false)}) {
        const reg::GraphicsAssets a = with_digits(sheet);
        Renderer renderer(a, 0, 0, {}, 0);
        vt::expect_throw_message<std::invalid_argument>([&] { renderer.apply(ev(Kind::numerals_load)); },
                                                        "SCNUM2 geometry differs");
    }
    // A sheet with a palette must carry the picture's.
    vt::BfntSpec wanted;
    // Twenty 16 x 16 cels, each filled with one colour c % 15 + 1 from 1 to 15, so no cel has a
    // transparent pixel.
    for (int c = 0; c < 20; ++c) wanted.cels.push_back(std::vector<std::uint8_t>(256, static_cast<std::uint8_t>(c % 15 + 1)));
    wanted.palette = assets().scene.pictures.at("HI01.PI").palette;
    const reg::GraphicsAssets same = with_digits(vt::write_bfnt(wanted));
    Renderer matching(same, 0, 0, {}, 0);
    set_up_background(matching);
    EXPECT_EQ(matching.patterns.size(), 20u);
    (*wanted.palette)[5] ^= 0x10;
    const reg::GraphicsAssets other = with_digits(vt::write_bfnt(wanted));
    Renderer differing(other, 0, 0, {}, 0);
    vt::expect_throw_message<std::invalid_argument>([&] { set_up_background(differing); },
                                                    "registration PI/BFNT palettes differ");

    // Numerals only between numerals_load and numerals_free; a second load replaces the sheet.
    Renderer renderer(assets(), 0, 0, {}, 0);
    // A free without any load is accepted; drawing afterwards is refused.
    renderer.apply(ev(Kind::numerals_free));
    vt::expect_throw_message<std::invalid_argument>([&] { renderer.put_numeral(0, 0, 0); },
                                                    "unowned registration numeral memory");
    renderer.apply(ev(Kind::numerals_load));
    // A second load replaces the patterns instead of adding to them, so the count stays at 20.
    renderer.apply(ev(Kind::numerals_load));
    EXPECT_EQ(renderer.patterns.size(), 20u);
    // Mask block and plane bits of cel 7: each drawn pixel in the mask, its colour in the planes.
    const reg::NumeralPattern& p = renderer.patterns[7];
    for (std::uint32_t y = 0; y < 16; ++y)
        for (std::uint32_t x = 0; x < 16; ++x) {
            const std::uint8_t c = numerals_sheet().pixel(7, x, y);
            const std::size_t at = 2 * y + x / 8;
            const unsigned bit = 7 - x % 8;
            EXPECT_EQ((p[at] >> bit) & 1, c != 0 ? 1 : 0);
            for (unsigned plane = 0; plane < 4; ++plane) EXPECT_EQ((p[32 * (plane + 1) + at] >> bit) & 1, (c >> plane) & 1);
        }
    // Cel 20 is one past the last cel of a 20-cel sheet.
    vt::expect_throw_message<std::invalid_argument>([&] { renderer.put_numeral(0, 0, 20); },
                                                    "unowned registration numeral memory");
    // A cel of the sheet whose planar pattern was never made is refused, not read past the list.
    renderer.patterns.resize(7);
    vt::expect_throw_message<std::invalid_argument>([&] { renderer.put_numeral(0, 0, 7); },
                                                    "registration planar slot missing");
    EXPECT_NO_THROW(renderer.put_numeral(0, 0, 6));
    // A free clears both the patterns and the sheet.
    renderer.apply(ev(Kind::numerals_free));
    EXPECT_TRUE(renderer.patterns.empty());
    EXPECT_FALSE(renderer.sheet.has_value());
}

// The numerals always set the GRCG up through its two ports and read their 160 pattern bytes
// exactly, so the charger's and the reader's guards are checked on their own.
TEST(RegistrationRender, GrcgPortsAndPatternReads) {
    // Every pixel starts at 0x30, so the check after the refusals can see any stray write.
    vp::Bytes page(640 * 400, 0x30);
    reg::detail::Grcg grcg;
    // Each of these ports is refused, whatever value is written to it.
    for (const std::uint16_t port : {0x7Du, 0x7Fu, 0xA4u})
        vt::expect_throw_message<std::invalid_argument>([&] { grcg.port(port, 0xC0); },
                                                        "unknown registration sprite port");
    // Under each of these mode bytes the port write followed by a VRAM write is refused, and the
    // page keeps its bytes.
    for (const std::uint8_t mode : {0x00, 0x40, 0x4E})
        vt::expect_throw_message<std::invalid_argument>(
            [&] {
                grcg.port(vp::sprite::super::mode_port, mode);
                grcg.write(page, 0, 1, 0xFF);
            },
            "registration sprite outside GRCG mode");
    EXPECT_TRUE(std::all_of(page.begin(), page.end(), [](std::uint8_t b) { return b == 0x30; }));
    // Plane 0 only in read-modify-write mode: the set data bits of each byte take tile 0's bits.
    grcg.port(vp::sprite::super::mode_port, 0xCE);
    // The tile slots rotate: the five writes fill slot 0, 1, 2, 3 and then slot 0 again, so 0x8F
    // replaces 0xFF there.
    for (const std::uint8_t tile : {0xFF, 0x00, 0x00, 0x00, 0x8F}) grcg.port(vp::sprite::super::tile_port, tile);
    EXPECT_EQ(grcg.tiles, (std::array<std::uint8_t, 4>{0x8F, 0x00, 0x00, 0x00}));
    // Little-endian, so byte 1 is 0x81, which covers pixels 8 and 15, and byte 2 is 0x80, which
    // covers pixel 16. Tile 0x8F has those bits set, so those pixels gain plane-0 bit 1 and become
    // 0x31.
    grcg.write(page, 1, 2, 0x8081);
    const std::vector<std::uint8_t> first(page.begin() + 8, page.begin() + 24);
    EXPECT_EQ(first, (std::vector<std::uint8_t>{0x31, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x31,  //
                                                0x31, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30}));

    reg::NumeralPattern pattern{};
    for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<std::uint8_t>(i);
    // A word at 158 joins bytes 158 and 159 into 0x9F9E.
    EXPECT_EQ(reg::detail::read_pattern(pattern, 158, 2), 0x9F9E);
    EXPECT_EQ(reg::detail::read_pattern(pattern, 159, 1), 0x9F);
    // A word at 159 would reach byte 160, one past the pattern, and 0xFFFF is far beyond it; each
    // is refused.
    for (const auto& [offset, size] : {std::pair{159u, 2u}, std::pair{160u, 1u}, std::pair{0xFFFFu, 2u}})
        vt::expect_throw_message<std::invalid_argument>([&pattern, offset = offset, size = size] { reg::detail::read_pattern(pattern, offset, size); },
                                                        "unowned registration pattern read");
}

TEST(RegistrationRender, RgbTones) {
    Renderer renderer(assets(), 0, 0, {}, 0);
    set_up_background(renderer);
    const auto& palette = renderer.canvas.palette;
    // rgb takes a page and a tone and returns 640 * 400 * 3 = 768000 bytes; tone 0 makes every
    // byte 0.
    const vp::Bytes black = renderer.rgb(0, 0);
    EXPECT_EQ(black, vp::Bytes(768000, 0));
    // -5 gives the same frame as tone 0, and both 200 and 0x7FFF make every byte 255.
    EXPECT_EQ(renderer.rgb(0, -5), black);
    EXPECT_EQ(renderer.rgb(0, 200), vp::Bytes(768000, 255));
    EXPECT_EQ(renderer.rgb(0, 0x7FFF), vp::Bytes(768000, 255));
    // At tone 100 each component equals the upper four bits of the palette entry, expanded by
    // expand_component.
    const vp::Bytes normal = renderer.rgb(0, 100);
    for (const int i : {0, 1000, 99999, 255999}) {
        const std::uint8_t colour = pixel(renderer, 0, i % 640, i / 640);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(normal[static_cast<std::size_t>(3 * i + k)],
                      vp::palette_tone::expand_component(static_cast<std::uint8_t>(palette[3 * colour + k] >> 4)));
    }
    // At tone 50 the level 15 shows as 7: 6 bits 29, 8 bits 117.
    const vp::Bytes half = renderer.rgb(0, 50);
    const auto levels = [&](const vp::Bytes& frame, int i, int k) { return frame[static_cast<std::size_t>(3 * i + k)]; };
    // Samples every 997th pixel, and checks only the components whose palette level is 15.
    for (int i = 0; i < 256000; i += 997) {
        const std::uint8_t colour = pixel(renderer, 0, i % 640, i / 640);
        for (int k = 0; k < 3; ++k)
            if ((palette[3 * colour + k] >> 4) == 15) {
                EXPECT_EQ(levels(half, i, k), 117);
            }
    }
    // The text plane is drawn over the picture: a white gaiji at text (0, 0).
    renderer.apply(ev(Kind::gaiji, 0, 0, 0xAA, 0xE1));
    const vp::Bytes with_text = renderer.rgb(0, 0);
    EXPECT_NE(std::count(with_text.begin(), with_text.begin() + 16 * 640 * 3, 255), 0);
    EXPECT_EQ(std::count(with_text.begin() + 16 * 640 * 3, with_text.end(), 255), 0);
    // Clearing the text plane brings tone 0 back to all black.
    renderer.apply(ev(Kind::text_clear));
    EXPECT_EQ(renderer.rgb(0, 0), black);
    // There are two pages, so page 2 fails in std::array::at.
    vt::expect_throw_message<std::out_of_range>([&] { renderer.rgb(2, 100); },
                                                "array::at: __n (which is 2) >= _Nm (which is 2)");
}

TEST(RegistrationRender, ArgumentChecks) {
    // Only characters 0 and 1 appear valid in these tests; 2 is refused.
    vt::expect_throw_message<std::invalid_argument>([] { Renderer(assets(), 2, 0, {}, 0); },
                                                    "invalid selected registration character");
    // Placements 10 and 254 are refused.
    for (const std::uint8_t place : {10, 254})
        vt::expect_throw_message<std::invalid_argument>([&] { Renderer(assets(), 0, place, {}, 0); },
                                                        "invalid registration placement");
    // Character 1 placed at row 9 is accepted.
    Renderer renderer(assets(), 1, 9, {}, 0);
    const vp::Bytes section = named_section();
    EXPECT_EQ(Renderer::name(section, 2), "\xAA\xAB\xAC\xAD\xAE\xAF\xB0\xB1");
    // Row 0 of the default table is named eight 0xC4 bytes.
    EXPECT_EQ(Renderer::name(section, 0), std::string(8, '\xC4'));
    // A 195-byte buffer and row 10 are refused with the same message.
    vt::expect_throw_message<std::invalid_argument>([&] { Renderer::name(vp::Bytes(195, 0), 0); },
                                                    "invalid registration row");
    vt::expect_throw_message<std::invalid_argument>([&] { Renderer::name(section, 10); }, "invalid registration row");
    vp::Bytes unbounded = section;
    // Everything from 4 + 9 * 9 bytes on, the start of row 9's name, becomes 0xA1, so that name
    // has no terminator within the buffer.
    std::fill(unbounded.begin() + 4 + 9 * 9, unbounded.end(), 0xA1);
    vt::expect_throw_message<std::invalid_argument>([&] { Renderer::name(unbounded, 9); },
                                                    "registration name lacks a bounded terminator");
    // row refuses character 2, as the constructor does.
    vt::expect_throw_message<std::invalid_argument>([&] { renderer.row(section, 0, 2); },
                                                    "invalid rendered registration character");

    // The notice text of the assets in the event's colour; an empty notice is refused.
    set_up_background(renderer);
    const vp::Bytes before = renderer.canvas.pages[0];
    // The notice named by the text is drawn at (120, 192) in colour 2.
    renderer.apply(ev(Kind::notice, 120, 192, 2, 0, "non_turbo_foreground"));
    const auto box = difference(before, renderer.canvas.pages[0]);
    // The changed area starts at or right of x 120 and stays within the 16 lines from y 192.
    EXPECT_GE(box[0], 120);
    EXPECT_GE(box[1], 192);
    EXPECT_LT(box[3], 192 + 16);
    // Every pixel the notice changed must hold the event's colour, 2.
    for (int i = 0; i < 256000; ++i)
        if (before[i] != renderer.canvas.pages[0][i]) {
            EXPECT_EQ(renderer.canvas.pages[0][i], 2);
        }
    reg::GraphicsAssets silent = assets();
    // With no notice text in the assets, the notice event is refused.
    silent.notice.clear();
    Renderer quiet(silent, 0, 0, {}, 0);
    vt::expect_throw_message<std::invalid_argument>([&] { quiet.apply(ev(Kind::notice, 0, 0, 2)); },
                                                    "registration notice text is missing");
}
