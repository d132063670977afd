/*
 * Tests Canvas, which replays cutscene Events onto two 640x400 graphics pages of one byte per
 * pixel (256000 bytes each). It also keeps a picture slot, a palette, a shown page and an access
 * page, a text-box background snapshot and a log of sound and measure events. The tests share one
 * Assets built once: a generated font with a few fixed glyphs, a gaiji bank, well-formed pictures
 * of several sizes, and two malformed ones. region turns part of a page into strings of hex digits
 * so drawn shapes can be compared directly. failure turns a thrown exception into its message.
 */
#include "pc98/cutscene_scene.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/font_builder.hpp"
#include "support/maine_printers.hpp"

namespace vp = vesk::portable;
namespace vt = vesk::test;
namespace cs = vp::cutscene;
using cs::Canvas;
using cs::Event;
using cs::Kind;

namespace {

// Pixels are packed two to a byte, with even x in the high nibble and odd x in the low one; colour
// values keep only their low 4 bits.
vp::PiImage make_picture(std::uint32_t w, std::uint32_t h, const std::function<int(int, int)>& colour) {
    vp::PiImage pic;
    pic.width = w;
    pic.height = h;
    // The 48 palette bytes get distinct values (0, 5, 10 ... 235), so copying the palette can be
    // told apart from leaving it zeroed.
    for (int i = 0; i < 48; ++i) pic.palette[i] = static_cast<std::uint8_t>(i * 5);
    // Integer division drops the last half-byte when width times height is odd, which is how
    // ODD.PI below ends up one pixel short.
    pic.pixels.assign(w * h / 2, 0);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const auto c = static_cast<std::uint8_t>(colour(static_cast<int>(x), static_cast<int>(y)) & 15);
            std::uint8_t& pair = pic.pixels[(y * w + x) / 2];
            pair = (x & 1) ? static_cast<std::uint8_t>((pair & 0xF0) | c) : static_cast<std::uint8_t>((pair & 0x0F) | (c << 4));
        }
    return pic;
}

// For example, full_colour(100, 100) = 400 % 15 + 1 = 11; the result is always 1 to 15, so any
// copied pixel differs from a cleared page.
int full_colour(int x, int y) { return (x + 3 * y) % 15 + 1; }  // never 0

// The fixed glyphs give known row patterns: 'I' is a single left column, 'T' has two dots in row
// 0, 'F' fills four rows, and 0x8140 is a 16-wide kanji with a full top row.
cs::Assets make_assets() {
    cs::Assets assets;
    vt::FontBuilder font;
    font.fill_generated();
    font.ank('I', {0x80, 0x80, 0x80, 0x80});
    font.ank('T', {0xA0});
    font.ank('F', {0xFF, 0xFF, 0xFF, 0xFF});
    font.sjis(0x8140, {0xFFFF, 0x8001});
    assets.font = font.build();
    vt::GaijiBuilder gaiji(6);
    gaiji.fill_generated();
    gaiji.glyph(7, {0xF00F, 0x0180});
    assets.gaiji = gaiji.build();
    // WIDE.PI is full width but 480 rows tall, so it passes as a whole picture but is refused as a
    // source of quarters.
    assets.pictures["OP1.PI"] = make_picture(640, 400, full_colour);
    assets.pictures["SMALL.PI"] = make_picture(16, 12, [](int x, int y) { return (x + y) % 15 + 1; });
    assets.pictures["WIDE.PI"] = make_picture(640, 480, full_colour);
    vp::PiImage broken = make_picture(16, 12, full_colour);
    // Dropping one byte leaves BROKEN.PI shorter than width times height over two, which drawing
    // must refuse.
    broken.pixels.pop_back();
    assets.pictures["BROKEN.PI"] = broken;
    // 5 x 3 pixels in 7 bytes: the vector matches width * height / 2, but the last pixel has no byte.
    vp::PiImage odd;
    odd.width = 5;
    odd.height = 3;
    odd.pixels.assign(7, 0x11);
    assets.pictures["ODD.PI"] = odd;
    return assets;
}

// A function-local static builds the assets once; canvases keep pointers into it, so tests that
// need changed assets work on copies.
const cs::Assets& assets() {
    static const cs::Assets shared = make_assets();
    return shared;
}

// Event fields are filled in order, kind then a to e then text, with unused ones left at zero.
Event ev(Kind kind, int a = 0, int b = 0, int c = 0, int d = 0, int e = 0, std::string text = {}) {
    return Event{kind, a, b, c, d, e, std::move(text)};
}

