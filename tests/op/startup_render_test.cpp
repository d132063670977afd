/*
 * Tests the startup renderer, which applies scene events to two 640x400 pages of one byte per
 * pixel. It also keeps six picture slots, up to four sprite sheets, a 48-entry palette and a saved
 * background copy. Most tests use small made-up assets, striped pictures and single-colour cels,
 * so every expected pixel can be worked out by hand. They cover page access, fill, copy and
 * snapshot, picture loading and placement with edge wrapping and clipping, sprite selection and
 * clipping, palette tones and RGB output. The last test runs the whole startup scene over
 * synthetic game data and pins frame hashes.
 */
#include "op/startup_render.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/expect_throw.hpp"
#include "support/sheet_writer.hpp"
#include "support/synthetic_game.hpp"

namespace vesk::portable::op_startup {
namespace {

using vesk::test::expect_throw_message;

Event event(Kind kind, std::int32_t a = 0, std::int32_t b = 0, std::int32_t c = 0, Bytes payload = {}) {
    // The frame is always 0; the payload is moved into the event.
    return Event{kind, 0, a, b, c, std::move(payload)};
}

// A picture whose pixel in row r, column x is (r + x / 8) mod 16.
PiImage striped(std::uint32_t width, std::uint32_t height) {
    PiImage picture;
    picture.width = width;
    picture.height = height;
    // There are two 4-bit pixels per byte, with the even column in the high nibble. For example,
    // row 1 at columns 8 and 9 gives the byte 0x22.
    picture.pixels.resize(static_cast<std::size_t>(width) * height / 2);
    for (std::uint32_t r = 0; r < height; ++r)
        for (std::uint32_t x = 0; x < width; x += 2) {
            const std::uint8_t left = static_cast<std::uint8_t>((r + x / 8) % 16);
            const std::uint8_t right = static_cast<std::uint8_t>((r + (x + 1) / 8) % 16);
            picture.pixels[(static_cast<std::size_t>(r) * width + x) / 2] = static_cast<std::uint8_t>(left << 4 | right);
        }
    return picture;
}

// A 16x8 sheet of `count` cels: cel k is colour k + 1 except a transparent left column.
Bytes small_sheet(std::uint32_t count) {
    vesk::test::BfntSpec wanted;
    wanted.width = 16;
    wanted.height = 8;
    for (std::uint32_t k = 0; k < count; ++k) {
        std::vector<std::uint8_t> cel(16 * 8, static_cast<std::uint8_t>(k + 1));
        // Column 0 of every row is zeroed, making it transparent.
        for (std::uint32_t r = 0; r < 8; ++r) cel[r * 16] = 0;
        wanted.cels.push_back(cel);
    }
    return vesk::test::write_bfnt(wanted);
}

Assets small_assets() {
    Assets assets;
    assets.logo = striped(640, 400);
    assets.title = striped(16, 4);
    for (auto& slide : assets.slides) slide = striped(640, 400);
    // The four sheets have 3, 2, 4 and 1 cels, 10 in all.
    assets.sheets = {small_sheet(3), small_sheet(2), small_sheet(4), small_sheet(1)};
    return assets;
}

// Pages store one byte per pixel, in rows of 640.
std::uint8_t at(const Renderer& r, std::uint32_t page, int x, int y) { return r.pages[page][y * 640 + x]; }

TEST(StartupRenderer, ConstructionAndTheNotebookPrecondition) {
    const Assets assets = small_assets();
    const Renderer renderer(assets);
    EXPECT_EQ(renderer.pages[0], Bytes(page_bytes, 0));
    EXPECT_EQ(renderer.pages[1], Bytes(page_bytes, 0));
    EXPECT_TRUE(renderer.background.empty());
    // Notebook value 1 needs a query function, and the constructor throws without one.
    expect_throw_message<std::invalid_argument>([&] { Renderer lcd(assets, 1); },
                                                "LCD palette requires notebook query input");
    const Renderer lcd(assets, 1, [](std::uint32_t) { return std::uint8_t{0xFF}; });
    EXPECT_EQ(lcd.notebook, 1);
}

TEST(StartupRenderer, PagesCopyFillSnapAndRestore) {
    const Assets assets = small_assets();
    Renderer r(assets);
    // Restore needs a background saved by `snap` first.
    expect_throw_message<std::logic_error>([&] { r.apply(event(Kind::restore)); }, "startup background absent");

    r.apply(event(Kind::access, 1));
    // Fill draws on the access page, which is now page 1.
    r.apply(event(Kind::fill, 0x10B));  // the low 8 bits
    EXPECT_EQ(at(r, 1, 5, 5), 0x0B);
    // Copy fills page 0 from the access page and leaves page 0 as the access page.
    r.apply(event(Kind::copy, 0));
    EXPECT_EQ(r.access_page, 0u);
    EXPECT_EQ(r.pages[0], r.pages[1]);
    // `snap` saves the access page, still 0x0B everywhere; `clear` zeroes only the access page.
    r.apply(event(Kind::snap));
    r.apply(event(Kind::clear));
    EXPECT_EQ(at(r, 0, 5, 5), 0);
    EXPECT_EQ(at(r, 1, 5, 5), 0x0B);
    r.apply(event(Kind::access, 1));
    r.apply(event(Kind::clear));
    // Restore writes the saved copy into whichever page is current, here page 1.
    r.apply(event(Kind::restore));
    EXPECT_EQ(r.pages[1], Bytes(page_bytes, 0x0B));
    r.apply(event(Kind::bg_free));
    expect_throw_message<std::logic_error>([&] { r.apply(event(Kind::restore)); }, "startup background absent");

    r.apply(event(Kind::show, 1));
    EXPECT_EQ(r.shown_page, 1u);
    // A failed `show` or `copy` throws and leaves both page numbers as they were.
    EXPECT_THROW(r.apply(event(Kind::show, 2)), std::out_of_range);
    EXPECT_THROW(r.apply(event(Kind::copy, -1)), std::out_of_range);
    EXPECT_EQ(r.shown_page, 1u);
    EXPECT_EQ(r.access_page, 1u);
}

TEST(StartupRenderer, PicturesLoadByTheSceneNamesOnly) {
    const Assets assets = small_assets();
    Renderer r(assets);
    // Names must match exactly and are case-sensitive. The slot then points into the `Assets`
    // object itself, which is why pointers are compared.
    r.apply(event(Kind::load, 0, 0, 0, text("qim00.pi")));
    EXPECT_EQ(r.slots[0], &assets.logo);
    r.apply(event(Kind::load, 5, 0, 0, text("op1.pi")));
    EXPECT_EQ(r.slots[5], &assets.title);
    for (std::size_t i = 0; i < 6; ++i) {
        r.apply(event(Kind::load, 1, 0, 0, text(slide_names[i])));
        EXPECT_EQ(r.slots[1], &assets.slides[i]);
    }
    for (const char* name : {"QIM00.PI", "op6b.pi", "qim01.bft", ""}) {
        expect_throw_message<std::invalid_argument>([&] { r.apply(event(Kind::load, 0, 0, 0, text(name))); },
                                                    "startup PI resource");
    }
    // Only slots 0 to 5 exist for `load`, `free` and `picture`.
    EXPECT_THROW(r.apply(event(Kind::load, 6, 0, 0, text("op1.pi"))), std::out_of_range);
    EXPECT_THROW(r.apply(event(Kind::load, -1, 0, 0, text("op1.pi"))), std::out_of_range);
    EXPECT_THROW(r.apply(event(Kind::free, 6)), std::out_of_range);
    EXPECT_THROW(r.apply(event(Kind::picture, 0, 0, 6)), std::out_of_range);
    r.apply(event(Kind::free, 0));
    EXPECT_EQ(r.slots[0], nullptr);
    expect_throw_message<std::logic_error>([&] { r.apply(event(Kind::picture, 0, 0, 0)); }, "startup PI slot");

    Assets broken = small_assets();
    // A pixel buffer shorter than width * height / 2 is rejected on use with the same error as an
    // empty slot.
    broken.title.pixels.pop_back();
    Renderer b(broken);
    b.apply(event(Kind::load, 0, 0, 0, text("op1.pi")));
    expect_throw_message<std::logic_error>([&] { b.apply(event(Kind::picture, 0, 0, 0)); }, "startup PI slot");
}

TEST(StartupRenderer, A400RowPictureAtY38WrapsItsLastRowsToTheTop) {
    const Assets assets = small_assets();
    Renderer r(assets);
    r.apply(event(Kind::load, 2, 0, 0, text("op5b.pi")));
    r.apply(event(Kind::picture, 0, 38, 2));
    for (int y : {0, 10, 37, 38, 100, 399}) {
        const int row = (y - 38 + 400) % 400;  // picture rows 362 to 399 land on page rows 0 to 37
        for (int x : {0, 7, 8, 639}) EXPECT_EQ(at(r, 0, x, y), (row + x / 8) % 16) << x << " " << y;
    }
    // Drawing went to the access page, page 0 by default.
    EXPECT_EQ(r.pages[1], Bytes(page_bytes, 0));
}

TEST(StartupRenderer, PictureEdgesTruncateXAndSkipNegativeRows) {
    const Assets assets = small_assets();
    Renderer r(assets);
    r.apply(event(Kind::fill, 15));
    r.apply(event(Kind::load, 0, 0, 0, text("op1.pi")));  // 16 x 4
    // Left edges are truncated toward zero to a multiple of 8, so 13 gives 8 and -13 gives -8. At
    // x 8, picture row 0 column 0 is 0, and at (16, 1) row 1 column 8 is 1 + 1 = 2.
    r.apply(event(Kind::picture, 13, 0, 0));               // left edge 8
    EXPECT_EQ(at(r, 0, 7, 0), 15);
    EXPECT_EQ(at(r, 0, 8, 0), 0);
    EXPECT_EQ(at(r, 0, 16, 1), 2);
    EXPECT_EQ(at(r, 0, 24, 0), 15);
    r.apply(event(Kind::picture, -13, 10, 0));  // left edge -8: only columns 8..15 of the picture
    // Page x 0 shows picture column 8, so row 0 gives 1 and (7, 13) gives row 3 column 15, that is
    // 3 + 1 = 4.
    EXPECT_EQ(at(r, 0, 0, 10), 1);
    EXPECT_EQ(at(r, 0, 7, 13), 4);
    EXPECT_EQ(at(r, 0, 8, 10), 15);
    r.apply(event(Kind::picture, 632, 20, 0));  // only the first 8 columns fit
    // The columns that do not fit are dropped rather than wrapped to x 0.
    EXPECT_EQ(at(r, 0, 639, 20), 0);
    EXPECT_EQ(at(r, 0, 0, 20), 15);
    EXPECT_EQ(at(r, 0, 0, 21), 15);
    r.apply(event(Kind::picture, 0, -2, 0));  // rows -2 and -1 are skipped, not wrapped
    EXPECT_EQ(at(r, 0, 0, 0), 2);
    EXPECT_EQ(at(r, 0, 0, 1), 3);
    EXPECT_EQ(at(r, 0, 0, 398), 15);
    EXPECT_EQ(at(r, 0, 0, 399), 15);
    r.apply(event(Kind::picture, 0, 398, 0));  // rows 400 and 401 wrap to 0 and 1
    EXPECT_EQ(at(r, 0, 0, 398), 0);
    EXPECT_EQ(at(r, 0, 0, 0), 2);
    EXPECT_EQ(at(r, 0, 0, 1), 3);
}

TEST(StartupRenderer, SpritesSelectCelsAcrossSheetsAndClipAtTheEdges) {
    const Assets assets = small_assets();
    Renderer r(assets);
    // Patterns are looked up in the loaded sheets, so with none loaded every pattern is out of
    // range.
    expect_throw_message<std::out_of_range>([&] { r.apply(event(Kind::sprite, 0, 0, 0)); },
                                            "startup fireworks pattern");
    // Patterns number the cels across the sheets in slot order.
    for (std::int32_t i = 0; i < 4; ++i) r.apply(event(Kind::super_load, i, 0, 0, text(sheet_names[i])));
    EXPECT_THROW(r.apply(event(Kind::super_load, 4)), std::out_of_range);
    EXPECT_THROW(r.apply(event(Kind::super_load, -1)), std::out_of_range);
    ASSERT_EQ(r.sheets.size(), 4u);  // 3 + 2 + 4 + 1 = 10 cels
    // Pattern 4 is the second cel of the second sheet: colour 2.
    r.apply(event(Kind::fill, 9));
    r.apply(event(Kind::sprite, 100, 50, 4));
    // The cel is 16x8, so it covers x 100..115 and y 50..57, with column 100 left transparent.
    EXPECT_EQ(at(r, 0, 100, 50), 9);  // the transparent column
    EXPECT_EQ(at(r, 0, 101, 50), 2);
    EXPECT_EQ(at(r, 0, 115, 57), 2);
    EXPECT_EQ(at(r, 0, 116, 57), 9);
    r.apply(event(Kind::sprite, 0, 0, 9));  // the last cel: colour 1
    EXPECT_EQ(at(r, 0, 1, 0), 1);
    for (const std::int32_t pattern : {10, 11, -1}) {
        expect_throw_message<std::out_of_range>([&] { r.apply(event(Kind::sprite, 0, 0, pattern)); },
                                                "startup fireworks pattern");
    }
    // Negative and far positions are skipped, not wrapped.
    r.apply(event(Kind::fill, 9));
    r.apply(event(Kind::sprite, -8, -4, 7));  // the third cel of the third sheet: colour 3
    // At (-8, -4), cel columns 8..15 and rows 4..7 land on x 0..7 and y 0..3.
    EXPECT_EQ(at(r, 0, 0, 0), 3);
    EXPECT_EQ(at(r, 0, 7, 3), 3);
    EXPECT_EQ(at(r, 0, 8, 0), 9);
    EXPECT_EQ(at(r, 0, 0, 4), 9);
    EXPECT_EQ(at(r, 0, 639, 399), 9);
    r.apply(event(Kind::sprite, 630, 396, 7));
    // At (630, 396), only cel columns 0..9 and rows 0..3 fall on the page; the pixel at (0, 0) is
    // still the colour from the previous draw.
    EXPECT_EQ(at(r, 0, 639, 399), 3);
    EXPECT_EQ(at(r, 0, 0, 397), 9);  // nothing ran over into the next row
    EXPECT_EQ(at(r, 0, 0, 0), 3);
    // Odd offsets split the cel's two-pixel bytes at both edges.
    r.apply(event(Kind::fill, 9));
    r.apply(event(Kind::sprite, -7, 100, 7));
    // At (-7, 100), page x 0 shows cel column 7 and x 8 shows column 15, the cel's last column.
    EXPECT_EQ(at(r, 0, 0, 100), 3);  // cel column 7
    EXPECT_EQ(at(r, 0, 8, 100), 3);
    EXPECT_EQ(at(r, 0, 9, 100), 9);
    EXPECT_EQ(at(r, 0, 639, 99), 9);
    r.apply(event(Kind::sprite, 631, 200, 7));
    EXPECT_EQ(at(r, 0, 631, 200), 9);  // the transparent column 0
    EXPECT_EQ(at(r, 0, 632, 200), 3);
    EXPECT_EQ(at(r, 0, 639, 207), 3);  // cel column 8
    EXPECT_EQ(at(r, 0, 0, 201), 9);
    r.apply(event(Kind::super_free));
    // `super_free` drops every sheet, so patterns fail again.
    EXPECT_TRUE(r.sheets.empty());
    EXPECT_THROW(r.apply(event(Kind::sprite, 0, 0, 0)), std::out_of_range);
}

TEST(StartupRenderer, PaletteTones) {
    const Assets assets = small_assets();
    Renderer r(assets);
    Bytes payload(48);
    // Entry i has level i % 16 in its high nibble; the low nibble is 0x0F, so it does not affect
    // the level.
    for (std::size_t i = 0; i < 48; ++i) payload[i] = static_cast<std::uint8_t>((i % 16) << 4 | 0x0F);
    struct Case {
        std::int32_t tone;
        std::uint8_t level_of_5;  // the level shown for component 0x5F
    };
    // The tone is read as its low 16 bits taken as signed: 0x10064 is 100 and 0xFFFF is -1. Above
    // 100, level 5 moves toward 15, so tone 150 gives 10; below 100 it scales down, so tone 50
    // gives 2.
    for (const Case& c : {Case{100, 5}, Case{0, 0}, Case{-20, 0}, Case{200, 15}, Case{300, 15}, Case{50, 2},
                          Case{150, 10}, Case{0x10064, 5}, Case{0xFFFF, 0}}) {
        r.apply(event(Kind::palette_show, c.tone, 0, 0, payload));
        EXPECT_EQ(r.palette[5], c.level_of_5) << c.tone;
        for (std::size_t i = 0; i < 48; ++i) {
            const int v = static_cast<int>(i % 16);
            const int t = static_cast<std::int16_t>(c.tone & 0xFFFF);
            if (t <= 0) {
                ASSERT_EQ(r.palette[i], 0);
            } else if (t == 100) {
                ASSERT_EQ(r.palette[i], v);
            } else if (t >= 200) {
                ASSERT_EQ(r.palette[i], 15);
            }
        }
    }
    const auto before = r.palette;
    for (const std::size_t size : {0u, 47u, 49u}) {
        // Payloads other than 48 bytes throw, and the palette keeps its previous values.
        expect_throw_message<std::invalid_argument>(
            [&] { r.apply(event(Kind::palette_show, 100, 0, 0, Bytes(size, 0xF0))); }, "startup RGB palette");
    }
    EXPECT_EQ(r.palette, before);
}

TEST(StartupRenderer, RgbShowsTheShownPage) {
    const Assets assets = small_assets();
    Renderer r(assets);
    Bytes payload(48, 0);
    payload[3 * 7] = 0xF0;      // colour 7: red 15
    payload[3 * 7 + 1] = 0x40;  // green 4
    payload[3 * 7 + 2] = 0x30;  // blue 3
    r.apply(event(Kind::palette_show, 100, 0, 0, payload));
    r.apply(event(Kind::access, 1));
    r.apply(event(Kind::fill, 7));
    Bytes frame = r.rgb();
    ASSERT_EQ(frame.size(), rgb_bytes);
    // Page 1 was filled, but page 0, which is shown, is still colour 0 and so black.
    EXPECT_EQ(frame, Bytes(rgb_bytes, 0));  // page 0 is shown
    r.apply(event(Kind::show, 1));
    frame = r.rgb();
    EXPECT_EQ(frame[0], 255);
    // Levels become 16 * v + 5 * (v / 4): 15 gives 255 and 3 gives 48.
    EXPECT_EQ(frame[1], 69);  // 16 x 4 + 5 x 1
    EXPECT_EQ(frame[2], 48);
    EXPECT_EQ(frame[rgb_bytes - 3], 255);
}

TEST(StartupRenderer, EveryOtherKindChangesNothing) {
    const Assets assets = small_assets();
    Renderer r(assets);
    r.apply(event(Kind::fill, 3));
    const Bytes page = r.pages[0];
    for (const Kind kind : {Kind::palette, Kind::song, Kind::command, Kind::measure, Kind::reset, Kind::sense,
                            Kind::wait, Kind::se, Kind::se_update, Kind::logo_complete, Kind::complete}) {
        r.apply(event(kind, 1, 2, 3, text("x")));
    }
    EXPECT_EQ(r.pages[0], page);
    EXPECT_EQ(r.palette, (std::array<std::uint8_t, 48>{}));
}

// The whole logo and title over the synthetic game's assets, every event through the renderer.
TEST(StartupRenderer, SyntheticRunToComplete) {
    const Assets assets = vesk::test::synthetic_startup_assets(vesk::test::synthetic_game());
    Renderer renderer(assets);
    std::uint32_t mid_logo_hash = 0;
    // Every event the scene emits is applied to the renderer; the frame hashes below depend on the
    // exact arguments passed to the scene.
    Scene scene(assets, true, false, [&](const Event& e) { renderer.apply(e); }, {}, 12345, 0,
                std::array<std::uint8_t, 48>{}, nullptr);
    int calls = 0;
    while (!scene.complete) {
        scene.advance(0);
        ++calls;
        // The 142nd call is the point where the logo's frame 70 is on the shown page.
        if (calls == 142) mid_logo_hash = fnv1a32(renderer.rgb());  // logo frame 70 shown
    }
    // The scene needs 533 calls to `advance` to set `complete`.
    EXPECT_EQ(calls, 533);
    const Bytes frame = renderer.rgb();

    // The title picture at its own palette, drawn over the whole shown page.
    const PiImage& title = assets.title;
    ASSERT_EQ(renderer.shown_page, 0u);
    Bytes expected(rgb_bytes);
    for (std::size_t i = 0; i < 640 * 400; ++i) {
        const std::uint8_t pair = title.pixels[i / 2];
        // Even pixels use the high nibble of their byte, and each palette byte's high nibble is
        // converted with the same 16 * v + 5 * (v / 4) formula as `rgb`.
        const std::uint8_t index = (i % 2) ? (pair & 0x0F) : (pair >> 4);
        for (std::size_t k = 0; k < 3; ++k) {
            const std::uint8_t v = title.palette[3 * index + k] >> 4;
            expected[3 * i + k] = static_cast<std::uint8_t>(16 * v + 5 * (v / 4));
        }
    }
    EXPECT_TRUE(frame == expected);
    // Pinned after looking at the pictures: the title, and the logo behind some 250 particles.
    EXPECT_EQ(fnv1a32(frame), 3297224123u);
    EXPECT_EQ(mid_logo_hash, 2898361429u);
    // At completion the scene has freed every sheet and the saved background.
    EXPECT_TRUE(renderer.sheets.empty());
    EXPECT_TRUE(renderer.background.empty());
}

}  // namespace
}  // namespace vesk::portable::op_startup
