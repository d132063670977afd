/*
 * Checks the MAIN-screen renderer pixel by pixel. Each test builds a Scene, which is a fresh game
 * before stage 1's first frame with its own sprite banks. It then changes one part of the state,
 * renders, and compares the frame's palette-index page with an expected page. The expected page is
 * built by stamping cels, points or blocks onto a baseline render. with_cel, with_points and
 * page_difference build those pages and name the first differing pixel, and expect_coloured checks
 * that every pixel shows the colour of its index. Later tests install other stage bundles and test
 * backdrops to cover each fight's scenery and draw list, check the message each bad reference
 * raises, and hash whole frames of a played run against golden values.
 */
#include "frontend/view_main_picture.hpp"

#include "bosses/circles.hpp"
#include "bosses/ilvane5_render.hpp"
#include "bosses/ilvane6_pixels.hpp"
#include "bosses/kessla_render.hpp"
#include "bosses/sevrin_render.hpp"
#include "bosses/sorlane_render.hpp"
#include "bosses/super_wave.hpp"
#include "bosses/tarin_render.hpp"
#include "bosses/vorlane.hpp"
#include "frontend/view_draw.hpp"
#include "frontend/view_main_bosses.hpp"
#include "frontend/view_main_canvas.hpp"
#include "main/bullet_geometry.hpp"
#include "support/expect_throw.hpp"
#include "support/main_runner.hpp"
#include "support/sheet_writer.hpp"
#include "support/synthetic_assets.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vp = vesk::portable;
namespace vt = vesk::test;

namespace {

using Playchar = vp::application::Playchar;

// A MAIN game standing before its first frame of stage 1, with the banks of the run.
struct Scene {
    // Both members are owned by the Scene, so every test gets its own banks and run. The banks are
    // built from the shared synthetic assets, and the run is a new game started with a default
    // argument.
    std::unique_ptr<vp::MainSprites> sprites = std::make_unique<vp::MainSprites>(vt::shared_main_assets());
    std::unique_ptr<vt::MainRun> run = vt::MainRun::new_game({});

    // Pins the scroll row at 0 and empties the player's draw list, so baselines do not depend on
    // what the run set up. Tests that need other values change them after construction.
    Scene() {
        sprites->background.display_line = 0;
        run->state->player_draws.clear();
    }

    vp::gameplay::State& game() { return *run->state; }
    // Always renders with Tarin as the player character. A given level replaces the life record's
    // fade (see the fade test). A non-null dialogue page is laid over the picture, with 255 as its
    // clear byte.
    vp::Frame render(std::optional<int> level = std::nullopt, const vp::Bytes* dialog = nullptr) {
        return vp::render_main(*sprites, *run->state, Playchar::tarin, level, dialog);
    }
};

// Every pixel shows the colour of its index.
void expect_coloured(const vp::Frame& frame) {
    // ASSERTs return from this helper at the first mismatch and name the pixel, so one bad index
    // does not flood the log with one failure per pixel.
    ASSERT_TRUE(frame.colors.has_value());
    ASSERT_EQ(frame.indices.size(), frame.pixels.size());
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
        ASSERT_EQ(frame.pixels[i], (*frame.colors)[frame.indices[i]]) << "pixel " << i;
    }
}

// The page with a cel's opaque pixels (all 15 with `flash`) at top-left (x, y), clipped.
vp::Bytes with_cel(vp::Bytes page, const vp::sprite::Sheet& sheet, unsigned cel, int x, int y, bool flash = false) {
    // Builds the page the renderer should produce for one cel, with 0 as the clear index. Pixels
    // past any edge of the 640x400 page are dropped, not wrapped, which is how the clipped-enemy
    // case expects a cel at (-22, -19) to show only its lower-right part.
    for (std::uint32_t r = 0; r < sheet.height; ++r) {
        for (std::uint32_t c = 0; c < sheet.width; ++c) {
            const std::uint8_t v = sheet.pixel(cel, c, r);
            const int px = x + static_cast<int>(c);
            const int py = y + static_cast<int>(r);
            if (v == 0 || px < 0 || py < 0 || px >= 640 || py >= 400) continue;
            // With flash, every opaque pixel takes index 15 whatever the cel holds there.
            page[std::size_t(py) * 640 + std::size_t(px)] = flash ? 15 : v;
        }
    }
    return page;
}

// Writes the index at each point without a bounds check. Callers pass points from rasterisers
// already clipped to the page or the playfield.
vp::Bytes with_points(vp::Bytes page, const std::vector<vp::motion::Point>& points, std::uint8_t index) {
    for (const vp::motion::Point p : points) page[std::size_t(p.y) * 640 + std::size_t(p.x)] = index;
    return page;
}

// "equal", or where two pages first differ, for readable failures.
std::string page_difference(const vp::Bytes& a, const vp::Bytes& b) {
    // The size check comes first, so the loop below never indexes past the shorter page. A first
    // difference at byte 64650 is reported as (10, 101): 64650 % 640 and 64650 / 640.
    if (a.size() != b.size()) return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i])
            return "first difference at (" + std::to_string(i % 640) + ", " + std::to_string(i / 640) + "): " +
                   std::to_string(a[i]) + " vs " + std::to_string(b[i]);
    }
    return "equal";
}

// One count of opaque pixels of a cel, to be sure a case draws something.
unsigned opaque(const vp::sprite::Sheet& sheet, unsigned cel) {
    // Used after the actor cases to show that sheet32 cel 0 and sheet16 cel 18 are not all clear.
    // An empty cel would let with_cel's expectation match a frame that drew nothing.
    unsigned n = 0;
    for (std::uint32_t r = 0; r < sheet.height; ++r)
        for (std::uint32_t c = 0; c < sheet.width; ++c) n += sheet.pixel(cel, c, r) != 0;
    return n;
}

// Positions are in sixteenths of a pixel, as the actor cases show: 1600 maps to pixel 100 before
// the playfield offset. Only the current position is set.
vp::motion::Motion at(std::int16_t x, std::int16_t y) {
    vp::motion::Motion m;
    m.current = {x, y};
    return m;
}

// An active bullet in the slot.
vp::bullet::Entity& put_bullet(Scene& s, std::size_t slot, std::uint16_t sprite, std::uint8_t phase, std::int16_t x,
                               std::int16_t y) {
    // State 1 makes the slot active. speed_phase holds what the cases call the clear step: 8 turns
    // sprite 76 into sheet32 cel 17.
    vp::bullet::Entity& b = s.game().bullets.entities[slot];
    b.state = 1;
    b.sprite = sprite;
    b.speed_phase = phase;
    b.motion = at(x, y);
    return b;
}

// --- Page row orders ---

TEST(MainPicture, VisibleAndPhysicalPagesAreInverseRowRotations) {
    vp::Bytes page(vp::kMainPageBytes);
    // Each row is filled with its row number mod 251, so neighbouring rows always differ and a
    // misplaced row shows up in the comparisons below.
    for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<std::uint8_t>(i / 640 % 251);
    // With scroll 10, display row d shows VRAM row (d + 10) % 400. Display row 0 is VRAM row 10,
    // and display row 399 is VRAM row 409 % 400 = 9.
    const vp::Bytes shown = vp::visible_page(page, 10);
    EXPECT_EQ(shown[0], page[10 * 640]);                  // VRAM row 10 at display row 0
    EXPECT_EQ(shown[399 * 640 + 5], page[9 * 640 + 5]);   // VRAM row 9 at display row 399
    // physical_page undoes the same rotation, so the pair round-trips exactly, and scroll 0 leaves
    // the page as it is.
    EXPECT_EQ(vp::physical_page(shown, 10), page);
    EXPECT_EQ(vp::visible_page(page, 0), page);
    // Scroll 400 is refused rather than taken mod 400. A page that is not 640x400 is refused with
    // the same message.
    vt::expect_throw_message<std::runtime_error>([&] { vp::visible_page(page, 400); }, "MAIN page extent/scroll");
    vt::expect_throw_message<std::runtime_error>([&] { vp::physical_page(vp::Bytes(640), 0); },
                                                 "MAIN page extent/scroll");
}

// --- Palette ---

TEST(MainPicture, FirstBlackPaletteEntryFillsThePage) {
    Scene scene;
    std::array<std::uint8_t, 48>& palette = scene.sprites->palette_image.palette;
    // Red 0x10 keeps entry 0 from being black. Entry 1 stays black even with 0x0F in its bytes,
    // because only the high nibble counts as the component.
    palette[0] = 0x10;
    palette[1] = palette[2] = 0;
    palette[3] = palette[4] = palette[5] = 0x0F;  // low-nibble noise is still a component of 0
    // The fill is the first entry whose three components are all 0, here entry 1. It shows as
    // opaque black, 0xFF000000.
    const vp::Frame frame = scene.render();
    EXPECT_EQ(frame.indices[0], 1);              // outside the playfield nothing else is drawn
    EXPECT_EQ(frame.indices[399 * 640 + 639], 1);
    EXPECT_EQ(frame.pixels[0], 0xFF000000u);
    expect_coloured(frame);

    // With red 0x10 in every entry and entry 14 coloured by the life record, no entry is black, so
    // there is no fill colour and the render throws.
    for (unsigned i = 0; i < 16; ++i) palette[3 * i] = 0x10;
    scene.game().lifecycle.life.flash_rgb = {0x10, 0x10, 0x10};  // entry 14 comes from the life record
    vt::expect_throw_message<std::runtime_error>([&] { scene.render(); }, "MAIN palette has no black graphics entry");
}

