/*
 * Tests the full screens the front end draws: the title and option menus, the character and shot
 * selection, the handoff placeholder, the MAINE black screen, the demo fade, the start-up page and
 * the rebuilding of the title on a music return. The helpers compare a rendered frame with the
 * bare background picture: they read back rectangles of indices, collect the indices a render
 * changed, redraw a single label, or test whether a cursor sprite is already in place. Expected
 * images come from the shared title references or from synthetic CD2 sheets built to lack exactly
 * one thing. Error cases check the exact exception message each validation raises.
 */
#include "frontend/view_draw.hpp"
#include "frontend/view_render.hpp"
#include "frontend/view_state.hpp"

#include "support/expect_throw.hpp"
#include "support/front_end_fixture.hpp"
#include "support/synthetic_game.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

namespace vp = vesk::portable;
namespace vt = vesk::test;

namespace {

// The indices of a rectangle of the frame, row by row.
vp::Bytes screens_region(const vp::Frame& frame, int x, int y, int width, int height) {
    // at() makes a rectangle that leaves the frame throw rather than read past the indices.
    vp::Bytes out;
    for (int r = y; r < y + height; ++r) {
        for (int c = x; c < x + width; ++c) out.push_back(frame.indices.at(std::size_t(r) * frame.width + c));
    }
    return out;
}

// The indices the frame changed against the bare picture inside a rectangle.
std::set<std::uint8_t> screens_drawn(const vp::Frame& frame, const vp::PiImage& picture, int x, int y, int width,
                                     int height) {
    // The bare frame gives the baseline each index is compared with.
    const vp::Frame bare = vp::background_frame(picture);
    std::set<std::uint8_t> drawn;
    for (int r = y; r < y + height; ++r) {
        for (int c = x; c < x + width; ++c) {
            const std::size_t i = std::size_t(r) * frame.width + c;
            // Only indices that differ from the background are collected, so a drawn pixel that
            // happens to match the background index is not seen.
            if (frame.indices[i] != bare.indices[i]) drawn.insert(frame.indices[i]);
        }
    }
    return drawn;
}

// One sheet image drawn in monochrome over the bare picture, as a region at its place.
vp::Bytes screens_label(const vp::PiImage& picture, const vp::CdgSheet& sheet, unsigned image, int x, int y,
                        unsigned index) {
    // Labels are drawn over a fresh background, so the result can be compared region by region
    // with a full render.
    vp::Frame frame = vp::background_frame(picture);
    vp::put_monochrome(frame, picture, sheet, image, x, y, index);
    return screens_region(frame, x, y, 96, 16);
}

// Whether the CAR image is already at (x, y): drawing it again changes nothing.
bool screens_cursor_at(const vp::Frame& frame, const vp::PiImage& picture, const vp::CdgSheet& car, unsigned image,
                       int x, int y) {
    // Drawing the cursor onto a copy leaves it equal to the original only if the same sprite
    // already sits at that place, because put_combined is applied to what is already there.
    vp::Frame again = frame;
    vp::put_combined(again, picture, car, image, x, y);
    return again == frame;
}

// Every character has both shot types available.
vp::selection::State all_available() { return vp::selection::State(vp::selection::Availability{{{true, true}, {true, true}}}); }

}  // namespace

