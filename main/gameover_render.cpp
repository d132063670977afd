/*
 * Draws the Game Over screen from the scene's events. apply writes glyphs, cell runs and the cover
 * or uncover blanket into a text plane, while update_score and update_hud copy in score text and a
 * rectangle of the HUD plane. rgb tones the picture through its palette and overlays the plane.
 * The constructor checks the picture and the gaiji bank before any of these run.
 */
#include "main/gameover_render.hpp"

#include <span>
#include <stdexcept>
#include <utility>

namespace vesk::portable::gameover {

namespace {

// Attributes of the blanket cells: uncover uses 225, the same value as text_attribute, and cover
// uses 5.
constexpr std::uint16_t kUncovered = 225;
constexpr std::uint16_t kCovered = 5;

// The text overlay needs a whole gaiji bank; refusing a short one here keeps rgb from failing.
void check_gaiji(const Bytes& gaiji) {
    // A 32-byte header must come first. Bytes 28 and 29 hold a little-endian offset past it, and
    // 8192 bytes must follow that point; with 0x10, 0x00 there, the bank starts at 48 and the data
    // must be at least 8240 bytes.
    if (gaiji.size() < 32) {
        throw std::invalid_argument("registration gaiji header is incomplete");
    }
    const std::size_t start = 32 + static_cast<std::size_t>(gaiji[28] | (gaiji[29] << 8));
    // Testing start against the size first keeps the subtraction from wrapping.
    if (start > gaiji.size() || gaiji.size() - start < 8192) {
        throw std::invalid_argument("registration gaiji bank is incomplete");
    }
}

}  // namespace

Renderer::Renderer(const Bytes& gaiji_bank, const Bytes& font_bitmap, std::vector<unsigned char> picture,
                   std::array<unsigned char, 48> picture_palette, registration::TextPlane text_plane)
    : gaiji(gaiji_bank), font(font_bitmap), pixels(std::move(picture)), palette(picture_palette),
      plane(std::move(text_plane)) {
    if (pixels.size() != picture_pixels) {
        throw std::invalid_argument("incomplete Game Over graphics");
    }
    // Indices above 15 are refused here, before rgb tones the picture through the 48-byte palette.
    for (const std::uint8_t index : pixels) {
        if (index > 15) {
            throw std::invalid_argument("Game Over graphics index outside palette");
        }
    }
    check_gaiji(gaiji);
}

void Renderer::apply(const Event& event) {
    switch (event.kind) {
        case Kind::write:
            // An empty text marks a single glyph, taken from the low byte of value.
            if (!event.text.empty()) {
                plane.put_string(event.x, event.y, event.text, static_cast<std::uint16_t>(event.attribute));
            } else {
                plane.put(event.x, event.y, static_cast<std::uint8_t>(event.value & 0xFF),
                          static_cast<std::uint16_t>(event.attribute));
            }
            return;
        case Kind::write_cells: {
            // Cell numbers run on past the end of a row into the next one.
            const std::int64_t first = std::int64_t{event.y} * 80 + event.x;
            // For example, x 79, y 12 and two spaces give cells 1039 and 1040, which land at (79,
            // 12) and (0, 13). A NUL byte ends the run early.
            for (std::size_t i = 0; i < event.text.size() && event.text[i] != '\0'; ++i) {
                const std::int64_t cell = first + static_cast<std::int64_t>(i);
                plane.put_character(static_cast<std::int32_t>(cell % 80), static_cast<std::int32_t>(cell / 80),
                                    static_cast<std::uint8_t>(event.text[i]),
                                    static_cast<std::uint16_t>(event.attribute));
            }
            return;
        }
        case Kind::uncover:
        case Kind::cover: {
            // Both blanket the same area with spaces, rows 1 to 23 and columns 4 to 51, one column
            // past the last fade_pattern column; only the attribute differs.
            const std::uint16_t attribute = event.kind == Kind::uncover ? kUncovered : kCovered;
            for (std::int32_t row = 1; row <= 23; ++row) {
                for (std::int32_t column = 4; column <= 51; ++column) {
                    plane.put_character(column, row, 0x20, attribute);
                }
            }
            return;
        }
        default:
            return;
    }
}

void Renderer::update_score(const score::Snapshot& snapshot) {
    // score::render is given a copy, so the caller's snapshot is left as it was; only kind 0
    // events are written.
    score::Snapshot copy = snapshot;
    for (const score::Event& event : score::render(copy)) {
        if (event.kind == 0) {
            plane.put_string(event.x, event.y, event.text, static_cast<std::uint16_t>(event.attribute));
        }
    }
}

void Renderer::update_hud(const registration::TextPlane& hud) { plane.copy_rectangle(hud, 56, 0, 24, 25); }

std::vector<unsigned char> Renderer::rgb(int tone) const {
    // The tone is applied to the picture first, and the text plane is overlaid on the toned frame
    // afterwards.
    std::vector<unsigned char> frame = palette_tone::toned_frame(pixels, palette, tone);
    plane.overlay(std::span<std::uint8_t>(frame.data(), frame.size()), gaiji, font, true);
    return frame;
}

}  // namespace vesk::portable::gameover
