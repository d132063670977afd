/*
 * Turns the Music Room's scene events into pixels. Most kinds are passed on as cutscene canvas
 * events, while the room's own kinds act on the page being drawn (the canvas's access page). Two
 * snapshots are shared between events: `background`, a whole page that background_rect copies
 * rectangles back from, and `blue`, bit 0 of every pixel that blue_restore writes back before each
 * frame's polygons. A snapshot must be taken before its restore, or the restore throws, and the
 * free events empty it again. rgb converts whichever page the canvas shows.
 */
#include "op/music_render.hpp"

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "pc98/palette_tone.hpp"

namespace vesk::portable::op_music {

Renderer::Renderer(const Assets& assets, std::array<Bytes, 2> pages, std::uint32_t shown_page)
    : canvas(assets.scene, std::move(pages[0]), std::move(pages[1]), shown_page) {}

void Renderer::apply(const Event& event) {
    switch (event.kind) {
        case Kind::show:
            canvas.apply(cutscene::event(cutscene::Kind::show, event.a));
            return;
        case Kind::access:
            canvas.apply(cutscene::event(cutscene::Kind::access, event.a));
            return;
        case Kind::clear:
            // Clear blanks only the access page to colour index 0, directly rather than through
            // the canvas.
            std::fill(drawing().begin(), drawing().end(), 0);
            return;
        case Kind::load:
            // The canvas upper-cases the name to find the picture.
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
        // The snapshot is of the access page at this moment; the scene takes it while page 1,
        // holding the picture and titles, is the access page.
        case Kind::background_snap:
            background = drawing();
            return;
        case Kind::background_rect:
            restore_background(event.a, event.b, event.c, event.d);
            return;
        case Kind::background_free:
            background = Bytes();
            return;
        case Kind::blue_snap:
            // Keeps only bit 0 of each pixel, so blue matches the page in size and holds 0s and
            // 1s.
            blue.resize(drawing().size());
            std::transform(drawing().begin(), drawing().end(), blue.begin(),
                           [](std::uint8_t pixel) { return static_cast<std::uint8_t>(pixel & 1); });
            return;
        case Kind::blue_restore:
            restore_blue();
            return;
        case Kind::blue_free:
            blue = Bytes();
            return;
        case Kind::text:
            canvas.put_text(event.a, event.b, cutscene::text_of(event.payload), static_cast<std::uint32_t>(event.c),
                            static_cast<std::uint32_t>(event.d));
            return;
        case Kind::polygon:
            polygon(event);
            return;
        default:
            // The "grcg" pair around the polygons needs nothing: paint_polygon writes bit 0 only.
            return;
    }
}

// Clips the rectangle to the page and copies the background back one row at a time. For the
// comment area (320, 64, 320, 320) that is 320 bytes on each of rows 64 to 383. A rectangle wholly
// off the page copies nothing, because either x0 < x1 fails or the row range is empty.
void Renderer::restore_background(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
    Bytes& page = drawing();
    if (background.size() != page.size()) {
        throw std::logic_error("Music background missing");
    }
    const std::int64_t x0 = std::max<std::int64_t>(x, 0);
    const std::int64_t x1 = std::min<std::int64_t>(static_cast<std::int64_t>(x) + width, cutscene::page_width);
    const std::int64_t y0 = std::max<std::int64_t>(y, 0);
    const std::int64_t y1 = std::min<std::int64_t>(static_cast<std::int64_t>(y) + height, cutscene::page_height);
    for (std::int64_t row = y0; row < y1 && x0 < x1; ++row) {
        const std::int64_t at = row * cutscene::page_width + x0;
        std::copy_n(background.begin() + at, x1 - x0, page.begin() + at);
    }
}

void Renderer::restore_blue() {
    Bytes& page = drawing();
    if (blue.size() != page.size()) {
        throw std::logic_error("Music blue plane missing");
    }
    std::uint8_t* out = page.data();
    const std::uint8_t* kept = blue.data();
    for (std::size_t i = 0; i < page.size(); ++i) {
        // Bits 1 to 3 stay and bit 0 comes from the snapshot, so polygons drawn since the last
        // restore vanish while the colour above bit 0 survives; bits 4 to 7 come out 0.
        out[i] = static_cast<std::uint8_t>((out[i] & 0x0E) | kept[i]);
    }
}

void Renderer::polygon(const Event& event) {
    // The payload is (corners + 1) points of two little-endian 16-bit values, x then y, as the
    // scene encodes them. A square is a = 4 with 20 bytes, its first point repeated as the fifth.
    // The 10-entry array fits the largest count, 9.
    if (event.a < 3 || event.a > 9 || event.payload.size() != static_cast<std::size_t>(event.a + 1) * 4) {
        throw std::invalid_argument("Music polygon event");
    }
    std::array<motion::Point, 10> points{};
    for (std::int32_t i = 0; i <= event.a; ++i) {
        const std::size_t at = static_cast<std::size_t>(i) * 4;
        points[static_cast<std::size_t>(i)] = {static_cast<std::int16_t>(le16(event.payload, at)),
                                               static_cast<std::int16_t>(le16(event.payload, at + 2))};
    }
    paint_polygon(drawing(), std::span<const motion::Point>(points.data(), static_cast<std::size_t>(event.a) + 1));
}

Bytes Renderer::rgb(int tone) const {
    // Uses the canvas's current palette, so a palette event changes the colours of every later
    // refresh.
    return palette_tone::toned_frame(canvas.pages[canvas.shown_page], canvas.palette, tone);
}

}  // namespace vesk::portable::op_music
