// The dialogue scene, its picture, `FrontEnd::begin_dialog` and the Extra dialogue resources.
//
// Events, by kind (a and b a point of the picture, c an image, character or sprite number):
//   0       erase the texts inside the 240x48 box at (a, b)
//   1, 2    keep a text glyph (character, gaiji)
//   3       restore the 128x128 square at (a, b) from `clean_page`
//   4       draw face c at (a, b): the player's at x 32 (first image code 2), else the boss's (8)
//   5       draw pattern-bank sprite c at (a, b), wrapping from the bottom edge to the top
//   6       empty the stage part of the pattern bank
//   7       append the named sprite file to the bank
//   8       release CDG slot a
//   13..15  music load, driver command, sound effect through `on_sound`
//   others  nothing

#include "frontend/view_dialog.hpp"

#include "frontend/view_main_picture.hpp"
#include "frontend/view_render.hpp"
#include "frontend/view_state.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace vesk::portable {

namespace {

constexpr std::int64_t kDialogWidth = 640;
constexpr std::int64_t kDialogHeight = 400;
// One index byte per picture pixel, 640 x 400 = 256000 bytes.
constexpr std::size_t kDialogPageBytes = 640 * 400;
constexpr std::uint32_t kOpaqueBlack = 0xFF000000u;
constexpr std::uint32_t kGlyphWhite = 0xFFFFFFFFu;
// Faces are told apart by x alone: an event at x 32 is the player's. Each sheet's images are
// numbered from its base, so the player's image 0 is event image 2.
constexpr std::int32_t kPlayerFaceX = 32;
constexpr std::int32_t kBossFaceX = 288;
constexpr std::int64_t kPlayerFaceBase = 2;
constexpr std::int64_t kBossFaceBase = 8;
constexpr std::uint32_t kFaceSide = 128;
constexpr std::int64_t kRestoreSide = 128;

bool inside_dialog_picture(std::int64_t x, std::int64_t y) {
    return x >= 0 && x < kDialogWidth && y >= 0 && y < kDialogHeight;
}

// Row-major offset. Callers keep the pair inside the picture first, since a negative pair would
// turn into a huge size_t.
std::size_t dialog_offset(std::int64_t x, std::int64_t y) { return static_cast<std::size_t>(y * kDialogWidth + x); }

// The text boxes of the opening: top-left corners, 320 x 48 each.
struct OpeningBox {
    std::int32_t x, y;
};
constexpr OpeningBox kOpeningBoxes[2] = {{48, 192}, {80, 320}};
constexpr std::int32_t kOpeningBoxWidth = 320;
constexpr std::int32_t kOpeningBoxHeight = 48;

// The colours of a picture pixel that the frozen page takes: not opaque black, or inside the
// playfield whatever its colour.
bool dialog_takes_pixel(std::uint32_t colour, std::int64_t x, std::int64_t y) {
    return colour != kOpaqueBlack || (x >= 32 && x <= 415 && y >= 16 && y <= 383);
}

}  // namespace

// --- DialogScene ---

void DialogScene::open() {
    // reach is 0 for calls 1 to 12, 1 for calls 13 to 24 and 2 for calls 25 to 36. A pixel is set
    // when (x - box.x) - (y - box.y), modulo 4, is at most reach. At the corner (48, 192) that
    // value is 0, so the pixel appears on the first call; (49, 192) gives 1 and appears from call
    // 13.
    const std::uint32_t reach = phase / 12;
    for (const OpeningBox& box : kOpeningBoxes) {
        for (std::int32_t y = box.y; y < box.y + kOpeningBoxHeight; ++y) {
            for (std::int32_t x = box.x; x < box.x + kOpeningBoxWidth; ++x) {
                if (static_cast<std::uint32_t>((x + box.y - box.x - y) & 3) <= reach && inside_dialog_picture(x, y))
                    page[dialog_offset(x, y)] = 1;
            }
        }
    }
    phase += 1;
    // True only on the 36th call: the page, boxes included, becomes clean_page and the script
    // starts. Later calls go to the script instead, so this runs once.
    if (phase == kOpeningFrames) {
        clean_page = page;
        script->begin();
    }
}

