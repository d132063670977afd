// Fuzzes six fights: the stage-2 and stage-3 bosses and the midbosses of stages 2, 3, 4 and the
// Extra stage, each for 4000 frames with the damage the player deals and the player's position
// read from the input frame by frame. The only exception allowed is the documented one a position
// can cause ("iatan2 divide error" of an aim at a point 32768 subpixels away); any other, and any
// ray that leaves the frame, is a finding. The sanitizers catch reads outside a table.
//
// Input: byte 0 chooses the fight (value mod 6: stage-2 boss, stage-3 boss, midbosses of stages 2,
// 3, 4, Extra) and the rank (bits 4-5); byte 1 the play rank and, for the stage-2 boss, the phase
// it starts in (0, 2, 3, 4 or 5 by value mod 5), for the stage-3 boss how long its prelude still
// lasts (8 frames a step); then four bytes per frame, read round: the damage (16 bits, for every
// box asked about in that frame), the player's x and y (a byte each, spread over the playfield and
// a little beyond).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

#include "bosses/midboss2.hpp"
#include "bosses/midboss3.hpp"
#include "bosses/midboss4.hpp"
#include "bosses/midbossx.hpp"
#include "bosses/sevrin.hpp"
#include "bosses/sevrin_render.hpp"
#include "bosses/stagex.hpp"
#include "bosses/tova.hpp"
#include "main/stage_session.hpp"
#include "pc98/random_lcg.hpp"

namespace {

namespace vp = vesk::portable;

constexpr std::uint32_t kFrames = 4000;

struct Input {
    const std::uint8_t* frames = nullptr;
    std::size_t count = 0;  // frame records of 4 bytes

    std::uint16_t damage(std::uint32_t frame) const {
        if (count == 0) return 0;
        const std::uint8_t* r = frames + 4 * (frame % count);
        return static_cast<std::uint16_t>(r[0] | (r[1] << 8));
    }
    vp::motion::Point player(std::uint32_t frame) const {
        if (count == 0) return {3072, 5248};
        const std::uint8_t* r = frames + 4 * (frame % count);
        return {static_cast<std::int16_t>((r[2] - 16) * 28), static_cast<std::int16_t>((r[3] - 16) * 26)};
    }
};

// The shared systems of a fight, moved after each frame as the game state moves them.
struct Arena {
    vp::bullet::System bullets;
    vp::gather::System gathers;
    vp::spark::System sparks;
    vp::randring::SharedRandomRing ring;
    Input input;
    std::uint8_t rank = 1;
    std::uint8_t play_rank = 16;
    std::uint32_t frame = 0;