TEST(ScreenMenus, EveryCheckFailsWithItsMessage) {
    const vt::TitleReferences& t = vt::title_references();
    vp::PiImage small;
    small.width = 4;
    small.height = 2;
    small.pixels.resize(4);
    // Each synthetic sheet differs from a usable one in a single argument. The SFT2 sheets are too
    // narrow (64 wide), have 5 images or have 23. The CAR sheets are 32 tall or hold one image.
    // The SFT1 sheets differ in the fourth argument or hold 9 images.
    const vp::Bytes sft2_narrow = vt::synthetic_cdg("SFT2", 64, 16, 2, 24);
    const vp::Bytes sft2_five = vt::synthetic_cdg("SFT2", 96, 16, 2, 5);
    const vp::Bytes sft2_23 = vt::synthetic_cdg("SFT2", 96, 16, 2, 23);
    const vp::Bytes car_tall = vt::synthetic_cdg("CAR", 32, 32, 1, 2);
    const vp::Bytes car_one = vt::synthetic_cdg("CAR", 32, 16, 1, 1);
    const vp::Bytes sft1_colour = vt::synthetic_cdg("SFT1", 96, 16, 0, 10);
    const vp::Bytes sft1_nine = vt::synthetic_cdg("SFT1", 96, 16, 2, 9);
    const vp::CdgSheet s2n(sft2_narrow), s2f(sft2_five), s2t(sft2_23), ct(car_tall), co(car_one), s1c(sft1_colour),
        s1n(sft1_nine);

    vp::menu::State main(true, vp::menu::Options{});
    vp::menu::State main_bad = main;
    // Main-menu cursor 6 is out of range. The option menu accepts 7 and rejects 8.
    main_bad.cursor = 6;
    vp::menu::State options = main;
    options.in_options = true;
    options.cursor = 7;
    vp::menu::State options_bad = options;
    options_bad.cursor = 8;

    struct Case {
        const vp::PiImage& picture;
        const vp::CdgSheet& sft1;
        const vp::CdgSheet& sft2;
        const vp::CdgSheet& car;
        const vp::menu::State& menu;
        const char* message;
    };
    // The cases run in the order the checks are made, so each bad input is the only one wrong in
    // its case.
    for (const Case& c : {
             Case{small, t.sft1, t.sft2, t.car, main, "OP1.PI is not a 640x400 title background"},
             Case{t.op1, t.sft1, s2n, t.car, main, "SFT2.CD2 lacks main-menu labels"},
             Case{t.op1, t.sft1, s2f, t.car, main, "SFT2.CD2 lacks main-menu labels"},
             Case{t.op1, t.sft1, t.sft2, ct, main, "CAR.CD2 lacks menu cursors"},
             Case{t.op1, t.sft1, t.sft2, co, main, "CAR.CD2 lacks menu cursors"},
             Case{t.op1, t.sft1, t.sft2, t.car, main_bad, "main-menu selection out of range"},
             // The option menu asks nothing of the picture's size.
             Case{small, t.sft1, t.sft2, t.car, options_bad, "option-menu selection out of range"},
             Case{t.op1, s1c, t.sft2, t.car, options, "SFT1.CD2 lacks option numerals"},
             Case{t.op1, s1n, t.sft2, t.car, options, "SFT1.CD2 lacks option numerals"},
             Case{t.op1, t.sft1, s2t, t.car, options, "SFT2.CD2 lacks option labels"},
         }) {
        vt::expect_throw_message<std::runtime_error>(
            [&] { vp::render_menu(c.picture, c.sft1, c.sft2, c.car, c.menu); }, c.message);
    }
    // The same assets render both menus once the cursors are valid.
    EXPECT_NO_THROW(vp::render_menu(t.op1, t.sft1, t.sft2, t.car, main));
    EXPECT_NO_THROW(vp::render_menu(t.op1, t.sft1, t.sft2, t.car, options));

    vp::PiImage wide = t.slb1;
    // 320x800 holds as many pixels as 640x400 (256000), so the check is on the dimensions and not
    // on the pixel count.
    wide.width = 320;
    wide.height = 800;
    vt::expect_throw_message<std::runtime_error>(
        [&] { vp::render_character_selection(wide, t.sl, all_available()); },
        "SLB1.PI is not a 640x400 selection background");
    // The first SL sheet holds a single portrait; the second holds two but is 240 tall instead of
    // 244.
    const vp::Bytes sl_one = vt::synthetic_cdg("SL", 256, 244, 0, 1);
    const vp::Bytes sl_short = vt::synthetic_cdg("SL", 256, 240, 0, 2);
    const vp::CdgSheet slo(sl_one), sls(sl_short);
    for (const vp::CdgSheet* sl : {&slo, &sls}) {
        vt::expect_throw_message<std::runtime_error>(
            [&] { vp::render_character_selection(t.slb1, *sl, all_available()); }, "SL.CD2 lacks character portraits");
    }
}