TEST(MainPicture, FadeLevelAndBossBackgroundShapeThePalette) {
    Scene scene;
    vp::gameplay::State& game = scene.game();
    // Entry 14 occupies bytes 42..44 of the 48-byte palette, 3 bytes per entry. Each high nibble
    // is widened to 8 bits by multiplying by 17: 0xA0 gives 10 × 17 = 170, 0x50 gives 85 and 0xF0
    // gives 255, which the colour check below expects.
    game.lifecycle.life.flash_rgb = {0xA0, 0x50, 0xF0};
    vp::Frame frame = scene.render();
    ASSERT_TRUE(frame.palette.has_value());
    EXPECT_EQ((*frame.palette)[42], 0xA0);
    EXPECT_EQ((*frame.palette)[44], 0xF0);
    EXPECT_EQ((*frame.colors)[14], 0xFF000000u | 170u << 16 | 85u << 8 | 255u);

    // A fade level overrides the life record's tone: 50 halves every component.
    frame = scene.render(50);
    // Level 50 turns red 0xA0 into 0x50 and green 0x50 into 0x20, so the halved value loses its
    // low nibble.
    EXPECT_EQ((*frame.palette)[42], 0x50);
    EXPECT_EQ((*frame.palette)[43], 0x20);
    // Level 0 fades every entry to black, so every pixel is opaque black whatever its index.
    frame = scene.render(0);
    for (const std::uint32_t p : frame.pixels) ASSERT_EQ(p, 0xFF000000u);
    // With no level given, the life record's tone applies. Tone 200 brightens entry 3 of the
    // synthetic palette all the way to opaque white.
    game.lifecycle.life.tone = 200;
    frame = scene.render();
    EXPECT_EQ((*frame.colors)[3], 0xFFFFFFFFu);

    // An active boss gives entry 0.
    game.lifecycle.life.tone = 100;
    game.lifecycle.life.flash_rgb = {};  // entry 14 black again: entry 0 is no longer
    game.caddel_active = true;
    // While Caddel is active, palette entry 0 takes the snapshot's background bytes directly: 0x30
    // as red and 0x10 as blue.
    game.caddel.snapshot.background = {0x30, 0x20, 0x10};
    frame = scene.render();
    EXPECT_EQ((*frame.palette)[0], 0x30);
    EXPECT_EQ((*frame.palette)[2], 0x10);
    expect_coloured(frame);
}

// --- Dialogue graphics ---

TEST(MainPicture, RetainedDialogueGraphics) {
    Scene scene;
    const vp::Frame plain = scene.render();
    vp::Bytes graphics(vp::kMainPageBytes, 255);
    // An all-255 dialogue page gives exactly the frame rendered without one, so 255 is the page's
    // clear byte.
    EXPECT_EQ(scene.render(std::nullopt, &graphics), plain);
    // One byte 3 at (7, 5) replaces the rendered index there, and the pixel takes entry 3's
    // colour.
    graphics[5 * 640 + 7] = 3;
    const vp::Frame drawn = scene.render(std::nullopt, &graphics);
    EXPECT_EQ(drawn.indices[5 * 640 + 7], 3);
    EXPECT_EQ(drawn.pixels[5 * 640 + 7], (*drawn.colors)[3]);
    // A byte that is neither an index nor 255 has no colour.
    graphics[9] = 16;
    vt::expect_throw_message<std::runtime_error>([&] { scene.render(std::nullopt, &graphics); },
                                                 "palette index outside image");
    // A page one byte short of 640x400 is refused with its own message instead of being drawn in
    // part.
    graphics.pop_back();
    vt::expect_throw_message<std::runtime_error>([&] { scene.render(std::nullopt, &graphics); },
                                                 "retained dialogue graphics extent");
}

// --- The bomb's retained pages ---

TEST(MainPicture, BombKeepsThePageOfTheSameParity) {
    Scene scene;
    vp::gameplay::State& game = scene.game();
    // bombing turns on the kept-page path. shot_type_flag then chooses between composing this
    // frame and showing the page kept for the frame's parity.
    game.bomb_view.bombing = true;

    // Before any bomb picture was kept, a frame that keeps its background has nothing to show.
    game.frame = 9;
    game.bomb_view.shot_type_flag = true;
    vt::expect_throw_message<std::runtime_error>([&] { scene.render(); }, "Bomb retained page has not been rendered");

    // Frame 7 draws an enemy and keeps its page as the page of parity 1.
    game.frame = 7;
    game.bomb_view.shot_type_flag = false;
    // Visible, not flashing, sprite 4 at (1600, 1600), the same enemy as in the first actor case,
    // so the frame differs from the bare background.
    game.enemies.render[0] = {true, false, 4, {1600, 1600}};
    const vp::Frame seven = scene.render();
    // Frame 7 is odd, so its page goes to slot 1 and slot 0 stays empty. The page is kept in VRAM
    // row order, and with scroll 0 physical_page gives back that order from the displayed indices.
    ASSERT_EQ(scene.sprites->retained_pages[1], vp::physical_page(seven.indices, 0));
    EXPECT_TRUE(scene.sprites->retained_pages[0].empty());

    // Frame 9 keeps its background: the enemy of frame 7 is still there although it has gone.
    game.frame = 9;
    game.bomb_view.shot_type_flag = true;
    game.enemies.render[0] = {};
    const vp::Frame nine = scene.render();
    // Frame 9 is odd as well, so it shows frame 7's page index for index and records 9 as the
    // frame of the kept picture.
    EXPECT_EQ(nine.indices, seven.indices);
    expect_coloured(nine);
    EXPECT_EQ(scene.sprites->retained_frame, 9u);

    // The bomb may not run while CDG slot 0 is released.
    scene.sprites->released[0] = true;
    vt::expect_throw_message<std::runtime_error>([&] { scene.render(); }, "released CDG handle used");
    // Once the bomb is off, the released slot is not touched and the render succeeds.
    game.bomb_view.bombing = false;
    EXPECT_NO_THROW(scene.render());
}

TEST(MainPicture, BombCaptureKeepsEveryStage) {
    Scene scene;
    vp::gameplay::State& game = scene.game();
    // With capture on, the render stores the page before and after the bomb's drawing, the kept
    // page, an RGB copy and the palette, all tagged with the scroll row and mode.
    scene.sprites->capture_enabled = true;
    scene.sprites->background.display_line = 30;
    game.frame = 5;
    game.bomb_view.bombing = true;
    game.bomb_view.mode = 1;
    game.bomb_view.ring_radius = 15;  // the last opening pattern
    const vp::Frame frame = scene.render();
    const vp::BombCapture& capture = scene.sprites->capture;
    // The tag holds the display line in its low 32 bits and the bomb mode above them: scroll 30
    // and mode 1 give 30 + (1 << 32).
    EXPECT_EQ(scene.sprites->capture_tag, 30u + (1ull << 32));
    EXPECT_NE(capture.before, capture.after);
    // The kept page is in VRAM order, so the displayed indices are rotated back by the scroll of
    // 30 before comparing.
    EXPECT_EQ(capture.retained, vp::physical_page(frame.indices, 30));
    // Three bytes per pixel: 640 × 400 × 3 = 768000. Red comes first (the pixel shifted right 16)
    // and blue last (its low byte).
    ASSERT_EQ(capture.rgb.size(), 768000u);
    EXPECT_EQ(capture.rgb[3 * 1000], static_cast<std::uint8_t>(frame.pixels[1000] >> 16));
    EXPECT_EQ(capture.rgb[3 * 1000 + 2], static_cast<std::uint8_t>(frame.pixels[1000]));
    EXPECT_EQ(scene.sprites->capture_palette, *frame.palette);
}

// --- Text plane, pause and Game Over ---

TEST(MainPicture, DemoLabelNeedsDemoAndOverlayMode3) {
    Scene scene;
    vp::gameplay::State& game = scene.game();
    // labelled is the text plane as it should look with the label: nine codes on row 12, in every
    // second column from 18 to 34, all with attribute 0xC3.
    vp::registration::TextPlane labelled = game.text;
    const std::uint8_t codes[] = {0xAD, 0xAE, 0xB6, 0xB8, 0x02, 0xB9, 0xB5, 0xAA, 0xC2};
    for (int i = 0; i < 9; ++i) labelled.put(18 + 2 * i, 12, codes[i], 0xC3);
    ASSERT_NE(labelled.bytes(), game.text.bytes());
    struct Case {
        unsigned demo;
        std::uint8_t mode;
        bool label;
    };
    // Only demo 2 with overlay mode 3 gives the label. In the other cases the plane equals
    // game.text, which also shows that main_text_plane leaves game.text unchanged from one case to
    // the next.
    for (const Case c : {Case{0, 3, false}, Case{1, 2, false}, Case{2, 3, true}, Case{0, 1, false}}) {
        game.overlay.mode = c.mode;
        const vp::Bytes text = vp::main_text_plane(game, c.demo).bytes();
        EXPECT_EQ(text, (c.label ? labelled : game.text).bytes()) << c.demo << " " << int{c.mode};
    }
}

TEST(MainPicture, TextGoesOverThePixelsOnly) {
    Scene scene;
    vp::gameplay::State& game = scene.game();
    // Laying text over a frame must change its colours but not its index page, so index
    // comparisons still hold on frames that carry text.
    game.text.put_string(2, 3, "SCORE", 0xE1);
    vp::Frame frame = scene.render();
    const vp::Frame before = frame;
    vp::put_main_text(frame, *scene.sprites, game, 0, false);
    EXPECT_EQ(frame.indices, before.indices);
    EXPECT_NE(frame.pixels, before.pixels);

    // pause_picture on the text-free frame gives the same result as put_main_text with demo 0 and
    // the same flag.
    const vp::Frame paused = vp::pause_picture(before, game.text, *scene.sprites, false);
    EXPECT_EQ(paused, frame);
}

TEST(MainPicture, GameOverCaptureOnlyAtTheLastFrameOfTheLastMiss) {
    Scene scene;
    vp::gameplay::State& game = scene.game();
    struct Case {
        std::uint8_t miss_timer;
        std::uint8_t lives;
        bool due;
    };
    // Due only with miss_timer 1 and one life left. A timer of 2, two lives, a timer of 0, or no
    // lives each leave it off.
    for (const Case c : {Case{1, 1, true}, Case{2, 1, false}, Case{1, 2, false}, Case{0, 1, false}, Case{0, 0, false}}) {
        game.lifecycle.life.miss_timer = c.miss_timer;
        game.score_state.lives = c.lives;
        EXPECT_EQ(vp::gameover_capture_due(game), c.due) << int{c.miss_timer} << " " << int{c.lives};
    }
    game.lifecycle.life.tone = 40;  // the Game Over picture is not faded
    // Only the existence of a renderer is checked here, with the tone lowered to 40.
    const auto renderer = vp::gameover_graphics(*scene.sprites, game, Playchar::tarin, nullptr, 0, vp::Bytes{});
    ASSERT_NE(renderer, nullptr);
}

// --- Actors: anchors, clipping, wraps and layer order ---

struct ActorCase {
    // Each case names itself for SCOPED_TRACE, changes a fresh Scene, and turns the baseline
    // indices into the page the renderer must produce.
    std::string name;
    std::function<void(Scene&)> set;
    std::function<vp::Bytes(const Scene&, vp::Bytes)> expect;
};

