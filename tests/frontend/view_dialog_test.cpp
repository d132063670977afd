/*
 * Tests the dialogue scene the front end opens over a frozen 640x400 picture: the opening
 * animation that grows the two boxes and then starts the script, how each event kind changes the
 * page, text list, sprite banks and sound callback, how dialog_picture turns the page into pixels,
 * and every error message. Rig builds a front end at the start of stage 1 with that stage's
 * script, and StageRig installs another stage's bank and script over it. play() drives a scene to
 * its end by pressing a key at each key wait, so whole synthetic dialogues can be checked for
 * length, shape and the sprite banks they leave for the next fight.
 */
#include "frontend/view_dialog.hpp"

#include "frontend/view_main_picture.hpp"
#include "frontend/view_render.hpp"
#include "support/expect_throw.hpp"
#include "support/front_end_fixture.hpp"
#include "support/synthetic_assets.hpp"
#include "support/synthetic_game.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vp = vesk::portable;
namespace vt = vesk::test;

namespace {

using Playchar = vp::application::Playchar;
using vp::dialog::Event;
using vp::dialog::Script;

// The page value for a pixel the snapshot did not take; dialog_picture shows such a pixel as
// opaque black.
constexpr std::uint8_t kNone = vp::DialogScene::kNoPicture;

// Builds a dialogue event with kind first, then its a, b and c values; the fifth field is always 0
// and the text is empty unless given.
Event event(std::int32_t kind, std::int32_t a = 0, std::int32_t b = 0, std::int32_t c = 0, std::string text = {}) {
    return Event{kind, a, b, c, 0, std::move(text)};
}

// A front end over the synthetic game whose MAIN run stands at the start of stage 1, with the
// stage-1 dialogue text installed and the MAIN screen shown.
struct Rig {
    // Must stay declared before assets, because the constructor builds the assets from dir.path().
    vt::TempDir dir;
    vp::MainAssets assets;
    // Holds a pointer to assets, so it is declared after assets and destroyed before them.
    std::unique_ptr<vp::FrontEnd> front;

    // Starts a normal run with shot type 0, gives it an ordinary gameplay state and loads the
    // stage program. It then installs the character's stage-1 script and sets screen 2, the screen
    // on which render() shows the dialogue picture.
    explicit Rig(Playchar playchar = Playchar::tarin) : assets(vt::front_end_assets(dir.path(), false)) {
        front = vt::front_end(&assets);
        front->application.start_normal(playchar, vp::application::ShotType{0});
        front->game = std::make_unique<vp::gameplay::State>(front->application, vp::gameplay::Mode::ordinary,
                                                            vp::player::LifeState{}, nullptr);
        front->game->load_stage(front->sprites->stage_program);
        front->dialog_script =
            std::make_unique<Script>(front->sprites->stage1_dialogs[static_cast<std::size_t>(playchar)]);
        front->screen = 2;
    }

    // Opens a dialogue that is not a closing one. A null picture makes the front end freeze the
    // live MAIN picture instead.
    vp::DialogScene& begin(const vp::Frame* picture = nullptr) {
        front->begin_dialog(false, picture);
        return *front->dialog;
    }
    // A scene whose script has begun: events may restore from its clean page.
    vp::DialogScene& opened() {
        // Only after kOpeningFrames calls does the scene hold a clean page, so portrait_clear
        // events before then throw std::out_of_range.
        vp::DialogScene& scene = begin();
        for (std::uint32_t call = 0; call < vp::DialogScene::kOpeningFrames; ++call) scene.advance(0);
        return scene;
    }
    vp::MainSprites& sprites() { return *front->sprites; }
};

// An opaque black 640x400 picture without an index page.
vp::Frame black_picture() { return vp::blank_frame(640, 400, false); }

// The page with face image `image` of the sheet drawn at (x, y) as the scene draws it.
vp::Bytes with_face(vp::Bytes page, const vp::CdgSheet& sheet, unsigned image, long long x, long long y) {
    // A face is 128 by 128. Plane 0 is the mask, and planes 1 to 4 give the colour index with
    // plane 1 as the low bit, so planes 1 and 3 set give 1 | 4 = 5. Positions use long long so
    // that x + k cannot overflow, and pixels off the picture are skipped.
    for (std::uint32_t r = 0; r < 128; ++r)
        for (std::uint32_t k = 0; k < 128; ++k) {
            const long long px = x + k;
            const long long py = y + r;
            if (!sheet.bit(image, 0, k, r) || px < 0 || px >= 640 || py < 0 || py >= 400) continue;
            // The mask check in the line above has already skipped every pixel off the picture, so
            // this cast cannot produce an index past the page.
            page[static_cast<std::size_t>(py * 640 + px)] =
                static_cast<std::uint8_t>(sheet.bit(image, 1, k, r) | sheet.bit(image, 2, k, r) << 1 |
                                          sheet.bit(image, 3, k, r) << 2 | sheet.bit(image, 4, k, r) << 3);
        }
    return page;
}

// Row-major index into the 640-wide page, widened to size_t before the multiply.
std::size_t at(int x, int y) { return static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x); }