    explicit Arena(std::uint32_t seed) {
        vp::rng::Lcg32 generator{seed, 0};
        ring.fill(generator);
        sparks.initialize([&generator] { return generator.next_byte(); });
    }
    vp::bullet::Context bullet_context() const {
        vp::bullet::Context c;
        c.player = input.player(frame);
        c.difficulty = rank;
        c.play_rank = play_rank;
        c.frame_parity = static_cast<std::uint8_t>(frame & 1);
        return c;
    }
    vp::caddel::Damage damage() const {
        return [this](vp::motion::Point, vp::motion::Point) { return input.damage(frame); };
    }
    vp::caddel::Context boss_context() const {
        vp::caddel::Context c;
        c.frame = static_cast<std::uint16_t>(frame);
        c.power = static_cast<std::uint8_t>(frame & 0x7F);
        c.bullets = bullet_context();
        c.damage = damage();
        return c;
    }
    vp::midboss::Context midboss_context(std::int16_t* bar) const {
        vp::midboss::Context c;
        c.frame = static_cast<std::uint16_t>(frame);
        c.bullets = bullet_context();
        c.damage = damage();
        c.hp_bar = bar;
        c.scrolling = 1;
        c.scroll = static_cast<std::int16_t>(frame % 400);
        return c;
    }
    void end_frame() {
        const vp::bullet::Context context = bullet_context();
        const vp::bullet::EventCallback on_bullet = [this](const vp::bullet::Event& event) {
            if (event.kind == vp::bullet::EventKind::gather_request) gathers.request(event);
        };
        bullets.update(context, on_bullet);
        gathers.update([&](const vp::enemy::BulletTemplate& volley) { bullets.release(volley, context, ring, on_bullet); });
        sparks.update();
        ++frame;
    }
};

void check_rays(const std::vector<vp::caddel::Draw>& draws) {
    for (const vp::caddel::Draw& d : draws) {
        if (d.kind == vp::caddel::DrawKind::line) (void)vp::sevrin::ray_pixels({d.x, d.y}, d.end);
    }
}

void stage2_boss(Arena& a, std::uint8_t variant, const vp::caddel::EventCallback& emit) {
    vp::sevrin::System boss(a.rank);
    static constexpr std::uint8_t kPhases[] = {0, 2, 3, 4, 5};
    static constexpr std::int16_t kHp[] = {4800, 4800, 3300, 2050, 550};
    static constexpr std::int16_t kNext[] = {4800, 3300, 2050, 550, 0};
    const unsigned start = variant % 5;
    boss.snapshot.phase = kPhases[start];
    boss.snapshot.hp = kHp[start];
    boss.snapshot.next_hp = kNext[start];
    if (start == 1) boss.snapshot.pattern = 3;
    for (std::uint32_t i = 0; i < kFrames; ++i) {
        boss.update(a.boss_context(), a.bullets, a.gathers, a.sparks, a.ring, emit);
        boss.prepare_render(static_cast<std::uint16_t>(a.frame));
        check_rays(boss.draws);
        a.end_frame();
    }
}

void stage3_boss(Arena& a, std::uint8_t variant, const vp::caddel::EventCallback& emit) {
    vp::tova::System boss(vp::tova::prepare_stage3({}));
    a.frame = 9240u - 8u * variant;
    for (std::uint32_t i = 0; i < kFrames; ++i) {
        const vp::tova::Context ctx{a.boss_context(), (a.frame & 4) != 0 ? a.damage() : vp::caddel::Damage{}};
        boss.update(ctx, a.bullets, a.gathers, a.sparks, a.ring, emit);
        boss.prepare_render(static_cast<std::uint16_t>(a.frame));
        boss.snapshot.scythe_hit = 0;
        a.end_frame();
    }
}

template <typename Midboss, typename Update>
void midboss_fight(Arena& a, Midboss& m, const Update& update) {
    std::int16_t bar = 0;
    const std::uint16_t start = m.snapshot.start_frame;
    for (std::uint32_t i = 0; i < kFrames; ++i) {
        const vp::midboss::Context ctx = a.midboss_context(&bar);
        m.activate(static_cast<std::uint16_t>(start + i));
        if (m.snapshot.active != 0) update(ctx);
        m.prepare_render(ctx);
        a.end_frame();
    }
}

bool documented(const std::exception& e) { return std::strcmp(e.what(), "iatan2 divide error") == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const unsigned fight = data[0] % 6;
    Arena arena(0x5EED0000u | data[0] | (data[1] << 8));
    arena.rank = static_cast<std::uint8_t>((data[0] >> 4) & 3);
    arena.play_rank = static_cast<std::uint8_t>(data[1] & 31);
    arena.input = Input{data + 2, (size - 2) / 4};
    std::size_t events = 0;
    const vp::caddel::EventCallback on_boss = [&events](const vp::caddel::Event&) { ++events; };
    const vp::midboss::EventCallback on_midboss = [&events](const vp::midboss::Event&) { ++events; };
    try {
        switch (fight) {
        case 0:
            stage2_boss(arena, data[1], on_boss);
            break;
        case 1:
            stage3_boss(arena, data[1], on_boss);
            break;
        case 2: {
            vp::midboss2::System m(vp::session::prepare_stage2_midboss({}));
            midboss_fight(arena, m, [&](const vp::midboss::Context& ctx) {
                m.update(ctx, arena.bullets, arena.gathers, arena.ring, on_midboss);
            });
            break;
        }
        case 3: {
            vp::midboss3::System m(vp::session::prepare_stage3_midboss({}));
            midboss_fight(arena, m, [&](const vp::midboss::Context& ctx) {
                m.update(ctx, arena.bullets, arena.gathers, arena.ring, on_midboss);
            });
            break;
        }
        case 4: {
            vp::midboss4::System m(vp::session::prepare_stage4_midboss({}));
            midboss_fight(arena, m, [&](const vp::midboss::Context& ctx) {
                m.update(ctx, arena.bullets, arena.gathers, arena.ring, on_midboss);
            });
            break;
        }
        default: {
            arena.rank = 4;
            vp::midbossx::System m(vp::stagex::prepare({}, {}).midboss);
            midboss_fight(arena, m, [&](const vp::midboss::Context& ctx) {
                m.update(ctx, arena.bullets, arena.ring, on_midboss);
            });
            break;
        }
        }
    } catch (const std::exception& e) {
        if (!documented(e)) std::abort();
    }
    return 0;
}