void DialogScene::script_event(const dialog::Event& event) {
    // Recorded before apply, so an event whose apply throws is still listed in events.
    events.push_back(event);
    apply(event);
}

void DialogScene::advance(std::uint16_t key) {
    // While the opening runs, the key is not used.
    if (phase >= kOpeningFrames) {
        script->advance(key, [this](const dialog::Event& event) { script_event(event); });
        return;
    }
    open();
}

void DialogScene::advance_sampled(const dialog::Sampler& sampler) {
    if (phase >= kOpeningFrames) {
        script->advance_sampled(sampler, [this](const dialog::Event& event) { script_event(event); });
        return;
    }
    open();
}

bool DialogScene::boss_portrait_visible() const {
    return std::any_of(events.begin(), events.end(), [](const dialog::Event& event) {
        return event.kind == dialog::event_portrait && event.a == kBossFaceX;
    });
}

bool DialogScene::ended() const {
    // A scene without a script never ends.
    return phase >= kOpeningFrames && script != nullptr && script->state == dialog::Script::state_stopped;
}

void DialogScene::restore_square(const dialog::Event& event) {
    const std::int64_t a = event.a;
    const std::int64_t b = event.b;
    // The offset grows with both coordinates: the square's first and last bytes bound all others.
    const std::int64_t first = b * kDialogWidth + a;
    const std::int64_t last = (b + kRestoreSide - 1) * kDialogWidth + a + kRestoreSide - 1;
    // The size equality lets the loop write page at offsets that were checked only against
    // clean_page.
    if (first < 0 || last >= static_cast<std::int64_t>(clean_page.size()) || page.size() != clean_page.size())
        throw std::out_of_range("dialog restoration outside the clean page");
    for (std::int64_t y = 0; y < kRestoreSide; ++y) {
        for (std::int64_t x = 0; x < kRestoreSide; ++x) {
            // The offset check covers only the first and last bytes. A square with a = -10 and b
            // >= 1 passes it, so its columns left of the picture are skipped here rather than
            // written onto the row above.
            if (!inside_dialog_picture(a + x, b + y)) continue;
            const std::size_t at = dialog_offset(a + x, b + y);
            page[at] = clean_page[at];
        }
    }
}

void DialogScene::draw_face(const dialog::Event& event) {
    const std::int64_t x = event.a;
    const std::int64_t y = event.b;
    const bool player = event.a == kPlayerFaceX;
    const std::int64_t base = player ? kPlayerFaceBase : kBossFaceBase;
    // playchar & 1 picks one of the two stage-1 face sheets; any other x uses the boss sheet.
    const CdgSheet& sheet = player ? sprites->stage1_faces[playchar & 1u] : sprites->boss_faces();
    // Example: a boss event with c = 10 draws image 2 of the boss sheet. A c below the base, or at
    // base + count or beyond, throws.
    const std::int64_t n = std::int64_t{event.c} - base;
    require_view(n >= 0 && n < std::int64_t{sheet.count}, "dialog references absent portrait");
    const std::int64_t slot = base + n;
    // slot equals event.c, and only slots 0 to 31 carry a released flag.
    require_view(slot > 31 || !sprites->released[static_cast<std::size_t>(slot)], "released CDG handle used");
    // Plane 0 is the mask and planes 1 to 4 are the colour bits, so a sheet needs five planes and
    // room for a whole 128-pixel square.
    if (sheet.width < kFaceSide || sheet.height < kFaceSide || sheet.planes < 5)
        throw std::invalid_argument("CD2 pixel outside image");
    const auto image = static_cast<std::uint32_t>(n);
    for (std::uint32_t r = 0; r < kFaceSide; ++r) {
        for (std::uint32_t k = 0; k < kFaceSide; ++k) {
            if (!sheet.bit(image, 0, k, r)) continue;
            const std::int64_t px = x + k;
            const std::int64_t py = y + r;
            if (!inside_dialog_picture(px, py)) continue;
            // Planes 1 to 4 give bits 0 to 3 of the palette index: with planes 1 and 3 set the
            // index is 1 | 4 = 5. Pixels whose mask bit is clear leave the page unchanged.
            const unsigned index = unsigned{sheet.bit(image, 1, k, r)} | unsigned{sheet.bit(image, 2, k, r)} << 1 |
                                   unsigned{sheet.bit(image, 3, k, r)} << 2 | unsigned{sheet.bit(image, 4, k, r)} << 3;
            page[dialog_offset(px, py)] = static_cast<std::uint8_t>(index);
        }
    }
}