// Each diagonal takes 12 calls. (48, 192) is on diagonal 0 and is filled by call 12, while (49,
// 192) is on diagonal 1 and is filled on call 13. Three diagonals times 12 calls gives the 36
// calls of the opening.
TEST(DialogScene, OpeningGrowsTheBoxesAndBeginsTheScriptOnThe36thCall) {
    Rig rig;
    vp::DialogScene& scene = rig.begin();
    const vp::Bytes before = scene.page;
    for (int call = 1; call <= 12; ++call) scene.advance(0);
    // Box (48, 192): phases 0..11 fill the diagonal (x + Y - X - y) & 3 == 0 only.
    EXPECT_EQ(scene.page[at(48, 192)], 1);
    EXPECT_EQ(scene.page[at(49, 192)], before[at(49, 192)]);
    scene.advance(0);
    EXPECT_EQ(scene.page[at(49, 192)], 1);
    for (int call = 14; call <= 35; ++call) scene.advance(0);
    EXPECT_EQ(scene.phase, 35u);
    // The script stays idle for the whole opening.
    EXPECT_EQ(rig.front->dialog_script->state, Script::state_idle);
    EXPECT_TRUE(scene.clean_page.empty());

    scene.advance(0);  // the 36th call
    EXPECT_EQ(scene.phase, 36u);
    // The clean page is a copy of the finished boxes; later restorations copy squares back from
    // it.
    EXPECT_EQ(scene.clean_page, scene.page);
    EXPECT_EQ(rig.front->dialog_script->state, Script::state_running);
    // The script starts at full tone.
    EXPECT_EQ(rig.front->dialog_script->tone, 100);
    EXPECT_TRUE(scene.events.empty());
    // Three diagonals in four of both boxes; the fourth and everything outside keep the picture.
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x) {
            bool filled = false;
            // The player box is 320 by 48 at (80, 320) and the other box is the same size at (48,
            // 192). At (48, 192) the expression (x + by - bx - y) & 3 is 0; only the value-3
            // diagonal stays unfilled.
            for (const auto& [bx, by] : {std::pair{48, 192}, std::pair{80, 320}})
                filled = filled || (x >= bx && x < bx + 320 && y >= by && y < by + 48 && ((x + by - bx - y) & 3) <= 2);
            ASSERT_EQ(scene.page[at(x, y)], filled ? 1 : before[at(x, y)]) << x << "," << y;
        }

    // Starting the script on call 36 produces no events until the following call.
    scene.advance(0);  // the script's first events come with the 37th call
    EXPECT_FALSE(scene.events.empty());
    // The phase stops counting once the opening is done.
    EXPECT_EQ(scene.phase, 36u);
}

// The box covers x 32..271 and y 240..287. The text at (271, 287) is inside and is erased. The
// gaiji at (272, 287) is one column outside and the text at (32, 288) is one row outside, so both
// stay. The text at (32, 240) is erased.
TEST(DialogScene, BoxEventErasesTheTextsInsideIts240By48Box) {
    Rig rig;
    vp::DialogScene& scene = rig.begin();
    scene.apply(event(vp::dialog::event_text, 271, 287, 0x82A0));
    scene.apply(event(vp::dialog::event_gaiji, 272, 287, 3));
    scene.apply(event(vp::dialog::event_text, 32, 288, 0x82A2));
    scene.apply(event(vp::dialog::event_text, 32, 240, 0x82A4));
    scene.apply(event(vp::dialog::event_box, 32, 240));
    // Only the event_box erases; the three text events and the gaiji event stay in scene.texts
    // until then.
    ASSERT_EQ(scene.texts.size(), 2u);
    EXPECT_EQ(scene.texts[0].a, 272);
    EXPECT_EQ(scene.texts[1].b, 288);
}

// Player faces are numbered from slot 2, so c = 2 is image 0 and c = 5 is image 3. Boss faces are
// numbered from slot 8, so c = 8, 9 and 10 are images 0, 1 and 2.
TEST(DialogScene, FacesAreNumberedFromTheirSidesFirstSlot) {
    for (const Playchar playchar : {Playchar::tarin, Playchar::kessla}) {
        Rig rig(playchar);
        vp::DialogScene& scene = rig.begin();
        const vp::CdgSheet& player = rig.sprites().stage1_faces[static_cast<std::size_t>(playchar)];
        vp::Bytes expected = with_face(scene.page, player, 0, 32, 240);
        scene.apply(event(vp::dialog::event_portrait, 32, 240, 2));
        EXPECT_EQ(scene.page, expected);
        expected = with_face(expected, player, 3, 32, 240);
        scene.apply(event(vp::dialog::event_portrait, 32, 240, 5));
        EXPECT_EQ(scene.page, expected);
        // Faces on the player's side alone never make the boss portrait visible.
        EXPECT_FALSE(scene.boss_portrait_visible());

        // The boss side: the stage-1 portrait while no stage is installed.
        expected = with_face(expected, rig.sprites().stage1_portrait, 0, 288, 112);
        scene.apply(event(vp::dialog::event_portrait, 288, 112, 8));
        EXPECT_EQ(scene.page, expected);
        // Faces land anywhere but x 32 on the boss side, and are clipped to the picture.
        expected = with_face(expected, rig.sprites().stage1_portrait, 1, -64, 330);
        // At x -64 only the face's right half, columns 64..127, lands on the picture; rows below
        // 400 are dropped.
        scene.apply(event(vp::dialog::event_portrait, -64, 330, 9));
        EXPECT_EQ(scene.page, expected);
        // A loaded sheet replaces the stage's.
        rig.sprites().load_faces(rig.assets.bss7_bss8[0]);
        expected = with_face(expected, rig.sprites().loaded_faces->sheet(), 2, 500, 0);
        scene.apply(event(vp::dialog::event_portrait, 500, 0, 10));
        EXPECT_EQ(scene.page, expected);
    }
}

TEST(DialogScene, PositionsFarOutsideNeverWrapIntoThePicture) {
    Rig rig;
    // The scene is opened first so that the portrait_clear loop below fails on its bounds, not on
    // a missing clean page.
    vp::DialogScene& scene = rig.opened();
    const vp::Bytes before = scene.page;
    // 6,710,887 x 640 is 2^32 + 384: in 32 bits these rows would land in the picture's first row.
    constexpr std::int32_t kWrapRow = 6'710'887;
    // Near INT32_MAX and INT32_MIN, x + k would overflow 32-bit arithmetic. A face at -128 ends at
    // column -1 and one at 640 starts past the last column, so none of these positions may change
    // the page.
    for (const auto& [x, y] : {std::pair{32, kWrapRow}, std::pair{INT32_MAX - 5, 0}, std::pair{INT32_MIN, 0},
                              std::pair{288, INT32_MIN}, std::pair{-128, 0}, std::pair{640, 0}}) {
        scene.apply(event(vp::dialog::event_portrait, x, y, x == 32 ? 2 : 8));
        EXPECT_EQ(scene.page, before) << x << "," << y;
    }
    // The sprite cel is 32 wide, so x = -32 ends at column -1.
    for (const std::int32_t x : {INT32_MAX - 5, INT32_MIN, -32, 640}) {
        scene.apply(event(vp::dialog::event_sprite, x, 0, 128));
        EXPECT_EQ(scene.page, before) << x;
    }
    // Restoration is not clipped: the 128x128 square must lie inside the picture or it throws. (0,
    // 273) would reach row 401 and (-1, 0) starts left of column 0, while (512, 272) fits exactly,
    // as checked at the end of the next test.
    for (const auto& [x, y] : {std::pair{0, kWrapRow}, std::pair{-1, 0}, std::pair{0, 273}, std::pair{INT32_MAX, 0},
                              std::pair{0, INT32_MIN}}) {
        EXPECT_THROW(scene.apply(event(vp::dialog::event_portrait_clear, x, y)), std::out_of_range) << x << "," << y;
    }
}

