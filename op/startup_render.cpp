/*
 * Applies the opening scene's events to two emulated graphics pages, one colour index per pixel,
 * and turns the shown page into RGB. apply dispatches by kind: page selection and copy, whole-page
 * clear and fill, a snapped background copy, picture slots pointing into the shared assets, sprite
 * sheets appended in load order, and the toned palette. Drawing always lands on the access page
 * set by the latest access or copy event, while rgb reads the shown page. Kinds with no picture
 * effect fall to the default and are ignored.
 */
#include "op/startup_render.hpp"

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "pc98/palette_tone.hpp"

namespace vesk::portable::op_startup {

namespace {

// Only pages 0 and 1 exist; any other number throws before a page index changes.
std::uint32_t page_number(std::int32_t a) {
    if (a != 0 && a != 1) {
        throw std::out_of_range("startup page");
    }
    return static_cast<std::uint32_t>(a);
}

// Negative indices become huge ones, which the containers' at() refuses.
std::size_t index(std::int32_t a) { return static_cast<std::size_t>(static_cast<std::uint32_t>(a)); }

}  // namespace

Renderer::Renderer(const Assets& startup_assets, std::uint16_t notebook_flag, PortQuery query)
    : assets(startup_assets), notebook(notebook_flag), port_query(std::move(query)) {
    if (notebook != 0 && !port_query) {
        throw std::invalid_argument("LCD palette requires notebook query input");
    }
    pages[0].assign(page_bytes, 0);
    pages[1].assign(page_bytes, 0);
}

// Matches the payload bytes as text and returns the asset itself, so a slot holds a pointer into
// the caller's assets.
const PiImage& Renderer::picture_named(const Bytes& payload) const {
    const std::string_view name(reinterpret_cast<const char*>(payload.data()), payload.size());
    if (name == logo_name) {
        return assets.logo;
    }
    if (name == title_name) {
        return assets.title;
    }
    for (std::size_t i = 0; i < slide_names.size(); ++i) {
        if (name == slide_names[i]) {
            return assets.slides[i];
        }
    }
    throw std::invalid_argument("startup PI resource");
}

void Renderer::apply(const Event& event) {
    // Bound before the switch, so clear, fill, snap and restore act on the page chosen by earlier
    // events.
    Bytes& drawing = pages[access_page];
    switch (event.kind) {
        case Kind::access:
            access_page = page_number(event.a);
            return;
        case Kind::show:
            shown_page = page_number(event.a);
            return;
        case Kind::load: {
            const PiImage& picture = picture_named(event.payload);
            slots.at(index(event.a)) = &picture;
            return;
        }
        case Kind::picture:
            draw_picture(event.a, event.b, event.c);
            return;
        case Kind::free:
            slots.at(index(event.a)) = nullptr;
            return;
        // The other page is the source and the target stays selected: a = 0 copies page 1 onto
        // page 0, then draws on page 0.
        case Kind::copy: {
            const std::uint32_t target = page_number(event.a);
            access_page = target;
            pages[target] = pages[1 - target];
            return;
        }
        case Kind::clear:
            std::fill(drawing.begin(), drawing.end(), 0);
            return;
        case Kind::fill:
            // Only the low byte of a counts: fill 15 sets every pixel to colour index 15.
            std::fill(drawing.begin(), drawing.end(), static_cast<std::uint8_t>(event.a & 0xFF));
            return;
        case Kind::snap:
            background = drawing;
            return;
        case Kind::restore:
            // After bg_free, or before any snap, the background is empty and restore throws.
            if (background.size() != page_bytes) {
                throw std::logic_error("startup background absent");
            }
            drawing = background;
            return;
        case Kind::bg_free:
            background.clear();
            background.shrink_to_fit();
            return;
        case Kind::super_load:
            // The order of super_load events fixes the global pattern numbering draw_sprite counts
            // through.
            sheets.emplace_back(assets.sheets.at(index(event.a)));
            return;
        case Kind::super_free:
            sheets.clear();
            return;
        case Kind::sprite:
            draw_sprite(event.a, event.b, event.c);
            return;
        case Kind::palette_show:
            show_palette(event.a, event.payload);
            return;
        default:
            return;
    }
}

void Renderer::draw_picture(std::int32_t x, std::int32_t y, std::int32_t slot) {
    const PiImage* picture = slots.at(index(slot));
    // Two 4-bit pixels per byte, so the data must be exactly width x height / 2 bytes.
    if (picture == nullptr ||
        picture->pixels.size() != static_cast<std::uint64_t>(picture->width) * picture->height / 2) {
        throw std::logic_error("startup PI slot");
    }
    Bytes& drawing = pages[access_page];
    // x is truncated toward zero to a multiple of 8: x = 13 starts at column 8, x = -5 at column
    // 0.
    const std::int64_t left = static_cast<std::int64_t>(x / 8) * 8;
    // Columns beyond 639 and left of 0 are skipped; rows wrap below the page to its top.
    const std::int64_t first = std::max<std::int64_t>(0, -left);
    const std::int64_t last = std::min<std::int64_t>(picture->width, page_width - left);
    const std::size_t row_bytes = picture->width / 2;
    for (std::uint32_t i = 0; i < picture->height; ++i) {
        // A negative y gives a negative remainder, so those rows are skipped; y = 38 with 400 rows
        // draws rows 38 to 399, then the last 38 on rows 0 to 37.
        const std::int64_t row = (static_cast<std::int64_t>(y) + i) % page_height;
        if (row < 0) {
            continue;
        }
        const std::uint8_t* source = picture->pixels.data() + row_bytes * i;
        std::uint8_t* target = drawing.data() + row * page_width;
        for (std::int64_t j = first; j < last; ++j) {
            const std::uint8_t pair = source[j / 2];
            // The high nibble is the even (left) pixel.
            target[left + j] = (j & 1) != 0 ? static_cast<std::uint8_t>(pair & 0x0F) : static_cast<std::uint8_t>(pair >> 4);
        }
    }
}

void Renderer::draw_sprite(std::int32_t x, std::int32_t y, std::int32_t pattern) {
    // A negative pattern lies beyond every sheet as well.
    std::uint64_t cel = static_cast<std::uint32_t>(pattern);
    const sprite::Sheet* sheet = nullptr;
    // With two sheets of 10 cels, pattern 13 becomes cel 3 of the second sheet.
    for (const sprite::Sheet& candidate : sheets) {
        if (cel < candidate.count) {
            sheet = &candidate;
            break;
        }
        cel -= candidate.count;
    }
    if (sheet == nullptr || pattern < 0) {
        throw std::out_of_range("startup fireworks pattern");
    }
    sprite::draw_cel(*sheet, static_cast<std::uint32_t>(cel), pages[access_page], page_width, x, y);
}

void Renderer::show_palette(std::int32_t tone, const Bytes& payload) {
    if (payload.size() != palette.size()) {
        throw std::invalid_argument("startup RGB palette");
    }
    for (std::size_t i = 0; i < palette.size(); ++i) {
        // Only the high nibble of each 8-bit component is kept as the 4-bit level (0xF0 gives 15)
        // before the tone applies.
        palette[i] = palette_tone::toned_component(static_cast<std::uint8_t>(payload[i] >> 4), tone);
    }
}

Bytes Renderer::rgb() const { return palette_tone::rgb_frame(pages[shown_page], palette); }

}  // namespace vesk::portable::op_startup