void DialogScene::draw_sprite(const dialog::Event& event) {
    // Only the upper half of the 256-entry pattern bank may be drawn by a dialogue.
    require_view(event.c >= 128 && event.c <= 255, "dialog sprite is outside the current stage bank");
    const PatternEntry& entry = sprites->patterns[static_cast<std::size_t>(event.c)];
    require_view(entry.sheet != nullptr, "dialog references absent sprite");
    const sprite::Sheet& sheet = *entry.sheet;
    const std::int64_t x = event.a;
    const std::int64_t y = event.b;
    // Example: y 390 with a 16-row sheet draws rows 390 to 399, then rows 0 to 5.
    for (std::uint32_t r = 0; r < sheet.height; ++r) {
        // Rows wrap from the bottom edge to the top; the remainder keeps the dividend's sign, so a
        // row above the picture stays outside it.
        const std::int64_t row = (y + r) % kDialogHeight;
        for (std::uint32_t k = 0; k < sheet.width; ++k) {
            // Value 0 is transparent. Columns past the right edge are dropped, not wrapped.
            const std::uint8_t v = sheet.pixel(entry.cel, k, r);
            const std::int64_t px = x + k;
            if (v == 0 || !inside_dialog_picture(px, row)) continue;
            page[dialog_offset(px, row)] = v;
        }
    }
}

void DialogScene::apply(const dialog::Event& event) {
    switch (event.kind) {
    case dialog::event_box: {
        const std::int64_t left = event.a;
        const std::int64_t top = event.b;
        // A text is erased when its anchor lies in columns a to a+239 and rows b to b+47. A glyph
        // anchored left of or above the box stays, even where it overlaps the box.
        std::erase_if(texts, [&](const dialog::Event& text) {
            return text.a >= left && text.a <= left + 239 && text.b >= top && text.b <= top + 47;
        });
        return;
    }
    case dialog::event_text:
    // texts keeps the events themselves; dialog_picture draws them in this order.
    case dialog::event_gaiji: texts.push_back(event); return;
    case dialog::event_portrait_clear: restore_square(event); return;
    case dialog::event_portrait: draw_face(event); return;
    case dialog::event_sprite: draw_sprite(event); return;
    case dialog::event_clean_sprites: sprites->clean_stage(); return;
    case dialog::event_load_sprites:
        // The palette callback runs only when load_dialog_sprites returns true and a callback is
        // set.
        if (sprites->load_dialog_sprites(event.text) && on_palette_loaded) on_palette_loaded();
        return;
    case dialog::event_release_slot:
        // A released flag stays set until an Extra resource record clears it, and draw_face
        // refuses the slot until then.
        require_view(event.a >= 0 && event.a < static_cast<std::int32_t>(MainSprites::kCdgSlots),
                     "invalid CDG release slot");
        sprites->released[static_cast<std::size_t>(event.a)] = true;
        return;
    case dialog::event_music_load:
        // event.a is cut to 16 bits. Only the load passes the event's text on.
        if (on_sound) on_sound(sound::Action{sound::Action::load, static_cast<std::uint16_t>(event.a), event.text});
        return;
    case dialog::event_music:
        if (on_sound) on_sound(sound::Action{sound::Action::command, static_cast<std::uint16_t>(event.a), {}});
        return;
    case dialog::event_sound:
        if (on_sound) on_sound(sound::Action{sound::Action::replay, static_cast<std::uint16_t>(event.a), {}});
        return;
    default: return;
    }
}