TEST(DialogScene, SpritesWrapFromTheBottomEdgeToTheTop) {
    Rig rig;
    vp::DialogScene& scene = rig.begin();
    // Pattern 128 is the first entry of the stage bank that dialogue sprites draw from.
    const vp::PatternEntry entry = rig.sprites().patterns[128];
    ASSERT_EQ(entry.sheet->height, 32u);
    vp::Bytes expected = scene.page;
    for (std::uint32_t r = 0; r < 32; ++r)
        for (std::uint32_t k = 0; k < 32; ++k) {
            const std::uint8_t v = entry.sheet->pixel(entry.cel, k, r);
            // Pixel value 0 is transparent. Rows wrap modulo 400 but columns do not, so starting
            // at row 390 the cel's rows 0..9 fill picture rows 390..399 and the rest continue from
            // row 0.
            if (v != 0) expected[at(100 + static_cast<int>(k), static_cast<int>((390 + r) % 400))] = v;
        }
    const vp::Bytes before = scene.page;
    scene.apply(event(vp::dialog::event_sprite, 100, 390, 128));
    EXPECT_EQ(scene.page, expected);
    // Rows 0..21 hold the cel's rows 10..31: its centre row 16 is row 6.
    EXPECT_NE(scene.page[at(116, 6)], before[at(116, 6)]);
    EXPECT_EQ(scene.page[at(116, 6)], entry.sheet->pixel(entry.cel, 16, 16));
    // The cel's last row, 31, lands on row 21, so row 22 keeps the picture.
    for (int x = 100; x < 132; ++x) EXPECT_EQ(scene.page[at(x, 22)], before[at(x, 22)]) << x;

    // A row above the picture stays outside: the remainder keeps the dividend's sign.
    const vp::Bytes drawn = scene.page;
    // The cel spans rows -40..-9, all above the picture.
    scene.apply(event(vp::dialog::event_sprite, 300, -40, 128));
    EXPECT_EQ(scene.page, drawn);
}

// The playfield runs from x 32 to 415 and y 16 to 383. Black pixels inside it become the black
// index, black pixels outside it become kNone, and any other colour becomes its palette index
// wherever it lies.
TEST(DialogScene, SnapshotTakesBlackOnlyInsideThePlayfield) {
    Rig rig;
    const std::array<std::uint32_t, 16> colours = vp::palette_colors(rig.sprites().palette());
    ASSERT_EQ(colours[0], 0xFF000000u);
    // The first palette index whose colour is opaque black; the assertion above makes that index
    // 0.
    const auto black = static_cast<std::uint8_t>(std::find(colours.begin(), colours.end(), 0xFF000000u) - colours.begin());
    vp::Frame picture = black_picture();
    picture.pixels[at(500, 20)] = colours[5];
    vp::DialogScene& scene = rig.begin(&picture);
    EXPECT_EQ(scene.page[at(0, 0)], kNone);
    EXPECT_EQ(scene.page[at(31, 100)], kNone);
    EXPECT_EQ(scene.page[at(32, 16)], black);
    EXPECT_EQ(scene.page[at(415, 383)], black);
    EXPECT_EQ(scene.page[at(416, 383)], kNone);
    // (500, 20) lies outside the playfield but is not black, so its index 5 is taken.
    EXPECT_EQ(scene.page[at(500, 20)], 5);

    // A picture with an index page gives its indices; the live MAIN picture is taken without one.
    vp::DialogScene& live = rig.begin();
    // The live MAIN frame comes with an index page, and the scene copies those indices rather than
    // matching colours.
    const vp::Frame frozen = rig.front->render_live_main(std::nullopt);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x) {
            const bool taken = frozen.pixels[at(x, y)] != 0xFF000000u || (x >= 32 && x <= 415 && y >= 16 && y <= 383);
            ASSERT_EQ(live.page[at(x, y)], taken ? frozen.indices[at(x, y)] : kNone) << x << "," << y;
        }
    // begin(false) leaves the front end's closing flag off.
    EXPECT_FALSE(rig.front->closing_dialog);
}