// Page pixels of a region: '.' for colour 0, a hex digit otherwise.
std::vector<std::string> region(const Canvas& canvas, std::uint32_t page, int x0, int y0, int width, int rows) {
    std::vector<std::string> out;
    for (int y = y0; y < y0 + rows; ++y) {
        std::string line;
        for (int x = x0; x < x0 + width; ++x) {
            const int c = canvas.pixel(page, x, y);
            // Colours are assumed to be 0 to 15, since the value indexes a 16-character string.
            line += c == 0 ? '.' : "0123456789ABCDEF"[c];
        }
        out.push_back(line);
    }
    return out;
}

using Picture = std::vector<std::string>;

// Returning the message, a prefixed message for the wrong exception type, or a fixed marker lets
// each refusal be checked with one EXPECT_EQ.
template <typename E, typename F>
std::string failure(F&& f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("wrong type: ") + e.what();
    }
    return "(no failure)";
}

// Empty byte vectors are accepted for both pages and give zero-filled 256000-byte pages.
Canvas fresh() { return Canvas(assets(), {}, {}, 0); }

}  // namespace

// A missing font is reported even when the page is also the wrong size, which shows the font is
// checked first; a page must be empty or exactly 256000 bytes.
TEST(Canvas, ConstructionChecksFontFirstThenPages) {
    cs::Assets no_font = assets();
    no_font.font.clear();
    EXPECT_EQ(failure<std::invalid_argument>([&] { Canvas(no_font, vp::Bytes(3), {}, 0); }),
              "MAINE requires a supplied PC-98 font bitmap");
    EXPECT_EQ(failure<std::invalid_argument>([&] { Canvas(assets(), vp::Bytes(255999), {}, 0); }),
              "MAINE graphics page is incomplete");
    EXPECT_EQ(failure<std::invalid_argument>([&] { Canvas(assets(), {}, vp::Bytes(256001), 0); }),
              "MAINE graphics page is incomplete");

    vp::Bytes page(256000, 7);
    // With page 0 supplied and page 1 empty, the defaults are shown page 1, access page 0 and text
    // effect 2, even though the last argument is 3.
    const Canvas canvas(assets(), page, {}, 3);
    EXPECT_EQ(canvas.pages[0], page);
    EXPECT_EQ(canvas.pages[1], vp::Bytes(256000, 0));
    EXPECT_EQ(canvas.shown_page, 1u);
    EXPECT_EQ(canvas.access_page, 0u);
    EXPECT_EQ(canvas.text_effect, 2u);
    EXPECT_EQ(canvas.scroll, 0u);
    EXPECT_EQ(canvas.picture, nullptr);
    EXPECT_EQ(canvas.palette, (std::array<std::uint8_t, 48>{}));
    EXPECT_TRUE(canvas.box_background.empty());
    EXPECT_EQ(canvas.assets, &assets());
}

TEST(Canvas, PageEventsAndTheEventLog) {
    Canvas canvas = fresh();
    // Both 3 here and 5 for show below select page 1.
    canvas.apply(ev(Kind::access, 3));
    EXPECT_EQ(canvas.access_page, 1u);
    // The lower-case name finds OP1.PI, and pi_put with no coordinates draws the whole picture at
    // the origin of the access page.
    canvas.apply(ev(Kind::pi_load, 0, 0, 0, 0, 0, "op1.pi"));
    canvas.apply(ev(Kind::pi_put));
    canvas.apply(ev(Kind::show, 5));
    EXPECT_EQ(canvas.shown_page, 1u);
    EXPECT_EQ(canvas.pixel(1, 100, 100), full_colour(100, 100));
    EXPECT_EQ(canvas.pixel(0, 100, 100), 0);

    canvas.apply(ev(Kind::copy_page, 0));  // page 0 takes page 1
    EXPECT_EQ(canvas.access_page, 0u);
    EXPECT_EQ(canvas.pages[0], canvas.pages[1]);
    canvas.apply(ev(Kind::clear));
    EXPECT_EQ(canvas.pages[0], vp::Bytes(256000, 0));
    EXPECT_EQ(canvas.pixel(1, 100, 100), full_colour(100, 100));
    // Copying onto page 1 makes it the access page and also copies the cleared page 0 over it.
    canvas.apply(ev(Kind::copy_page, 1));
    EXPECT_EQ(canvas.access_page, 1u);
    EXPECT_EQ(canvas.pages[1], vp::Bytes(256000, 0));

    canvas.apply(ev(Kind::scroll, 123));
    EXPECT_EQ(canvas.scroll, 123u);

    // Logged kinds are stored in order in recorded_events; the quiet kinds, including the unknown
    // kind 99, are counted but neither logged nor drawn.
    const std::vector<Event> log = {ev(Kind::measure, 1, 2, 3, 4, 5, "m"), ev(Kind::bgm_control, 9),
                                    ev(Kind::bgm_load, 0, 0, 0, 0, 0, "song"), ev(Kind::se_begin),
                                    ev(Kind::se, 4), ev(Kind::se_end)};
    const std::vector<Event> quiet = {ev(Kind::egc_begin), ev(Kind::egc_end), ev(Kind::delay, 5), ev(Kind::wait),
                                      ev(Kind::tone, 3), ev(Kind::fade, 2), ev(static_cast<Kind>(99), 1)};
    const vp::Bytes before = canvas.pages[1];
    const std::uint64_t applied = canvas.applied_events;
    for (std::size_t i = 0; i < log.size(); ++i) {
        canvas.apply(log[i]);
        canvas.apply(quiet[i]);
    }
    // quiet has one more entry than log, so its last entry, the unknown kind, is applied here
    // after the interleaved loop.
    canvas.apply(quiet.back());
    EXPECT_EQ(canvas.recorded_events, log);
    EXPECT_EQ(canvas.pages[1], before);
    EXPECT_EQ(canvas.applied_events, applied + log.size() + quiet.size());
    EXPECT_EQ(cs::kind_name(Kind::clear_rect), "clear_rect");
    EXPECT_EQ(cs::kind_name(Kind::se_end), "se_end");
    // An unknown kind has an empty name rather than an error.
    EXPECT_EQ(cs::kind_name(static_cast<Kind>(31)), "");
}

