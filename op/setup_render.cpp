#include "op/setup_render.hpp"

#include <stdexcept>
#include <string_view>

#include "pc98/palette_tone.hpp"

namespace vesk::portable::op_setup {

namespace {

cutscene::Event canvas_event(cutscene::Kind kind, std::int32_t a = 0) {
    cutscene::Event out;
    out.kind = kind;
    out.a = a;
    return out;
}

std::string_view text_of(const Bytes& payload) {
    return std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size());
}

}  // namespace

Renderer::Renderer(const Assets& setup_assets) : canvas(setup_assets.scene, {}, {}, 0), assets(setup_assets) {}

void Renderer::apply(const Event& event) {
    switch (event.kind) {
        case Kind::super_load:
            // The scene names only one sheet; the payload is not consulted.
            sheet.emplace(assets.window_sheet);
            return;
        case Kind::access:
            canvas.apply(canvas_event(cutscene::Kind::access, event.a));
            return;
        case Kind::load: {
            cutscene::Event load = canvas_event(cutscene::Kind::pi_load);
            load.text = text_of(event.payload);
            canvas.apply(load);
            return;
        }
        case Kind::palette:
            canvas.apply(canvas_event(cutscene::Kind::pi_palette));
            return;
        case Kind::picture:
            canvas.apply(canvas_event(cutscene::Kind::pi_put));
            return;
        case Kind::free:
            canvas.apply(canvas_event(cutscene::Kind::pi_free));
            return;
        case Kind::copy:
            canvas.apply(canvas_event(cutscene::Kind::copy_page, event.a));
            return;
        case Kind::sprite:
            if (!sheet || event.c < 0 || static_cast<std::uint32_t>(event.c) >= sheet->count) {
                throw std::invalid_argument("setup window pattern");
            }
            sprite::draw_cel(*sheet, static_cast<std::uint32_t>(event.c), canvas.pages[canvas.access_page],
                             cutscene::page_width, event.a, event.b);
            return;
        case Kind::rectangle:
            canvas.rect_copy(1, 0, event.a, event.b, static_cast<std::uint32_t>(event.c),
                             static_cast<std::uint32_t>(event.d), 0xFFFF);
            return;
        case Kind::text:
            canvas.put_text(event.a, event.b, text_of(event.payload), static_cast<std::uint32_t>(event.c),
                            static_cast<std::uint32_t>(event.d));
            return;
        case Kind::super_free:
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
