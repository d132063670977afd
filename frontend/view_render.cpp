/*
 * Turns the front end's state into one picture per refresh. Palette tone arithmetic, 4-bit PI
 * pictures and 640x400 RGB pictures become frames of opaque XRGB pixels, most with their palette
 * indices beside them. FrontEnd::render picks the picture by the screen number 0..9, and any scene
 * a screen needs but lacks falls back to black. restore_music_menu rebuilds the title resources
 * from the retained OP assets and returns to screen 0.
 */
#include "frontend/view_render.hpp"

#include "frontend/view_main_picture.hpp"
#include "frontend/view_state.hpp"

#include <memory>
#include <stdexcept>

namespace vesk::portable {

namespace {

constexpr std::uint32_t render_width = 640;
constexpr std::uint32_t render_height = 400;
// 640 x 400 = 256,000 pixels; an RGB picture then needs 768,000 bytes.
constexpr std::size_t frame_pixel_count = std::size_t{render_width} * render_height;

// at() throws std::out_of_range when shown_page is outside the canvas pages.
const Bytes& shown_canvas_page(const cutscene::Canvas& canvas) { return canvas.pages.at(canvas.shown_page); }

}  // namespace

namespace pc98_palette {

std::array<std::uint8_t, 48> show(const std::array<std::uint8_t, 48>& palette, int tone) {
    // Only the low 16 bits count, read as signed: 65535 becomes -1, then 0; 65536 wraps to 0.
    int t = static_cast<std::int16_t>(static_cast<std::uint16_t>(tone));
    if (t < 0) t = 0;
    std::array<std::uint8_t, 48> shown{};
    for (std::size_t i = 0; i < shown.size(); ++i) {
        // Only the high nibble of each palette byte is used; the low nibble is dropped.
        const int c = palette[i] >> 4;
        // Tones above 200 keep this 15, full white.
        int v = 15;
        if (t <= 100) {
            // For example, c = 10 at t = 50 gives 10 * 50 / 100 = 5.
            v = c * t / 100;
        } else if (t <= 200) {
            // For example, c = 10 at t = 150 gives 15 - 5 * 50 / 100 = 15 - 2 = 13.
            v = 15 - (15 - c) * (200 - t) / 100;
        }
        shown[i] = static_cast<std::uint8_t>(v);
    }
    return shown;
}

std::array<std::uint8_t, 48> shown_palette(const std::array<std::uint8_t, 48>& palette, int tone) {
    std::array<std::uint8_t, 48> shown = show(palette, tone);
    // Back to palette byte form: a shown 13 becomes 208.
    for (std::uint8_t& v : shown) v = static_cast<std::uint8_t>(v << 4);
    return shown;
}

}  // namespace pc98_palette

std::array<std::uint32_t, 16> palette_colors(const std::array<std::uint8_t, 48>& palette) {
    std::array<std::uint32_t, 16> colors{};
    for (std::size_t k = 0; k < colors.size(); ++k) {
        // Each palette entry is three bytes, R, G, B in that order, and the alpha byte is forced
        // to FF.
        colors[k] = 0xFF000000u | std::uint32_t{widen_level(palette[3 * k])} << 16 |
                    std::uint32_t{widen_level(palette[3 * k + 1])} << 8 | widen_level(palette[3 * k + 2]);
    }
    return colors;
}

Frame background_frame(const PiImage& picture) {
    // The 64-bit product keeps width times height from wrapping before the size check.
    const std::uint64_t count = std::uint64_t{picture.width} * picture.height;
    // Two pixels share a byte, so the width must be even; a 640x400 picture needs exactly 128,000
    // bytes.
    require_view(picture.width != 0 && picture.height != 0 && picture.width % 2 == 0 &&
                     picture.pixels.size() == count / 2,
                 "invalid decoded PI image");
    Frame frame;
    frame.width = picture.width;
    frame.height = picture.height;
    frame.pixels.resize(count);
    frame.indices.resize(count);
    const std::array<std::uint32_t, 16> colors = palette_colors(picture.palette);
    // Plain pointers: byte stores through the vectors would make the compiler reload everything.
    const std::uint8_t* source = picture.pixels.data();
    std::uint8_t* indices = frame.indices.data();
    std::uint32_t* pixels = frame.pixels.data();
    const std::size_t bytes = picture.pixels.size();
    for (std::size_t i = 0; i < bytes; ++i) {
        // The high nibble is the left pixel of each pair.
        const std::uint8_t high = source[i] >> 4;
        const std::uint8_t low = source[i] & 0x0F;
        indices[2 * i] = high;
        indices[2 * i + 1] = low;
        pixels[2 * i] = colors[high];
        pixels[2 * i + 1] = colors[low];
    }
    return frame;
}

Frame rgb_frame(const Bytes& rgb, const Bytes* page) {
    // Both sizes are checked before anything is written, so a wrong size leaves no partial frame.
    if (rgb.size() != 3 * frame_pixel_count || (page != nullptr && page->size() != frame_pixel_count)) {
        throw std::out_of_range("RGB picture size");
    }
    Frame frame;
    frame.width = render_width;
    frame.height = render_height;
    frame.pixels.resize(frame_pixel_count);
    for (std::size_t i = 0; i < frame_pixel_count; ++i) {
        frame.pixels[i] = 0xFF000000u | std::uint32_t{rgb[3 * i]} << 16 | std::uint32_t{rgb[3 * i + 1]} << 8 |
                          rgb[3 * i + 2];
    }
    // Without a page the indices stay empty.
    if (page != nullptr) frame.indices = *page;
    return frame;
}

Frame FrontEnd::render_live_main(std::optional<int> level) const {
    require_view(sprites != nullptr && game != nullptr, "MAIN picture without a game");
    // The dialog backdrop is used only when it was captured on the game's current frame; an older
    // one is ignored.
    const bool dialog_page = !dialog_backdrop.empty() && dialog_backdrop_frame == game->frame;
    return render_main(*sprites, *game, application.playchar, level, dialog_page ? &dialog_backdrop : nullptr);
}

Frame FrontEnd::render() const {
    // A screen above 9 is a logic error rather than a black picture.
    if (screen > 9) throw std::logic_error("invalid portable front-end screen");
    // Bits 5 and 6 of the refresh count make blink true for 96 of every 128 refreshes (counts 32
    // to 127).
    const bool blink = (text_refreshes & 0x60) != 0;
    const auto live_main = [&](std::optional<int> level) {
        Frame picture = render_live_main(level);
        put_main_text(picture, *sprites, *game, application.demo_number, blink);
        return picture;
    };
    switch (screen) {
    case 0:
        // Title resources, once restored, take the place of the pictures given to the constructor.
        if (title_resources) {
            return render_menu(title_resources->op1, title_resources->sft1, title_resources->sft2,
                               title_resources->car, menu);
        }
        return render_menu(op1_picture, sft1_sheet, sft2_sheet, car_sheet, menu);
    case 1: {
        const CdgSheet& sl = title_resources ? title_resources->sl : sl_sheet;
        if (selection.phase == selection::State::phase_shot) return render_shot_selection(slb1_picture, sl, selection);
        return render_character_selection(slb1_picture, sl, selection);
    }
    case 2:
        // The order matters: pause hides a game over, a game over hides a dialog, and a dialog
        // hides the live game.
        if (pause) {
            require_view(sprites != nullptr, "MAIN picture without a game");
            return pause_picture(pause_frame, pause_text, *sprites, blink);
        }
        if (gameover_renderer && game && game->gameover) {
            return rgb_frame(gameover_renderer->rgb(game->gameover->tone), &gameover_renderer->pixels);
        }
        if (dialog) return dialog_picture(*dialog, game.get(), application.demo_number, blink);
        if (game) return live_main(std::nullopt);
        return handoff_placeholder(slb1_picture, sl_sheet, application.playchar);
    case 3: return render_maine();
    case 4:
        // A ranking screen without its scene or renderer falls through to the black frame.
        if (!ranking || !ranking_renderer) break;
        return rgb_frame(ranking_renderer->rgb(0, ranking->tone), &ranking_renderer->canvas.pages[0]);
    case 5:
        if (!music || !music_renderer) break;
        return rgb_frame(music_renderer->rgb(music->tone), &shown_canvas_page(music_renderer->canvas));
    case 6: {
        // Recolouring works on a copy, so fade_frame keeps its own pixels; at() throws when an
        // index or the index count does not match.
        Frame copy = fade_frame;
        if (fade && fade->step >= 0) {
            for (std::size_t i = 0; i < copy.pixels.size(); ++i) copy.pixels[i] = fade_colors.at(copy.indices.at(i));
        }
        return copy;
    }
    case 7:
        // While a fade runs over a live game, MAIN is redrawn at the fade's level; otherwise the
        // stored frame is shown.
        if (fade && fade->step >= 0 && game) return live_main(fade->level);
        return fade_frame;
    case 8:
        if (!setup || !setup_renderer) break;
        return rgb_frame(setup_renderer->rgb(setup->tone), &shown_canvas_page(setup_renderer->canvas));
    case 9:
        if (!startup_renderer) break;
        return rgb_frame(startup_renderer->rgb(), &startup_renderer->pages.at(startup_renderer->shown_page));
    default: break;
    }
    // A screen whose scene is not there (or, in MAINE, not yet there) shows opaque black.
    return blank_frame(render_width, render_height, false);
}

// The sheets are built from the byte members just moved in, not from the moved-from arguments.
FrontEnd::TitleResources::TitleResources(Bytes sft1_file, Bytes sft2_file, Bytes car_file, Bytes sl_file,
                                         PiImage title)
    : sft1_bytes(std::move(sft1_file)),
      sft2_bytes(std::move(sft2_file)),
      car_bytes(std::move(car_file)),
      sl_bytes(std::move(sl_file)),
      sft1(sft1_bytes),
      sft2(sft2_bytes),
      car(car_bytes),
      sl(sl_bytes),
      op1(std::move(title)) {}

void FrontEnd::restore_music_menu() {
    require_view(assets != nullptr && application.program == application::Program::op,
                 "Music return requires retained OP");
    // at() throws when the retained scene has no OP1.PI picture.
    const PiImage& op1 = assets->op_ranking.scene.pictures.at("OP1.PI");
    auto fresh = std::make_unique<TitleResources>(sft1_sheet.source(), sft2_sheet.source(), car_sheet.source(),
                                                  sl_sheet.source(), op1);
    title_resources = std::move(fresh);
    title_lines = {"main_cdg_load", "access 1", "load op1.pi", "palette", "picture", "free", "copy 0", "tone 100"};
    // A fresh menu state keeps the current options, and it offers Extra only when any_clear is
    // non-zero.
    menu = menu::State(op_scores.any_clear != 0, menu.options);
    screen = 0;
}

}  // namespace vesk::portable