TEST(MainPicture, ActorLayersAtExactPixels) {
    // These accessors let the expected-page lambdas reach the sheets of whichever Scene the loop
    // passes in.
    const auto sheet32 = [](const Scene& s) -> const vp::sprite::Sheet& { return s.sprites->sheet32; };
    const auto sheet16 = [](const Scene& s) -> const vp::sprite::Sheet& { return s.sprites->sheet16; };
    // The corners below all follow one rule. A position in sixteenths is shifted right by 4,
    // rounding down, moved by the playfield's corner at (32, 16), and reduced by half the cel.
    // Sprite 4 at (1600, 1600) gives 100 + 32 − 16 = 116 and 100 + 16 − 16 = 100. (−600, −300)
    // gives −38 + 32 − 16 = −22 and −19 + 16 − 16 = −19. A 16-pixel shot at (1600, 800) gives 124
    // and 58.
    const std::vector<ActorCase> cases = {
        {"enemy sprite 4 at (1600, 1600): top-left (116, 100)",
         [](Scene& s) { s.game().enemies.render[0] = {true, false, 4, {1600, 1600}}; },
         [&](const Scene& s, vp::Bytes p) { return with_cel(p, sheet32(s), 0, 116, 100); }},
        {"flashing enemy from the stage bank",
         [](Scene& s) { s.game().enemies.render[31] = {true, true, 130, {800, 320}}; },
         [](const Scene& s, vp::Bytes p) {
             // Pattern 130 comes from the stage bank, reached through the patterns table, whose
             // entry names a sheet and a cel. (800, 320) gives 50 + 32 − 16 = 66 and 20 + 16 − 16
             // = 20.
             const vp::PatternEntry& e = s.sprites->patterns[130];
             return with_cel(p, *e.sheet, e.cel, 66, 20, true);
         }},
        {"enemy clipped at the top-left corner of the frame",
         [](Scene& s) { s.game().enemies.render[2] = {true, false, 5, {-600, -300}}; },
         [&](const Scene& s, vp::Bytes p) { return with_cel(p, sheet32(s), 1, -22, -19); }},
        {"shot of kind 1, even animation counter: cel 12",
         [](Scene& s) { s.game().shots.snapshot().slots[4] = {1, 6, at(1600, 800), 40, 0}; },
         [&](const Scene& s, vp::Bytes p) { return with_cel(p, sheet16(s), 12, 124, 58); }},
        {"shot of kind 1, odd animation counter: cel 13",
         [](Scene& s) { s.game().shots.snapshot().slots[4] = {1, 7, at(1600, 800), 40, 0}; },
         [&](const Scene& s, vp::Bytes p) { return with_cel(p, sheet16(s), 13, 124, 58); }},
        {"fading shot keeps its pattern",
         [](Scene& s) { s.game().shots.snapshot().slots[4] = {5, 7, at(1600, 800), 41, 0}; },
         [&](const Scene& s, vp::Bytes p) { return with_cel(p, sheet16(s), 13, 124, 58); }},
        {"item of type 2 over an enemy at the same place",
         [](Scene& s) {
             // The enemy is stamped first and the item over it, so wherever both are opaque the
             // item wins. The dream type draws sheet16 cel 18, whose corner (124, 108) is the
             // 16-pixel rule applied to (1600, 1600).
             s.game().enemies.render[0] = {true, false, 4, {1600, 1600}};
             s.game().items.items[3].state = 1;
             s.game().items.items[3].type = vp::item::Type::dream;
             s.game().items.items[3].motion = at(1600, 1600);
         },
         [&](const Scene& s, vp::Bytes p) {
             return with_cel(with_cel(p, sheet32(s), 0, 116, 100), sheet16(s), 18, 124, 108);
         }},
        {"large bullet in clear step 8 with sprite 76: cel 17",
         [](Scene& s) { put_bullet(s, 300, 76, 8, 1600, 1600); },
         [&](const Scene& s, vp::Bytes p) { return with_cel(p, sheet32(s), 17, 116, 100); }},
        {"large bullet clearing outside the field is not drawn",
         [](Scene& s) { put_bullet(s, 300, 30, 8, 6144, 1600); },
         [](const Scene&, vp::Bytes p) { return p; }},
        {"pellet by its sprite while the clear counter was published",
         [](Scene& s) {
             // With bullet_guard_view at 1 and pellet_visible set for slot 5, the pellet is drawn
             // by its sprite as sheet16 cel 2. −100 >> 4 = −7, so its corner is at x = −7 + 32 − 8
             // = 17.
             s.game().bullet_guard_view = 1;
             put_bullet(s, 5, 30, 0, -100, 1600);
             s.game().bullets.pellet_visible[5] = 1;
         },
         [&](const Scene& s, vp::Bytes p) { return with_cel(p, sheet16(s), 2, 17, 108); }},
        {"two overlapping pellets: the lower slot's 9 covers the other's 15",
         [](Scene& s) {
             // Slots 0 and 1 sit 16 units, one pixel, apart. Each pellet is an 8x8 cell with its
             // corner at (128 + slot, 112), that is 100 + 32 − 4 and 100 + 16 − 4.
             for (const std::size_t i : {0u, 1u}) {
                 put_bullet(s, i, 30, 0, static_cast<std::int16_t>(1600 + 16 * i), 1600);
                 s.game().bullets.pellet_visible[i] = 1;
             }
         },
         [](const Scene&, vp::Bytes p) {
             // All 15 pixels of both pellets are written before any 9. So in the expected page, a
             // 9 of either pellet covers a 15 of the other wherever they meet.
             for (const std::uint8_t index : {15, 9}) {
                 for (const int slot : {1, 0}) {
                     for (unsigned r = 0; r < 8; ++r)
                         for (unsigned c = 0; c < 8; ++c)
                             if (vp::bullet::pellet_pixel(c, r) == index)
                                 p[(112 + r) * 640 + 128 + slot + c] = index;
                 }
             }
             return p;
         }},
        {"player at VRAM row 390 with scroll 0 wraps its rows 10.. to the top",
         [](Scene& s) { s.game().player_draws = {{0, 100, 390, 1}}; },
         [](const Scene& s, vp::Bytes p) {
             // The draw {0, 100, 390, 1} puts player sheet 0 cel 1 at x 100 and VRAM row 390. Cel
             // row r lands on display row (390 + r) % 400, so its rows from 10 on appear at the
             // top.
             const vp::sprite::Sheet& sheet = s.sprites->player_sheets[0];
             for (unsigned r = 0; r < sheet.height; ++r)
                 for (unsigned c = 0; c < sheet.width; ++c)
                     if (const auto v = sheet.pixel(1, c, r)) p[(390 + r) % 400 * 640 + 100 + c] = v;
             return p;
         }},
        {"player hit flash and an option from the effect sheet",
         [](Scene& s) { s.game().player_draws = {{1, 630, 20, 0}, {2, 40, 200, 38}}; },
         [&](const Scene& s, vp::Bytes p) {
             // Kind 1 flashes player cel 0 at (630, 20), where with_cel drops the columns past the
             // right edge. Kind 2 with value 38 draws sheet16 cel 10, just as 28 selects cel 0
             // elsewhere.
             return with_cel(with_cel(p, s.sprites->player_sheets[0], 0, 630, 20, true), sheet16(s), 10, 40, 200);
         }},
        {"circle over the whole frame in the published colour",
         [](Scene& s) {
             // Slot 2 is made active. Circles clip to the whole page rather than the playfield,
             // and all of them share the published colour 7.
             vp::circle::Circle& c = s.game().circles.circles[2];
             c.state = 1;
             c.centre = {20, 200};
             c.radius = 30;
             s.game().circles.colour = 7;
         },
         [](const Scene&, vp::Bytes p) {
             return with_points(p, vp::circle::raster({20, 200}, 30, {0, 0, 639, 399}), 7);
         }},
        {"item splash dots in 15",
         [](Scene& s) { s.game().items.splashes.add({1600, 1600}); },
         [](const Scene& s, vp::Bytes p) { return with_points(p, s.run->state->items.splashes.dots(), 15); }},
    };
    // A fresh Scene per case keeps one case's state out of the next. The baseline is rendered
    // before the change, so every expectation starts from the real background.
    for (const ActorCase& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        const vp::Frame base = scene.render();
        c.set(scene);
        const vp::Frame frame = scene.render();
        const vp::Bytes expected = c.expect(scene, base.indices);
        EXPECT_EQ(page_difference(frame.indices, expected), "equal");
        expect_coloured(frame);
    }
    Scene probe;
    EXPECT_GT(opaque(probe.sprites->sheet32, 0), 0u);
    EXPECT_GT(opaque(probe.sprites->sheet16, 18), 0u);
}

TEST(MainPicture, LaserBeamsOnlyAfterAge32) {
    Scene scene;
    const vp::Frame base = scene.render();
    vp::shot::Laser& laser = scene.game().shots.snapshot().laser;
    // 3072 >> 4 = 192. The two beams start 24 columns either side of 192 + 28, at columns 196 and
    // 244, and run 300 rows down from row 16.
    laser.origin = {3072, 4800};
    laser.time = 32;
    // At time 32 the frame is unchanged, so the beams need a time above 32.
    EXPECT_EQ(scene.render().indices, base.indices);
    laser.time = 150;
    // dots() gives the 8-column pattern for the current time, with bit 0x80 as the leftmost
    // column. It must be non-zero for the comparison to test anything.
    const std::uint8_t mask = laser.dots();
    ASSERT_NE(mask, 0);
    const vp::Frame frame = scene.render();
    vp::Bytes expected = base.indices;
    for (const int x0 : {192 + 28 - 24, 192 + 28 + 24})
        for (int k = 0; k < 300; ++k)
            for (int c = 0; c < 8; ++c)
                if (mask & (0x80 >> c)) expected[std::size_t(16 + k) * 640 + std::size_t(x0 + c)] = 9;  // even frame
    EXPECT_EQ(frame.indices, expected);
}