// --- The dialogue picture ---

namespace {

// Row r of gaiji glyph c of the game's BFNT font: two bytes after the 32-byte header and the
// extension block whose length the header gives.
std::uint16_t dialog_gaiji_row(const Bytes& font, std::uint32_t glyph, std::uint32_t row) {
    // Header bytes 28 and 29 hold the extension length, low byte first.
    const std::size_t extension = std::size_t{font.at(28)} + 256 * std::size_t{font.at(29)};
    // Each glyph takes 32 bytes, 16 rows of two. With a 256-byte extension, glyph 2 row 3 starts
    // at 32 + 256 + 64 + 6 = 358. at() throws out_of_range past the end.
    const std::size_t at = 32 + extension + 32 * std::size_t{glyph} + 2 * std::size_t{row};
    // The first byte is the left half of the row, so bit 15 is the leftmost column.
    return static_cast<std::uint16_t>(font.at(at) << 8 | font.at(at + 1));
}

}  // namespace

Frame dialog_picture(const DialogScene& scene, const gameplay::State* game, unsigned demo, bool blink) {
    require_view(scene.sprites != nullptr && scene.script != nullptr, "dialog without MAIN sprites");
    const MainSprites& sprites = *scene.sprites;
    Frame frame = blank_frame(kMainWidth, kMainHeight, false);
    const std::array<std::uint32_t, 16> colours =
        palette_colors(pc98_palette::shown_palette(sprites.palette(), scene.script->tone));
    // One look-up per byte: 0xFF stays black; a byte of 16 or more fails as an index beyond the
    // 16 colours would.
    std::array<std::uint32_t, 256> shown{};
    shown.fill(0);
    std::copy(colours.begin(), colours.end(), shown.begin());
    shown[DialogScene::kNoPicture] = kOpaqueBlack;
    // Only the shorter of the page and the frame is converted; the rest of the frame keeps the
    // pixels blank_frame gave it.
    const std::size_t count = std::min(scene.page.size(), frame.pixels.size());
    const std::uint8_t* page = scene.page.data();
    std::uint32_t* pixels = frame.pixels.data();
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t colour = shown[page[i]];
        if (colour == 0) throw std::out_of_range("dialogue page index beyond the palette");
        pixels[i] = colour;
    }
    for (const dialog::Event& text : scene.texts) {
        const std::int64_t a = text.a;
        const std::int64_t b = text.b;
        const bool gaiji = text.kind == dialog::event_gaiji;
        // A gaiji number outside 0 to 255 draws nothing instead of failing.
        if (gaiji && (text.c < 0 || text.c > 255)) continue;
        for (std::uint32_t r = 0; r < 16; ++r) {
            const std::uint16_t gaiji_bits =
                gaiji ? dialog_gaiji_row(sprites.gaiji_font, static_cast<std::uint32_t>(text.c), r) : 0;
            for (std::uint32_t k = 0; k < 16; ++k) {
                // Glyphs are 16 by 16. Gaiji rows come from gaiji_font, other texts from
                // font.pixel, with the character number cut to 16 bits.
                const bool set = gaiji ? ((gaiji_bits >> (15 - k)) & 1u) != 0
                                       : sprites.font.pixel(static_cast<std::uint16_t>(text.c), k, r);
                // Glyph pixels go straight into frame.pixels over the converted page, clipped to
                // the picture.
                if (set && inside_dialog_picture(a + k, b + r)) frame.pixels[dialog_offset(a + k, b + r)] = kGlyphWhite;
            }
        }
    }
    // The MAIN text plane is drawn last, over the glyphs.
    if (game != nullptr) put_main_text(frame, sprites, *game, demo, blink);
    return frame;
}