TEST(DialogScene, EveryMessageHasAnEventOrStateThatCausesIt) {
    struct Case {
        const char* message;
        std::function<void(Rig&, vp::DialogScene&)> cause;
        // Set for the sheet-geometry failures, which throw std::invalid_argument; every other case
        // throws std::runtime_error.
        bool invalid_argument = false;
    };
    // Boss-side faces at row 112; x = 32 selects the player side, as in the position test above.
    const auto face = [](std::int32_t x, std::int32_t c) {
        return [=](Rig&, vp::DialogScene& s) { s.apply(event(vp::dialog::event_portrait, x, 112, c)); };
    };
    const auto sprite = [](std::int32_t c) {
        return [=](Rig&, vp::DialogScene& s) { s.apply(event(vp::dialog::event_sprite, 0, 0, c)); };
    };
    const auto release = [](std::int32_t slot) {
        return [=](Rig&, vp::DialogScene& s) { s.apply(event(vp::dialog::event_release_slot, slot)); };
    };
    // Player faces start at slot 2 and boss faces at slot 8, so c = 1 lies before the player's
    // first slot; 6, 12 and INT32_MIN are also refused. Sprites 127 and 256 fall outside the stage
    // bank, sprite 152 lies inside it but has no pattern, and slots 32 and -1 are refused both as
    // events and as Extra resource-list entries.
    const std::vector<Case> cases = {
        {"dialog references absent portrait", face(32, 6)},
        {"dialog references absent portrait", face(32, 1)},
        {"dialog references absent portrait", face(288, 12)},
        {"dialog references absent portrait", face(288, INT32_MIN)},
        {"released CDG handle used",
         [](Rig& r, vp::DialogScene& s) {
             r.sprites().released[3] = true;
             s.apply(event(vp::dialog::event_portrait, 32, 240, 3));
         }},
        {"released CDG handle used",
         [](Rig& r, vp::DialogScene& s) {
             r.sprites().released[9] = true;
             s.apply(event(vp::dialog::event_portrait, 288, 112, 9));
         }},
        {"CD2 pixel outside image",
         [](Rig& r, vp::DialogScene& s) {
             // A 64x64 sheet is smaller than the 128x128 area a face covers.
             r.sprites().load_faces(vt::synthetic_cdg("SMALL", 64, 64, 1, 4));
             s.apply(event(vp::dialog::event_portrait, 288, 112, 8));
         },
         true},
        {"CD2 pixel outside image",
         [](Rig& r, vp::DialogScene& s) {
             r.sprites().load_faces(vt::synthetic_cdg("OPAQUE", 128, 128, 0, 4));
             s.apply(event(vp::dialog::event_portrait, 288, 112, 8));
         },
         true},
        {"dialog sprite is outside the current stage bank", sprite(127)},
        {"dialog sprite is outside the current stage bank", sprite(256)},
        {"dialog sprite is outside the current stage bank", sprite(-1)},
        {"dialog references absent sprite", sprite(152)},
        {"invalid CDG release slot", release(32)},
        {"invalid CDG release slot", release(-1)},
        {"invalid CDG release slot",
         [](Rig& r, vp::DialogScene&) { r.front->apply_extra_dialog_resources({{0, 32, {}}}); }},
        {"dialog references absent sprite file",
         [](Rig&, vp::DialogScene& s) { s.apply(event(vp::dialog::event_load_sprites, 0, 0, 0, "ST09.BB1")); }},
        {"Dialog requires --font-bmp FILE or a local FREECG98.bmp",
         [](Rig& r, vp::DialogScene&) {
             // An empty Font makes begin_dialog refuse to start.
             r.sprites().font = vp::dialog::Font{};
             const vp::Frame picture = black_picture();
             r.front->begin_dialog(false, &picture);
         }},
        {"dialog snapshot pixel is outside the active palette",
         [](Rig& r, vp::DialogScene&) {
             vp::Frame picture = black_picture();
             // A colour that is not in the 16-entry palette cannot be mapped to a page index.
             picture.pixels[at(600, 5)] = 0xFF123456u;
             r.front->begin_dialog(false, &picture);
         }},
        {"Ilvane5 bad dialogue missing",
         [](Rig& r, vp::DialogScene&) {
             // Stage index 4 with Ilvane5 active on difficulty 0 is the case in which a closing
             // dialogue switches to the character's dialogs_b text; it is emptied here.
             r.front->game->stage = 4;
             r.front->game->ilvane5_active = true;
             r.front->game->difficulty = 0;
             r.assets.stage4.dialogs_b[0].clear();
             const vp::Frame picture = black_picture();
             r.front->begin_dialog(true, &picture);
         }},
    };
    // Each case gets a fresh Rig, so a throw in one leaves no state for the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Rig rig;
        vp::DialogScene& scene = rig.begin();
        if (c.invalid_argument)
            vt::expect_throw_message<std::invalid_argument>([&] { c.cause(rig, scene); }, c.message);
        else
            vt::expect_throw_message<std::runtime_error>([&] { c.cause(rig, scene); }, c.message);
    }

    // The standard library's bounds failures: a restoration before the script began (no clean
    // page yet) or reaching past it, and a gaiji beyond the font.
    Rig rig;
    vp::DialogScene& scene = rig.begin();
    // No clean page yet, so the restoration reads from an empty buffer.
    EXPECT_THROW(scene.apply(event(vp::dialog::event_portrait_clear, 32, 240)), std::out_of_range);
    for (std::uint32_t call = 0; call < vp::DialogScene::kOpeningFrames; ++call) scene.advance(0);
    EXPECT_NO_THROW(scene.apply(event(vp::dialog::event_portrait_clear, 512, 272)));
    EXPECT_THROW(scene.apply(event(vp::dialog::event_portrait_clear, 513, 272)), std::out_of_range);
    // Gaiji 255 is the last glyph that dialog_picture still draws.
    scene.apply(event(vp::dialog::event_gaiji, 0, 0, 255));
    EXPECT_NO_THROW(vp::dialog_picture(scene, nullptr, 0, false));
    // The font header is 32 bytes and each glyph 32, so this size ends before glyph 255's data.
    rig.sprites().gaiji_font.resize(32 + 32 * 255);
    EXPECT_THROW(vp::dialog_picture(scene, nullptr, 0, false), std::out_of_range);
}

// Restoring the 128x128 squares at both face positions copies back exactly the pixels the two
// faces covered.
TEST(DialogScene, RestorationPutsTheCleanSquareBackInsideThePicture) {
    Rig rig;
    vp::DialogScene& scene = rig.opened();
    scene.apply(event(vp::dialog::event_portrait, 32, 240, 2));
    scene.apply(event(vp::dialog::event_portrait, 288, 112, 8));
    EXPECT_NE(scene.page, scene.clean_page);
    scene.apply(event(vp::dialog::event_portrait_clear, 32, 240));
    scene.apply(event(vp::dialog::event_portrait_clear, 288, 112));
    EXPECT_EQ(scene.page, scene.clean_page);
}

// The answer comes from the scene's event list rather than from the page, so a boss face counts
// even after it has been erased.
TEST(DialogScene, BossPortraitVisibleOnceTheScriptShowedABossFace) {
    Rig rig;
    vp::DialogScene& scene = rig.begin();
    scene.events = {event(vp::dialog::event_portrait, 32, 240, 2), event(vp::dialog::event_portrait_clear, 288, 112)};
    EXPECT_FALSE(scene.boss_portrait_visible());
    // Erased by a later restoration, it still was shown.
    scene.events.insert(scene.events.begin() + 1, event(vp::dialog::event_portrait, 288, 112, 8));
    EXPECT_TRUE(scene.boss_portrait_visible());
}

