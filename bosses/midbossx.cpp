// The Extra midboss's frame and draw.

#include "bosses/midbossx.hpp"

#include <algorithm>
#include <array>

namespace vesk::portable::midbossx {

namespace {

constexpr motion::Point kOrbitCentre{3072, 1536};
// Phase 5's spreads, four after each round of drops.
constexpr std::array<int, 12> kVolleyFrames = {290, 298, 306, 314, 390, 398, 406, 414, 490, 498, 506, 514};

std::int16_t wrap16(int value) { return motion::wrap(value); }

// One frame: the systems, the context and the callback the steps share.
struct Step {
    midboss::Snapshot& s;
    const midboss::Context& ctx;
    bullet::System& bullets;
    randring::SharedRandomRing& ring;
    const midboss::EventCallback& emit;

    enemy::BulletTemplate& t() { return bullets.bullet_template; }
    void tune() { bullet::tune(bullets.bullet_template, ctx.bullets.difficulty, ctx.bullets.play_rank); }
    void fire(bool special = false) { midboss::fire(bullets, ctx, ring, special, false, emit); }
    // Each call draws its own start angle from the shared ring, so two rings in one frame take two
    // draws in order.
    void ring_of(std::uint8_t count, std::uint8_t speed) {
        t().pattern = 38;
        t().count = count;
        t().angle = static_cast<std::uint8_t>(ring.next16());
        t().speed = speed;
        tune();
        fire();
    }

    // On the orbit of radius `hp` at `angle`.
    void orbit_position() {
        // The radius is `hp`, so changing `hp` moves the boss in or out along its current angle.
        const motion::Point d = motion::polar(s.angle, s.hp);
        s.motion.current = {wrap16(kOrbitCentre.x + d.x), wrap16(kOrbitCentre.y + d.y)};
    }
    // Sideways by the velocity, turning back inside x 257..5887 until it leaves; the height still
    // follows the orbit.
    void swing() {
        // The new x is kept even when it crosses the bound; only the velocity turns. Example: x
        // 5870 with velocity 64 lands at 5934, and the velocity becomes -64. From phase 6 on the
        // bound is ignored, so the boss flies off.
        const int x = s.motion.current.x + s.motion.velocity.x;
        if (s.phase <= 5 && (x < 257 || x > 5887)) s.motion.velocity.x = wrap16(-s.motion.velocity.x);
        s.motion.current.x = wrap16(x);
        s.motion.current.y = wrap16(kOrbitCentre.y + motion::polar(s.angle, s.hp).y);
        s.angle = static_cast<std::uint8_t>(s.angle + 2);
    }
    // The new phase's count starts at `frame`: phases 0 to 3 hand on 0 and phases 4 and 5 hand on
    // 2, which is why phase 5 lasts 518 frames (2 to 519).
    void next_phase(std::int16_t frame) {
        ++s.phase;
        s.phase_frame = frame;
    }

