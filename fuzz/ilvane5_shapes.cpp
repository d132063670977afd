// Fuzzes the shape generators of the Ilvane-style draw lists with random 16-bit shapes: discs,
// rectangles, vertical lines and whole draw records of any kind. Every span must be a proper run
// on the playfield, and the point lists must be exactly the spans expanded.

#include "bosses/ilvane5_render.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vp = vesk::portable;
namespace il = vesk::portable::ilvane5;

namespace {

// Reads fixed-size values from the front of the input; zeros once it runs out.
struct ShapeInput {
    const std::uint8_t* data;
    std::size_t size;

    template <typename T>
    T take() {
        T value{};
        const std::size_t n = size < sizeof value ? size : sizeof value;
        std::memcpy(&value, data, n);
        data += n;
        size -= n;
        return value;
    }
};

void require(bool condition) {
    if (!condition) std::abort();
}

void check_spans(const il::Spans& spans) {
    for (const il::Span& s : spans) {
        require(s.y >= 16 && s.y <= 383);
        require(s.x0 >= 32 && s.x0 <= s.x1 && s.x1 <= 415);
    }
}

void check_points(const il::Points& points, const il::Spans& spans) {
    for (const vp::motion::Point& p : points) require(p.x >= 32 && p.x <= 415 && p.y >= 16 && p.y <= 383);
    require(points == il::span_points(spans));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ShapeInput in{data, size};
    while (in.size > 0) {
        const auto choice = in.take<std::uint8_t>();
        const vp::motion::Point a{in.take<std::int16_t>(), in.take<std::int16_t>()};
        const vp::motion::Point b{in.take<std::int16_t>(), in.take<std::int16_t>()};
        const auto value = in.take<std::uint16_t>();
        il::Spans spans;
        switch (choice % 4) {
        case 0:
            il::disc_spans(a, value, spans);
            check_spans(spans);
            check_points(il::disc_pixels(a, value), spans);
            break;
        case 1:
            il::rectangle_spans(a, b, spans);
            check_spans(spans);
            check_points(il::rectangle_pixels(a, b), spans);
            break;
        case 2:
            il::vertical_line_spans(a.x, a.y, b.y, spans);
            check_spans(spans);
            check_points(il::vertical_line_pixels(a.x, a.y, b.y), spans);
            for (const il::Span& s : spans) require(s.x0 == a.x && s.x1 == a.x);
            break;
        default: {
            // A whole record: its shape's spans, none for the other kinds.
            const il::Draw draw{static_cast<il::DrawKind>(choice >> 2), a.x, a.y, value, 0, b.x, b.y, 0};
            il::draw_spans(draw, spans);
            check_spans(spans);
            il::Spans direct;
            if (draw.kind == il::DrawKind::disc) il::disc_spans(a, value, direct);
            if (draw.kind == il::DrawKind::rectangle) il::rectangle_spans(a, b, direct);
            if (draw.kind == il::DrawKind::vertical_line) il::vertical_line_spans(a.x, a.y, b.y, direct);
            require(spans == direct);
            break;
        }
        }
    }
    return 0;
}