// Restoring before any snapshot is refused, but the event still counts as applied.
TEST(Canvas, TextBoxSnapRestoreAndFree) {
    Canvas canvas = fresh();
    EXPECT_EQ(failure<std::logic_error>([&] { canvas.apply(ev(Kind::restore)); }),
              "MAINE text-box background is absent");
    EXPECT_EQ(canvas.applied_events, 1u);  // a refused event still counts
    canvas.apply(ev(Kind::pi_load, 0, 0, 0, 0, 0, "OP1.PI"));
    canvas.apply(ev(Kind::pi_put));
    canvas.apply(ev(Kind::snap));
    // The box runs from x 80 to 559 and y 320 to 383, so 480 * 64 = 30720 bytes, stored row by row
    // from the top-left corner.
    ASSERT_EQ(canvas.box_background.size(), 30720u);
    EXPECT_EQ(canvas.box_background[0], full_colour(80, 320));
    EXPECT_EQ(canvas.box_background[30719], full_colour(559, 383));
    const vp::Bytes drawn = canvas.pages[0];
    canvas.apply(ev(Kind::clear));
    canvas.apply(ev(Kind::restore));
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x) {
            const bool in_box = x >= 80 && x < 560 && y >= 320 && y < 384;
            // Restore writes back only the box; everything outside it stays cleared.
            ASSERT_EQ(canvas.pixel(0, x, y), in_box ? drawn[y * 640 + x] : 0) << x << ',' << y;
        }
    canvas.apply(ev(Kind::bg_free));
    EXPECT_EQ(failure<std::logic_error>([&] { canvas.apply(ev(Kind::restore)); }),
              "MAINE text-box background is absent");
}

// A box mask copies page 1's box onto page 0 through a dither pattern and sets access to page 0;
// mask 0 keeps one pixel in four on every second row, shifted by two on alternate kept rows.
TEST(Canvas, BoxMasksCopyDitheredTextBoxFromPageOne) {
    Canvas canvas(assets(), {}, vp::Bytes(256000, 7), 0);
    canvas.apply(ev(Kind::access, 1));
    canvas.apply(ev(Kind::box_mask, 0));
    EXPECT_EQ(canvas.access_page, 0u);
    EXPECT_EQ(region(canvas, 0, 76, 319, 24, 6),
              (Picture{"........................", "....7...7...7...7...7...", "........................",
                       "......7...7...7...7...7.", "........................", "....7...7...7...7...7..."}));
    EXPECT_EQ(region(canvas, 0, 552, 380, 12, 5),
              (Picture{"7...7.......", "............", "..7...7.....", "............", "............"}));

    Canvas whole(assets(), {}, vp::Bytes(256000, 7), 0);
    // Mask 4 copies the whole box, and nothing outside the box is touched at any mask level.
    whole.apply(ev(Kind::box_mask, 4));
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x) {
            const bool in_box = x >= 80 && x < 560 && y >= 320 && y < 384;
            ASSERT_EQ(whole.pixel(0, x, y), in_box ? 7 : 0) << x << ',' << y;
        }
    // Only masks 0 to 4 are accepted.
    for (int bad : {5, -1})
        EXPECT_EQ(failure<std::invalid_argument>([&] { whole.apply(ev(Kind::box_mask, bad)); }), "invalid MAINE box mask");
}

