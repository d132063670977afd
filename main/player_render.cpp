/*
 * Turns the player's lifecycle and motion state into a short list of sprite draw requests, then
 * paints those requests into a 640x400 page of colour indices. render_requests emits either the
 * eight-fragment miss explosion or the single player sprite, then two option sprites when the shot
 * level exceeds 1. Positions come in 1/16-pixel units, and line_of folds each row into 0..399.
 * render_pixels checks the sheet geometry and every request before it writes, so a throw leaves
 * the page untouched. It then blits each cel, skipping colour 0 and wrapping rows vertically.
 */
#include "main/player_render.hpp"

#include <stdexcept>

namespace vesk::portable::player {

namespace {

constexpr int kPageWidth = 640;
constexpr int kPageHeight = 400;

// The display line of a page row: scrolled with the background, then folded once into the page.
std::int16_t line_of(int value, const LifeState& life, std::uint16_t display_line) {
    if (life.scrolling != 0) {
        value += display_line;
    }
    if (value < 0) {
        value += kPageHeight;
    } else if (value > kPageHeight - 1) {
        value -= kPageHeight;
    }
    return static_cast<std::int16_t>(value);
}

// Floor division by 16 (arithmetic shift).
int div16(int value) { return value >> 4; }

// The sheet and cel index that one request resolves to.
struct Cel {
    const sprite::Sheet* sheet;
    std::uint32_t index;
};

// Kind 2 maps pattern 28 upward onto option cel pattern - 28, so pattern 31 is option cel 3. Every
// other kind uses patterns 0..2 on the player sheet and 3 for the single explosion cel. The < 28
// test comes first so that the unsigned subtraction cannot wrap.
Cel cel_for(const RenderDraw& draw, const sprite::Sheet& player, const sprite::Sheet& explosion,
            const sprite::Sheet& options) {
    if (draw.kind == 2) {
        if (draw.pattern < 28 || draw.pattern - 28u >= options.count) {
            throw std::invalid_argument("invalid option pattern");
        }
        return {&options, draw.pattern - 28u};
    }
    if (draw.pattern > 3) {
        throw std::invalid_argument("invalid player pattern");
    }
    if (draw.pattern == 3) {
        return {&explosion, 0};
    }
    return {&player, draw.pattern};
}

}  // namespace

std::vector<RenderDraw> render_requests(const LifeState& life, const motion::Motion& player, std::uint8_t shot_level,
                                        std::uint16_t option_pattern, std::uint8_t blink_phase,
                                        std::uint16_t display_line) {
    std::vector<RenderDraw> draws;
    const motion::Point at = player.current;
    // Miss timer values 1..32 replace the player sprite with the explosion. Timer 1 draws neither
    // the player nor the explosion, but the options are still added below.
    if (life.miss_timer >= 1 && life.miss_timer <= 32) {
        if (life.miss_timer != 1) {
            auto radius = static_cast<std::int16_t>(life.miss_radius);
            std::uint8_t angle = life.miss_angle;
            // The first four fragments sit a quarter turn apart at full radius. At i == 3 the
            // radius halves and the angle is mirrored to -64 - angle. With miss_angle 10 the
            // angles are 10, 74, 138 and 202, then 246, 54, 118 and 182.
            for (int i = 0; i < 8; ++i) {
                const motion::Point offset = motion::polar(angle, radius);
                const motion::Point p{motion::wrap(at.x + offset.x), motion::wrap(at.y + offset.y)};
                // The unsigned casts keep only fragments with y in -128..6015 and x in -128..6271.
                // Fragments outside that range are dropped, not clipped.
                if (static_cast<std::uint16_t>(p.y + 128) <= 6143 && static_cast<std::uint16_t>(p.x + 128) <= 6399) {
                    draws.push_back({0, static_cast<std::int16_t>(div16(p.x) + 8),
                                     line_of(div16(p.y - 128), life, display_line), 3});
                }
                if (i == 3) {
                    radius = static_cast<std::int16_t>(radius / 2);
                    angle = static_cast<std::uint8_t>(-64 - angle);
                } else {
                    angle = static_cast<std::uint8_t>(angle + 64);
                }
            }
        }
    } else {
        // Kind 1 is chosen only while invincible and on blink phase 0, so the sprite alternates
        // with its colour-15 form.
        const std::int32_t kind = (blink_phase == 0 && life.invincibility != 0) ? 1 : 0;
        // The pattern comes from the sign of the horizontal velocity: 1 moving left, 2 moving
        // right, 0 still.
        const std::uint16_t pattern = player.velocity.x < 0 ? 1 : (player.velocity.x > 0 ? 2 : 0);
        draws.push_back({kind, static_cast<std::int16_t>(div16(at.x) + 16), line_of(div16(at.y - 128), life, display_line),
                         pattern});
    }
    // Both options share one row. The second sits 48 columns right of the first. Their y adds 128
    // where the player's subtracts it.
    if (shot_level > 1) {
        const std::int16_t y = line_of(div16(life.option_anchor.y + 128), life, display_line);
        const auto x = static_cast<std::int16_t>(div16(life.option_anchor.x));
        draws.push_back({2, x, y, option_pattern});
        draws.push_back({2, static_cast<std::int16_t>(x + 48), y, option_pattern});
    }
    return draws;
}

void render_pixels(const std::vector<RenderDraw>& draws, const sprite::Sheet& player, const sprite::Sheet& explosion,
                   const sprite::Sheet& options, Bytes& page) {
    // These sizes are the ones that cel_for and the bounds test below rely on.
    if (page.size() != static_cast<std::size_t>(kPageWidth * kPageHeight) || player.width != 32 ||
        player.height != 48 || player.count != 3 || explosion.width != 48 || explosion.height != 48 ||
        explosion.count != 1 || options.width != 16 || options.height != 16 || options.count < 12) {
        throw std::invalid_argument("invalid player renderer input geometry");
    }
    std::vector<Cel> cels;
    cels.reserve(draws.size());
    // Every request is resolved and bounds-checked before any pixel is written.
    for (const RenderDraw& draw : draws) {
        const Cel cel = cel_for(draw, player, explosion, options);
        // A cel must fit the page horizontally in full. Vertically only its first row must lie in
        // 0..399, because rows wrap.
        if (draw.x < 0 || draw.x + static_cast<int>(cel.sheet->width) > kPageWidth || draw.y < 0 ||
            draw.y > kPageHeight - 1) {
            throw std::invalid_argument("player draw outside visible kernel domain");
        }
        cels.push_back(cel);
    }
    for (std::size_t k = 0; k < draws.size(); ++k) {
        const RenderDraw& draw = draws[k];
        const Cel& cel = cels[k];
        for (std::uint32_t i = 0; i < cel.sheet->height; ++i) {
            // A cel at y 380 with height 48 draws rows 380..399, then 0..27.
            const std::size_t row = (static_cast<std::size_t>(draw.y) + i) % kPageHeight;
            for (std::uint32_t j = 0; j < cel.sheet->width; ++j) {
                const std::uint8_t colour = cel.sheet->pixel(cel.index, j, i);
                if (colour == 0) {
                    continue;
                }
                // Kind 1 paints every opaque pixel in colour 15 and keeps only the cel's shape.
                page[row * kPageWidth + static_cast<std::size_t>(draw.x) + j] = draw.kind == 1 ? 15 : colour;
            }
        }
    }
}

}  // namespace vesk::portable::player