TEST(DialogScene, BankEventsCleanLoadAndRelease) {
    Rig rig;
    vp::DialogScene& scene = rig.begin();
    const std::array<std::uint8_t, 3> flash = rig.front->game->lifecycle.life.flash_rgb;
    // Cleaning the entries from 128 up to 256 leaves only the 128 entries below the stage bank.
    scene.apply(event(vp::dialog::event_clean_sprites, 128, 256));
    EXPECT_EQ(rig.sprites().pattern_count, 128u);
    // The lower-case .bb2 file carries no palette, so the flash colour stays.
    scene.apply(event(vp::dialog::event_load_sprites, 0, 0, 0, "st00.bb2"));  // no palette
    EXPECT_EQ(rig.front->game->lifecycle.life.flash_rgb, flash);
    scene.apply(event(vp::dialog::event_load_sprites, 0, 0, 0, "ST00.BB1"));
    // The BB1 file adds 12 patterns, numbered 128 to 139.
    EXPECT_EQ(rig.sprites().pattern_count, 140u);
    const std::array<std::uint8_t, 48>& palette = rig.sprites().palette();
    // Loading sets the flash colour to palette colour 14, whose RGB bytes sit at 14 * 3 = 42..44.
    EXPECT_EQ(rig.front->game->lifecycle.life.flash_rgb, (std::array<std::uint8_t, 3>{palette[42], palette[43], palette[44]}));
    scene.apply(event(vp::dialog::event_release_slot, 31));
    EXPECT_TRUE(rig.sprites().released[31]);
    // Sprites of the loaded sheets draw; kinds 9 to 12 and above 15 change nothing.
    const vp::Bytes before = scene.page;
    for (const std::int32_t kind : {9, 10, 11, 12, 16, 17, 18, -1}) scene.apply(event(kind, 100, 100, 128));
    EXPECT_EQ(scene.page, before);
    // 139 is the last of the twelve new patterns.
    scene.apply(event(vp::dialog::event_sprite, 100, 100, 139));
    EXPECT_NE(scene.page, before);
}

TEST(DialogScene, SoundRequestsGoToTheCallbackOrAreDropped) {
    Rig rig;
    vp::DialogScene& scene = rig.begin();
    // The front end's callback without a sound runtime drops them.
    ASSERT_EQ(rig.front->runtime, nullptr);
    scene.apply(event(vp::dialog::event_sound, 7));
    std::vector<vp::sound::Action> actions;
    scene.on_sound = [&](const vp::sound::Action& action) { actions.push_back(action); };
    scene.apply(event(vp::dialog::event_music_load, 0x10600, 0, 0, "ST01"));
    scene.apply(event(vp::dialog::event_music, 256));
    scene.apply(event(vp::dialog::event_sound, 7));
    // 0x10600 arrives as 0x0600, with the bit above the low 16 gone. Music requests become command
    // actions and sound requests become replay actions.
    const std::vector<vp::sound::Action> expected = {{vp::sound::Action::load, 0x0600, "ST01"},
                                                     {vp::sound::Action::command, 256, ""},
                                                     {vp::sound::Action::replay, 7, ""}};
    EXPECT_EQ(actions, expected);
    scene.on_sound = nullptr;
    // A null callback must also be tolerated.
    EXPECT_NO_THROW(scene.apply(event(vp::dialog::event_sound, 7)));
}

TEST(DialogScene, PictureShowsThePageAtTheScriptsToneWithWhiteGlyphs) {
    Rig rig;
    vp::DialogScene& scene = rig.opened();
    std::fill(scene.page.begin(), scene.page.end(), kNone);
    scene.page[at(10, 10)] = 3;
    scene.page[at(20, 10)] = 0;
    // The picture uses the palette as shown at the script's tone, here 50.
    rig.front->dialog_script->tone = 50;
    const std::array<std::uint32_t, 16> colours =
        vp::palette_colors(vp::pc98_palette::shown_palette(rig.sprites().palette(), 50));

    // A character at the right edge is clipped; one left of the picture draws its visible half.
    const std::uint16_t code = 0x889F;
    const vp::Bytes& gaiji = rig.sprites().gaiji_font;
    // The gaiji file holds a 32-byte header whose bytes 28 and 29 give the length of an extension
    // block, stored little-endian, that sits before the glyphs.
    const std::size_t extension = gaiji[28] + 256u * gaiji[29];
    const auto gaiji_row = [&](int glyph, std::uint32_t r) {
        // Each glyph takes 32 bytes: 16 rows of 2 bytes, high byte first, with bit 15 as the
        // leftmost column.
        const std::size_t row = 32 + extension + 32 * std::size_t(glyph) + 2 * r;
        return unsigned(gaiji[row] << 8 | gaiji[row + 1]);
    };
    int glyph = 0;
    while (glyph < 255 && gaiji_row(glyph, 8) == 0) ++glyph;
    scene.texts = {event(vp::dialog::event_text, 632, 390, code), event(vp::dialog::event_text, -8, 100, code),
                   event(vp::dialog::event_gaiji, 200, 200, glyph), event(vp::dialog::event_gaiji, 300, 200, 256)};
    const vp::Frame picture = vp::dialog_picture(scene, nullptr, 0, false);
    // The dialogue picture carries plain pixels with no index page, palette or colours.
    EXPECT_TRUE(picture.indices.empty());
    EXPECT_FALSE(picture.palette.has_value());
    EXPECT_FALSE(picture.colors.has_value());
    EXPECT_EQ(picture.pixels[at(10, 10)], colours[3]);
    EXPECT_EQ(picture.pixels[at(20, 10)], colours[0]);
    EXPECT_EQ(picture.pixels[at(30, 10)], 0xFF000000u);

    const vp::dialog::Font& font = rig.sprites().font;
    int glyph_pixels = 0;
    for (std::uint32_t r = 0; r < 16; ++r)
        for (std::uint32_t k = 0; k < 16; ++k) {
            if (!font.pixel(code, k, r)) continue;
            ++glyph_pixels;
            // The glyph at (632, 390) keeps only its columns 0..7 and rows 0..9.
            if (632 + k <= 639 && 390 + r <= 399) {
                EXPECT_EQ(picture.pixels[at(632 + int(k), 390 + int(r))], 0xFFFFFFFFu);
            }
            // At x -8, glyph column k lands on picture column k - 8, so only columns 8..15 appear.
            if (k >= 8) {
                EXPECT_EQ(picture.pixels[at(int(k) - 8, 100 + int(r))], 0xFFFFFFFFu);
            }
        }
    EXPECT_GT(glyph_pixels, 0);
    // A gaiji from the game's BFNT font; gaiji 256 is not drawn.
    int gaiji_pixels = 0;
    for (std::uint32_t r = 0; r < 16; ++r) {
        const unsigned bits = gaiji_row(glyph, r);
        for (std::uint32_t k = 0; k < 16; ++k) {
            const bool set = (bits >> (15 - k)) & 1u;
            gaiji_pixels += set;
            EXPECT_EQ(picture.pixels[at(200 + int(k), 200 + int(r))] == 0xFFFFFFFFu, set) << k << "," << r;
            EXPECT_EQ(picture.pixels[at(300 + int(k), 200 + int(r))], 0xFF000000u);
        }
    }
    EXPECT_GT(gaiji_pixels, 0);

    // Screen 2 shows the dialogue picture with the MAIN text plane over it.
    const bool blink = (rig.front->text_refreshes & 0x60) != 0;
    EXPECT_EQ(rig.front->render(), vp::dialog_picture(scene, rig.front->game.get(), 0, blink));
    vp::Frame with_text = picture;
    vp::put_main_text(with_text, rig.sprites(), *rig.front->game, 0, blink);
    EXPECT_EQ(rig.front->render(), with_text);

    // A page byte beyond the 16 colours (and not 0xFF) has no colour.
    scene.page[at(10, 10)] = 16;
    EXPECT_THROW(vp::dialog_picture(scene, nullptr, 0, false), std::out_of_range);
}