// The slot and palette each have their own empty-slot message; an unknown name surfaces as the
// std::map::at out_of_range error.
TEST(Canvas, PictureSlotLoadsByUpperCaseNameAndSetsThePalette) {
    Canvas canvas = fresh();
    EXPECT_EQ(failure<std::logic_error>([&] { canvas.apply(ev(Kind::pi_palette)); }), "MAINE palette slot is empty");
    EXPECT_EQ(failure<std::logic_error>([&] { canvas.apply(ev(Kind::pi_put)); }), "MAINE picture slot is empty");
    EXPECT_EQ(failure<std::logic_error>([&] { canvas.apply(ev(Kind::quarter)); }), "MAINE picture slot is empty");
    EXPECT_EQ(failure<std::out_of_range>([&] { canvas.apply(ev(Kind::pi_load, 0, 0, 0, 0, 0, "NONE.PI")); }),
              "map::at");
    canvas.apply(ev(Kind::pi_load, 0, 0, 0, 0, 0, "op1.pi"));
    // The slot points at the shared picture rather than a copy, while the palette is copied into
    // the canvas.
    EXPECT_EQ(canvas.picture, &assets().pictures.at("OP1.PI"));
    canvas.apply(ev(Kind::pi_palette));
    EXPECT_EQ(canvas.palette, assets().pictures.at("OP1.PI").palette);
    canvas.apply(ev(Kind::pi_free));
    EXPECT_EQ(canvas.picture, nullptr);
}

// x 13 is rounded down to a multiple of 8, so the picture starts at column 8; rows past 399 wrap
// round to the top of the page.
TEST(Canvas, PicturesSnapToEightPixelsAndWrapRows) {
    Canvas canvas = fresh();
    canvas.apply(ev(Kind::pi_load, 0, 0, 0, 0, 0, "SMALL.PI"));
    canvas.apply(ev(Kind::pi_put, 13, 390));
    // Column 8 holds the picture's column 0; rows 10 and 11 of the picture wrap to the top.
    EXPECT_EQ(canvas.pixel(0, 7, 390), 0);
    EXPECT_EQ(canvas.pixel(0, 8, 390), 1);
    // Page (23, 399) is picture (15, 9): (15 + 9) % 15 + 1 = 10; picture row 10 lands on page row
    // 0.
    EXPECT_EQ(canvas.pixel(0, 23, 399), (15 + 9) % 15 + 1);
    EXPECT_EQ(canvas.pixel(0, 8, 0), 10 % 15 + 1);
    EXPECT_EQ(canvas.pixel(0, 9, 1), 12 % 15 + 1);
    EXPECT_EQ(canvas.pixel(0, 24, 0), 0);

    // Negative x truncates toward zero (-13 -> -8) and skips the columns left of the page;
    // negative y wraps to the bottom rows.
    Canvas left = fresh();
    left.apply(ev(Kind::pi_load, 0, 0, 0, 0, 0, "SMALL.PI"));
    left.apply(ev(Kind::pi_put, -13, -2));
    // Picture column 8 lands on page column 0, giving (8 + 0) % 15 + 1 = 9; picture row 0 is at y
    // = 398 because -2 wraps.
    EXPECT_EQ(left.pixel(0, 0, 398), 8 % 15 + 1);
    EXPECT_EQ(left.pixel(0, 7, 0), (15 + 2) % 15 + 1);
    EXPECT_EQ(left.pixel(0, 8, 0), 0);

    // Pictures past the right edge are cut.
    Canvas right = fresh();
    right.apply(ev(Kind::pi_load, 0, 0, 0, 0, 0, "SMALL.PI"));
    right.apply(ev(Kind::pi_put, 632, 0));
    // At x 632 only picture columns 0 to 7 fit, and column 7 of row 0 is 8; row 1 does not wrap
    // onto the next page row.
    EXPECT_EQ(right.pixel(0, 639, 0), 8);
    EXPECT_EQ(right.pixel(0, 0, 1), 0);

    // Both malformed pictures load, and only pi_put refuses them.
    for (const char* name : {"BROKEN.PI", "ODD.PI"}) {
        canvas.apply(ev(Kind::pi_load, 0, 0, 0, 0, 0, name));
        EXPECT_EQ(failure<std::invalid_argument>([&] { canvas.apply(ev(Kind::pi_put)); }), "invalid MAINE packed picture")
            << name;
    }
}

