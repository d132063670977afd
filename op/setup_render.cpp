/*
 * Turns setup scene events into drawing on a two-page cutscene canvas and an optional window
 * sheet. Events that load, place and copy pictures and switch the drawing page are passed to the
 * canvas as the matching cutscene events. Sprite events draw cels of the held sheet onto the
 * access page. Rectangle and text events go to the canvas's rectangle copy and text drawing. rgb
 * reads the shown page, which can differ from the page being drawn on.
 */
#include "op/setup_render.hpp"

#include <stdexcept>
#include <string_view>

#include "pc98/palette_tone.hpp"

namespace vesk::portable::op_setup {

Renderer::Renderer(const Assets& setup_assets) : canvas(setup_assets.scene, {}, {}, 0), assets(setup_assets) {}

void Renderer::apply(const Event& event) {
    switch (event.kind) {
        case Kind::super_load:
            // The scene names only one sheet; the payload is not consulted.
            sheet.emplace(assets.window_sheet);
            return;
        case Kind::access:
            canvas.apply(cutscene::event(cutscene::Kind::access, event.a));
            return;
        case Kind::load:
            canvas.apply(
                cutscene::event(cutscene::Kind::pi_load, 0, 0, 0, 0, std::string(cutscene::text_of(event.payload))));
            return;
        case Kind::palette:
            canvas.apply(cutscene::event(cutscene::Kind::pi_palette));
            return;
        case Kind::picture:
            canvas.apply(cutscene::event(cutscene::Kind::pi_put));
            return;
        case Kind::free:
            canvas.apply(cutscene::event(cutscene::Kind::pi_free));
            return;
        case Kind::copy:
            canvas.apply(cutscene::event(cutscene::Kind::copy_page, event.a));
            return;
        case Kind::sprite:
            // The sign is checked before the cast, so a negative pattern is rejected rather than
            // wrapped into a huge index.
            if (!sheet || event.c < 0 || static_cast<std::uint32_t>(event.c) >= sheet->count) {
                throw std::invalid_argument("setup window pattern");
            }
            // Draws on the current access page, so cels follow the most recent access event.
            sprite::draw_cel(*sheet, static_cast<std::uint32_t>(event.c), canvas.pages[canvas.access_page],
                             cutscene::page_width, event.a, event.b);
            return;
        case Kind::rectangle:
            // The scene sends position in a and b and pixel size in c and d, for example 448 by 32
            // for a 28-cell single-line bar.
            canvas.rect_copy(1, 0, event.a, event.b, static_cast<std::uint32_t>(event.c),
                             static_cast<std::uint32_t>(event.d), 0xFFFF);
            return;
        case Kind::text:
            // For text, c is the colour and d the text effect, as the scene emits them.
            canvas.put_text(event.a, event.b, cutscene::text_of(event.payload), static_cast<std::uint32_t>(event.c),
                            static_cast<std::uint32_t>(event.d));
            return;
        case Kind::super_free:
            // After this, any further sprite event throws until the next super_load.
            sheet.reset();
            return;
        default:
            return;  // tone, vsync, reset, delay, sense and option draw nothing
    }
}

Bytes Renderer::rgb(int tone) const {
    return palette_tone::toned_frame(canvas.pages[canvas.shown_page], canvas.palette, tone);
}

}  // namespace vesk::portable::op_setup