    void spiral();
    void spread_swing(int f);
    void ring_swing(int f);
    void drops(int f);
};

// Phases 0 to 2: in, out and in again on the orbit.
void Step::spiral() {
    orbit_position();
    // The orbit turns with a falling angle here, the opposite of `swing`'s +2.
    s.angle = static_cast<std::uint8_t>(s.angle - 2);
    const int g = s.phase_frame = wrap16(s.phase_frame + 1);
    if (s.phase == 1) {
        // Radius from the prepared 4096: phase 0 shrinks 32 a frame to 128 (124 frames), phase 1
        // grows 8 a frame to 896 (96 frames), and phase 2 shrinks back to 128 (24 frames); each
        // then holds until count 320.
        if (s.hp <= 895) s.hp = wrap16(s.hp + 8);
    } else if (s.hp > 128) {
        s.hp = wrap16(s.hp - 32);
    }
    // Volleys come only from the phase's count 128, on stage frames divisible by 16. Phase 2's
    // speed climbs with g, from 42 at g 128 to 89 at g 319.
    if (g >= 128 && ctx.frame % 16 == 0) {
        if (s.phase == 2) {
            t().pattern = 38;
            t().spawn_mode = 5;
            t().sprite = 57;
            t().count = 32;
            t().angle = static_cast<std::uint8_t>(ring.next16());
            t().speed = static_cast<std::uint8_t>(g / 4 + 10);
            tune();
            fire();
            midboss::sound(emit, 3);
        } else {
            ring_of(32, 48);
        }
    }
    if (g > 319) next_phase(0);
}

// Phase 3: the orbit for 128 frames, then swinging with spreads of turning bullets.
void Step::spread_swing(int f) {
    if (f <= 127) {
        orbit_position();
        s.angle = static_cast<std::uint8_t>(s.angle - 2);
    } else {
        swing();
        if (ctx.frame % 16 == 0) {
            t().special = 135;
            t().pattern = 45;
            t().spread = 12;
            t().spawn_mode = 2;
            t().sprite = 59;
            t().speed = 32;
            t().count = 5;
            t().angle = static_cast<std::uint8_t>(ring.next16_and(15) - 72);
            bullets.special_count = 2;
            tune();
            fire(true);
            midboss::sound(emit, 9);
        }
        // From the 128 held since phase 2, the radius grows 8 a frame to 768 in 80 frames, which
        // widens the vertical swing.
        if (s.hp <= 767) s.hp = wrap16(s.hp + 8);
    }
    s.phase_frame = wrap16(s.phase_frame + 1);
    if (s.phase_frame > 639) next_phase(0);
}

// Phase 4: a slower swing from angle 0, two rings every 16 frames after its frame 159.
void Step::ring_swing(int f) {
    // Phase 3 hands on count 0, so this reset happens on the phase's second frame; the first frame
    // swings with phase 3's angle and velocity.
    if (f == 1) {
        s.angle = 0;
        s.motion.velocity.x = 16;
    }
    swing();
    if (f > 159 && ctx.frame % 16 == 0) {
        ring_of(32, 32);
        ring_of(16, 48);
    }
    s.phase_frame = wrap16(s.phase_frame + 1);
    if (s.phase_frame > 439) next_phase(2);
}

// Phase 5: three rounds of item drops, each followed by spreads.
void Step::drops(int f) {
    swing();
    // Item 0 means no drop; the three rounds fall at counts 250 to 274, 350 to 374 and 450.
    std::uint16_t item = 0;
    if (f == 250 || f == 258 || f == 266 || f == 274) {
        item = 2;
    } else if (f == 350 || f == 358 || f == 366 || f == 374) {
        item = 3;
    } else if (f == 450) {
        item = 5;
    }
    if (item != 0) {
        midboss::sound(emit, 9);
        midboss::send(emit, midboss::Event{midboss::kItem, s.motion.current, item, 0});
    }
    if (std::find(kVolleyFrames.begin(), kVolleyFrames.end(), f) != kVolleyFrames.end()) {
        midboss::sound(emit, 3);
        t().spread = 6;
        t().pattern = 46;
        t().angle = 0;
        t().speed = 64;
        t().count = 5;
        tune();
        fire();
    }
    s.phase_frame = wrap16(s.phase_frame + 1);
    if (s.phase_frame > 519) next_phase(2);
}

}  // namespace

void System::update(const midboss::Context& ctx, bullet::System& bullets, randring::SharedRandomRing& ring,
                    const midboss::EventCallback& emit) {
    midboss::Snapshot& s = snapshot;
    // The origin and spawn mode are set before the phase check on every call, so a step's own
    // spawn mode lasts only until the next frame.
    bullets.bullet_template.origin = s.motion.current;
    bullets.bullet_template.spawn_mode = 1;
    if (s.phase > 6) return;
    s.motion.previous = s.motion.current;
    Step step{s, ctx, bullets, ring, emit};
    // The steps read the count from before their own increment, so phase 3's orbit part covers
    // counts 0 to 127.
    const int f = s.phase_frame;
    switch (s.phase) {
    case 0:
    case 1:
    case 2:
        step.spiral();
        break;
    case 3:
        step.spread_swing(f);
        break;
    case 4:
        step.ring_swing(f);
        break;
    case 5:
        step.drops(f);
        break;
    default:  // 6: off to the side
        step.swing();
        s.phase_frame = wrap16(s.phase_frame + 1);
        // Leaving the range -255..6399 ends it: inactive, with `hp` 0.
        if (s.motion.current.x < -255 || s.motion.current.x > 6399) {
            s.active = 0;
            s.hp = 0;
        }
        break;
    }
}

void System::prepare_render(const midboss::Context& ctx) {
    draws.clear();
    const midboss::Snapshot& s = snapshot;
    const std::int32_t x = s.motion.current.x;
    const std::int32_t y = s.motion.current.y;
    // No draw is queued when the boss is outside x -255..6271 or above y -255.
    if (x < -255 || x > 6271 || y < -255) return;
    // Cels 148 to 151 cycle every 4 frames: frame 9 gives 148 + (2 & 3) = 150. The position is
    // subpixels over 16, with x moved right 16 pixels, so x 3072 becomes 208.
    const auto cel = static_cast<std::uint16_t>(148 + ((ctx.frame >> 2) & 3));
    draws.push_back(midboss::Draw{(x >> 4) + 16, y >> 4, midboss::page_row(y, ctx), cel, 0});
}

}  // namespace vesk::portable::midbossx