// The event's third value picks a quarter of a 640x400 picture: 3 is the bottom-right 320x200
// block, 1 the top-right and 0 the top-left, drawn at x rounded down to 8.
TEST(Canvas, QuartersComeFromFullScreenPicturesOnly) {
    Canvas canvas = fresh();
    canvas.apply(ev(Kind::pi_load, 0, 0, 0, 0, 0, "OP1.PI"));
    canvas.apply(ev(Kind::quarter, 0, 0, 3));
    EXPECT_EQ(canvas.pixel(0, 0, 0), full_colour(320, 200));
    EXPECT_EQ(canvas.pixel(0, 319, 199), full_colour(639, 399));
    EXPECT_EQ(canvas.pixel(0, 320, 0), 0);
    canvas.apply(ev(Kind::quarter, 320, 200, 7));  // any other quarter number acts as 0
    EXPECT_EQ(canvas.pixel(0, 320, 200), full_colour(0, 0));
    // x 324 is rounded down to 320, as pi_put does.
    canvas.apply(ev(Kind::quarter, 324, 0, 1));
    EXPECT_EQ(canvas.pixel(0, 320, 0), full_colour(320, 0));

    canvas.apply(ev(Kind::pi_load, 0, 0, 0, 0, 0, "wide.pi"));
    EXPECT_EQ(failure<std::invalid_argument>([&] { canvas.apply(ev(Kind::quarter, 0, 0, 1)); }),
              "MAINE quarters require a 640x400 PI image");
    EXPECT_NO_THROW(canvas.apply(ev(Kind::pi_put)));  // a whole picture of any size is fine
}

// clear_rect sets pixels to 0 in x, y, width, height, clipped to the page; (-4, 0, 8, 2) clears
// only columns 0 to 3 of rows 0 and 1.
TEST(Canvas, ClearRectKeepsInsideThePage) {
    Canvas canvas(assets(), vp::Bytes(256000, 9), {}, 0);
    canvas.apply(ev(Kind::clear_rect, -4, 0, 8, 2));
    EXPECT_EQ(region(canvas, 0, 0, 0, 6, 3), (Picture{"....99", "....99", "999999"}));
    canvas.apply(ev(Kind::clear_rect, 636, 398, 100, 100));
    EXPECT_EQ(region(canvas, 0, 634, 397, 6, 3), (Picture{"999999", "99....", "99...."}));
    // A zero or negative width or height clears nothing.
    for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {-3, 5}, {5, -1}}) {
        canvas.apply(ev(Kind::clear_rect, 100, 100, w, h));
        EXPECT_EQ(canvas.pixel(0, 100, 100), 9) << w << ',' << h;
    }
    // Rectangles that lie wholly off the page are ignored without an error.
    canvas.apply(ev(Kind::clear_rect, 640, 0, 10, 10));
    canvas.apply(ev(Kind::clear_rect, 0, -20, 10, 10));
    EXPECT_EQ(canvas.pixel(0, 0, 2), 9);
}

// rect_copy(source, destination, x, y, width, height, pattern) copies through a 16-bit column
// pattern; 0x8080 keeps columns 0 and 8 of each 16, so pixels land at 4, 12, 20, 28 and 36.
TEST(Canvas, RectCopyPatternsAndClipping) {
    Canvas canvas = fresh();
    canvas.apply(ev(Kind::pi_load, 0, 0, 0, 0, 0, "OP1.PI"));
    canvas.apply(ev(Kind::pi_put));
    canvas.rect_copy(0, 1, 4, 0, 40, 1, 0x8080);
    std::string expected(40, '.');
    for (int k : {0, 8, 16, 24, 32}) expected[4 + k] = "0123456789ABCDEF"[full_colour(4 + k, 0)];
    EXPECT_EQ(region(canvas, 1, 0, 0, 40, 1), Picture{expected});

    Canvas clipped = fresh();
    clipped.apply(ev(Kind::pi_load, 0, 0, 0, 0, 0, "OP1.PI"));
    clipped.apply(ev(Kind::pi_put));
    // A negative x and an all-ones height are clipped to the page, and rows below 399 are dropped,
    // not wrapped to the top.
    clipped.rect_copy(0, 1, -3, 398, 6, 0xFFFFFFFF, 0xFFFF);
    EXPECT_EQ(clipped.pixel(1, 0, 398), full_colour(0, 398));
    EXPECT_EQ(clipped.pixel(1, 2, 399), full_colour(2, 399));
    EXPECT_EQ(clipped.pixel(1, 3, 399), 0);
    EXPECT_EQ(clipped.pixel(1, 0, 397), 0);
    EXPECT_EQ(clipped.pixel(1, 0, 0), 0);  // no wrap to the top

    // Width 0 copies nothing; an all-ones width from 600 is clipped at column 639.
    clipped.rect_copy(0, 1, 600, 0, 0, 10, 0xFFFF);
    EXPECT_EQ(clipped.pixel(1, 600, 0), 0);
    clipped.rect_copy(0, 1, 600, 0, 0xFFFFFFFF, 1, 0xFFFF);
    EXPECT_EQ(clipped.pixel(1, 639, 0), full_colour(639, 0));
    EXPECT_EQ(clipped.pixel(1, 599, 0), 0);
    // Page numbers other than 0 and 1 are refused for source or destination.
    EXPECT_EQ(failure<std::invalid_argument>([&] { clipped.rect_copy(2, 0, 0, 0, 1, 1, 0xFFFF); }),
              "invalid MAINE page copy");
    EXPECT_EQ(failure<std::invalid_argument>([&] { clipped.rect_copy(0, 2, 0, 0, 0, 0, 0xFFFF); }),
              "invalid MAINE page copy");
}