// With stage index 4 and Ilvane5 active, only a closing dialogue on difficulty 0 replaces the
// stage script with the character's dialogs_b text. An opening dialogue, or a closing one on
// difficulty 1, keeps the installed script.
TEST(DialogScene, EasyStage5ClosingDialogueRunsTheCharactersOwnText) {
    for (const Playchar playchar : {Playchar::tarin, Playchar::kessla}) {
        Rig rig(playchar);
        vp::gameplay::State& game = *rig.front->game;
        game.stage = 4;
        game.ilvane5_active = true;
        const vp::Frame picture = black_picture();
        const Script* stage_script = rig.front->dialog_script.get();
        for (const auto& [closing, difficulty] : {std::pair{false, 0}, std::pair{true, 1}}) {
            game.difficulty = static_cast<std::uint8_t>(difficulty);
            rig.front->begin_dialog(closing, &picture);
            EXPECT_EQ(rig.front->dialog_script.get(), stage_script);
            EXPECT_EQ(rig.front->closing_dialog, closing);
        }
        game.difficulty = 0;
        rig.front->begin_dialog(true, &picture);
        EXPECT_TRUE(rig.front->closing_dialog);
        EXPECT_EQ(rig.front->dialog_script->bytes, rig.assets.stage4.dialogs_b[static_cast<std::size_t>(playchar)]);
        // The new scene runs the script the front end now holds.
        EXPECT_EQ(rig.front->dialog->script, rig.front->dialog_script.get());
    }
}

// The Extra start list releases CDG slot 0, which the MAIN picture refuses while the bomb runs:
// the frozen picture is taken first, so a dialogue that opens during a bomb still begins.
TEST(ExtraDialogResources, TheFrozenPictureIsTakenBeforeSlotZeroIsReleased) {
    Rig rig;
    // Main stage 6, together with the bomb flag below, sets up the case the comment above
    // describes.
    rig.front->main_stage = 6;
    rig.front->game->bomb_view.bombing = true;
    // Rendered before the dialogue opens, while slot 0 is still in use.
    const vp::Frame expected = rig.front->render_live_main(std::nullopt);
    ASSERT_NO_THROW(rig.front->begin_dialog(false, nullptr));
    EXPECT_TRUE(rig.sprites().released[0]);
    // The page holds the indices of the frame taken before the release.
    EXPECT_EQ(rig.front->dialog->page[at(100, 100)], expected.indices[at(100, 100)]);
    vt::expect_throw_message<std::runtime_error>([&] { rig.front->render_live_main(std::nullopt); },
                                                 "released CDG handle used");
}

TEST(ExtraDialogResources, BeginAndFinishListsChangeTheSlotsAndFaces) {
    // Every slot is released before the dialogue opens, so the slots the begin list re-opens show
    // up as false.
    Rig rig(Playchar::kessla);
    rig.front->main_stage = 6;
    const vp::Frame picture = black_picture();
    rig.sprites().released.fill(true);
    rig.front->begin_dialog(false, &picture);
    vp::extra_dialog::Resources lists;
    // A separate Resources object gives the lists the front end is expected to have applied.
    std::vector<vp::extra_dialog::Resource> applied = lists.begin(1);
    EXPECT_EQ(rig.front->extra_dialog_resources.applied, applied);
    EXPECT_TRUE(rig.sprites().released[0]);
    for (std::size_t slot = 2; slot <= 7; ++slot) EXPECT_FALSE(rig.sprites().released[slot]) << slot;
    EXPECT_TRUE(rig.sprites().released[8]);

    // The first end: faces 2 to 10 released, the first Extra boss's three faces in slots 8 to 10.
    rig.front->finish_extra_dialog_resources();
    const std::vector<vp::extra_dialog::Resource> first = lists.finish(1);
    applied.insert(applied.end(), first.begin(), first.end());
    EXPECT_EQ(rig.front->extra_dialog_resources.applied, applied);
    EXPECT_EQ(rig.front->extra_dialog_resources.resources.count, 1);
    EXPECT_EQ(rig.front->bank_facts().extra_dialogs_finished, 1);
    // The first finish loads the first Extra boss's face file.
    ASSERT_NE(rig.sprites().loaded_faces, nullptr);
    EXPECT_EQ(rig.sprites().loaded_faces->bytes(), rig.assets.bss7_bss8[0]);
    EXPECT_EQ(rig.sprites().boss_faces().count, 3u);
    EXPECT_FALSE(rig.sprites().released[0]);  // the picture record re-opens slot 0
    for (std::size_t slot = 2; slot <= 7; ++slot) EXPECT_TRUE(rig.sprites().released[slot]) << slot;
    for (std::size_t slot = 8; slot <= 10; ++slot) EXPECT_FALSE(rig.sprites().released[slot]) << slot;
    EXPECT_TRUE(rig.sprites().released[11]);

    // The second end: the second boss's one face.
    rig.front->finish_extra_dialog_resources();
    EXPECT_EQ(rig.sprites().loaded_faces->bytes(), rig.assets.bss7_bss8[1]);
    EXPECT_FALSE(rig.sprites().released[8]);
    EXPECT_TRUE(rig.sprites().released[9]);
    EXPECT_TRUE(rig.sprites().released[10]);
    EXPECT_EQ(rig.front->bank_facts().extra_dialogs_finished, 2);

    // Only the exact lower-case name selects the first boss's faces.
    rig.front->apply_extra_dialog_resources({{1, 8, "BSS7.CD2"}});
    EXPECT_EQ(rig.sprites().loaded_faces->bytes(), rig.assets.bss7_bss8[1]);
    rig.front->apply_extra_dialog_resources({{1, 8, "bss7.cd2"}});
    EXPECT_EQ(rig.sprites().loaded_faces->bytes(), rig.assets.bss7_bss8[0]);
    // The last two entries are the single-resource lists applied just above.
    EXPECT_EQ(rig.front->extra_dialog_resources.applied.size(), 2u + 11u + 11u + 2u);
}

