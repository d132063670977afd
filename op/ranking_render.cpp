/*
 * Turns ranking events into pixels. Most kinds become the matching cutscene canvas event; names go
 * to the canvas's gaiji writer. Sprites are drawn straight from the two sheets onto the canvas's
 * current access page. The constructor checks the sheets, then loads "OP1.PI" only for its
 * palette, so the given pages stay as they were. rgb reads a page through palette_tone at the
 * caller's tone.
 */
#include "op/ranking_render.hpp"

#include <stdexcept>
#include <string>
#include <utility>

#include "pc98/palette_tone.hpp"

namespace vesk::portable::op_ranking {

namespace {

bool has_geometry(const sprite::Sheet& sheet, std::uint32_t width) {
    // Both sheets need cels 16 high and exactly 10 of them; only the width differs (16 for digits,
    // 64 for labels).
    return sheet.width == width && sheet.height == 16 && sheet.count == 10;
}

cutscene::Event canvas_event(cutscene::Kind kind, const Event& event) {
    // Only a to d are carried over and the payload is dropped, so this serves only kinds without
    // text.
    return cutscene::event(kind, event.a, event.b, event.c, event.d);
}

}  // namespace

Renderer::Renderer(const Assets& assets, std::array<Bytes, 2> pages, std::uint32_t shown_page)
    : canvas(assets.scene, std::move(pages[0]), std::move(pages[1]), shown_page),
      digits(assets.score_digits),
      labels(assets.ranking_sheet) {
    if (!has_geometry(digits, 16) || !has_geometry(labels, 64)) {
        throw std::invalid_argument("OP SCNUM/HI_M geometry");
    }
    // No pi_put follows, so only the palette changes and the pages keep their given pixels.
    canvas.apply(cutscene::event(cutscene::Kind::pi_load, 0, 0, 0, 0, "OP1.PI"));
    canvas.apply(cutscene::event(cutscene::Kind::pi_palette));
    canvas.apply(cutscene::event(cutscene::Kind::pi_free));
}

void Renderer::apply(const Event& event) {
    switch (event.kind) {
        case Kind::load:
            // Unlike canvas_event, load carries the payload on as the picture's file name.
            canvas.apply(cutscene::event(cutscene::Kind::pi_load, event.a, event.b, 0, 0,
                                         std::string(cutscene::text_of(event.payload))));
            return;
        case Kind::palette:
            canvas.apply(canvas_event(cutscene::Kind::pi_palette, event));
            return;
        case Kind::picture:
            canvas.apply(canvas_event(cutscene::Kind::pi_put, event));
            return;
        case Kind::free:
            canvas.apply(canvas_event(cutscene::Kind::pi_free, event));
            return;
        case Kind::access:
            canvas.apply(canvas_event(cutscene::Kind::access, event));
            return;
        case Kind::copy:
            canvas.apply(canvas_event(cutscene::Kind::copy_page, event));
            return;
        case Kind::name:
            // Names go to put_gaiji at (a, b) with the payload text; c is passed on and d is
            // passed on as unsigned.
            canvas.put_gaiji(event.a, event.b, cutscene::text_of(event.payload), event.c,
                             static_cast<std::uint32_t>(event.d));
            return;
        case Kind::gaiji:
            canvas.apply(canvas_event(cutscene::Kind::gaiji, event));
            return;
        case Kind::sprite: {
            const auto pattern = static_cast<std::uint32_t>(event.c);
            // The cast to unsigned happens first, so a negative c also fails this check.
            if (pattern >= sprite_patterns) {
                throw std::out_of_range("OP undefined SUPER pattern");
            }
            // Patterns 0 to 9 are digit cels; 10 to 19 are label cels taken modulo 10. For
            // example, pattern 15 draws label cel 5. Drawing goes to the access page, not the
            // shown page.
            const sprite::Sheet& sheet = pattern < 10 ? digits : labels;
            sprite::draw_cel(sheet, pattern % 10, canvas.pages.at(canvas.access_page), cutscene::page_width, event.a,
                             event.b);
            return;
        }
        default:
            return;  // sound, song, fade, vsync, tone, poll, delay and file draw nothing
    }
}

Bytes Renderer::rgb(std::int32_t page, int tone) const {
    // pages.at rejects any index other than 0 or 1; a negative page turns into a large unsigned
    // value and is rejected too.
    return palette_tone::toned_frame(canvas.pages.at(static_cast<std::uint32_t>(page)), canvas.palette, tone);
}

}  // namespace vesk::portable::op_ranking