TEST(Canvas, PicCopyAndMaskedPictures) {
    Canvas canvas = fresh();
    canvas.apply(ev(Kind::pi_load, 0, 0, 0, 0, 0, "OP1.PI"));
    canvas.apply(ev(Kind::pi_put));
    // Picture colours are copied onto page 1 from (400, 300) to the bottom-right corner, columns
    // left of 400 stay clear, and page 1 becomes the access page.
    canvas.apply(ev(Kind::pic_copy, 400, 300));
    EXPECT_EQ(canvas.access_page, 1u);
    EXPECT_EQ(canvas.pixel(1, 400, 300), full_colour(400, 300));
    EXPECT_EQ(canvas.pixel(1, 639, 399), full_colour(639, 399));
    EXPECT_EQ(canvas.pixel(1, 399, 300), 0);

    Canvas masked = fresh();
    // The mask number is checked before the slot, and both are checked before the picture size.
    EXPECT_EQ(failure<std::invalid_argument>([&] { masked.apply(ev(Kind::pic_mask, 0, 0, 0, 4)); }),
              "invalid MAINE picture mask");
    EXPECT_EQ(failure<std::logic_error>([&] { masked.apply(ev(Kind::pic_mask, 0, 0, 0, 1)); }),
              "MAINE masked picture slot is empty");
    masked.apply(ev(Kind::pi_load, 0, 0, 0, 0, 0, "SMALL.PI"));
    masked.apply(ev(Kind::access, 1));
    // The shown and access pages are swapped before the size check, so this refusal leaves the
    // pages changed.
    EXPECT_EQ(failure<std::invalid_argument>([&] { masked.apply(ev(Kind::pic_mask, 0, 0, 0, 1)); }),
              "invalid masked PI dimensions");
    EXPECT_EQ(masked.shown_page, 1u);  // changed before the size check
    EXPECT_EQ(masked.access_page, 0u);

    masked.apply(ev(Kind::pi_load, 0, 0, 0, 0, 0, "OP1.PI"));
    // The quarter is drawn through the mask onto both pages, and the page swap flips them back to
    // shown 0 and access 1.
    masked.apply(ev(Kind::pic_mask, 16, 8, 3, 1));
    EXPECT_EQ(masked.shown_page, 0u);
    EXPECT_EQ(masked.access_page, 1u);
    // Mask 1 rows: 0x8888, 0x1111, 0x2222, 0x4444 from the quarter at (320, 200).
    const auto q = [](int l, int k) { return "0123456789ABCDEF"[full_colour(320 + l, 200 + k)]; };
    Picture expected = {std::string(8, '.'), std::string(8, '.'), std::string(8, '.'), std::string(8, '.')};
    for (int l : {0, 4}) expected[0][l] = q(l, 0);
    for (int l : {3, 7}) expected[1][l] = q(l, 1);
    for (int l : {2, 6}) expected[2][l] = q(l, 2);
    for (int l : {1, 5}) expected[3][l] = q(l, 3);
    EXPECT_EQ(region(masked, 0, 16, 8, 8, 4), expected);
    EXPECT_EQ(region(masked, 1, 16, 8, 8, 4), expected);
    EXPECT_EQ(masked.pixel(0, 15, 8), 0);

    // Off-page parts of the quarter are skipped.
    Canvas edge = fresh();
    edge.apply(ev(Kind::pi_load, 0, 0, 0, 0, 0, "OP1.PI"));
    edge.apply(ev(Kind::pic_mask, 600, 390, 0, 2));
    EXPECT_EQ(edge.pixel(0, 600, 390), full_colour(0, 0));
    EXPECT_EQ(edge.pixel(0, 601, 390), 0);
    EXPECT_EQ(edge.pixel(0, 0, 0), 0);
}