// --- FrontEnd ---

void FrontEnd::begin_dialog(bool closing, const Frame* picture) {
    require_view(sprites != nullptr, "dialog without MAIN sprites");
    const auto character = static_cast<std::uint32_t>(application.playchar);
    // The picture is frozen before the Extra list releases CDG slot 0: the MAIN picture refuses a
    // released slot 0 while the bomb runs, and an Extra boss may fall to a bomb.
    const Frame frozen = picture != nullptr ? *picture : render_live_main(std::nullopt);
    // On stage 6 only, the start list of Extra records for this character is applied.
    if (main_stage == 6) apply_extra_dialog_resources(extra_dialog_resources.resources.begin(character));
    // Only a closing dialogue on game stage 4 at difficulty 0 with ilvane5_active replaces
    // dialog_script. The replacement is the dialogs_b text picked by playchar & 1, and it happens
    // before scene->script is taken below.
    if (closing && game && game->ilvane5_active && game->difficulty == 0 && game->stage == 4) {
        const Bytes* easy = assets != nullptr ? &assets->stage4.dialogs_b[character & 1u] : nullptr;
        require_view(easy != nullptr && !easy->empty(), "Ilvane5 bad dialogue missing");
        dialog_script = std::make_unique<dialog::Script>(*easy);
    }
    closing_dialog = closing;

    auto scene = std::make_unique<DialogScene>();
    scene->sprites = sprites.get();
    scene->script = dialog_script.get();
    scene->playchar = character;
    // Sound requests go to the runtime when one exists and are dropped otherwise. The callbacks
    // capture this, so the scene must not outlive the front end.
    scene->on_sound = [this](const sound::Action& action) {
        if (runtime) runtime->handle(action);
    };
    scene->on_palette_loaded = [this] {
        if (!game || !sprites) return;
        const std::array<std::uint8_t, 48>& palette = sprites->palette();
        // With three bytes per entry, bytes 42 to 44 of the 48-byte palette are the three bytes of
        // entry 14.
        game->lifecycle.life.flash_rgb = {palette[42], palette[43], palette[44]};
    };
    // Every pixel starts as kNoPicture; only pixels that dialog_takes_pixel accepts are
    // overwritten below.
    scene->page.assign(kDialogPageBytes, DialogScene::kNoPicture);
    require_view(!sprites->font.empty(), "Dialog requires --font-bmp FILE or a local FREECG98.bmp");
    require_view(scene->script != nullptr, "dialog without a script");

    // Checked before the loop, which indexes frozen.pixels and frozen.indices with dialog offsets.
    require_frame(frozen);
    require_view(frozen.width == kMainWidth && frozen.height == kMainHeight, "dialog snapshot extent");
    const std::array<std::uint32_t, 16> main_colours = palette_colors(sprites->palette());
    for (std::int64_t y = 0; y < kDialogHeight; ++y) {
        for (std::int64_t x = 0; x < kDialogWidth; ++x) {
            const std::size_t at = dialog_offset(x, y);
            const std::uint32_t colour = frozen.pixels[at];
            if (!dialog_takes_pixel(colour, x, y)) continue;
            // An index page is copied as is. Without one, the colour is looked up in the MAIN
            // palette, and the first matching entry wins when two entries share a colour.
            if (!frozen.indices.empty()) {
                scene->page[at] = frozen.indices[at];
                continue;
            }
            const auto entry = std::find(main_colours.begin(), main_colours.end(), colour);
            require_view(entry != main_colours.end(), "dialog snapshot pixel is outside the active palette");
            scene->page[at] = static_cast<std::uint8_t>(entry - main_colours.begin());
        }
    }
    // The old scene is destroyed only when this function returns, after dialog already holds the
    // new one.
    std::unique_ptr<DialogScene> previous = std::exchange(dialog, std::move(scene));
}

