#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <vector>

#include "bosses/ilvane6_background.hpp"
#include "pc98/random_lcg.hpp"
#include "support/expect_throw.hpp"

namespace vesk::portable::ilvane6 {
namespace {

randring::SharedRandomRing filled_ring(std::uint32_t seed) {
    randring::SharedRandomRing ring;
    rng::Lcg32 generator{seed, 0};
    ring.fill(generator);
    return ring;
}

std::vector<int> kinds_of(const Background& b) {
    std::vector<int> kinds;
    for (const BackgroundDraw& d : b.draws) kinds.push_back(d.kind);
    return kinds;
}

// The record kinds of a particle step: the marker, the colour, 56 particles, the end.
std::vector<int> particle_kinds() {
    std::vector<int> kinds = {0, 1};
    kinds.insert(kinds.end(), 56, 5);
    kinds.push_back(6);
    return kinds;
}

std::vector<int> joined(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The lists by phase: phase 0 the fill, phase 1 the fill or the checkerboard under the wipe cel
// f / 4, then the checkerboard and the particles, and the fill and the particles in phases 254, 255.
TEST(Stage6Background, ListsByPhase) {
    struct Case {
        std::uint8_t phase;
        std::int16_t frame;
        std::vector<int> kinds;
        int wipe;  // the value of kind 4, -1 when none
        bool scrolls;
    };
    const std::vector<Case> cases = {
        {0, 0, {0, 1, 2, 6}, -1, false},
        {1, 0, {0, 1, 2, 4}, 0, false},
        {1, 31, {0, 1, 2, 4}, 7, false},
        {1, 32, {0, 1, 3, 4}, 8, true},
        {1, 63, {0, 1, 3, 4}, 15, true},
        {2, 5, joined({0, 3}, particle_kinds()), -1, true},
        {253, 5, joined({0, 3}, particle_kinds()), -1, true},
        {254, 5, joined({0, 1, 2, 6}, particle_kinds()), -1, false},
        {255, 5, joined({0, 1, 2, 6}, particle_kinds()), -1, false},
    };
    for (const Case& c : cases) {
        randring::SharedRandomRing ring = filled_ring(3);
        Background b = Background::start({});
        b.prepare_render(c.phase, c.frame, ring);
        EXPECT_EQ(kinds_of(b), c.kinds) << int(c.phase) << " " << c.frame;
        EXPECT_EQ(b.draws[0].value, 128);
        for (const BackgroundDraw& d : b.draws) {
            if (d.kind == 4) {
                EXPECT_EQ(d.value, c.wipe);
            }
        }
        EXPECT_EQ(b.checkerboard.paragraph != 0xAF30, c.scrolls) << int(c.phase) << " " << c.frame;
        EXPECT_EQ(!b.checkerboard.runs.empty(), c.scrolls);
    }
}

// The particles are set up on phase-0 frame 2 only, with 112 draws from the ring; a phase 0 that
// never shows frame 2 leaves them at (0, 0).
TEST(Stage6Background, ParticleSetUpOnlyAtPhase0Frame2) {
    randring::SharedRandomRing ring = filled_ring(5);
    Background b = Background::start({});
    for (std::int16_t f : {0, 1, 3, 4}) b.prepare_render(0, f, ring);
    EXPECT_EQ(b.shapes, Background{}.shapes);
    EXPECT_EQ(ring.samples, 0u);
    b.mode = 5;
    b.timer = 9;
    b.particle_cel = 123;
    b.prepare_render(0, 2, ring);
    EXPECT_EQ(ring.samples, 112u);
    for (const BackgroundShape& s : b.shapes) {
        EXPECT_GE(s.position.x, 0);
        EXPECT_LT(s.position.x, 6144);
        EXPECT_GE(s.position.y, 0);
        EXPECT_LT(s.position.y, 5888);
        EXPECT_EQ(s.angle, 96);
        EXPECT_EQ(s.speed, 16);
    }
    EXPECT_EQ(b.mode, 0);
    EXPECT_EQ(b.timer, 0);
    EXPECT_EQ(b.particle_cel, 120);
    EXPECT_EQ(b.respawn_speed, 16);
    // The particles draw at (x / 16 + 24, y / 16 + 8).
    b.prepare_render(2, 0, ring);
    const BackgroundShape& first = b.shapes[0];
    const BackgroundDraw& d = b.draws[4];
    EXPECT_EQ(d.kind, 5);
    EXPECT_EQ(d.x, first.position.x / 16 + 24);
    EXPECT_EQ(d.y, first.position.y / 16 + 8);
    EXPECT_EQ(d.value, 120);
}

// A triggered change runs the timer at double speed: from 255 it wraps to 1 and changes 128 frames
// later, from 252 two frames later.
TEST(Stage6Background, TriggeredTimers) {
    for (const auto& [timer, frames] : {std::pair<int, int>{255, 128}, {252, 2}, {0, 128}, {253, 1}}) {
        randring::SharedRandomRing ring = filled_ring(7);
        Background b = Background::start({});
        b.timer = static_cast<std::uint8_t>(timer);
        b.clip = ShapeClip::wrap;
        int n = 0;
        while (b.mode == 0 && n < 300) {
            b.particles(3, ring);
            ++n;
        }
        EXPECT_EQ(n, frames) << timer;
        EXPECT_EQ(b.mode, 4);
        EXPECT_EQ(b.timer, 0);
        EXPECT_EQ(b.respawn_speed, 64);
        EXPECT_EQ(b.shapes[0].angle, 64);
        EXPECT_EQ(b.shapes[0].speed, 64);
    }
}

// Before phase 3 the first four modes step every 256 frames through the cels 120 to 123, each
// time mirroring every heading; the pairs from mode 4 on alternate until their phase comes.
TEST(Stage6Background, ModesAlternate) {
    randring::SharedRandomRing ring = filled_ring(9);
    Background b = Background::start({});
    b.prepare_render(0, 2, ring);
    std::vector<int> cels;
    for (int i = 0; i < 4 * 256; ++i) {
        b.particles(2, ring);
        if (b.timer == 0) cels.push_back(b.particle_cel);
    }
    EXPECT_EQ(cels, (std::vector<int>{121, 122, 123, 120}));
    EXPECT_EQ(b.mode, 0);
    EXPECT_EQ(b.shapes[0].angle, 96);  // mirrored four times
    b.particles(2, ring);
    EXPECT_EQ(b.clip, ShapeClip::wrap);

    b.mode = 6;
    b.timer = 255;
    b.particles(6, ring);  // not its phase: mode 7
    EXPECT_EQ(b.mode, 7);
    EXPECT_EQ(b.timer, 0);
    b.timer = 255;
    b.particles(6, ring);
    EXPECT_EQ(b.mode, 6);
    // Triggered by phase 8: scattered, heading 184 to 199, mode 8.
    b.timer = 252;
    b.particles(8, ring);
    b.particles(8, ring);
    EXPECT_EQ(b.mode, 8);
    for (const BackgroundShape& s : b.shapes) {
        EXPECT_GE(s.angle, 184);
        EXPECT_LE(s.angle, 199);
        EXPECT_EQ(s.speed, 72);
    }
    // Mode 16 changes at once in phase 254.
    b.mode = 16;
    b.timer = 40;
    b.particles(254, ring);
    EXPECT_EQ(b.mode, 17);
    EXPECT_EQ(b.timer, 0);
    EXPECT_EQ(b.particle_cel, 125);
    b.particles(254, ring);
    EXPECT_EQ(b.draws.back().kind, 6);
}

// The colour pulse: odd modes set red and blue to v, even modes blue to 3v / 2; modes 16 and 17
// clear red and green until v reaches 127, which latches the colour.
TEST(Stage6Background, ColourPulse) {
    struct Case {
        std::uint8_t mode;
        std::uint8_t timer;
        std::array<std::uint8_t, 3> colour;
        std::uint16_t colour_index;
    };
    const Case cases[] = {
        {5, 10, {10, 7, 10}, 8},   {4, 10, {9, 7, 15}, 8},    {5, 200, {55, 7, 55}, 8},
        {16, 20, {0, 0, 30}, 9},  {17, 127, {0, 0, 190}, 9},
    };
    for (const Case& c : cases) {
        randring::SharedRandomRing ring = filled_ring(1);
        Background b = Background::start({9, 7, 9});
        b.clip = ShapeClip::wrap;
        b.mode = c.mode;
        b.timer = c.timer;
        b.particles(4, ring);
        EXPECT_EQ(b.colour, c.colour) << int(c.mode) << " " << int(c.timer);
        EXPECT_EQ(b.draws[1].value, c.colour_index);
        EXPECT_EQ(b.colour_latched, c.timer == 127 ? 1 : 0);
    }
    Background latched = Background::start({1, 2, 3});
    latched.clip = ShapeClip::wrap;
    latched.mode = 16;
    latched.colour_latched = 1;
    randring::SharedRandomRing ring = filled_ring(1);
    latched.particles(4, ring);
    EXPECT_EQ(latched.colour, (std::array<std::uint8_t, 3>{1, 2, 3}));
}

// The margins: a respawning particle accelerates until it leaves -127..6271 by -127..6143 and
// restarts at (3072, 2944); a wrapping one moves over by 6400 or 6272.
TEST(Stage6Background, ClipMargins) {
    struct Case {
        ShapeClip clip;
        motion::Point in;
        motion::Point out;
        std::uint8_t speed;
    };
    const Case cases[] = {
        {ShapeClip::respawn, {-127, 6143}, {-127, 6143}, 11},   {ShapeClip::respawn, {-128, 0}, {3072, 2944}, 0x34},
        {ShapeClip::respawn, {6271, 0}, {6271, 0}, 11},         {ShapeClip::respawn, {6272, 0}, {3072, 2944}, 0x34},
        {ShapeClip::respawn, {0, -128}, {3072, 2944}, 0x34},    {ShapeClip::respawn, {0, 6144}, {3072, 2944}, 0x34},
        {ShapeClip::wrap, {-127, -127}, {-127, -127}, 10},      {ShapeClip::wrap, {-128, -128}, {6272, 6144}, 10},
        {ShapeClip::wrap, {6272, 6144}, {-128, -128}, 10},      {ShapeClip::wrap, {6271, 6143}, {6271, 6143}, 10},
    };
    for (const Case& c : cases) {
        BackgroundShape shape{c.in, 5, 10};
        Background::clip_shape(shape, c.clip, 0x1234);
        EXPECT_EQ(shape.position, c.out) << c.in.x << " " << c.in.y;
        EXPECT_EQ(shape.speed, c.speed) << c.in.x << " " << c.in.y;
        EXPECT_EQ(shape.angle, 5);
    }
    BackgroundShape shape;
    vesk::test::expect_throw_message<std::domain_error>(
        [&] { Background::clip_shape(shape, ShapeClip{}, 16); }, "background clip callback is not initialized");
    // The first particle step of a fight chooses the clip from the mode.
    Background b = Background::start({});
    randring::SharedRandomRing ring = filled_ring(1);
    b.mode = 6;
    b.particles(2, ring);
    EXPECT_EQ(b.clip, ShapeClip::respawn);
}

// The runs painted on a 640x400 page: how often each pixel was written, and its last colour.
struct Paint {
    std::vector<int> count = std::vector<int>(640 * 400, 0);
    std::vector<int> colour = std::vector<int>(640 * 400, -1);
    int at(int x, int y) const { return colour[static_cast<std::size_t>(y * 640 + x)]; }
};

Paint paint(const Checkerboard& board) {
    Paint p;
    raster_runs(board.runs, [&p](int x, int y, std::uint8_t c) {
        const auto i = static_cast<std::size_t>(y * 640 + x);
        ++p.count[i];
        p.colour[i] = c;
    });
    return p;
}

// The checkerboard covers the playfield (x 32..415, rows 16..383) with 32x32 squares of colours 0
// and 1, each pixel once. Each frame the lowest band grows by 4 rows and the topmost shrinks by 4:
// on the page the squares move 4 rows toward row 16, and after 8 frames every pixel has the other
// colour. Once its scroll has wrapped (the sixth frame), the bottom band also covers row 384, below
// the playfield.
TEST(Stage6Background, CheckerboardScrollsInAnEightFrameCycle) {
    Checkerboard board = Background::start({}).checkerboard;
    std::vector<Paint> frames;
    std::vector<std::uint16_t> paragraphs;
    const ilvane6::Run* data = nullptr;
    for (int k = 0; k < 20; ++k) {
        paragraphs.push_back(board.paragraph);
        board.prepare_render();
        if (k == 0) data = board.runs.data();
        EXPECT_EQ(board.runs.data(), data) << "the runs keep their storage";
        frames.push_back(paint(board));
    }
    EXPECT_EQ(std::vector<std::uint16_t>(paragraphs.begin(), paragraphs.begin() + 7),
              (std::vector<std::uint16_t>{0xAF30, 0xAF1C, 0xAF08, 0xAEF4, 0xAEE0, 0xAF6C, 0xAF58}));
    for (int k = 0; k < 20; ++k) {
        const Paint& p = frames[static_cast<std::size_t>(k)];
        int extra = 0;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 640; ++x) {
                const int n = p.count[static_cast<std::size_t>(y * 640 + x)];
                const bool inside = x >= 32 && x <= 415 && y >= 16 && y <= 383;
                if (inside) {
                    ASSERT_EQ(n, 1) << "frame " << k << " at " << x << "," << y;
                } else if (n != 0) {
                    ASSERT_EQ(y, 384) << "frame " << k << " at " << x;
                    ++extra;
                }
            }
        EXPECT_EQ(extra, k >= 5 ? 384 : 0) << "frame " << k;
        // Squares of 32 pixels across, alternating.
        for (int y = 16; y <= 383; y += 7)
            for (int x = 32; x + 32 <= 415; x += 32) ASSERT_NE(p.at(x, y), p.at(x + 32, y)) << k << " " << x << "," << y;
        if (k >= 1) {
            const Paint& before = frames[static_cast<std::size_t>(k - 1)];
            for (int y = 16; y <= 379; ++y)
                for (int x = 32; x <= 415; x += 8) ASSERT_EQ(p.at(x, y), before.at(x, y + 4)) << k << " " << x << "," << y;
        }
        if (k >= 8) {
            const Paint& cycle = frames[static_cast<std::size_t>(k - 8)];
            for (int y = 16; y <= 383; ++y)
                for (int x = 32; x <= 415; x += 8) ASSERT_EQ(p.at(x, y), 1 - cycle.at(x, y)) << k << " " << x << "," << y;
        }
    }
    // The first frame: the lowest band (rows 368 to 383) starts with colour 0 at the left edge.
    EXPECT_EQ(frames[0].at(32, 383), 0);
    EXPECT_EQ(frames[0].at(64, 383), 1);
    EXPECT_EQ(frames[0].at(32, 368), 0);
    EXPECT_EQ(frames[0].at(32, 367), 1);
}

TEST(Stage6Background, CheckerboardParagraphRange) {
    for (const std::uint16_t paragraph : {0xA84F, 0xAF6D, 0x0000, 0xFFFF}) {
        Checkerboard board = Background::start({}).checkerboard;
        board.paragraph = paragraph;
        vesk::test::expect_throw_message<std::domain_error>([&] { board.prepare_render(); },
                                                            "checkerboard paragraph outside visible-layout range");
        EXPECT_EQ(board.paragraph, paragraph);
    }
    for (const std::uint16_t paragraph : {0xA850, 0xAF6C}) {
        Checkerboard board = Background::start({}).checkerboard;
        board.paragraph = paragraph;
        EXPECT_NO_THROW(board.prepare_render());
    }
}

}  // namespace
}  // namespace vesk::portable::ilvane6