// In each case, the effect passed to draw_text is stored as the canvas's text effect.
TEST(Canvas, TextEffectsAndTheByteAlignedLeftExtension) {
    // Glyph 'T' row 0 is #.#..... ; drawn at x = 9 (byte 1, shift 1) in each effect.
    const Picture expected[] = {
        {".C.C............"},
        {"CCCC............"},
        {"C.CC............"},
        {"CCCC...........C"},  // effect 3's second extension rotates round to the pair's last pixel
    };
    for (std::uint32_t effect = 0; effect < 4; ++effect) {
        Canvas canvas = fresh();
        canvas.draw_text(9, 0, "T", 12, effect);
        EXPECT_EQ(region(canvas, 0, 8, 0, 16, 1), expected[effect]) << effect;
        EXPECT_EQ(canvas.text_effect, effect);
    }

    // A bold glyph whose leftmost column is ink: at x = 64 the extension lands on column 79.
    Canvas aligned = fresh();
    aligned.draw_text(64, 0, "I", 5, 1);
    EXPECT_EQ(region(aligned, 0, 56, 0, 32, 1), (Picture{"........5..............5........"}));
    Canvas shifted = fresh();
    // At x 65, the bold extension stays next to the glyph's column instead of landing eight bytes
    // to the right.
    shifted.draw_text(65, 0, "I", 5, 1);
    EXPECT_EQ(region(shifted, 0, 56, 0, 32, 1), (Picture{"........55......................"}));
}

// Effect 4 keeps one ink pixel in four on every second row; effect 7 keeps a checkerboard, as the
// expected rows show for the solid 'F'.
TEST(Canvas, MaskedEffectsDitherTheGlyph) {
    Canvas canvas = fresh();
    canvas.draw_text(16, 0, "F", 3, 4);
    EXPECT_EQ(region(canvas, 0, 16, 0, 8, 4), (Picture{"3...3...", "........", "..3...3.", "........"}));
    Canvas seven = fresh();
    seven.draw_text(16, 0, "F", 3, 7);
    EXPECT_EQ(region(seven, 0, 16, 0, 8, 4), (Picture{"3.3.3.3.", ".3.3.3.3", "3.3.3.3.", ".3.3.3.3"}));
}

TEST(Canvas, TextWalksSingleBytesKanjiAndSpaces) {
    Canvas canvas = fresh();
    // Only the low 4 bits of 0x1A are used, so the ink is A.
    canvas.draw_text(3, 20, "\x81\x40 I", 0x1A, 0);  // colour keeps its low 4 bits
    // The kanji spans columns 3..18 across three bytes, the space is skipped, 'I' is at 27.
    EXPECT_EQ(region(canvas, 0, 0, 20, 32, 2),
              (Picture{"...AAAAAAAAAAAAAAAA........A....", "...A..............A........A...."}));

    Canvas event = fresh();
    // The third value packs two characters with the first in the high byte.
    event.apply(ev(Kind::text, 0, 0, 0x4946, 2, 0));  // "IF"
    EXPECT_EQ(region(event, 0, 0, 0, 16, 1), (Picture{"2.......22222222"}));
    event.apply(ev(Kind::text, 0, 40, 0x0049, 2, 5));  // below 0x100: the first byte ends the string
    EXPECT_EQ(event.text_effect, 5u);
    EXPECT_EQ(region(event, 0, 0, 40, 8, 1), (Picture{"........"}));
    // Effects above 7 and negative effects are refused when they come through a text event.
    EXPECT_EQ(failure<std::invalid_argument>([&] { event.apply(ev(Kind::text, 0, 0, 0x4141, 2, 8)); }),
              "unsupported graphics glyph effect");
    EXPECT_EQ(failure<std::invalid_argument>([&] { event.apply(ev(Kind::text, 0, 0, 0x4141, 2, -1)); }),
              "unsupported graphics glyph effect");

    // Rows past the end of the page are dropped, not wrapped.
    Canvas bottom = fresh();
    // Row 399 is drawn; the rows below it are dropped instead of wrapping to row 0.
    bottom.draw_text(0, 399, "F", 1, 0);
    EXPECT_EQ(region(bottom, 0, 0, 399, 8, 1), (Picture{"11111111"}));
    EXPECT_EQ(region(bottom, 0, 0, 0, 8, 1), (Picture{"........"}));
}