// --- The synthetic game's dialogues on the scene ---

// What a reader saw at one key wait.
struct KeyWait {
    // Row 320 is the top of the player's box, which spans rows 320..367.
    bool player_text = false;  // a glyph in the player's box (row 320 on)
    bool boss_portrait = false;
};

// How many refreshes a play() run took and what was seen at each key wait.
struct Played {
    std::uint32_t refreshes = 0;
    std::vector<KeyWait> waits;
};

// Plays the scene to its end, pressing a key on the first refresh of each key-press wait.
Played play(vp::DialogScene& scene) {
    Played played;
    while (!scene.ended() && played.refreshes < 5000) {
        const std::uint16_t key = scene.script->state == Script::state_key_press ? 0x20 : 0;
        const std::size_t seen = scene.events.size();
        scene.advance(key);
        ++played.refreshes;
        for (std::size_t i = seen; i < scene.events.size(); ++i) {
            if (scene.events[i].kind != vp::dialog::event_key_wait) continue;
            KeyWait wait;
            for (const Event& text : scene.texts) wait.player_text = wait.player_text || text.b >= 320;
            wait.boss_portrait = scene.boss_portrait_visible();
            played.waits.push_back(wait);
        }
    }
    return played;
}

// Every dialogue lasts at least 110 refreshes, shows the player's text at a key wait before any
// boss face, and the boss's face at two later key waits.
void expect_shaped(const Played& played) {
    EXPECT_GE(played.refreshes, 110u);
    EXPECT_LT(played.refreshes, 5000u);
    ASSERT_GE(played.waits.size(), 3u);
    EXPECT_TRUE(played.waits[0].player_text);
    EXPECT_FALSE(played.waits[0].boss_portrait);
    int with_boss = 0;
    for (const KeyWait& wait : played.waits) with_boss += wait.boss_portrait;
    EXPECT_GE(with_boss, 2);
}

// A front end whose banks hold stage index `stage` (as the MAIN step installs it) with that
// stage's dialogue text, frozen on a black picture.
struct StageRig {
    Rig rig;
    vp::Frame picture = black_picture();

    // Stage index 0 keeps Rig's stage-1 setup. The bundle is a copy, so borrowing stage 4's bk_cdg
    // for stage index 5 leaves the shared assets untouched. Stage index 3 has one bundle per
    // character.
    StageRig(std::uint8_t stage, Playchar playchar) : rig(playchar) {
        vp::FrontEnd& front = *rig.front;
        const auto c = static_cast<std::size_t>(playchar);
        if (stage > 0) {
            const vp::MainAssets& a = rig.assets;
            vp::StageAssets bundle = stage == 1 ? a.stage1
                                     : stage == 2 ? a.stage2
                                     : stage == 3 ? a.stage3[c]
                                     : stage == 4 ? a.stage4
                                     : stage == 5 ? a.stage5
                                                  : a.stage6;
            if (stage == 5) bundle.bk_cdg = a.stage4.bk_cdg;
            front.sprites->install_stage(std::make_unique<vp::StageSprites>(bundle, stage));
            front.dialog_script = std::make_unique<Script>(bundle.dialogs[c]);
            front.main_stage = stage;
        }
    }

    // Opens a dialogue on the black picture and plays it to its end.
    Played dialogue(bool closing = false) {
        rig.front->begin_dialog(closing, &picture);
        return play(*rig.front->dialog);
    }
    vp::MainSprites& sprites() { return rig.sprites(); }
};

// True when the pattern entry points at a sheet of `count` cels, each w by h.
bool entry_sheet(const vp::MainSprites& s, std::uint32_t entry, std::uint32_t count, std::uint32_t w, std::uint32_t h) {
    const vp::sprite::Sheet* sheet = s.patterns[entry].sheet;
    return sheet != nullptr && sheet->count == count && sheet->width == w && sheet->height == h;
}

TEST(SyntheticDialogues, BossDialoguesLeaveEachFightsBankAndLastLongEnough) {
    for (const Playchar playchar : {Playchar::tarin, Playchar::kessla}) {
        const auto c = static_cast<int>(playchar);
        // Covers stage indices 0 to 5, which are stages 1 to 6.
        for (std::uint8_t stage = 0; stage <= 5; ++stage) {
            SCOPED_TRACE("stage index " + std::to_string(stage) + " character " + std::to_string(c));
            StageRig r(stage, playchar);
            // Recorded before the dialogue, so stage index 1 can check that its dialogue loaded no
            // sheets.
            const std::uint32_t installed = r.sprites().pattern_count;
            if (stage == 5) r.sprites().released[31] = true;  // as the MAIN step does
            expect_shaped(r.dialogue());
            const vp::MainSprites& s = r.sprites();
            const vp::BankFacts facts = r.rig.front->bank_facts();
            switch (stage) {
            case 0:
                EXPECT_EQ(s.pattern_count, 140u);
                EXPECT_TRUE(entry_sheet(s, 128, 4, 32, 48));
                EXPECT_TRUE(entry_sheet(s, 132, 8, 64, 80));
                break;
            case 1:
                EXPECT_EQ(s.pattern_count, installed);
                EXPECT_EQ(s.pattern_count, 162u);
                EXPECT_TRUE(s.dialog_sheets.empty());
                break;
            case 2:
                EXPECT_EQ(s.pattern_count, 146u);
                EXPECT_TRUE(entry_sheet(s, 128, 6, 32, 32));
                EXPECT_TRUE(entry_sheet(s, 134, 12, 64, 64));
                break;
            case 3:
                // Stage index 3 leaves a different bank and portrait count for each character.
                EXPECT_EQ(s.pattern_count, c == 0 ? 140u : 148u);
                EXPECT_TRUE(vp::stage4_battle_resources_valid(s, facts));
                EXPECT_EQ(s.stage->portrait.count, c == 0 ? 4u : 3u);
                break;
            case 4:
                EXPECT_EQ(s.pattern_count, 137u);
                EXPECT_TRUE(vp::stage5_battle_resources_valid(s, facts));
                break;
            default:
                EXPECT_EQ(s.pattern_count, 190u);
                EXPECT_TRUE(vp::stage6_battle_resources_valid(s, facts));
                break;
            }
            if (stage == 5) continue;  // the last fight ends the game without a closing dialogue
            // The closing dialogue must leave the fight bank exactly as the opening one left it.
            const std::uint32_t fight_bank = s.pattern_count;
            expect_shaped(r.dialogue(true));
            EXPECT_EQ(r.sprites().pattern_count, fight_bank);
        }
        // The Easy closing text of the stage-5 fight.
        StageRig r(4, playchar);
        r.rig.front->game->stage = 4;
        r.rig.front->game->ilvane5_active = true;
        r.rig.front->game->difficulty = 0;
        expect_shaped(r.dialogue(true));
        EXPECT_EQ(r.rig.front->dialog_script->bytes, r.rig.assets.stage4.dialogs_b[static_cast<std::size_t>(c)]);
    }
}

