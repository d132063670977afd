// The stage-6 backdrop: particles, their modes, the colour pulse and the checkerboard.

#include "bosses/ilvane6_background.hpp"

#include <stdexcept>

namespace vesk::portable::ilvane6 {

namespace {

// Every coordinate and offset sum below goes through motion::wrap before it is stored in 16 bits.
std::int16_t wrap_backdrop(int value) { return motion::wrap(value); }

// Paragraphs are 16-byte units counted from 0xA800, so 0xA850 is byte 1280, which is row 16 at 80
// bytes a row.
constexpr std::uint16_t kTopParagraph = 0xA850;     // the playfield's top row, 16
constexpr std::uint16_t kBottomParagraph = 0xAF6C;  // the lowest band's start after a wrap, row 380
// Row 352. Moving up 20 paragraphs a frame from 0xAF6C, the eighth step (0xAECC) is the first
// below it, so the scroll wraps every 8 frames.
constexpr std::uint16_t kWrapParagraph = 0xAEE0;    // below this the scroll wraps
// This is 0xA850 minus one band of 160 paragraphs. A band lands here only one step above the
// clamped topmost band, so reaching it ends each pass.
constexpr std::uint16_t kPassEnd = 0xA7B0;          // one band above the top: the pass is over
// 31 rows of 80 bytes.
constexpr int kBandBytes = 2480;                    // a full band's bottom row, 31 rows down
constexpr int kRowBytes = 80;
constexpr int kRunsPerRow = 6;
constexpr int kScrollBytes = 320;  // 4 rows a frame
// Room for one pass over every row of the page.
constexpr std::size_t kRunsPerPass = kRunsPerRow * 400;

// aim_from_swirl takes each particle's heading from motion::angle_to between this point and the
// particle.
constexpr motion::Point kSwirlCentre{3200, 3072};

// Only kind 5 records set x and y; every other record is appended with position 0, 0.
void append(std::vector<BackgroundDraw>& draws, std::uint8_t kind, std::uint16_t value = 0) {
    draws.push_back(BackgroundDraw{kind, 0, 0, value});
}

}  // namespace

void Checkerboard::prepare_render() {
    if (paragraph < kTopParagraph || paragraph > kBottomParagraph) {
        throw std::domain_error("checkerboard paragraph outside visible-layout range");
    }
    // The runs are cleared, but their storage only ever grows: 2400 runs a pass (6 for each of 400
    // rows), so 4800 for the two passes set at the fight's start.
    runs.clear();
    if (runs.capacity() < passes * kRunsPerPass) runs.reserve(passes * kRunsPerPass);
    for (unsigned pass = 0; pass < passes; ++pass) {
        const auto colour = static_cast<std::uint8_t>(pass == 0 ? 0 : 1);
        // The second and later passes start 4 bytes (32 pixels) over, on the other colour's
        // squares: column 4 becomes 8, and 8 becomes 4.
        unsigned c = pass == 0 ? column : column ^ 12u;
        unsigned band = paragraph;
        // r is the byte offset, inside the band, of the lowest row's first square. With start 1200
        // and column 4 it is 1204.
        std::int16_t r = wrap_backdrop(static_cast<int>(c) + start);
        for (;;) {
            const std::uint32_t base = (band - 0xA800u) * 16u;
            // Walks up one 80-byte row at a time until the offset turns negative, pushing six runs
            // 8 bytes (64 pixels) apart on each row. From 1204 that is 1204, 1124 ... 4: sixteen
            // rows.
            for (; r >= 0; r = wrap_backdrop(r - kRowBytes))
                for (int k = 0; k < kRunsPerRow; ++k)
                    runs.push_back(Run{base + static_cast<std::uint32_t>(r + 8 * k), colour});
            band -= 160;  // one band of 32 rows up
            c ^= 12u;
            // Each full band above starts at its bottom row, 2480 bytes down, with its squares in
            // the other column.
            r = wrap_backdrop(static_cast<int>(c) + kBandBytes);
            // Bands still below the top row are drawn whole.
            if (band > kTopParagraph) continue;
            // A band at or past the top row is clamped to it and drawn down from top_start. The
            // next step up always lands on kPassEnd and ends the pass. From paragraph 0xAF30,
            // eleven bands up reach 0xA850 exactly, which is clamped the same way.
            if (band == kPassEnd) break;
            band = kTopParagraph;
            r = wrap_backdrop(static_cast<int>(c) + top_start);
        }
    }
    // The lowest band's paragraph moves up 4 rows while start grows by 4 rows, so its bottom row
    // stays put and the band grows upward.
    start = static_cast<std::uint16_t>(start + kScrollBytes);
    paragraph = static_cast<std::uint16_t>(paragraph - 20);
    // After 8 frames the lowest band is a full one. A new lowest band begins at row 380 in the
    // other column, 4 rows deep.
    if (paragraph < kWrapParagraph) {
        column ^= 12;
        paragraph = kBottomParagraph;
        start = kScrollBytes;
    }
    // The topmost band loses 4 rows a frame: 2480, 2160 ... 240. The next step, -80 read as
    // signed, resets it to 2480.
    top_start = static_cast<std::uint16_t>(top_start - kScrollBytes);
    if (static_cast<std::int16_t>(top_start) < 0) top_start = kBandBytes;
}

// mode, timer, colour_latched and clip stay zero. The first particle step sees timer 0 in mode 0
// and picks the wrap clip before any particle is clipped.
Background Background::start(const std::array<std::uint8_t, 3>& dialogue_colour) {
    Background b;
    b.checkerboard.paragraph = 0xAF30;
    b.checkerboard.start = 1200;
    b.checkerboard.top_start = kBandBytes;
    b.checkerboard.column = 4;
    b.checkerboard.passes = 2;
    b.particle_cel = 120;
    b.respawn_speed = 16;
    b.colour = dialogue_colour;
    return b;
}

void Background::prepare_render(std::uint8_t phase, std::int16_t phase_frame, randring::SharedRandomRing& ring) {
    draws.clear();
    // Every list opens with marker 128. The particle step adds its own marker 192 after the
    // checkerboard.
    append(draws, 0, 128);
    // In phase 0 the particles are neither stepped nor drawn. At phase frame 2 they are scattered
    // with heading 96 and speed 16, and the mode and timer restart.
    if (phase == 0) {
        append(draws, 1, 1);
        append(draws, 2);
        append(draws, 6);
        if (phase_frame != 2) return;
        for (BackgroundShape& shape : shapes) {
            shape.position.x = static_cast<std::int16_t>(ring.next16_mod(6144));
            shape.position.y = static_cast<std::int16_t>(ring.next16_mod(5888));
            shape.angle = 96;
            shape.speed = 16;
        }
        particle_cel = 120;
        respawn_speed = 16;
        mode = 0;
        timer = 0;
        return;
    }
    if (phase == 1) {
        append(draws, 1, 1);
        // Four phase frames per wipe cel. Frames 0..31 wipe over the fill; later frames wipe over
        // the checkerboard, which starts scrolling then.
        const auto wipe = static_cast<std::uint8_t>(phase_frame / 4);
        if (wipe < 8) {
            append(draws, 2);
        } else {
            append(draws, 3);
            checkerboard.prepare_render();
        }
        append(draws, 4, wipe);
        return;
    }
    // Phases 254 and 255 return to the plain fill, with the particles still moving over it.
    if (phase <= 253) {
        append(draws, 3);
        checkerboard.prepare_render();
    } else {
        append(draws, 1, 1);
        append(draws, 2);
        append(draws, 6);
    }
    particles(phase, ring);
}

// Steps the particles without marker 128 and without the checkerboard, so the scroll does not
// advance.
void Background::update_particles(std::uint8_t phase, randring::SharedRandomRing& ring) {
    draws.clear();
    particles(phase, ring);
}

void Background::clip_shape(BackgroundShape& shape, ShapeClip clip, std::uint16_t respawn_speed) {
    motion::Point& p = shape.position;
    switch (clip) {
    // The speed grows every frame, inside the margin or out. Leaving the margin puts the particle
    // back at (3072, 2944) with respawn_speed truncated to 8 bits.
    case ShapeClip::respawn:
        ++shape.speed;
        if (p.x < -127 || p.x > 6271 || p.y < -127 || p.y > 6143) {
            p = {3072, 2944};
            shape.speed = static_cast<std::uint8_t>(respawn_speed);
        }
        return;
    // Adds or subtracts 6400 in x and 6272 in y: x -130 becomes 6270.
    case ShapeClip::wrap:
        if (p.x < -127) {
            p.x = wrap_backdrop(p.x + 6400);
        } else if (p.x > 6271) {
            p.x = wrap_backdrop(p.x - 6400);
        }
        if (p.y < -127) {
            p.y = wrap_backdrop(p.y + 6272);
        } else if (p.y > 6143) {
            p.y = wrap_backdrop(p.y - 6272);
        }
        return;
    // Reached while clip is still 0, before particles has chosen one.
    default:
        throw std::domain_error("background clip callback is not initialized");
    }
}

namespace {

// The mode changes a boss phase triggers.
void aim_from_swirl(Background& b, std::uint8_t speed) {
    for (BackgroundShape& shape : b.shapes) {
        shape.angle = motion::angle_to(kSwirlCentre, shape.position);
        shape.speed = speed;
    }
}

// Positions fall in 0..6143 by 0..5887. A random heading is 184 plus a value masked to 0..15;
// otherwise every heading is 64.
void scatter(Background& b, randring::SharedRandomRing& ring, std::uint8_t speed, bool random_heading) {
    for (BackgroundShape& shape : b.shapes) {
        shape.position.x = static_cast<std::int16_t>(ring.next16_mod(6144));
        shape.position.y = static_cast<std::int16_t>(ring.next16_mod(5888));
        shape.angle = random_heading ? static_cast<std::uint8_t>(184 + ring.next16_and(15)) : 64;
        shape.speed = speed;
    }
}

void head_down(Background& b, std::uint8_t speed) {
    for (BackgroundShape& shape : b.shapes) {
        shape.angle = 64;
        shape.speed = speed;
    }
}

// sweep_phase lists the phases that end pairs 6/7 and 10/11; settle_phase lists those that end
// pairs 8/9 and 12/13.
bool sweep_phase(std::uint8_t p) { return p == 7 || p == 8 || p == 11 || p == 12; }
bool settle_phase(std::uint8_t p) { return p == 9 || p == 10 || p >= 13; }

}  // namespace

void Background::particles(std::uint8_t phase, randring::SharedRandomRing& ring) {
    // The clip changes only at timer 0: wrap for modes 0, 8 and 12, respawn for 6 and 10. Every
    // other mode keeps the last clip.
    if (timer == 0 && mode <= 12) {
        if (mode == 0 || mode == 8 || mode == 12) {
            clip = ShapeClip::wrap;
        } else if (mode == 6 || mode == 10) {
            clip = ShapeClip::respawn;
        }
    }
    append(draws, 0, 192);

    // The colour pulse: a triangle 0..127..0 over the timer's 256 steps.
    const int v = timer < 128 ? timer : 255 - timer;
    // Colour 8 carries the pulse through mode 15; colour 9 is used from mode 16 on.
    append(draws, 1, static_cast<std::uint16_t>(mode < 16 ? 8 : 9));
    if (mode < 16) {
        // Odd modes pulse red and blue together. Even modes pulse only blue, up to 3 * 127 / 2 =
        // 190. Green keeps its last value in both.
        if (mode % 2 != 0) {
            colour[0] = static_cast<std::uint8_t>(v);
            colour[2] = static_cast<std::uint8_t>(v);
        } else {
            colour[2] = static_cast<std::uint8_t>(3 * v / 2);
        }
    } else if (colour_latched == 0) {
        colour[0] = 0;
        colour[1] = 0;
        colour[2] = static_cast<std::uint8_t>(3 * v / 2);
        if (v == 127) colour_latched = 1;
    }

    // The mode step. A pair alternates every 256 frames; once its phase trigger holds, the timer
    // runs at double speed until it passes 253, and the next pair begins.
    const std::uint8_t old_timer = timer;
    // Within a pair, the mode flips to its partner each time the timer wraps from 255 to 0.
    const auto alternate = [&](std::uint8_t partner) {
        timer = static_cast<std::uint8_t>(old_timer + 1);
        if (old_timer == 255) mode = partner;
    };
    // From the first frame its phase holds, the timer steps by 2 until the old value is 253 or
    // more; then it resets to 0 and the pair ends. From 250 it goes to 252, then 254, then
    // triggers.
    const auto triggered = [&]() {
        if (static_cast<std::uint8_t>(old_timer + 1) > 253) {
            timer = 0;
            return true;
        }
        timer = static_cast<std::uint8_t>(old_timer + 2);
        return false;
    };
    const auto next_pair = [&](std::uint8_t next_mode, std::uint16_t cel, std::uint16_t respawn) {
        mode = next_mode;
        particle_cel = cel;
        respawn_speed = respawn;
    };
    const auto partner = static_cast<std::uint8_t>(mode ^ 1);
    switch (mode) {
    case 0:
    case 1:
    case 2:
    case 3:
        // Modes 0..3 last until phase 3. Before then, every 256 frames the particles take the next
        // of cels 120..123 and each heading becomes 128 minus itself, so 96 becomes 32.
        if (phase >= 3) {
            if (triggered()) {
                head_down(*this, 64);
                next_pair(4, 120, 64);
            }
        } else {
            timer = static_cast<std::uint8_t>(old_timer + 1);
            if (old_timer == 255) {
                // The next of the four particle cels, each heading mirrored.
                if (mode == 3) {
                    mode = 0;
                    particle_cel = 120;
                } else {
                    ++mode;
                    ++particle_cel;
                }
                for (BackgroundShape& shape : shapes) shape.angle = static_cast<std::uint8_t>(128 - shape.angle);
            }
        }
        break;
    case 4:
    case 5:
        if (phase >= 5) {
            if (triggered()) {
                aim_from_swirl(*this, 16);
                next_pair(6, 120, 16);
            }
        } else {
            alternate(partner);
        }
        break;
    case 6:
    case 7:
    case 10:
    case 11:
        if (sweep_phase(phase)) {
            if (triggered()) {
                scatter(*this, ring, 72, true);
                // Pair 6/7 leads to 8/9, and pair 10/11 leads to 12/13.
                next_pair(mode <= 7 ? 8 : 12, 120, 64);
            }
        } else {
            alternate(partner);
        }
        break;
    case 8:
    case 9:
    case 12:
    case 13:
        if (settle_phase(phase)) {
            if (triggered()) {
                // Pair 8/9 leads to 10/11 at speed 16; pair 12/13 leads to 14/15 at speed 64.
                const bool first = mode <= 9;
                aim_from_swirl(*this, first ? 16 : 64);
                next_pair(first ? 10 : 14, 120, 64);
            }
        } else {
            alternate(partner);
        }
        break;
    case 14:
    case 15:
        // Mode 14 turns every heading 2 steps one way each frame, and mode 15 turns it the other
        // way.
        for (BackgroundShape& shape : shapes)
            shape.angle = static_cast<std::uint8_t>(mode == 14 ? shape.angle + 2 : shape.angle - 2);
        if (phase >= 15) {
            if (triggered()) {
                scatter(*this, ring, 192, false);
                next_pair(16, 124, 192);
            }
        } else {
            alternate(partner);
        }
        break;
    case 16:
        // Mode 16 counts its timer until phase 254 or later, which starts mode 17 with cel 125,
        // heading 64 and speed 16. Mode 17 only counts.
        if (phase >= 254) {
            head_down(*this, 16);
            next_pair(17, 125, 16);
            timer = 0;
        } else {
            timer = static_cast<std::uint8_t>(old_timer + 1);
        }
        break;
    case 17:
        timer = static_cast<std::uint8_t>(old_timer + 1);
        break;
    default:
        break;
    }

    for (BackgroundShape& shape : shapes) {
        const motion::Point step = motion::polar(shape.angle, shape.speed);
        shape.position = {wrap_backdrop(shape.position.x + step.x), wrap_backdrop(shape.position.y + step.y)};
        clip_shape(shape, clip, respawn_speed);
    }
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const motion::Point p = shapes[i].position;
        // Only mode 17 spreads the particles over three cels, 125, 126 and 127, by index.
        const auto cel = static_cast<std::uint16_t>(particle_cel + (mode > 16 ? i % 3 : 0));
        // Subpixels divided by 16 and offset by 24 and 8 give frame pixels.
        draws.push_back(BackgroundDraw{5, wrap_backdrop(p.x / 16 + 24), wrap_backdrop(p.y / 16 + 8), cel});
    }
    append(draws, 6);
}

}  // namespace vesk::portable::ilvane6
