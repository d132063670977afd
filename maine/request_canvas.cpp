/*
 * Turns one request of a MAINE plan into a canvas call. Page and picture kinds become cutscene
 * events carrying the first one or two request values and the text, with every other event field
 * zero. Text and gaiji requests go straight to the canvas's put calls with four values.
 */
#include "maine/request_canvas.hpp"

#include <utility>

namespace vesk::portable::maine {

namespace {

cutscene::Event canvas_event(cutscene::Kind kind, std::int32_t a = 0, std::int32_t b = 0, std::string text = {}) {
    return cutscene::Event{kind, a, b, 0, 0, 0, std::move(text)};
}

}  // namespace

void draw_request(cutscene::Canvas& canvas, const Request& request) {
    const auto& v = request.values;
    switch (request.kind) {
        case RequestKind::access:
            canvas.apply(canvas_event(cutscene::Kind::access, v[0]));
            break;
        case RequestKind::show:
            canvas.apply(canvas_event(cutscene::Kind::show, v[0]));
            break;
        case RequestKind::pi_load:
            canvas.apply(canvas_event(cutscene::Kind::pi_load, 0, 0, request.text));
            break;
        case RequestKind::pi_palette:
            canvas.apply(canvas_event(cutscene::Kind::pi_palette));
            break;
        case RequestKind::pi_put:
            canvas.apply(canvas_event(cutscene::Kind::pi_put, v[0], v[1]));
            break;
        case RequestKind::pi_free:
            canvas.apply(canvas_event(cutscene::Kind::pi_free));
            break;
        case RequestKind::copy_page:
            canvas.apply(canvas_event(cutscene::Kind::copy_page, v[0]));
            break;
        case RequestKind::text:
            canvas.put_text(v[0], v[1], request.text, static_cast<std::uint32_t>(v[2]), static_cast<std::uint32_t>(v[3]));
            break;
        case RequestKind::gaiji:
            canvas.put_gaiji(v[0], v[1], request.text, v[2], static_cast<std::uint32_t>(v[3]));
            break;
        // All other kinds are skipped, so a caller can pass every request of a plan without
        // filtering.
        default:
            break;
    }
}

}  // namespace vesk::portable::maine