void FrontEnd::apply_extra_dialog_resources(const std::vector<extra_dialog::Resource>& list) {
    require_view(sprites != nullptr, "dialog without MAIN sprites");
    for (const extra_dialog::Resource& resource : list) {
        if (resource.kind == extra_dialog::Resource::release) {
            require_view(resource.slot >= 0 && resource.slot < static_cast<std::int32_t>(MainSprites::kCdgSlots),
                         "invalid CDG release slot");
            sprites->released[static_cast<std::size_t>(resource.slot)] = true;
        } else if (resource.kind == extra_dialog::Resource::load_sheet && resource.slot == 8) {
            require_view(assets != nullptr, "Extra dialog resources need MAIN data");
            sprites->load_faces(assets->bss7_bss8[resource.file == "bss7.cd2" ? 0 : 1]);
            const std::uint32_t images = sprites->loaded_faces->sheet().count;
            for (std::uint32_t slot = 8; slot < MainSprites::kCdgSlots && slot - 8 < images; ++slot)
                sprites->released[slot] = false;
        } else if (resource.kind == extra_dialog::Resource::load_sheet) {
            // Any other sheet load clears slots 2 to 7; a record of any other kind clears slot 0.
            for (std::size_t slot = 2; slot <= 7; ++slot) sprites->released[slot] = false;
        } else {
            sprites->released[0] = false;
        }
    }
    // Appended only after every record has gone through, so a record that throws leaves applied
    // unchanged.
    extra_dialog_resources.applied.insert(extra_dialog_resources.applied.end(), list.begin(), list.end());
}

void FrontEnd::finish_extra_dialog_resources() {
    apply_extra_dialog_resources(
        extra_dialog_resources.resources.finish(static_cast<std::uint32_t>(application.playchar)));
}

BankFacts FrontEnd::bank_facts() const {
    // Gathers the state the bank checks read; without assets, second_extra_bb keeps its default.
    BankFacts facts;
    facts.playchar = application.playchar;
    facts.main_stage = main_stage;
    facts.resident_stage = application.stage;
    facts.extra_dialogs_finished = extra_dialog_resources.resources.count;
    facts.extra_dialog_done = {dialog_done[5], dialog_done[6]};
    if (assets != nullptr) facts.second_extra_bb = assets->stage6_bb2;
    return facts;
}

bool FrontEnd::stage4_battle_resources_valid() const {
    // Each check returns false instead of throwing when no sprites are loaded.
    return sprites != nullptr && portable::stage4_battle_resources_valid(*sprites, bank_facts());
}
bool FrontEnd::stage5_battle_resources_valid() const {
    return sprites != nullptr && portable::stage5_battle_resources_valid(*sprites, bank_facts());
}
bool FrontEnd::stage6_battle_resources_valid() const {
    return sprites != nullptr && portable::stage6_battle_resources_valid(*sprites, bank_facts());
}
bool FrontEnd::extra_resources_valid() const {
    return sprites != nullptr && portable::extra_resources_valid(*sprites, bank_facts());
}
bool FrontEnd::vorlane_resources_valid() const {
    return sprites != nullptr && portable::vorlane_resources_valid(*sprites, bank_facts());
}
bool FrontEnd::sorlane_resources_valid() const {
    return sprites != nullptr && portable::sorlane_resources_valid(*sprites, bank_facts());
}

std::array<std::int16_t, 3> FrontEnd::stage5_stars() const {
    require_view(sprites != nullptr, "Stage5 stars are absent");
    const stage5::Stars& stars = portable::stage5_stars(*sprites);
    // Returns a copy of the three y values.
    return stars.y;
}

}  // namespace vesk::portable