// put_text has its own effect message, and a lead byte at the end, a lead byte followed by NUL, or
// a lone 0x80 or 0xFF byte is reported as a cut character.
TEST(Canvas, PutTextRefusesCutCharactersAndUnknownEffects) {
    Canvas canvas = fresh();
    EXPECT_EQ(failure<std::invalid_argument>([&] { canvas.put_text(0, 0, "A", 1, 8); }),
              "unsupported graphics text effect");
    for (const std::string& text : {std::string("A\x81"), std::string("A\x81\0B", 4), std::string("\x80"),
                                   std::string("\xFF")})
        EXPECT_EQ(failure<std::invalid_argument>([&] { canvas.put_text(0, 0, text, 1, 0); }),
                  "MAINE text has a truncated Shift-JIS character");
    // The effect is still the default 2, so the refused calls changed nothing before they failed.
    EXPECT_EQ(canvas.text_effect, 2u);  // refused before anything is drawn
    // The NUL ends the walk before the trailing lead byte is read, so no truncation is reported
    // and the 'I' is drawn.
    EXPECT_NO_THROW(canvas.put_text(0, 0, std::string("I\0\x81", 3), 1, 0));
    EXPECT_EQ(canvas.pixel(0, 0, 0), 1);
}

TEST(Canvas, GaijiFromTheBankAfterItsExtension) {
    Canvas canvas = fresh();
    canvas.apply(ev(Kind::gaiji, 4, 2, 7, 9));
    // Offset 2 * 80 + 0, shift 4: row 0 is 0xF00F from column 4, row 1 0x0180.
    EXPECT_EQ(region(canvas, 0, 0, 2, 24, 2), (Picture{"....9999........9999....", "...........99..........."}));

    Canvas row = fresh();
    // Each glyph advances 16 pixels, so the second glyph's left ink at 20 to 23 runs on from the
    // first glyph's right ink at 16 to 19.
    row.put_gaiji(4, 0, "\x07\x07", 16, 3);
    EXPECT_EQ(region(row, 0, 0, 0, 40, 1), (Picture{"....3333........33333333........3333...."}));

    // Codes must be 0 to 255.
    EXPECT_EQ(failure<std::invalid_argument>([&] { canvas.apply(ev(Kind::gaiji, 0, 0, 256, 1)); }),
              "invalid MAINE gaiji");
    EXPECT_EQ(failure<std::invalid_argument>([&] { canvas.apply(ev(Kind::gaiji, 0, 0, -1, 1)); }),
              "invalid MAINE gaiji");
    cs::Assets small = assets();
    small.gaiji.resize(31);
    Canvas tiny(small, {}, {}, 0);
    EXPECT_EQ(failure<std::invalid_argument>([&] { tiny.draw_gaiji(0, 0, 0, 1); }), "invalid MAINE gaiji");
    small.gaiji = assets().gaiji;
    // This length leaves glyph 255 one byte short of 32 while glyph 254 is whole, so only 255 is
    // refused.
    small.gaiji.resize(32 + 6 + 32 * 255 + 31);
    Canvas cut(small, {}, {}, 0);
    EXPECT_NO_THROW(cut.draw_gaiji(0, 0, 254, 1));
    EXPECT_EQ(failure<std::invalid_argument>([&] { cut.draw_gaiji(0, 0, 255, 1); }), "truncated MAINE gaiji");
    // Overwriting bank bytes 28 and 29 makes even glyph 0 read as truncated.
    small.gaiji[28] = 0xFF;
    small.gaiji[29] = 0xFF;
    Canvas past(small, {}, {}, 0);
    EXPECT_EQ(failure<std::invalid_argument>([&] { past.draw_gaiji(0, 0, 0, 1); }), "truncated MAINE gaiji");
    // Offsets past the page are skipped.
    EXPECT_NO_THROW(canvas.draw_gaiji(31990, 7, 7, 1));
    EXPECT_NO_THROW(canvas.draw_gaiji(0xFFFF, 7, 7, 1));
}

// Changing a copied picture or adding a file to the copy leaves the shared assets as they were.
TEST(Canvas, AssetsAreDeepCopies) {
    cs::Assets copy = assets();
    copy.pictures.at("OP1.PI").pixels[0] ^= 0xFF;
    copy.files["_ED000.TXT"] = {1, 2};
    EXPECT_NE(copy.pictures.at("OP1.PI").pixels[0], assets().pictures.at("OP1.PI").pixels[0]);
    EXPECT_EQ(assets().files.count("_ED000.TXT"), 0u);
}