TEST(MainPicture, ActorFailures) {
    struct Case {
        std::string message;
        std::function<void(Scene&)> set;
    };
    // Each setup holds one reference that cannot be drawn, and the render must throw runtime_error
    // with that message. Enemy sprite 28 has no enemy sheet, 200 is an empty stage-bank entry, and
    // shot pattern 0x180 has no PAVO16 cel.
    const std::vector<Case> cases = {
        {"enemy references unsupported sprite sheet", [](Scene& s) { s.game().enemies.render[0] = {true, false, 28, {}}; }},
        {"enemy references absent stage sprite", [](Scene& s) { s.game().enemies.render[0] = {true, false, 200, {}}; }},
        {"shot references absent PAVO16 pattern",
         [](Scene& s) { s.game().shots.snapshot().slots[0] = {3, 0, at(0, 0), 0x180, 0}; }},
        {"bullet references absent 16px sprite: pattern=25 slot=300 phase=2 movement=4 clear=0 zap=7 frame=0",
         [](Scene& s) {
             // The bullet message prints the slot's fields: special_kind 4 appears as movement=4
             // and bonus_timer 7 as zap=7.
             put_bullet(s, 300, 25, 2, 0, 0).special_kind = 4;
             s.game().bullets.bonus_timer = 7;
         }},
        {"palette index outside image",
         [](Scene& s) {
             // Colour 16 is one past the 16-entry palette. A circle this large puts its dots on
             // the page, where the colour lookup refuses them.
             vp::gather::Circle& c = s.game().gathers.circles[0];
             c.state = 1;
             c.colour = 16;
             c.radius = 512;
             c.dots = 8;
             c.motion = at(3000, 3000);
         }},
        {"midboss references absent defeat sprite",
         [](Scene& s) {
             // Sprite 3 has no midboss defeat cel, 250 is an empty stage-bank entry, and 256 is
             // beyond the bank, as the next two cases show.
             s.game().midboss1.snapshot.active = 1;
             s.game().midboss1.draws = {{100, 100, 100, 3, 0}};
         }},
        {"midboss references absent stage sprite",
         [](Scene& s) {
             s.game().midboss1.snapshot.active = 1;
             s.game().midboss1.draws = {{100, 100, 100, 250, 0}};
         }},
        {"midboss pattern outside stage bank",
         [](Scene& s) {
             s.game().midboss1.snapshot.active = 1;
             s.game().midboss1.draws = {{100, 100, 100, 256, 0}};
         }},
        {"Caddel references absent sprite",
         [](Scene& s) {
             // Caddel's sprite 2 maps to no sheet. flash_sprite with 200 reaches an empty dynamic
             // slot of the stage bank and gets its own message.
             s.game().caddel_active = true;
             s.game().caddel.draws = {{vp::caddel::DrawKind::sprite, 100, 100, 2, 0, {}}};
         }},
        {"Caddel references an empty dynamic stage slot",
         [](Scene& s) {
             s.game().caddel_active = true;
             s.game().caddel.draws = {{vp::caddel::DrawKind::flash_sprite, 100, 100, 200, 0, {}}};
         }},
    };
    for (const Case& c : cases) {
        Scene scene;
        c.set(scene);
        vt::expect_throw_message<std::runtime_error>([&] { scene.render(); }, c.message);
    }
}

// --- Bosses and midbosses ---

