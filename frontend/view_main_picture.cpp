#include "frontend/view_main_picture.hpp"

#include "bosses/playfield_shake.hpp"
#include "frontend/view_main_actors.hpp"
#include "frontend/view_main_bosses.hpp"
#include "frontend/view_main_canvas.hpp"
#include "frontend/view_main_scenery.hpp"
#include "pc98/palette_tone.hpp"

#include <algorithm>
#include <cstring>

namespace vesk::portable {

namespace {

constexpr std::size_t kRowBytes = kMainWidth;

void require_page(const Bytes& page, std::uint32_t scroll) {
    require_view(page.size() == kMainPageBytes && scroll < kMainHeight, "MAIN page extent/scroll");
}

// Every pixel takes the colour of its index (the page holds indices 0..15 only).
void recolour(Frame& frame) {
    const std::array<std::uint32_t, 16>& table = *frame.colors;
    for (std::size_t i = 0; i < kMainPageBytes; ++i) frame.pixels[i] = table[frame.indices[i] & 15];
}

std::uint32_t colour_of_entry(const std::array<std::uint8_t, 48>& palette, unsigned entry) {
    const std::uint8_t* e = palette.data() + 3 * entry;
    return 0xFF000000u | std::uint32_t{widen_level(e[0])} << 16 | std::uint32_t{widen_level(e[1])} << 8 |
           widen_level(e[2]);
}

// The first palette entry whose three components are all 0 (bytes below 16).
unsigned black_entry(const std::array<std::uint8_t, 48>& palette) {
    for (unsigned i = 0; i < 16; ++i) {
        if (palette[3 * i] < 16 && palette[3 * i + 1] < 16 && palette[3 * i + 2] < 16) return i;
    }
    fail_view("MAIN palette has no black graphics entry");
}

// The bomb as the game publishes it (`gameplay::BombView`): `bombing` while it runs; the flag set
// while the bomb picture replaces the background (palette mode 2) is the one that makes a frame
// keep the retained page as its background; mode 1 is the opening wipe, its pattern the ring radius
// and its line the scroll line; mode 2 draws the effect's picture requests.

// Step 8: the bomb's retained page for this game frame; true when it replaced the background.
bool show_retained_page(const MainCanvas& c) {
    const MainSprites& s = c.sprites;
    if (!s.retained_valid || s.retained_frame != c.game.frame) {
        s.retained_frame = c.game.frame;
        s.retained_valid = true;
        s.retained_page = s.retained_pages[c.game.frame % 2];
    }
    if (!c.game.bomb_view.shot_type_flag) return false;
    require_view(s.retained_page.size() == kMainPageBytes, "Bomb retained page has not been rendered");
    c.frame.indices = visible_page(s.retained_page, c.scroll);
    recolour(c.frame);
    return true;
}

// Step 11: every byte other than 255 of the dialogue's page replaces the picture's.
void overlay_dialog_graphics(Frame& frame, const Bytes& graphics) {
    require_view(graphics.size() == kMainPageBytes, "retained dialogue graphics extent");
    const std::array<std::uint32_t, 16>& table = *frame.colors;
    for (std::size_t i = 0; i < kMainPageBytes; ++i) {
        const std::uint8_t v = graphics[i];
        if (v == 255) continue;
        require_view(v < 16, "palette index outside image");
        frame.indices[i] = v;
        frame.pixels[i] = table[v];
    }
}

// Step 12: the bomb draws into the VRAM-order page.
void draw_bomb(const MainCanvas& c, const std::array<std::uint8_t, 48>& working) {
    const MainSprites& s = c.sprites;
    Bytes page = physical_page(c.frame.indices, c.scroll);
    if (s.capture_enabled) {
        s.capture.before = page;
        s.capture_palette = working;
        s.capture_tag = c.scroll + (std::uint64_t{c.game.frame % 2} << 32);
    }
    const bomb::Graphics* graphics = s.bomb_graphics[static_cast<std::size_t>(c.playchar) & 1].get();
    require_view(graphics != nullptr, "missing bomb graphics");
    const gameplay::BombView& view = c.game.bomb_view;
    if (view.mode == 1) {
        graphics->tiles(view.ring_radius, view.line, c.playchar == application::Playchar::tarin ? 15 : 2, page);
    } else if (view.mode == 2) {
        graphics->apply(c.game.bomb.draws, page);
    }
    if (s.capture_enabled) s.capture.after = page;
    c.frame.indices = visible_page(page, c.scroll);
    recolour(c.frame);
}

// Step 17: the final page is kept for the frame two game frames later.
void retain_page(const MainCanvas& c) {
    const MainSprites& s = c.sprites;
    Bytes& kept = s.retained_pages[c.game.frame % 2];
    kept = physical_page(c.frame.indices, c.scroll);
    if (!s.capture_enabled) return;
    s.capture.retained = kept;
    s.capture.rgb.resize(3 * kMainPageBytes);
    for (std::size_t i = 0; i < kMainPageBytes; ++i) {
        const std::uint32_t p = c.frame.pixels[i];
        s.capture.rgb[3 * i] = static_cast<std::uint8_t>(p >> 16);
        s.capture.rgb[3 * i + 1] = static_cast<std::uint8_t>(p >> 8);
        s.capture.rgb[3 * i + 2] = static_cast<std::uint8_t>(p);
    }
}

}  // namespace

Bytes visible_page(const Bytes& page, std::uint32_t scroll) {
    require_page(page, scroll);
    Bytes out(kMainPageBytes);
    // Rows s..399 come first, then rows 0..s-1: two block copies.
    const std::size_t head = std::size_t{kMainHeight - scroll} * kRowBytes;
    std::memcpy(out.data(), page.data() + std::size_t{scroll} * kRowBytes, head);
    std::memcpy(out.data() + head, page.data(), kMainPageBytes - head);
    return out;
}

Bytes physical_page(const Bytes& page, std::uint32_t scroll) {
    require_page(page, scroll);
    Bytes out(kMainPageBytes);
    const std::size_t head = std::size_t{kMainHeight - scroll} * kRowBytes;
    std::memcpy(out.data() + std::size_t{scroll} * kRowBytes, page.data(), head);
    std::memcpy(out.data(), page.data() + head, kMainPageBytes - head);
    return out;
}

std::array<std::uint8_t, 48> main_palette(const MainSprites& sprites, const gameplay::State& game) {
    std::array<std::uint8_t, 48> palette = sprites.palette();
    if (game.boss_active() != 0) {
        const std::array<std::uint8_t, 3>& background = game.boss_snapshot().background;
        std::copy(background.begin(), background.end(), palette.begin());
    }
    const std::array<std::uint8_t, 3>& flash = game.lifecycle.life.flash_rgb;
    std::copy(flash.begin(), flash.end(), palette.begin() + 42);
    return palette;
}

Frame render_main(const MainSprites& sprites, const gameplay::State& game, application::Playchar playchar,
                  std::optional<int> level, const Bytes* dialog_graphics) {
    // 1. Frame.
    Frame frame;
    frame.width = kMainWidth;
    frame.height = kMainHeight;

    // 2. Slot check.
    const bool bombing = game.bomb_view.bombing;
    require_view(!bombing || !sprites.released[0], "released CDG handle used");

    // 3, 4. Palette and its black entry.
    const std::array<std::uint8_t, 48> palette = main_palette(sprites, game);
    const unsigned black = black_entry(palette);

    // 5. Index page.
    frame.indices.assign(kMainPageBytes, static_cast<std::uint8_t>(black));

    // 6. Fade: the shown palette becomes the frame's palette and the colours every primitive uses.
    const int tone = level ? *level : game.lifecycle.life.tone;
    std::array<std::uint8_t, 48> working{};
    for (std::size_t i = 0; i < working.size(); ++i)
        working[i] = static_cast<std::uint8_t>(palette_tone::toned_component(palette[i] >> 4, tone) << 4);
    std::array<std::uint32_t, 16> colours{};
    for (unsigned i = 0; i < 16; ++i) colours[i] = colour_of_entry(working, i);
    frame.palette = working;
    frame.colors = colours;

    // 7. Black pixels.
    frame.pixels.assign(kMainPageBytes, colours[black]);

    const stage::Background& background = sprites.background;
    const MainCanvas canvas{frame, sprites, game, playchar, background.display_line % kMainHeight};

    // 8, 9, 10. The retained bomb page or the background; the stars either way.
    const bool retained = bombing && show_retained_page(canvas);
    if (!retained) draw_main_background(canvas);
    draw_stage5_stars(canvas);

    // 11. Retained dialogue graphics.
    if (dialog_graphics != nullptr) overlay_dialog_graphics(frame, *dialog_graphics);

    // 12. Bomb picture.
    if (bombing) draw_bomb(canvas, working);

    // 13 .. 15. Boss, midboss, actors.
    draw_main_boss(canvas);
    draw_main_midboss(canvas);
    draw_main_actors(canvas);

    // 16. Shift. The page is already in display order, so it moves with scroll row 0.
    const playfield::Shift& shift = game.shake_offset;
    if (shift.offset.x != 0 || shift.offset.y != 0) {
        playfield::move(frame.indices, 0, shift);
        playfield::move(frame.pixels, 0, shift);
    }

    // 17. Bomb retention.
    if (bombing) retain_page(canvas);
    return frame;
}

namespace {

bool demo_label_due(const gameplay::State& game, unsigned demo) { return demo != 0 && game.overlay.mode == 3; }

}  // namespace

registration::TextPlane main_text_plane(const gameplay::State& game, unsigned demo) {
    registration::TextPlane text = game.text;
    if (demo_label_due(game, demo)) {
        static constexpr std::uint8_t kLabel[] = {0xAD, 0xAE, 0xB6, 0xB8, 0x02, 0xB9, 0xB5, 0xAA, 0xC2};
        for (std::size_t i = 0; i < std::size(kLabel); ++i)
            text.put(static_cast<std::int32_t>(18 + 2 * i), 12, kLabel[i], 0xC3);
    }
    return text;
}

void put_main_text(Frame& frame, const MainSprites& sprites, const gameplay::State& game, unsigned demo, bool blink) {
    require_frame(frame);
    // The game's own plane unless the label has to be added to a copy.
    if (demo_label_due(game, demo)) {
        main_text_plane(game, demo).overlay(frame.pixels, sprites.gaiji_font, sprites.font, blink, sprites.text_overlay);
    } else {
        game.text.overlay(frame.pixels, sprites.gaiji_font, sprites.font, blink, sprites.text_overlay);
    }
}

Frame pause_picture(const Frame& frozen, const registration::TextPlane& text, const MainSprites& sprites, bool blink) {
    Frame frame = frozen;
    require_frame(frame);
    text.overlay(frame.pixels, sprites.gaiji_font, sprites.font, blink, sprites.text_overlay);
    return frame;
}

bool gameover_capture_due(const gameplay::State& game) {
    return game.lifecycle.life.miss_timer == 1 && game.score_state.lives == 1;
}

std::unique_ptr<gameover::Renderer> gameover_graphics(const MainSprites& sprites, const gameplay::State& game,
                                                      application::Playchar playchar, const Bytes* dialog_graphics,
                                                      unsigned demo, const Bytes& font_bitmap) {
    Frame picture = render_main(sprites, game, playchar, std::nullopt, dialog_graphics);
    return std::make_unique<gameover::Renderer>(sprites.gaiji_font, font_bitmap, std::move(picture.indices),
                                                main_palette(sprites, game), main_text_plane(game, demo));
}

}  // namespace vesk::portable
