// Fuzzes the stage-6 fight as the game state runs it: the backdrop on the phase of the previous
// frame, the boss's update with its side objects and lasers, the foreground, then the bullets,
// gather circles and sparks; 1000 frames from a phase the input chooses, with the damage the player
// deals (boss box and full-strength boxes apart) and the player's position read frame by frame. The
// backdrop's particles (every eighth frame) and checkerboard (every 256th) are rastered onto a page
// whose writer checks every pixel lies on it. The only exception allowed is the documented one a position can cause ("iatan2
// divide error" of an aim at a point 32768 subpixels away).
//
// Input: byte 0 chooses the start (value mod 8: phase 0, 2, 4, 6, 8, 12, 14 or 16 with that phase's
// HP budget) and the rank (bits 4-5); byte 1 the play rank and the ring's seed; then five bytes per
// frame, read round: the boss damage (a byte), the full-strength damage (a byte, shared by the
// mirror and the crosses), a flag byte (bit 0: throw a cross, bit 1: open the safety circle at the
// player) and the player's x and y (a byte each, spread over the playfield and a little beyond).

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "bosses/ilvane6.hpp"
#include "bosses/stage6.hpp"
#include "pc98/random_lcg.hpp"

namespace {

namespace vp = vesk::portable;
namespace il = vesk::portable::ilvane6;

constexpr std::uint32_t kFrames = 1000;

struct FrameInput {
    const std::uint8_t* frames = nullptr;
    std::size_t count = 0;  // records of 5 bytes

    const std::uint8_t* at(std::uint32_t frame) const { return count == 0 ? nullptr : frames + 5 * (frame % count); }
    std::uint16_t damage(std::uint32_t frame, int which) const {
        const std::uint8_t* r = at(frame);
        return r == nullptr ? 0 : r[which];
    }
    std::uint8_t flags(std::uint32_t frame) const {
        const std::uint8_t* r = at(frame);
        return r == nullptr ? 0 : r[2];
    }
    vp::motion::Point player(std::uint32_t frame) const {
        const std::uint8_t* r = at(frame);
        if (r == nullptr) return {3072, 5248};
        return {static_cast<std::int16_t>((r[3] - 16) * 28), static_cast<std::int16_t>((r[4] - 16) * 26)};
    }
};

// The phase a fight starts in, as the phase before it leaves the record.
struct Start {
    std::uint8_t phase;
    std::int16_t hp;
    std::int16_t next_hp;
    std::uint8_t pattern;
    std::uint8_t pose;
    std::uint8_t mirror_state;
};

constexpr Start kStarts[] = {
    {0, 0, 0, 0, 0, 0},           {2, 13300, 10600, 0, 1, 0},  {4, 10600, 7600, 0, 1, 0},
    {6, 7600, 5400, 0, 0, 0},     {8, 7600, 5400, 255, 2, 1},  {12, 5400, 3400, 255, 2, 1},
    {14, 3400, 1200, 0, 2, 1},    {16, 1200, 0, 0, 1, 1},
};

void on_page(int x, int y, std::uint8_t) {
    if (x < 0 || x >= 640 || y < 0 || y >= 400) std::abort();
}

bool documented(const std::exception& e) { return std::strcmp(e.what(), "iatan2 divide error") == 0; }

void fight(const std::uint8_t* data, std::size_t size) {
    const FrameInput input{data + 2, (size - 2) / 5};
    const Start& start = kStarts[data[0] % 8];
    const auto rank = static_cast<std::uint8_t>((data[0] >> 4) & 3);

    il::System boss(vp::stage6::prepare({}, {}, rank).boss);
    vp::caddel::Snapshot& s = boss.snapshot;
    s.phase = start.phase;
    s.hp = start.hp;
    s.next_hp = start.next_hp;
    s.pattern = start.pattern;
    s.sprite = start.pose == 0 ? 0 : 128;
    boss.pose = start.pose;
    boss.mirror_state = start.mirror_state;
    il::Entities entities;
    il::Background background = il::Background::start({0x40, 0x20, 0x60});
    il::Foreground foreground;

    vp::bullet::System bullets;
    vp::gather::System gathers;
    vp::spark::System sparks;
    vp::laser::System lasers;
    vp::randring::SharedRandomRing ring;
    vp::rng::Lcg32 generator{0x6EED0000u | data[1], 0};
    ring.fill(generator);
    sparks.initialize([&generator] { return generator.next_byte(); });
    lasers.initialize();

    std::array<std::uint8_t, 32> mask{};
    for (std::size_t i = 0; i < mask.size(); ++i) mask[i] = static_cast<std::uint8_t>(0x5A ^ (i * 37));

    std::uint32_t frame = 0;
    std::uint8_t phase_seen = 0;
    std::int16_t phase_frame_seen = 0;
    for (std::uint32_t i = 0; i < kFrames && s.phase != 255; ++i, ++frame) {
        vp::bullet::Context bc;
        bc.player = input.player(frame);
        bc.difficulty = rank;
        bc.play_rank = static_cast<std::uint8_t>(data[1] & 31);
        bc.frame_parity = static_cast<std::uint8_t>(frame & 1);
        il::Context ctx;
        ctx.base.frame = static_cast<std::uint16_t>(frame);
        ctx.base.power = static_cast<std::uint8_t>(frame & 0x7F);
        ctx.base.bullets = bc;
        ctx.base.damage = [&](vp::motion::Point, vp::motion::Point) { return input.damage(frame, 0); };
        ctx.damage_full = [&](vp::motion::Point, vp::motion::Point) { return input.damage(frame, 1); };

        background.prepare_render(phase_seen, phase_frame_seen, ring);
        s.background = background.colour;
        if ((frame & 7) == 0) {
            for (const il::BackgroundDraw& d : background.draws) {
                if (d.kind == 5) il::raster_mono(mask, d.x, d.y, 8, on_page);
            }
        }
        if ((frame & 255) == 1) il::raster_runs(background.checkerboard.runs, on_page);

        const std::uint8_t flags = input.flags(frame);
        if (flags & 1) entities.add_cross(s.motion.current, static_cast<std::uint8_t>(frame * 7), 32);
        if (flags & 2) entities.add_safety_circle(bc.player, {});

        boss.update(ctx, bullets, gathers, sparks, lasers, entities, ring, {});
        foreground.prepare_render(boss, static_cast<std::uint16_t>(frame), lasers, entities);
        phase_seen = s.phase;
        phase_frame_seen = s.phase_frame;

        const vp::bullet::EventCallback on_bullet = [&gathers](const vp::bullet::Event& event) {
            if (event.kind == vp::bullet::EventKind::gather_request) gathers.request(event);
        };
        bullets.update(bc, on_bullet);
        gathers.update([&](const vp::enemy::BulletTemplate& volley) { bullets.release(volley, bc, ring, on_bullet); });
        sparks.update();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    try {
        fight(data, size);
    } catch (const std::exception& e) {
        if (!documented(e)) std::abort();
    }
    return 0;
}