TEST(ScreenMenus, TheMainMenuGreysTheExtraItemUnlessTheCursorIsOnIt) {
    const vt::TitleReferences& t = vt::title_references();
    // With extra unavailable and the cursor on item 0, the label at row 244 is drawn in index 12
    // and the one at row 264 in index 1. The two cursor sprites sit at x 256 and 352 on y 224.
    vp::menu::State menu(false, vp::menu::Options{});
    vp::Frame frame = vp::render_menu(t.op1, t.sft1, t.sft2, t.car, menu);
    EXPECT_EQ(screens_drawn(frame, t.op1, 272, 244, 96, 16), std::set<std::uint8_t>{12});
    EXPECT_EQ(screens_drawn(frame, t.op1, 272, 264, 96, 16), std::set<std::uint8_t>{1});
    EXPECT_TRUE(screens_cursor_at(frame, t.op1, t.car, 0, 256, 224));
    EXPECT_TRUE(screens_cursor_at(frame, t.op1, t.car, 1, 352, 224));
    // Moving the cursor to item 1 leaves the 64-wide middle of row 244 drawn in index 8.
    menu.cursor = 1;
    frame = vp::render_menu(t.op1, t.sft1, t.sft2, t.car, menu);
    EXPECT_EQ(screens_drawn(frame, t.op1, 288, 244, 64, 16), std::set<std::uint8_t>{8});
    // Once extra is available, the same label at cursor 0 is drawn in index 1.
    menu.extra_available = true;
    menu.cursor = 0;
    frame = vp::render_menu(t.op1, t.sft1, t.sft2, t.car, menu);
    EXPECT_EQ(screens_drawn(frame, t.op1, 272, 244, 96, 16), std::set<std::uint8_t>{1});
}

TEST(ScreenMenus, OptionValuesAndTheCursorOfLineFive) {
    const vt::TitleReferences& t = vt::title_references();
    // Cursor 7 is the last valid option line. The SFT1 numeral at row 240 is image 3, and the
    // region at row 340 is drawn in index 8.
    vp::menu::State menu(true, vp::menu::Options{1, 3, 2, 0, 0, 1});
    menu.in_options = true;
    menu.cursor = 7;
    vp::Frame frame = vp::render_menu(t.op1, t.sft1, t.sft2, t.car, menu);
    // BGM 0 and SE 0 share image 18.
    EXPECT_EQ(screens_region(frame, 320, 272, 96, 16), screens_label(t.op1, t.sft2, 18, 320, 272, 1));
    EXPECT_EQ(screens_region(frame, 320, 288, 96, 16), screens_label(t.op1, t.sft2, 18, 320, 288, 1));
    EXPECT_EQ(screens_region(frame, 320, 240, 96, 16), screens_label(t.op1, t.sft1, 3, 320, 240, 1));
    EXPECT_EQ(screens_drawn(frame, t.op1, 288, 340, 64, 16), std::set<std::uint8_t>{8});
    // BGM 1 shows SFT2 image 15 and SE 1 shows image 20.
    menu.options.bgm = 1;
    menu.options.se = 1;
    frame = vp::render_menu(t.op1, t.sft1, t.sft2, t.car, menu);
    EXPECT_EQ(screens_region(frame, 320, 272, 96, 16), screens_label(t.op1, t.sft2, 15, 320, 272, 1));
    EXPECT_EQ(screens_region(frame, 320, 288, 96, 16), screens_label(t.op1, t.sft2, 20, 320, 288, 1));
    // The synthetic mask images repeat every third image, so 20 and 18 differ and 15 and 18 do
    // not; BGM mode 2 (image 16) tells the BGM row apart from image 18.
    EXPECT_NE(screens_label(t.op1, t.sft2, 20, 320, 288, 1), screens_label(t.op1, t.sft2, 18, 320, 288, 1));
    menu.options.bgm = 2;
    frame = vp::render_menu(t.op1, t.sft1, t.sft2, t.car, menu);
    EXPECT_EQ(screens_region(frame, 320, 272, 96, 16), screens_label(t.op1, t.sft2, 16, 320, 272, 1));
    EXPECT_NE(screens_label(t.op1, t.sft2, 16, 320, 272, 1), screens_label(t.op1, t.sft2, 18, 320, 272, 1));

    // Cursors: x 224 and 384 up to line 4, 256 and 352 from line 5.
    menu.cursor = 4;
    frame = vp::render_menu(t.op1, t.sft1, t.sft2, t.car, menu);
    EXPECT_TRUE(screens_cursor_at(frame, t.op1, t.car, 0, 224, 288));
    EXPECT_TRUE(screens_cursor_at(frame, t.op1, t.car, 1, 384, 288));
    menu.cursor = 5;
    frame = vp::render_menu(t.op1, t.sft1, t.sft2, t.car, menu);
    EXPECT_TRUE(screens_cursor_at(frame, t.op1, t.car, 0, 256, 304));
    EXPECT_TRUE(screens_cursor_at(frame, t.op1, t.car, 1, 352, 304));
    EXPECT_FALSE(screens_cursor_at(frame, t.op1, t.car, 0, 224, 304));
    EXPECT_FALSE(screens_cursor_at(frame, t.op1, t.car, 1, 384, 304));
    EXPECT_EQ(screens_drawn(frame, t.op1, 288, 304, 64, 16), std::set<std::uint8_t>{8});
}