TEST(MainPicture, CaddelListSpritesFlashesAndCircles) {
    using Kind = vp::caddel::DrawKind;
    struct Case {
        std::string name;
        // Caddel draws give top-left pixels directly, not sixteenths: the cel's corner lands on
        // (100, 60) itself.
        vp::caddel::Draw draw;
        std::function<vp::Bytes(const Scene&, vp::Bytes)> expect;
    };
    // Sprite numbers choose sheets: 10 is sheet32 cel 6, 28 is sheet16 cel 0, 3 is sheetd cel 0, 4
    // is sheet32 cel 0, and 130 goes through the stage bank. Only the bank sprite flashes under
    // kind 1, while kind 8 flashes the explosion cel too.
    const std::vector<Case> cases = {
        {"kind 1 on a bank sprite flashes", {Kind::flash_sprite, 100, 60, 130, 0, {}},
         [](const Scene& s, vp::Bytes p) {
             const vp::PatternEntry& e = s.sprites->patterns[130];
             return with_cel(p, *e.sheet, e.cel, 100, 60, true);
         }},
        {"kind 1 on an explosion cel does not", {Kind::flash_sprite, 100, 60, 10, 0, {}},
         [](const Scene& s, vp::Bytes p) { return with_cel(p, s.sprites->sheet32, 6, 100, 60); }},
        {"kind 8 on an explosion cel does", {Kind::flash_wrap_sprite, 100, 60, 10, 0, {}},
         [](const Scene& s, vp::Bytes p) { return with_cel(p, s.sprites->sheet32, 6, 100, 60, true); }},
        {"sprite 28 is effect cel 0", {Kind::sprite, 390, 370, 28, 0, {}},
         [](const Scene& s, vp::Bytes p) { return with_cel(p, s.sprites->sheet16, 0, 390, 370); }},
        {"sprite 3 is the large explosion", {Kind::sprite, 300, 200, 3, 0, {}},
         [](const Scene& s, vp::Bytes p) { return with_cel(p, s.sprites->sheetd, 0, 300, 200); }},
        {"a circle is cut at the playfield border", {Kind::circle, 40, 100, 20, 5, {}},
         [](const Scene&, vp::Bytes p) {
             // kPlayfield clips the circle, so no point lies left of column 32 even though the
             // radius of 20 from x 40 would reach column 20.
             const auto points = vp::circle::raster({40, 100}, 20, vp::circle::kPlayfield);
             for (const auto q : points) EXPECT_GE(q.x, 32);
             return with_points(p, points, 5);
         }},
        {"a defeat sprite is doubled", {Kind::defeat_sprite, 200, 150, 4, 0, {}},
         [](const Scene& s, vp::Bytes p) {
             // Each cel pixel becomes a 2x2 block, with k / 2 choosing the row and k % 2 the
             // column. Cel pixel (c, r) fills (200 + 2c, 150 + 2r) through (201 + 2c, 151 + 2r).
             const vp::sprite::Sheet& sheet = s.sprites->sheet32;
             for (unsigned r = 0; r < 32; ++r)
                 for (unsigned c = 0; c < 32; ++c)
                     if (const auto v = sheet.pixel(0, c, r))
                         for (unsigned k = 0; k < 4; ++k) p[(150 + 2 * r + k / 2) * 640 + 200 + 2 * c + k % 2] = v;
             return p;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        scene.game().caddel_active = true;  // phase 0: the plain tiles
        const vp::Frame base = scene.render();
        // Only the draw list changes between the two renders, so the difference between the two
        // pages is exactly the draw.
        scene.game().caddel.draws = {c.draw};
        const vp::Frame frame = scene.render();
        EXPECT_EQ(frame.indices, c.expect(scene, base.indices));
    }
}

TEST(MainPicture, MidbossDrawsAfterTheBossAndBeforeActors) {
    Scene scene;
    vp::gameplay::State& game = scene.game();
    game.caddel_active = true;
    const vp::Frame base = scene.render();
    game.caddel.draws = {{vp::caddel::DrawKind::sprite, 100, 100, 4, 0, {}}};
    game.midboss1.snapshot.active = 1;
    // The first midboss draw flashes stage pattern 131 at (108, 108), the second draws sprite 5 as
    // sheet32 cel 1, and enemy sprite 6 is sheet32 cel 2. Stamping Caddel, then the midboss, then
    // the enemy gives the page expected below.
    game.midboss1.draws = {{108, 108, 0, 131, 1}, {110, 110, 0, 5, 0}};
    game.enemies.render[0] = {true, false, 6, {1600, 1600}};  // top-left (116, 100)
    const vp::PatternEntry& e = scene.sprites->patterns[131];
    vp::Bytes expected = with_cel(base.indices, scene.sprites->sheet32, 0, 100, 100);
    expected = with_cel(expected, *e.sheet, e.cel, 108, 108, true);
    expected = with_cel(expected, scene.sprites->sheet32, 1, 110, 110);
    expected = with_cel(expected, scene.sprites->sheet32, 2, 116, 100);
    EXPECT_EQ(scene.render().indices, expected);
    // With active cleared, the midboss's draws are skipped and the page no longer matches.
    game.midboss1.snapshot.active = 0;
    EXPECT_NE(scene.render().indices, expected);
}

// --- Background ---

// The tile row a display row shows at column `column`.
vp::Bytes tile_row(const Scene& s, unsigned column, unsigned y) {
    // Gives the tile row the renderer should show. Display row y reads background line
    // (display_line + y) % 400, draw_image_at picks the tile at x = 16 × column, and each 16x16
    // tile takes 256 bytes, so its row v % 16 starts at byte 16 × (v % 16).
    const vp::stage::TileImages& tiles = s.sprites->stage1_tiles[0];
    const unsigned v = (s.sprites->background.display_line + y) % 400;
    const std::uint32_t tile = s.sprites->background.draw_image_at(16 * column, y);
    const auto* p = tiles.pixels.data() + tile * 256 + v % 16 * 16;
    return vp::Bytes(p, p + 16);
}

vp::Bytes frame_run(const vp::Frame& f, unsigned x, unsigned y) {
    // The 16 indices from (x, y) rightward, one tile's width in the page.
    const auto* p = f.indices.data() + y * 640 + x;
    return vp::Bytes(p, p + 16);
}

TEST(MainPicture, TileRowsFollowTheScrollRow) {
    Scene scene;
    vp::stage::Background& background = scene.sprites->background;
    for (unsigned r = 0; r < 25; ++r)
        for (unsigned c = 0; c < 24; ++c) background.ring[r][c] = (r * 24 + c) % 60;
    background.display_line = 392;
    const vp::Frame frame = scene.render();
    // Display row 0 shows row 8 of the tiles of map row 24; display row 8 row 0 of map row 0.
    const auto& tiles = scene.sprites->stage1_tiles[0];
    const auto* row = tiles.pixels.data() + (24 * 24 + 3) % 60 * 256 + 8 * 16;
    EXPECT_EQ(frame_run(frame, 32 + 48, 0), vp::Bytes(row, row + 16));
    row = tiles.pixels.data() + 3 * 256;
    EXPECT_EQ(frame_run(frame, 32 + 48, 8), vp::Bytes(row, row + 16));
    for (const unsigned y : {0u, 15u, 200u, 399u})
        for (const unsigned column : {0u, 23u}) EXPECT_EQ(frame_run(frame, 32 + 16 * column, y), tile_row(scene, column, y));
    // Column 31 is left of the playfield and column 416 right of it, so both show the black fill.
    EXPECT_EQ(frame.indices[31], frame.indices[416]);  // both sides black
    expect_coloured(frame);

    // A tile number equal to the tile count is one past the last tile, and it throws
    // std::out_of_range.
    background.ring[4][7] = tiles.count;
    vt::expect_throw_message<std::out_of_range>([&] { scene.render(); }, "MPN tile row");
}

TEST(MainPicture, Stage1BossBackdropAndDissolve) {
    Scene scene;
    vp::gameplay::State& game = scene.game();
    game.caddel_active = true;
    game.boss_view.phase = 0;
    // Phase 0 gives the tiles and phase 2 the backdrop. The probes show index 1 above the
    // backdrop, index 0 below it, and the black fill below the playfield where tiles were.
    const vp::Frame tiles = scene.render();
    game.boss_view.phase = 2;
    const vp::Frame backdrop = scene.render();
    EXPECT_NE(tiles.indices, backdrop.indices);
    EXPECT_EQ(backdrop.indices[20 * 640 + 40], 1);    // above the backdrop: index 1
    EXPECT_EQ(backdrop.indices[300 * 640 + 40], 0);   // below it: index 0
    EXPECT_EQ(backdrop.indices[390 * 640 + 40], backdrop.indices[0]);  // below the field: black, no tiles
    EXPECT_NE(tiles.indices[390 * 640 + 40], tiles.indices[0]);

    // Phase 1: tiles come back in every block that the BB cel of the phase frame / 2 leaves clear.
    game.boss_view.phase = 1;
    game.boss_view.value = 7;  // cel 3
    const vp::Frame dissolve = scene.render();
    // Each BB cel is 128 bytes. A row of 24 blocks takes 4 bytes, leftmost block in the top bit,
    // and 23 rows of 16-pixel blocks cover the playfield from (32, 16).
    const std::uint8_t* cel = scene.sprites->stage1_bb.data() + 3 * 128;
    unsigned set = 0;
    for (unsigned r = 0; r < 23; ++r) {
        for (unsigned c = 0; c < 24; ++c) {
            const bool block = (cel[4 * r + c / 8] >> (7 - c % 8)) & 1;
            set += block;
            // Probing 5 pixels inside the block keeps the sample inside that block.
            const std::size_t at = (16 + 16 * r + 5) * 640 + 32 + 16 * c + 5;
            EXPECT_EQ(dissolve.indices[at], (block ? backdrop : tiles).indices[at]) << c << "," << r;
        }
    }
    // The cel must set some blocks but not all, so that both the tile and the backdrop outcome are
    // checked.
    EXPECT_GT(set, 0u);
    EXPECT_LT(set, 23u * 24u);
    // Value 32 asks for cel 16, past the end of the synthetic BB file.
    game.boss_view.value = 32;
    vt::expect_throw_message<std::runtime_error>([&] { scene.render(); }, "Caddel BB cel outside resource");
    // A BB file too short for the cel is refused the same way, not read past its end.
    game.boss_view.value = 6;
    // Cel 3 needs bytes 384..511. A file of 511 bytes lacks the last one and is refused, while 512
    // bytes are accepted.
    scene.sprites->stage1_bb.resize(3 * 128 + 127);
    vt::expect_throw_message<std::runtime_error>([&] { scene.render(); }, "Caddel BB cel outside resource");
    scene.sprites->stage1_bb.resize(4 * 128);
    EXPECT_NO_THROW(scene.render());

    game.caddel_active = false;
    game.sevrin_active = true;
    game.boss_view.phase = 3;
    // Sevrin's phase 3 needs a stage-2 bundle as the backdrop's owner. Phase 254 draws without
    // one.
    vt::expect_throw_message<std::runtime_error>([&] { scene.render(); }, "Sevrin backdrop has no Stage2 owner");
    game.boss_view.phase = 254;
    EXPECT_NO_THROW(scene.render());
}

// The shift moves the playfield's indices and colours alike, sideways or up and down; inside the
// playfield every pixel comes from its neighbour at the offset.
TEST(MainPicture, ShakeMovesThePlayfield) {
    Scene scene;
    const vp::Frame base = scene.render();
    // The offsets shift right, down and up. The checked area, x 40..399 and y 8..391, keeps both
    // the source and the shifted pixel inside the page for shifts of up to 8.
    for (const vp::motion::Point offset : {vp::motion::Point{2, 0}, vp::motion::Point{0, 2}, vp::motion::Point{0, -3}}) {
        SCOPED_TRACE(std::to_string(offset.x) + "," + std::to_string(offset.y));
        scene.game().shake_offset.offset = offset;
        scene.game().shake_offset.active = 1;
        const vp::Frame moved = scene.render();
        std::size_t differing = 0;
        for (int y = 8; y < 392; ++y) {
            for (int x = 40; x < 400; ++x) {
                const std::size_t from = static_cast<std::size_t>(y * 640 + x);
                const std::size_t to = static_cast<std::size_t>((y + offset.y) * 640 + x + offset.x);
                ASSERT_EQ(moved.indices[to], base.indices[from]) << x << "," << y;
                ASSERT_EQ(moved.pixels[to], base.pixels[from]) << x << "," << y;
                // Counts pixels that differ from the pixel one offset away, so a flat picture
                // cannot pass just because nothing appears to move.
                differing += base.indices[from] != base.indices[to];
            }
        }
        EXPECT_GT(differing, 0u);  // the picture is not flat along the shift
        expect_coloured(moved);
    }
}

}  // namespace

// --- Whole frames of the synthetic stage 1 ---

struct SuppressPlayerHits {
    // Sets bit 0 of the global vesk_suppress_player_hits for the scope and keeps its other bits.
    // The destructor restores the saved value, so later tests see the flag as it was.
    unsigned char saved = vesk_suppress_player_hits;
    SuppressPlayerHits() { vesk_suppress_player_hits = static_cast<unsigned char>(saved | 1); }
    ~SuppressPlayerHits() { vesk_suppress_player_hits = saved; }
};

std::uint32_t frame_hash(const vp::Frame& frame) {
    // Copies each 32-bit colour in the machine's byte order, appends the indices, and hashes with
    // FNV-1a 32, so a change in either plane changes the hash.
    vp::Bytes bytes(frame.pixels.size() * 4);
    std::memcpy(bytes.data(), frame.pixels.data(), bytes.size());
    bytes.insert(bytes.end(), frame.indices.begin(), frame.indices.end());
    return vp::fnv1a32(bytes);
}

// The picture of the game as the front end shows it: the banks' background is the one the game
// scrolls, and the text plane goes over the picture.
vp::Frame live_picture(Scene& scene) {
    // Copies the run's scrolling background into the banks before rendering. Otherwise the banks
    // would keep the Scene's own background at scroll 0.
    scene.sprites->background = *scene.run->background;
    vp::Frame frame = scene.render();
    vp::put_main_text(frame, *scene.sprites, scene.game(), 0, false);
    return frame;
}

TEST(MainPicture, GoldenStage1Frames) {
    SuppressPlayerHits suppress;
    Scene scene;
    vt::MainRun& run = *scene.run;
    std::vector<std::pair<std::string, std::uint32_t>> hashes;
    // take first checks the raw render's colours, then hashes the picture with the text plane laid
    // over it.
    const auto take = [&](const std::string& name) {
        scene.sprites->background = *scene.run->background;
        expect_coloured(scene.render());
        const vp::Frame frame = live_picture(scene);
        hashes.emplace_back(name, frame_hash(frame));
    };
    // One frame with the host shot input, then play with chase_input until the game frame reaches
    // 1500.
    run.frame(vt::kHostShot);
    take("start");
    run.run([&](std::uint32_t) { return vt::chase_input(scene.game()); },
            [](const vt::MainRun& r) { return r.state->frame >= 1500; }, 2000);
    take("mid_scroll");
    // A bomb: every picture of it is composed, as the window would, so that its kept pages exist.
    run.frame(vt::kHostBomb);
    for (int k = 0; k < 120; ++k) {
        run.frame(0);
        const vp::Frame frame = live_picture(scene);
        if (k == 20) hashes.emplace_back("bomb_opening", frame_hash(frame));
        if (k == 100) hashes.emplace_back("bomb_picture", frame_hash(frame));
    }
    // The stage-1 boss: the backdrop half dissolved into the tiles, then the fight on its backdrop.
    const auto boss_at = [&](std::uint8_t phase, std::int16_t frame) {
        run.run([&](std::uint32_t) { return vt::chase_input(scene.game()); },
                [&](const vt::MainRun& r) {
                    return r.state->caddel_active && r.state->boss_view.phase == phase && r.state->boss_view.value >= frame;
                },
                12000);
        ASSERT_EQ(scene.game().boss_view.phase, phase);
    };
    boss_at(1, 14);
    take("boss_dissolve");
    boss_at(2, 60);
    take("boss_fight");
    // Looked at as pictures when they were taken: the stage start under the text plane's cover, the
    // scrolled tiles with the player, the bomb's wipe and its picture with the stars, the stage-1
    // boss's backdrop half dissolved into the tiles, and the fight on the backdrop; the HUD beside
    // them reads HISCORE, SCORE, ENEMY with its bar, BOMB and LIFE with their icons, the P, D and G
    // counters, POW and NORMAL.
    const std::vector<std::pair<std::string, std::uint32_t>> golden = {
        {"start", 0x6f4d3745},        {"mid_scroll", 0x0e79697e},    {"bomb_opening", 0xe2687ca6},
        {"bomb_picture", 0xf9191a0c}, {"boss_dissolve", 0x51201bdd}, {"boss_fight", 0xe6abf72a},
    };
    // Names and hashes are compared in order, so a changed, missing or reordered picture fails.
    EXPECT_EQ(hashes, golden);
}

// --- The stage-5 fight ---

// Scene at stage 5 (resource number 5) with the stage-4 backdrop in its bundle, as the refresh step
// installs it, and the stage-5 boss active.
void install_stage5(Scene& scene) {
    // Copies stage 5's bundle, puts stage 4's bk_cdg in it and installs it as resource 5, then
    // sets the scroll row to 0 so probes land on fixed rows.
    vp::StageAssets bundle = vt::shared_main_assets().stage5;
    bundle.bk_cdg = vt::shared_main_assets().stage4.bk_cdg;
    scene.sprites->install_stage(std::make_unique<vp::StageSprites>(bundle, 5));
    scene.sprites->background.display_line = 0;
}

TEST(MainPicture, Stage5BackdropAndEntranceWipe) {
    Scene scene;
    vp::gameplay::State& game = scene.game();
    game.ilvane5_active = true;
    // The second value is the phase and the third its frame value, as the comments below read
    // them.
    game.boss_view = {100, 2, 10};
    // With no stage-5 bundle installed, the backdrop phases have no owner and throw.
    vt::expect_throw_message<std::runtime_error>([&] { scene.render(); }, "Ilvane5 backdrop has no Stage5 owner");

    install_stage5(scene);
    game.boss_view = {100, 0, 0};
    const vp::Frame tiles = scene.render();
    // Phase 1, frame 4: the wipe's cel 1 in white over the tiles.
    game.boss_view = {100, 1, 4};
    const vp::Frame wipe = scene.render();
    // Value 4 uses cel 1, one cel per 4 frames, just as value 40 gives step 10 in the mode test.
    // Set blocks show 15 and clear ones keep the tiles.
    const std::uint8_t* cel = scene.sprites->stage->assets.bb.data() + 128;
    for (unsigned r = 0; r < 23; ++r) {
        for (unsigned c = 0; c < 24; ++c) {
            const std::size_t at = (16 + 16 * r + 3) * 640 + 32 + 16 * c + 9;
            const bool block = (cel[4 * r + c / 8] >> (7 - c % 8)) & 1;
            EXPECT_EQ(wipe.indices[at], block ? 15 : tiles.indices[at]) << c << "," << r;
        }
    }
    // Phases 2..253: the backdrop at (128, 128) and the filler in index 0 around it.
    game.boss_view = {100, 2, 10};
    const vp::Frame backdrop = scene.render();
    // (40, 200) and (300, 20) lie on the playfield but outside the backdrop's 128..415 by
    // 128..383, so they show the filler 0.
    EXPECT_EQ(backdrop.indices[200 * 640 + 40], 0);
    EXPECT_EQ(backdrop.indices[20 * 640 + 300], 0);
    // The backdrop drawn opaque at (128, 128) on a blank frame gives the reference for probes at
    // its corners and middle.
    vp::Frame alone = vp::blank_frame(640, 400);
    vp::put_opaque(alone, scene.sprites->palette_image, scene.sprites->boss_backdrop(), 0, 128, 128);
    for (const unsigned y : {128u, 200u, 383u})
        for (const unsigned x : {128u, 300u, 415u}) EXPECT_EQ(backdrop.indices[y * 640 + x], alone.indices[y * 640 + x]);
}

TEST(MainPicture, Stage5ListShapesAndSprites) {
    using Kind = vp::ilvane5::DrawKind;
    Scene scene;
    install_stage5(scene);
    vp::gameplay::State& game = scene.game();
    game.ilvane5_active = true;
    const vp::Frame base = scene.render();  // no system: nothing drawn
    game.ilvane5.emplace();
    // Each colour keeps its low nibble, so 0x17 draws as 7 and 0x25 as 5. The rectangle covers
    // 100..110 by 100..104 with both ends included, and ring_dot 28 is effect cel 0 at (200, 200).
    game.ilvane5->draws = {
        {Kind::circle, 20, 390, 30, 0x17, 0, 0, 0},         // over the whole frame, colour 7
        {Kind::laser_colour, 0, 0, 0, 3, 0, 0, 0},         // nothing
        {Kind::rectangle, 100, 100, 0, 0x25, 110, 104, 0},  // colour 5
        {Kind::ring_dot, 200, 200, 28, 0, 0, 0, 0},
    };
    vp::Bytes expected = with_points(base.indices, vp::circle::raster({20, 390}, 30, {0, 0, 639, 399}), 7);
    for (unsigned y = 100; y <= 104; ++y)
        for (unsigned x = 100; x <= 110; ++x) expected[y * 640 + x] = 5;
    expected = with_cel(expected, scene.sprites->sheet16, 0, 200, 200);
    EXPECT_EQ(page_difference(scene.render().indices, expected), "equal");

    game.ilvane5->draws = {{Kind::sprite, 200, 200, 2, 0, 0, 0, 0}};
    // Sprite 2 selects nothing in the stage-5 list and stops the render.
    vt::expect_throw_message<std::runtime_error>([&] { scene.render(); }, "Ilvane5 references absent sprite");
}

TEST(MainPicture, Stage5StarsBrightenWhatIsBelowThem) {
    Scene scene;
    // Stage 4's bundle installed as resource 4 carries stars. The star list is emptied for the
    // baseline before one star is placed at (96, 100).
    scene.sprites->install_stage(std::make_unique<vp::StageSprites>(vt::shared_main_assets().stage4, 4));
    scene.sprites->background.display_line = 0;
    ASSERT_TRUE(scene.sprites->stage->stars);
    scene.sprites->stage->star_draws.clear();
    const vp::Frame base = scene.render();
    scene.sprites->stage->star_draws = {{96, 100}};
    const vp::Frame starred = scene.render();
    unsigned changed = 0;
    for (std::size_t i = 0; i < base.indices.size(); ++i) {
        if (starred.indices[i] == base.indices[i]) continue;
        ++changed;
        // Each changed pixel is the index below ORed with 8, and all of them lie in the 96 columns
        // from x 96.
        EXPECT_EQ(starred.indices[i], base.indices[i] | 8) << i;
        EXPECT_GE(i % 640, 96u);
        EXPECT_LT(i % 640, 96u + 96u);
    }
    EXPECT_GT(changed, 0u);
    expect_coloured(starred);
}

// --- Every fight's scenery and list ---

namespace {

// A backdrop of one colour per quadrant (2 top-left, 3 top-right, 4 bottom-left, 5 bottom-right),
// so that a probe tells which part of which backdrop was drawn where.
vp::Bytes quadrant_backdrop(std::uint32_t width, std::uint32_t height) {
    // Pixel value is 2, plus 1 in the right half, plus 2 in the bottom half, written as a one-cel
    // CDG. A probe thus tells which quadrant of the backdrop landed where.
    std::vector<std::uint8_t> image(std::size_t(width) * height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            image[std::size_t(y) * width + x] = static_cast<std::uint8_t>(2 + (x >= width / 2) + 2 * (y >= height / 2));
    return vt::write_cdg(width, height, 0, {image});
}

// Installs stage resource n (the ST0n files, game stage n + 1), resource 5 with the backdrop of
// resource 4 as the refresh step gives it.
void install(Scene& scene, vp::StageAssets bundle, std::uint32_t n) {
    // Resource 5 takes resource 4's backdrop, the same swap install_stage5 makes.
    if (n == 5) bundle.bk_cdg = vt::shared_main_assets().stage4.bk_cdg;
    scene.sprites->install_stage(std::make_unique<vp::StageSprites>(bundle, n));
    scene.sprites->background.display_line = 0;
}

bool bb_set(const vp::Bytes& bb, unsigned cel, unsigned c, unsigned r) {
    // Block (9, 2) of cel 1 is byte 128 + 4 × 2 + 9 / 8 = 137, bit 7 − 9 % 8 = 6.
    return (bb[cel * 128 + 4 * r + c / 8] >> (7 - c % 8)) & 1;
}

// The centre of block (c, r) of a BB mask.
std::size_t block_centre(unsigned c, unsigned r) { return std::size_t(16 + 16 * r + 8) * 640 + 32 + 16 * c + 8; }

// Every block: index 15 where the cel's block is set, else what `under` shows there.
void expect_white_blocks(const vp::Frame& frame, const vp::Bytes& bb, unsigned cel, const vp::Frame& under) {
    // Samples each block's centre. The cel must set some but not all blocks, so both the white and
    // the underlying outcome are checked.
    unsigned set = 0;
    for (unsigned r = 0; r < 23; ++r) {
        for (unsigned c = 0; c < 24; ++c) {
            const bool block = bb_set(bb, cel, c, r);
            set += block;
            const std::size_t at = block_centre(c, r);
            EXPECT_EQ(frame.indices[at], block ? 15 : under.indices[at]) << "block " << c << "," << r;
        }
    }
    EXPECT_GT(set, 0u);
    EXPECT_LT(set, 23u * 24u);
}

std::uint8_t probe(const vp::Frame& f, unsigned x, unsigned y) { return f.indices[std::size_t(y) * 640 + x]; }

}  // namespace

TEST(MainPicture, Stage5BackdropModes2And4WithTheFillerAround) {
    Scene scene;
    install(scene, vt::shared_main_assets().stage4, 4);
    // A 288x256 backdrop at (128, 128) spans 128..415 by 128..383. The four probes hit its four
    // quadrants and the three beyond it hit the filler 0.
    scene.sprites->load_backdrop(quadrant_backdrop(288, 256));
    vp::gameplay::State& game = scene.game();
    game.ilvane5_active = true;
    // Mode 2 (phases 2..253): the backdrop at (128, 128), index 0 around it on the playfield.
    game.boss_view = {100, 2, 10};
    const vp::Frame mode2 = scene.render();
    EXPECT_EQ(probe(mode2, 128, 128), 2);
    EXPECT_EQ(probe(mode2, 415, 128), 3);
    EXPECT_EQ(probe(mode2, 128, 383), 4);
    EXPECT_EQ(probe(mode2, 415, 383), 5);
    EXPECT_EQ(probe(mode2, 40, 20), 0);
    EXPECT_EQ(probe(mode2, 127, 300), 0);
    EXPECT_EQ(probe(mode2, 300, 127), 0);
    expect_coloured(mode2);
    // Mode 4 (phase 1 from step 8): the same picture under the wipe's white blocks of cel step.
    game.boss_view = {100, 1, 40};  // step 10
    // Value 40 is step 40 / 4 = 10, and the library's own table puts it in mode 4 before the
    // picture is checked.
    ASSERT_EQ(vp::ilvane5::backdrop(1, 40).mode, 4);
    expect_white_blocks(scene.render(), scene.sprites->stage->assets.bb, 10, mode2);
}

TEST(MainPicture, RivalBackdropModes2To4) {
    Scene scene;
    vp::gameplay::State& game = scene.game();
    game.tarin_active = true;
    game.boss_view = {100, 2, 0};
    // The rival's backdrop needs stage resource 3 as its owner, and until one is installed it
    // throws.
    vt::expect_throw_message<std::runtime_error>([&] { scene.render(); }, "NPC backdrop has no Stage4 owner");

    install(scene, vt::shared_main_assets().stage3[0], 3);
    // The probes at (96, 72) and (351, 327) show this 256x256 backdrop spans 96..351 by 72..327,
    // and index 1 frames the rest of the playfield.
    scene.sprites->load_backdrop(quadrant_backdrop(256, 256));
    const vp::Bytes& bb = scene.sprites->stage->assets.bb;
    game.boss_view = {100, 0, 10};  // mode 1: the plain tiles
    const vp::Frame tiles = scene.render();
    game.boss_view = {100, 2, 0};  // mode 4: the framed backdrop alone
    const vp::Frame alone = scene.render();
    EXPECT_EQ(probe(alone, 40, 20), 1);
    EXPECT_EQ(probe(alone, 40, 200), 1);
    EXPECT_EQ(probe(alone, 400, 380), 1);
    EXPECT_EQ(probe(alone, 96, 72), 2);
    EXPECT_EQ(probe(alone, 351, 327), 5);
    EXPECT_EQ(probe(alone, 40, 390), probe(alone, 0, 0));  // below the playfield: no tiles
    // Mode 2: the tiles with the white blocks of cel frame / 8; mode 3: the backdrop with them.
    game.boss_view = {100, 1, 8};
    expect_white_blocks(scene.render(), bb, 1, tiles);
    game.boss_view = {100, 1, 64};
    expect_white_blocks(scene.render(), bb, 8, alone);
    // Kessla's fight is the same scenery.
    game.tarin_active = false;
    game.kessla_active = true;
    game.boss_view = {100, 2, 0};
    EXPECT_EQ(scene.render().indices, alone.indices);
}

TEST(MainPicture, TovaPhases1To3) {
    Scene scene;
    vp::gameplay::State& game = scene.game();
    install(scene, vt::shared_main_assets().stage2, 2);
    // The 384x112 backdrop starts at the playfield corner: (32, 16) reads quadrant 2 and (415,
    // 127) quadrant 5. Row 300 below it reads index 0.
    scene.sprites->load_backdrop(quadrant_backdrop(384, 112));
    const vp::Frame plain = scene.render();
    game.tova_active = true;
    game.boss_view = {100, 1, 0};
    EXPECT_EQ(scene.render().indices, plain.indices);  // phase 1: the plain tiles
    game.boss_view = {100, 3, 0};
    const vp::Frame backdrop = scene.render();  // phase 3: the backdrop alone
    EXPECT_EQ(probe(backdrop, 32, 16), 2);
    EXPECT_EQ(probe(backdrop, 415, 127), 5);
    EXPECT_EQ(probe(backdrop, 40, 300), 0);
    // Phase 2: the backdrop, and the tiles in every block the stage BB cel frame / 2 leaves clear.
    game.boss_view = {100, 2, 6};
    const vp::Frame dissolve = scene.render();
    const vp::Bytes& bb = scene.sprites->stage->assets.bb;
    for (unsigned r = 0; r < 23; ++r)
        for (unsigned c = 0; c < 24; ++c)
            EXPECT_EQ(dissolve.indices[block_centre(c, r)], (bb_set(bb, 3, c, r) ? backdrop : plain).indices[block_centre(c, r)]);
}

TEST(MainPicture, ExtraRequestsDrawTilesOnlyWhenAsked) {
    Scene scene;
    vp::gameplay::State& game = scene.game();
    // With Vorlane present and no stage-6 bundle, phase 1 reads a BB cel that is not there and
    // throws.
    game.vorlane.emplace();
    game.boss_view = {100, 1, 4};  // [0, 3 1]
    vt::expect_throw_message<std::runtime_error>([&] { scene.render(); }, "Extra BB cel outside resource");
    install(scene, vt::shared_main_assets().stage6, 6);
    scene.sprites->load_backdrop(quadrant_backdrop(384, 192));
    game.boss_view = {100, 0, 10};  // [1]: the tiles
    const vp::Frame tiles = scene.render();
    // With Vorlane gone, the frame is the same, so phase 0's request adds nothing beyond the
    // tiles.
    game.vorlane.reset();
    EXPECT_EQ(scene.render().indices, tiles.indices);
    game.vorlane.emplace();
    game.boss_view = {100, 1, 4};
    expect_white_blocks(scene.render(), scene.sprites->stage->assets.bb, 1, tiles);

    // Phases 2..253, [2, 4]: no tiles; black except the backdrop and the lower playfield in index 1.
    game.boss_view = {100, 2, 0};
    // The backdrop is placed where the first request of background(2, 0), kind 2, says, and the
    // probe at that corner reads quadrant colour 2.
    const std::vector<vp::vorlane::BackgroundDraw> requests = vp::vorlane::background(2, 0);
    ASSERT_EQ(requests.size(), 2u);
    ASSERT_EQ(requests[0].kind, 2);
    const vp::Frame fight = scene.render();
    const unsigned bx = static_cast<unsigned>(requests[0].x), by = static_cast<unsigned>(requests[0].y);
    EXPECT_EQ(probe(fight, bx, by), 2);
    EXPECT_EQ(probe(fight, 40, 300), 1);
    EXPECT_EQ(probe(fight, 40, 383), 1);
    const std::uint8_t black = fight.indices[0];
    // Outside the 384x192 backdrop and the lower playfield band (x 32..415, y 208..383), every
    // pixel must be the black found at (0, 0).
    for (unsigned y = 0; y < 400; ++y) {
        for (unsigned x = 0; x < 640; ++x) {
            const bool backdrop = x >= bx && x < bx + 384 && y >= by && y < by + 192;
            const bool lower = x >= 32 && x < 416 && y >= 208 && y < 384;
            if (!backdrop && !lower) {
                ASSERT_EQ(probe(fight, x, y), black) << x << "," << y;
            }
        }
    }
    // Sorlane's fight has the same scenery.
    game.vorlane.reset();
    game.sorlane.emplace();
    EXPECT_EQ(scene.render().indices, fight.indices);
}

TEST(MainPicture, Stage6BackgroundListAndForeground) {
    Scene scene;
    vp::gameplay::State& game = scene.game();
    install(scene, vt::shared_main_assets().stage5, 5);
    game.ilvane6_active = true;
    game.caddel.snapshot.entrance_mark = 0x19;  // the snapshot the picture reads without a system: index 9
    vp::ilvane6::Background& bg = game.ilvane6_background;
    // Each run starts at an 8-pixel group, the pixel offset / 8, and fills 32 pixels in its
    // colour. (200 × 640 + 632) / 8 = 16079 fills 632..639 of row 200 and 0..23 of row 201. Group
    // 31999 is the page's last, so its run ends after 8 pixels.
    bg.checkerboard.runs = {{(100 * 640 + 64) / 8, 4}, {(200 * 640 + 632) / 8, 6}, {31999, 7}};
    // Colour values are taken mod 16, so 0x14 gives the 4 seen in the squares and across the
    // playfield.
    bg.draws = {{1, 0, 0, 0x14}, {2, 0, 0, 0}, {4, 0, 0, 2}, {3, 0, 0, 0}, {1, 0, 0, 7}, {5, 100, 300, 30}, {6, 0, 0, 0}};
    const vp::Frame frame = scene.render();
    const vp::Bytes& bb = scene.sprites->stage->assets.bb;
    // Squares in the current colour mod 16, then the runs in their own colours, continuing into the next row.
    for (unsigned x = 64; x < 96; ++x) EXPECT_EQ(probe(frame, x, 100), 4);
    for (unsigned x = 632; x < 640; ++x) EXPECT_EQ(probe(frame, x, 200), 6);
    for (unsigned x = 0; x < 24; ++x) EXPECT_EQ(probe(frame, x, 201), 6);
    EXPECT_EQ(probe(frame, 24, 201), probe(frame, 0, 0));  // outside the playfield, beyond the run: black
    for (unsigned x = 632; x < 640; ++x) EXPECT_EQ(probe(frame, x, 399), 7);  // the last run cut at the page's end
    // Entrance blocks of cel 2 in entrance_mark mod 16; the rest of the playfield colour 4.
    unsigned set = 0;
    for (unsigned r = 0; r < 23; ++r) {
        for (unsigned c = 0; c < 24; ++c) {
            const std::size_t at = std::size_t(16 + 16 * r + 2) * 640 + 32 + 16 * c + 2;
            const std::size_t x = at % 640, y = at / 640;
            if (x >= 100 && x < 116 && y >= 300 && y < 316) continue;  // under the particle
            set += bb_set(bb, 2, c, r);
            EXPECT_EQ(frame.indices[at], bb_set(bb, 2, c, r) ? 9 : 4) << c << "," << r;
        }
    }
    EXPECT_GT(set, 0u);
    // The particle: effect cel 2 as a one-colour mask in colour 7 at (100, 300).
    const vp::sprite::Sheet& sheet16 = scene.sprites->sheet16;
    unsigned drawn = 0;
    for (unsigned r = 0; r < 16; ++r)
        for (unsigned c = 0; c < 16; ++c)
            if (sheet16.pixel(2, c, r) != 0) {
                EXPECT_EQ(probe(frame, 100 + c, 300 + r), 7);
                ++drawn;
            }
    EXPECT_GT(drawn, 0u);
    expect_coloured(frame);

    // The foreground: kind 11 ORs 2 under the cel's shape, kind 12 draws nothing.
    using Kind = vp::ilvane6::DrawKind;
    const vp::PatternEntry& e = scene.sprites->patterns[128];
    ASSERT_NE(e.sheet, nullptr);
    game.ilvane6_foreground.draws = {{Kind::shape_begin, 0, 0, 0, 0, 0, 0, 192}, {Kind::overlay_sprite, 200, 40, 128, 0, 0, 0, 0}};
    vp::Bytes expected = frame.indices;
    // The expected page applies the renderer's own raster_sprite to the previous frame's indices,
    // reading and writing through the two lambdas so that ORed pixels see what lies below them.
    vp::ilvane6::raster_sprite(*e.sheet, e.cel, 200, 40, Kind::overlay_sprite,
                               [&](int x, int y) { return expected[std::size_t(y) * 640 + std::size_t(x)]; },
                               [&](int x, int y, std::uint8_t v) { expected[std::size_t(y) * 640 + std::size_t(x)] = v; });
    // The foreground must change something, or the equality below would prove nothing.
    EXPECT_NE(expected, frame.indices);
    EXPECT_EQ(page_difference(scene.render().indices, expected), "equal");

    game.ilvane6_foreground.draws.clear();
    // Entrance cel 16 is past the stage BB. Particle values 27 and 128 are both refused, while 30
    // was accepted above.
    bg.draws = {{4, 0, 0, 16}};
    vt::expect_throw_message<std::runtime_error>([&] { scene.render(); }, "Ilvane6 entrance BB cel outside resource");
    bg.draws = {{5, 0, 0, 27}};
    vt::expect_throw_message<std::runtime_error>([&] { scene.render(); }, "Ilvane6 particle pattern outside PAVO16");
    bg.draws = {{5, 0, 0, 128}};
    vt::expect_throw_message<std::runtime_error>([&] { scene.render(); }, "Ilvane6 particle pattern outside PAVO16");
}

TEST(MainPicture, KesslaLinesAndBitsTarinOrbsAndAfterimage) {
    using Kind = vp::caddel::DrawKind;
    Scene scene;
    vp::gameplay::State& game = scene.game();
    install(scene, vt::shared_main_assets().stage3[1], 3);
    scene.sprites->clean_stage();
    ASSERT_TRUE(scene.sprites->load_dialog_sprites("ST03B21.BBT"));
    scene.sprites->load_dialog_sprites("ST03B22.BBT");
    // clean_stage empties the bank, and the two BBT files fill it to 148 patterns, including 128
    // and 140 used below.
    ASSERT_EQ(scene.sprites->pattern_count, 148u);
    const vp::PatternEntry bit = scene.sprites->patterns[140];  // a 32x32 bit
    const vp::PatternEntry body = scene.sprites->patterns[128];
    game.boss_view = {100, 0, 0};  // the plain tiles
    game.kessla_active = true;
    game.kessla.emplace();
    const vp::Frame base = scene.render();
    game.kessla->draws = {
        {Kind::line, 10, 100, 0, 12, {300, 100}},        // cut at the playfield's left edge
        {Kind::wrap_sprite, 150, 390, 140, 0, {}},       // a bit wrapped over the bottom
        {Kind::flash_wrap_sprite, 250, 200, 140, 0, {}}, // flashing
        {Kind::overlay_sprite, 100, 60, 128, 0, {}},     // the body's afterimage: read | 9
    };
    // The expected page is built in list order from the same primitives: the line, which must
    // begin at x 32, then the wrapped and the flashing bit, then the body's afterimage through
    // Tarin's rasteriser.
    vp::Bytes expected = base.indices;
    const auto read = [&](int x, int y) { return expected[std::size_t(y) * 640 + std::size_t(x)]; };
    const auto write = [&](int x, int y, std::uint8_t v) { expected[std::size_t(y) * 640 + std::size_t(x)] = v; };
    const auto line = vp::kessla::line_pixels({10, 100}, {300, 100});
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.front().x, 32);
    expected = with_points(expected, line, 12);
    vp::kessla::raster_sprite(*bit.sheet, bit.cel, 150, 390, Kind::wrap_sprite, read, write);
    vp::kessla::raster_sprite(*bit.sheet, bit.cel, 250, 200, Kind::flash_wrap_sprite, read, write);
    vp::tarin::raster_sprite(*body.sheet, body.cel, 100, 60, Kind::overlay_sprite, read, write);
    // The sprites must add something beyond the line, or the test would only check the line.
    EXPECT_NE(expected, with_points(base.indices, line, 12));
    EXPECT_EQ(page_difference(scene.render().indices, expected), "equal");

    // Tarin's list: the same line through the uncut ray, its orbs wrapped and its afterimage.
    game.kessla_active = false;
    game.kessla.reset();
    game.tarin_active = true;
    game.tarin.emplace();
    game.tarin->draws = {
        {Kind::line, 10, 100, 0, 12, {300, 100}},
        {Kind::wrap_sprite, 150, 390, 140, 0, {}},
        {Kind::overlay_sprite, 100, 60, 128, 0, {}},
        {Kind::flash_sprite, 300, 300, 140, 0, {}},
    };
    // For Tarin, the line comes from sevrin::ray_pixels with no cut at the playfield edge, and
    // flash_sprite is a plain flashed cel at (300, 300).
    expected = with_points(base.indices, vp::sevrin::ray_pixels({10, 100}, {300, 100}), 12);
    vp::tarin::raster_sprite(*bit.sheet, bit.cel, 150, 390, Kind::wrap_sprite, read, write);
    vp::tarin::raster_sprite(*body.sheet, body.cel, 100, 60, Kind::overlay_sprite, read, write);
    expected = with_cel(expected, *bit.sheet, bit.cel, 300, 300, true);
    EXPECT_EQ(page_difference(scene.render().indices, expected), "equal");
}

TEST(MainPicture, SorlaneWavesItsHalves) {
    using Kind = vp::ilvane5::DrawKind;
    Scene scene;
    vp::gameplay::State& game = scene.game();
    install(scene, vt::shared_main_assets().stage6, 6);
    scene.sprites->clean_stage();
    ASSERT_TRUE(scene.sprites->load_dialog_sprites("ST06.BB2"));
    game.sorlane.emplace();
    // Phase 0 with value 10 and an empty Sorlane list gives the plain tiles as the baseline.
    game.boss_view = {100, 0, 10};
    const vp::Frame base = scene.render();
    const vp::PatternEntry& e = scene.sprites->patterns[128];
    // Pattern 128 at (150, 100), with 40, 0x0008 and 32 passed unchanged to wave::raster. The disc
    // has radius 6 and colour 0x1B, which draws as 11.
    vp::sorlane::Draw wave{vp::sorlane::kWaveSprite, 150, 100, 128, 0, 0, 0, 0, 40, 0x0008, 32};
    vp::sorlane::Draw disc{Kind::disc, 300, 300, 6, 0x1B, 0, 0, 0, 0, 0, 0};
    game.sorlane->draws = {wave, disc};
    vp::Bytes expected = base.indices;
    vp::wave::raster(*e.sheet, e.cel, 150, 100, 40, 0x0008, 32,
                     [&](int x, int y, std::uint8_t v) { expected[std::size_t(y) * 640 + std::size_t(x)] = v; });
    expected = with_points(expected, vp::ilvane5::disc_pixels({300, 300}, 6), 11);
    EXPECT_EQ(page_difference(scene.render().indices, expected), "equal");
}

// Sprite numbers that select nothing stop each list with its own message; the midboss's sprite 3
// is not one of its cels.
TEST(MainPicture, AbsentSpritesStopEveryList) {
    struct Case {
        std::string name;
        std::function<void(vp::gameplay::State&)> set;
        std::string message;
    };
    // Vorlane's and Kessla's lists use Caddel's draw kinds and report with Caddel's message.
    const std::vector<Case> cases = {
        {"Caddel, sprite 2", [](auto& g) { g.caddel_active = true; g.caddel.draws = {{vp::caddel::DrawKind::sprite, 0, 0, 2, 0, {}}}; },
         "Caddel references absent sprite"},
        {"Caddel, empty bank entry", [](auto& g) { g.caddel_active = true; g.caddel.draws = {{vp::caddel::DrawKind::sprite, 0, 0, 250, 0, {}}}; },
         "Caddel references an empty dynamic stage slot"},
        {"Vorlane, sprite 2", [](auto& g) { g.vorlane.emplace(); g.vorlane->draws = {{vp::caddel::DrawKind::sprite, 0, 0, 2, 0, {}}}; },
         "Caddel references absent sprite"},
        {"Kessla, sprite 2", [](auto& g) { g.kessla_active = true; g.kessla.emplace(); g.kessla->draws = {{vp::caddel::DrawKind::wrap_sprite, 0, 0, 2, 0, {}}}; },
         "Caddel references absent sprite"},
        {"stage 5, sprite 2", [](auto& g) { g.ilvane5_active = true; g.ilvane5.emplace(); g.ilvane5->draws = {{vp::ilvane5::DrawKind::sprite, 0, 0, 2, 0, 0, 0, 0}}; },
         "Ilvane5 references absent sprite"},
        {"stage 6, sprite 2", [](auto& g) { g.ilvane6_active = true; g.ilvane6_foreground.draws = {{vp::ilvane6::DrawKind::sprite, 0, 0, 2, 0, 0, 0, 0}}; },
         "Ilvane6 references absent sprite"},
        {"Sorlane, sprite 2", [](auto& g) { g.sorlane.emplace(); g.sorlane->draws = {{vp::sorlane::kWaveSprite, 0, 0, 2, 0, 0, 0, 0, 40, 8, 0}}; },
         "Sorlane references absent sprite"},
        {"midboss, sprite 3", [](auto& g) { g.midboss1.snapshot.active = 1; g.midboss1.draws = {{100, 100, 0, 3, 0}}; },
         "midboss references absent defeat sprite"},
        {"midboss, sprite 256", [](auto& g) { g.midboss1.snapshot.active = 1; g.midboss1.draws = {{100, 100, 0, 256, 0}}; },
         "midboss pattern outside stage bank"},
        {"midboss, empty bank entry", [](auto& g) { g.midboss1.snapshot.active = 1; g.midboss1.draws = {{100, 100, 0, 250, 0}}; },
         "midboss references absent stage sprite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        // Every case gets stage 6 and a backdrop first, so only the bad sprite reference can make
        // the render throw.
        install(scene, vt::shared_main_assets().stage6, 6);
        scene.sprites->load_backdrop(quadrant_backdrop(384, 192));
        c.set(scene.game());
        vt::expect_throw_message<std::runtime_error>([&] { scene.render(); }, c.message);
    }
}

TEST(MainPicture, TarinSpriteNeedsAnIndexPage) {
    Scene scene;
    // The frame's index page is emptied, so the overlay draw has no indices to read and must
    // throw.
    vp::Frame frame = vp::blank_frame(640, 400);
    frame.indices.clear();
    vt::expect_throw_message<std::runtime_error>(
        [&] {
            vp::put_tarin_sprite(frame, scene.sprites->palette_image, scene.sprites->sheet32, 0, 10, 10,
                                 vp::caddel::DrawKind::overlay_sprite);
        },
        "Tarin sprite requires palette indices");
}
