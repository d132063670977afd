/*
 * Checks the bomb's tile patterns, its full-field picture and its star cel once at construction,
 * then turns Effect's per-frame Draw lists into pixels. Effect::render rebuilds the list on each
 * picture frame from LifeState::bomb_frame. It holds the two bands, the picture, then either the
 * opening tone fade or ring points, which also go to the circle system, and finally the stars.
 * render_stars rebuilds only the stars. Stars are seeded from the shared random ring at bomb frame
 * 48 and move on every call. Graphics::apply writes kinds 0, 1 and 4 into a page of 4-bit colour
 * indices, 640 bytes per row.
 */
#include "main/player_bomb.hpp"

#include <stdexcept>

#include "bosses/ilvane6_pixels.hpp"

namespace vesk::portable::bomb {

namespace {

// Cel of the sprite sheet whose non-zero pixels form the star shape; the constructor needs the
// sheet to have more cels than this.
constexpr std::uint32_t kStarCel = 92;
// Centre of the two ring points' orbit, in sub-pixels.
constexpr motion::Point kFieldCentre{3072, 2944};

std::uint8_t character_index(application::Playchar character) {
    const auto index = static_cast<std::uint8_t>(character);
    if (index > 1) throw std::invalid_argument("invalid Bomb character");
    return index;
}

motion::Point offset(motion::Point a, motion::Point b) {
    return {motion::wrap(a.x + b.x), motion::wrap(a.y + b.y)};
}

// Checks everything that does not need the star sheet, in the order of the messages.
Bytes checked_bb(Bytes bb, const Bytes& cdg) {
    // The sheet is parsed before the extent check, so a malformed CDG reports the parser's message
    // even when the BB size is also wrong.
    const CdgSheet sheet(cdg);
    // 16 patterns of 128 bytes, the stride tiles() reads them with.
    if (bb.size() != 2048) throw std::invalid_argument("Bomb BB extent differs");
    if (sheet.layout != CdgSheet::kOpaqueColor || sheet.width != 384 || sheet.height != 274 || sheet.count != 1)
        throw std::invalid_argument("Bomb CDG geometry differs");
    return bb;
}

Graphics::Picture picture_of(Bytes bytes) {
    Graphics::Picture p;
    p.bytes = std::move(bytes);
    const CdgSheet sheet(p.bytes);
    p.plane_bytes = sheet.plane_bytes;
    p.width = sheet.width;
    p.height = sheet.height;
    p.row_words = sheet.row_words;
    p.count = sheet.count;
    p.layout = sheet.layout;
    p.planes = sheet.planes;
    p.image_bytes = sheet.image_bytes;
    return p;
}

// The arithmetic shift rounds toward minus infinity: -1 gives -1 where division would give 0, and
// -128 gives -8.
int floor_div16(std::int16_t v) { return v >> 4; }

}  // namespace

Graphics::Graphics(Bytes bb, Bytes cdg, const Bytes& sprite_sheet)
    : bb_(checked_bb(std::move(bb), cdg)), cdg_(picture_of(std::move(cdg))), stars_(sprite_sheet) {
    if (stars_.width != 16 || stars_.height != 16 || stars_.count <= kStarCel)
        throw std::invalid_argument("Bomb star sprite is absent");
    // Builds a 1-bit mask with two bytes per row and the leftmost pixel in the high bit: column 9
    // of row 3 sets bit 0x40 of byte 7.
    for (std::uint32_t row = 0; row < 16; ++row)
        for (std::uint32_t column = 0; column < 16; ++column)
            if (stars_.pixel(kStarCel, column, row) != 0)
                star_mask_[2 * row + column / 8] |= static_cast<std::uint8_t>(0x80u >> (column % 8));
}

void Graphics::tiles(std::uint32_t pattern, std::uint32_t line, std::uint8_t colour, Bytes& page) const {
    if (page.size() != kPageBytes || pattern > 15 || line > 399)
        throw std::invalid_argument("invalid Bomb tile destination");
    const std::uint8_t value = colour & 15;
    // Each pattern is 23 rows of 24 bits in 4 bytes per row; each set bit fills a 16x16 block, so
    // a pattern spans columns 32..415 and 368 rows.
    for (std::uint32_t r = 0; r < 23; ++r) {
        for (std::uint32_t k = 0; k < 24; ++k) {
            const std::uint8_t bits = bb_[pattern * 128 + r * 4 + k / 8];
            if (!(bits & (0x80u >> (k % 8)))) continue;
            for (std::uint32_t i = 0; i < 16; ++i) {
                const std::uint32_t row = (line + 16 + 16 * r + i) % 400;
                std::uint8_t* out = page.data() + row * 640 + 32 + 16 * k;
                for (std::uint32_t j = 0; j < 16; ++j) out[j] = value;
            }
        }
    }
}

void Graphics::apply(const std::vector<Draw>& draws, Bytes& page) const {
    if (page.size() != kPageBytes) throw std::invalid_argument("incomplete Bomb pixel destination");
    // Kinds 2 and 3, and any unknown kind, draw nothing here.
    for (const Draw& d : draws) {
        if (d.kind == 0) {
            const std::uint8_t value = d.colour & 15;
            // The bands fill the field above and below the picture, which covers rows 56..329.
            for (const auto& [from, to] : {std::pair{16, 55}, std::pair{330, 383}})
                for (int row = from; row <= to; ++row)
                    for (int column = 32; column <= 415; ++column) page[row * 640 + column] = value;
        } else if (d.kind == 1) {
            // Only the one placement that the row arithmetic below assumes is accepted.
            if (d.x != 32 || d.y != 56 || d.colour != 0) throw std::invalid_argument("invalid Bomb picture request");
            // The sheet is reparsed from the stored bytes on each picture request.
            const CdgSheet sheet(cdg_.bytes);
            const Bytes& source = sheet.source();
            for (std::uint32_t r = 0; r < 274; ++r) {
                std::array<std::uint64_t, 4> starts{};
                for (std::uint32_t k = 0; k < 4; ++k) starts[k] = sheet.byte_offset(0, k, 0, r);
                std::uint8_t* out = page.data() + (56 + r) * 640 + 32;
                for (std::uint32_t x = 0; x < 384; ++x) {
                    std::uint8_t value = 0;
                    // Each pixel takes bit x % 8, high bit first, from each of the four planes;
                    // plane k gives bit k of the colour index.
                    const unsigned shift = 7 - x % 8;
                    for (std::uint32_t k = 0; k < 4; ++k)
                        value |= static_cast<std::uint8_t>(((source[starts[k] + x / 8] >> shift) & 1u) << k);
                    out[x] = value;
                }
            }
        } else if (d.kind == 4) {
            ilvane6::raster_mono(star_mask_, d.x, d.y, static_cast<std::uint8_t>(d.colour),
                                 [&page](int column, int row, std::uint8_t colour) {
                                     page[static_cast<std::size_t>(row) * 640 + static_cast<std::size_t>(column)] =
                                         colour;
                                 });
        }
    }
}

void Effect::render(application::Playchar character, Context& context) {
    // The character is checked before draws is cleared, so a rejected call leaves the previous
    // list intact.
    const std::uint8_t ch = character_index(character);
    player::LifeState& life = context.life;
    const unsigned a = life.bomb_frame;
    draws.clear();
    draws.push_back({0, 0, 0, ch == 0 ? 15u : 1u});
    draws.push_back({1, 32, 56, 0});
    // Over the first 81 frames the tone falls from 340 at frame 0 to 100 at frame 80.
    if (a <= 80) {
        const std::uint8_t colour = ch == 0 ? 9 : 15;
        life.tone_colour = colour;
        context.circles.colour = colour;
        life.palette_changed = 1;
        life.tone = static_cast<std::uint16_t>(340 - 3 * a);
    } else if (a <= 160 && context.frame_phase == 0) {
        const auto ring_point = [&](motion::Point p) {
            draws.push_back({2, p.x, p.y, 0});
            context.circles.add(p, true);
        };
        if (ch == 0) {
            // Two points at radius 2048 turn in opposite directions around the field centre; at g
            // = 0 they sit at angles 0 and 128, facing each other.
            const unsigned g = context.frame & 0xFF;
            ring_point(offset(motion::polar(static_cast<std::uint8_t>(4 * g), 2048), kFieldCentre));
            ring_point(offset(motion::polar(static_cast<std::uint8_t>(-4 * static_cast<int>(g) - 128), 2048),
                              kFieldCentre));
        } else {
            int e = 0;
            // The random bound never reaches zero: a starts at 81 here, giving 8..312 below 120
            // and then 328 down to 8 from 120 to 160.
            if (a < 120) e = context.ring.next16_mod(static_cast<std::uint16_t>((a - 80) * 8)) - 64;
            else e = static_cast<int>(a * 8) + context.ring.next16_mod(static_cast<std::uint16_t>(1288 - 8 * a)) - 964;
            // The point rises as the bomb goes on: y is 4480 at a = 81 and 688 at a = 160.
            ring_point({motion::wrap(16 * e), motion::wrap(8368 - 48 * static_cast<int>(a))});
        }
        draws.push_back({3, 0, 0, 9});
    }
    move_stars(character, context);
}

void Effect::move_stars(application::Playchar character, Context& context) {
    const std::uint8_t ch = character_index(character);
    randring::SharedRandomRing& ring = context.ring;
    // Every one of the 48 stars is reseeded at once on the frame the picture starts.
    if (context.life.bomb_frame == 48) {
        for (Star& star : stars) {
            int x = ring.next16_mod(6144);
            star.y = static_cast<std::int16_t>(ring.next16_mod(5888));
            if (ch == 0) {
                // x is rerolled until it lies outside 2048..4096, so character 0's stars start
                // away from the middle of the field.
                star.angle = 192;
                while (x >= 2048 && x <= 4096) x = ring.next16_mod(6144);
                // The farther from the centre, the faster: 3 to 231.
                star.speed = static_cast<std::uint8_t>(x <= 3072 ? (2080 - x) / 9 : (x - 4064) / 9);
            } else {
                star.angle = 224;
                star.speed = static_cast<std::uint8_t>(ring.next16_and(127) - 96);
            }
            star.x = static_cast<std::int16_t>(x);
        }
    }
    const std::uint32_t colour = ch == 0 ? 14 : 8;
    for (std::size_t i = 0; i < stars.size(); ++i) {
        Star& star = stars[i];
        const motion::Point step = motion::polar(star.angle, star.speed);
        star.x = motion::wrap(star.x + step.x);
        star.y = motion::wrap(star.y + step.y);
        // Adding 127 and reading the result unsigned turns x below -127 into a large value, so one
        // comparison tests both edges: x must stay in -127..6271 and y in -127..6143.
        const auto shifted_x = static_cast<std::uint16_t>(star.x + 127);
        const auto shifted_y = static_cast<std::uint16_t>(star.y + 127);
        if (ch == 0) {
            if (shifted_x >= 6399 || shifted_y >= 6271) star.y = 6144;
        } else if (shifted_x > 6398 || shifted_y > 6270) {
            if (i % 2 == 0) {
                star.x = static_cast<std::int16_t>(ring.next16_mod(6144));
                star.y = 6016;
            } else {
                star.x = -128;
                star.y = static_cast<std::int16_t>(ring.next16_mod(5888));
            }
        }
        // Sub-pixels become pixels plus the field offset: x = -128 gives -8 + 24 = 16.
        draws.push_back({4, static_cast<std::int16_t>(floor_div16(star.x) + 24),
                         static_cast<std::int16_t>(floor_div16(star.y) + 8), colour});
    }
}

void Effect::render_stars(application::Playchar character, Context& context) {
    // The character is checked before draws is cleared, so a rejected call keeps the old list.
    character_index(character);
    draws.clear();
    move_stars(character, context);
}

}  // namespace vesk::portable::bomb