TEST(ScreenSelection, TheShotStepGreysAnUnavailableTypeB) {
    const vt::TitleReferences& t = vt::title_references();
    // Only Kessla's type B shot is unavailable here.
    vp::selection::State s(vp::selection::Availability{{{true, true}, {true, false}}});
    s.phase = vp::selection::State::phase_shot;
    s.character = vp::application::Playchar::kessla;
    s.shot = vp::application::ShotType{0};
    const vp::Frame frame = vp::render_shot_selection(t.slb1, t.sl, s);
    vp::Frame portrait = vp::background_frame(t.slb1);
    // The chosen character's portrait is SL image 1, drawn opaque at 184,44 over 256x244.
    vp::put_opaque(portrait, t.slb1, t.sl, 1, 184, 44);
    EXPECT_EQ(screens_region(frame, 184, 44, 256, 244), screens_region(portrait, 184, 44, 256, 244));
    // The size check makes sure both label rows lie inside the frame before their index sets are
    // compared.
    EXPECT_EQ(screens_region(frame, 372, 317, 72, 14).size(), 72u * 14);
    const auto letters = [&](int y) {
        std::set<std::uint8_t> v;
        for (std::uint8_t i : screens_region(frame, 372, y, 72, 14)) v.insert(i);
        return v;
    };
    // The chosen TYPE A uses indices 2 and 15, and the unavailable TYPE B uses 2 and 12.
    EXPECT_EQ(letters(317), (std::set<std::uint8_t>{2, 15}));  // TYPE A chosen
    EXPECT_EQ(letters(341), (std::set<std::uint8_t>{2, 12}));  // TYPE B unavailable
}

TEST(ScreenSelection, TheCharacterStepDithersTheOtherPortrait) {
    const vt::TitleReferences& t = vt::title_references();
    vp::selection::State s = all_available();
    const vp::Frame frame = vp::render_character_selection(t.slb1, t.sl, s);
    // The checked points cover both ends of the portrait at x 336..591 and rows 52..295. A point
    // is dithered when (x - 336) and y have the same parity, so (336, 52) and (337, 53) must be
    // index 1, while (337, 52) is not checked.
    for (int y : {52, 53, 295}) {
        for (int x : {336, 337, 591}) {
            const bool dithered = (x - 336) % 2 == y % 2;
            if (dithered) {
                EXPECT_EQ(frame.indices[std::size_t(y) * 640 + x], 1) << x << ' ' << y;
            }
        }
    }
    // These points lie outside the dither and check the shadow, the name plate and a letter of the
    // other name.
    EXPECT_EQ(frame.indices[52 * 640 + 296], 1);    // shadow
    EXPECT_EQ(frame.indices[312 * 640 + 80], 2);    // name plate
    EXPECT_EQ(frame.indices[332 * 640 + 414], 3);   // the K of the other name has a shape
}