// A dialogue that leaves its fight's bank wrong stops the MAIN step before the fight starts, with
// the fight's own message; so does a final Extra dialogue reached before the resource lists of
// the two earlier ones were finished.
TEST(SyntheticDialogues, TheStepRefusesAFightBankTheDialogueLeftWrong) {
    struct Case {
        const char* message;
        std::uint8_t stage;
        Playchar playchar;
        std::function<void(StageRig&)> before;  // before the dialogue that ends
        std::function<void(StageRig&)> spoil;   // after it, before the step hands over
    };
    // Loading the ST04 sprites into the dialogue bank leaves a bank that no fight accepts.
    const auto extra_bank = [](StageRig& r) { r.sprites().load_dialog_sprites("ST04.BB1"); };
    // Repeats the end of the first Extra dialogue as the next test does: release slot 31, play,
    // finish the resource list, mark dialogue 5 done and clean the stage bank.
    const auto first_extra_done = [](StageRig& r) {
        r.sprites().released[31] = true;
        r.dialogue();
        r.rig.front->finish_extra_dialog_resources();
        r.rig.front->dialog_done[5] = true;
        r.sprites().clean_stage();
    };
    const Case cases[] = {
        {"Tarin battle sprite bank invalid", 3, Playchar::kessla,
         [](StageRig& r) { r.rig.front->stage_gates[8] = true; }, extra_bank},
        {"Kessla battle sprite bank invalid", 3, Playchar::tarin,
         [](StageRig& r) { r.rig.front->stage_gates[7] = true; }, extra_bank},
        {"Stage5 dialog battle bank invalid", 4, Playchar::tarin, [](StageRig&) {}, extra_bank},
        {"Stage6 dialog battle bank invalid", 5, Playchar::kessla,
         [](StageRig& r) { r.sprites().released[31] = true; },
         [](StageRig& r) { r.sprites().released[31] = false; }},
        {"Vorlane dialog battle bank invalid", 6, Playchar::tarin,
         [](StageRig& r) { r.sprites().released[31] = true; },
         extra_bank},
        {"Sorlane dialog battle bank invalid", 6, Playchar::kessla, first_extra_done,
         [](StageRig& r) {
             r.rig.front->game->suspended = true;
             r.rig.front->game->extra_second_dialog_wanted = true;
             r.sprites().load_dialog_sprites("ST04.BB1");
         }},
        {"third Extra resource exit repeated", 6, Playchar::tarin,
         [](StageRig& r) { r.sprites().released[31] = true; },
         [](StageRig& r) {
             // A waiting departure makes the step try to leave the third Extra dialogue's
             // resources a second time.
             vp::transition::Departure departure;
             departure.waiting = true;
             r.rig.front->game->extra_departure = departure;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        StageRig r(c.stage, c.playchar);
        c.before(r);
        expect_shaped(r.dialogue());
        c.spoil(r);
        vt::expect_throw_message<std::runtime_error>([&] { r.rig.front->advance(0, false); }, c.message);
    }
}

TEST(SyntheticDialogues, ExtraDialoguesEndAtTheirOffsetsAndLeaveBothBossBanks) {
    for (const Playchar playchar : {Playchar::tarin, Playchar::kessla}) {
        SCOPED_TRACE(static_cast<int>(playchar));
        StageRig r(6, playchar);
        vp::FrontEnd& front = *r.rig.front;
        // The same Script object runs all three Extra dialogues. Each dialogue resumes where the
        // previous one stopped, so its position after each one marks where that dialogue ended.
        const Script& script = *front.dialog_script;
        EXPECT_NE(r.rig.assets.stage6.bb, r.rig.assets.stage6_bb2);

        r.sprites().released[31] = true;
        expect_shaped(r.dialogue());
        EXPECT_EQ(script.position, 987u);
        front.finish_extra_dialog_resources();
        front.dialog_done[5] = true;
        EXPECT_EQ(r.sprites().pattern_count, 138u);
        EXPECT_TRUE(vp::vorlane_resources_valid(r.sprites(), front.bank_facts()));

        // Cleaning the stage bank between dialogues repeats what the MAIN step does.
        r.sprites().clean_stage();
        expect_shaped(r.dialogue());
        EXPECT_EQ(script.position, 1736u);
        front.finish_extra_dialog_resources();
        front.dialog_done[6] = true;
        r.sprites().stage->assets.bb = r.rig.assets.stage6_bb2;  // the MAIN step's backdrop swap
        EXPECT_EQ(r.sprites().pattern_count, 138u);
        EXPECT_TRUE(vp::sorlane_resources_valid(r.sprites(), front.bank_facts()));

        r.sprites().clean_stage();
        expect_shaped(r.dialogue());
        EXPECT_EQ(script.position, 1961u);
        front.finish_extra_dialog_resources();
        // One resource-list count per finished Extra dialogue.
        EXPECT_EQ(front.extra_dialog_resources.resources.count, 3);
    }
}

}  // namespace