TEST(ScreenHandoff, ThePlaceholderWritesItsLettersInTwoByTwoBlocks) {
    auto front = vt::front_end(nullptr);
    front->screen = 2;
    front->application.playchar = vp::application::Playchar::kessla;
    // Screen 2 without a game renders the handoff placeholder over the chosen character's
    // portrait.
    const vp::Frame frame = front->render();
    const std::string text = "MAIN HANDOFF READY";
    for (std::size_t n = 0; n < text.size(); ++n) {
        const auto rows = vp::glyph(text[n]);
        for (int r = 0; r < 14; ++r) {
            for (int k = 0; k < 10; ++k) {
                // Each 5-wide, 7-row glyph is doubled into 10x14 pixels: rows r/2 and bits 4 -
                // k/2, so k 0 and 1 read the leftmost bit. Letters start at x 200 + 12n on y 330.
                // Set bits are index 15 and the rest index 2.
                const bool set = (rows[r / 2] >> (4 - k / 2)) & 1;
                const std::size_t i = std::size_t(330 + r) * 640 + 200 + 12 * n + k;
                ASSERT_EQ(frame.indices[i], set ? 15 : 2) << text[n] << ' ' << r << ' ' << k;
            }
        }
    }
    vp::Frame portrait = vp::background_frame(vt::title_references().slb1);
    vp::put_opaque(portrait, vt::title_references().slb1, vt::title_references().sl, 1, 192, 52);
    // The portrait sits at 192,52 here, not at the 184,44 of the shot step.
    EXPECT_EQ(screens_region(frame, 192, 52, 256, 244), screens_region(portrait, 192, 52, 256, 244));
}

TEST(ScreenRender, MaineWithoutItsSceneYetIsOpaqueBlack) {
    auto front = vt::front_end(nullptr);
    front->screen = 3;
    // With no scene loaded, MAINE is a 640x400 frame of opaque black with no indices.
    const vp::Frame frame = front->render();
    EXPECT_EQ(frame.width, 640u);
    EXPECT_EQ(frame.height, 400u);
    EXPECT_EQ(std::set<std::uint32_t>(frame.pixels.begin(), frame.pixels.end()), std::set<std::uint32_t>{0xFF000000u});
    EXPECT_TRUE(frame.indices.empty());
}

TEST(ScreenRender, TheDemoFadeRecoloursOnlyAfterItsFirstStep) {
    auto front = vt::front_end(nullptr);
    front->screen = 6;
    front->fade_frame = vp::background_frame(vt::title_references().op1);
    front->fade_frame.indices[7] = 5;
    // Each of the 16 fade colours is a distinct value, so every index maps to its own colour.
    for (std::size_t k = 0; k < 16; ++k) front->fade_colors[k] = 0xFF000100u * std::uint32_t(k + 1);
    // A freshly constructed fade renders the stored frame unchanged.
    front->fade.emplace(0);
    EXPECT_EQ(front->render(), front->fade_frame);
    // After step is set to 0, the indices stay the same and each pixel becomes fade_colors of its
    // index.
    front->fade->step = 0;
    const vp::Frame faded = front->render();
    EXPECT_EQ(faded.indices, front->fade_frame.indices);
    EXPECT_EQ(faded.pixels[7], front->fade_colors[5]);
    EXPECT_EQ(faded.pixels[0], front->fade_colors[front->fade_frame.indices[0]]);
    // Index 16 is past the 16 fade colours and makes the lookup throw.
    front->fade_frame.indices[9] = 16;
    EXPECT_THROW(front->render(), std::out_of_range);
    front->screen = 10;
    // Screen 10 is not a known screen.
    vt::expect_throw_message<std::logic_error>([&] { front->render(); }, "invalid portable front-end screen");
}

TEST(ScreenRender, AShownPageAboveOneFails) {
    vt::TempDir dir;
    const vp::MainAssets assets = vt::front_end_assets(dir.path(), true);
    auto front = vt::front_end(&assets);
    // With setup pending, the first advance reaches the start-up scene on screen 9 with its
    // renderer.
    front->advance(0, false);
    ASSERT_NE(front->startup_renderer, nullptr);
    ASSERT_EQ(front->screen, 9u);
    EXPECT_NO_THROW(front->render());
    // Page 2 is past the pages the renderer can show. repaint throws and leaves the previous frame
    // untouched.
    front->startup_renderer->shown_page = 2;
    const vp::Frame before = front->frame;
    EXPECT_THROW(front->repaint(), std::out_of_range);
    EXPECT_EQ(front->frame, before);
}

TEST(ScreenRender, TheMusicReturnRebuildsTheTitleOnlyInOp) {
    vt::TempDir dir;
    vp::MainAssets assets = vt::front_end_assets(dir.path(), false);
    assets.op_ranking.scene.pictures.emplace("OP1.PI", vt::title_references().op1);
    auto front = vt::front_end(&assets);
    front->screen = 5;
    // These values show that a failed return changes nothing: the title resources stay empty,
    // there are no title lines, and the menu and screen stay as they were.
    front->menu.options.rank = 3;
    front->op_scores.any_clear = 1;
    front->application.program = vp::application::Program::main;
    const vp::menu::State menu = front->menu;
    vt::expect_throw_message<std::runtime_error>([&] { front->restore_music_menu(); },
                                                 "Music return requires retained OP");
    EXPECT_EQ(front->title_resources, nullptr);
    EXPECT_TRUE(front->title_lines.empty());
    EXPECT_EQ(front->menu, menu);
    EXPECT_EQ(front->screen, 5u);

    vp::MainAssets no_title = assets;
    no_title.op_ranking.scene.pictures.erase("OP1.PI");
    auto without = vt::front_end(&no_title);
    // Without OP1.PI in the ranking scene's pictures, the map lookup throws before any title
    // resources are kept.
    vt::expect_throw_message<std::out_of_range>([&] { without->restore_music_menu(); }, "map::at");
    EXPECT_EQ(without->title_resources, nullptr);

    auto bare = vt::front_end(nullptr);
    vt::expect_throw_message<std::runtime_error>([&] { bare->restore_music_menu(); },
                                                 "Music return requires retained OP");

    // From OP the title is rebuilt. The SFT2 sheet reads the resources' own copy of its bytes, as
    // the address check shows.
    front->application.program = vp::application::Program::op;
    front->restore_music_menu();
    ASSERT_NE(front->title_resources, nullptr);
    const vt::TitleReferences& t = vt::title_references();
    EXPECT_EQ(front->title_resources->sft2_bytes, t.sft2_bytes);
    EXPECT_EQ(&front->title_resources->sft2.source(), &front->title_resources->sft2_bytes);
    EXPECT_EQ(front->title_resources->sl.count, t.sl.count);
    EXPECT_EQ(front->title_resources->op1.pixels, t.op1.pixels);
    // The title lines record the load and display steps in the order they were taken.
    EXPECT_EQ(front->title_lines, (std::vector<std::string>{"main_cdg_load", "access 1", "load op1.pi", "palette",
                                                            "picture", "free", "copy 0", "tone 100"}));
    // The rebuild returns to screen 0 with extra available and the cursor reset to 0, keeps the
    // stored rank, and renders the same frame as render_menu.
    EXPECT_EQ(front->screen, 0u);
    EXPECT_TRUE(front->menu.extra_available);
    EXPECT_EQ(front->menu.cursor, 0);
    EXPECT_EQ(front->menu.options.rank, 3);
    EXPECT_EQ(front->render(), vp::render_menu(t.op1, t.sft1, t.sft2, t.car, front->menu));
}
