// The stage-4 midboss's frame and draw.

#include "bosses/midboss4.hpp"

namespace vesk::portable::midboss4 {

namespace {

// Narrows int hp and phase_frame arithmetic back to std::int16_t through motion::wrap.
std::int16_t wrap16(int value) { return motion::wrap(value); }

// One frame: the systems, the context and the callback the steps share.
struct Step {
    System& m;
    midboss::Snapshot& s;
    const midboss::Context& ctx;
    bullet::System& bullets;
    randring::SharedRandomRing& ring;
    const midboss::EventCallback& emit;

    // The shared template's angle also carries state between frames: open seeds it, attack2 steps
    // it by -8 and attack3 by +6.
    enemy::BulletTemplate& t() { return bullets.bullet_template; }
    void tune() { bullet::tune(bullets.bullet_template, ctx.bullets.difficulty, ctx.bullets.play_rank); }
    void fire(bool keep_speed) { midboss::fire(bullets, ctx, ring, false, keep_speed, emit); }
    // The hatch closing over frames `first` to `last`: cel (base - f) / 8.
    void close(int f, int first, int last, int base) {
        if (f >= first && f <= last) s.sprite = static_cast<std::uint8_t>((base - f) / 8);
    }
    void moving() {
        m.attack = System::kMoving;
        s.phase_frame = 0;
    }

    void open(int f);
    void attack0(int f);
    void attack1(int f);
    void attack2(int f);
    void attack3(int f);
    void fly(int f);
    void fight();
};

// Every attack opens the hatch over its first 24 frames.
void Step::open(int f) {
    // The sprite counts 0 to 3 up to f = 24. Because fight calls this before the attack step, the
    // angle seeded on f == 24 is in place for the first volley at f >= 25.
    if (f <= 24) s.sprite = static_cast<std::uint8_t>(f / 8);
    if (f != 24) return;
    midboss::sound(emit, 6);
    if (m.attack == 2) {
        t().angle = s.motion.current.x < 3072 ? 54 : 86;
        // Each opening of attack 2 bumps volleys, and attack2 aims at the player only when volleys
        // is odd, so the aiming mode alternates from one attack 2 to the next.
        ++m.volleys;
    } else if (m.attack == 3) {
        t().angle = 224;
    }
}

// Two random spreads downward every fourth frame.
void Step::attack0(int f) {
    // Volleys on f = 28, 32, ... 124, each taking four ring draws. Speeds run 32 to 55, and the
    // angle offset runs -48 to 47 around 0, kept to 8 bits. The second spread reuses the tuned
    // pattern, count and spread without a new tune; its spawn_mode and sprite persist into later
    // volleys.
    if (f >= 25 && f <= 127 && f % 4 == 0) {
        t().pattern = 46;
        t().count = 2;
        t().spread = 6;
        t().speed = static_cast<std::uint8_t>(32 + ring.next16_mod(24));
        t().angle = static_cast<std::uint8_t>(ring.next16_mod(96) - 48);
        tune();
        fire(false);
        t().spawn_mode = 2;
        t().sprite = 58;
        t().speed = static_cast<std::uint8_t>(32 + ring.next16_mod(24));
        t().angle = static_cast<std::uint8_t>(ring.next16_mod(96) - 48);
        fire(false);
        midboss::sound(emit, 3);
    }
    close(f, 128, 151, 159);
    if (f == 152) moving();
}

// Random fans straight down, and aimed streams that speed up over each 32 frames.
void Step::attack1(int f) {
    if (f >= 25 && f <= 120) {
        if (f % 8 == 0) {
            t().pattern = 46;
            // A fan of 1, 3, 5 or 7 bullets with a spread of 10 to 17, on f = 32, 40, ... 120.
            t().count = static_cast<std::uint8_t>(2 * (ring.next16() & 3) + 1);
            t().angle = 0;
            t().speed = 50;
            t().spread = static_cast<std::uint8_t>((ring.next16() & 7) + 10);
            tune();
            fire(true);
        }
        // Counting from f = 25, it re-aims at the player on ticks 0, 32 and 64. The stream fires
        // every fourth tick at 40 + 3 × (tick mod 32), that is 40, 52, ... 124, then starts again
        // from 40.
        const int tick = f - 25;
        if (tick % 32 == 0) s.angle = motion::angle_to(s.motion.current, ctx.bullets.player);
        if (tick % 4 == 0) {
            t().pattern = 0;
            t().spawn_mode = 2;
            t().sprite = 92;
            t().speed = static_cast<std::uint8_t>(40 + 3 * (tick % 32));
            t().angle = s.angle;
            tune();
            fire(true);
            midboss::sound(emit, 3);
        }
    }
    close(f, 121, 143, 151);
    if (f == 144) moving();
}

// Stacks of twelve (untuned at every rank) and their mirror images, every 16 frames; every other
// opening aims the first at the player, else each turns 8 from the last.
void Step::attack2(int f) {
    // Stacks on f = 25, 41, ... 121, seven in all. The mirror image uses c - a; for example, a =
    // 54 on the left gives 96 - 54 = 42. Restoring a afterwards means the next -8 step starts from
    // the unmirrored angle.
    if (f >= 25 && f <= 136 && (f - 25) % 16 == 0) {
        t().pattern = 47;
        const std::uint8_t a = (m.volleys & 1) != 0 ? motion::angle_to(s.motion.current, ctx.bullets.player)
                                                     : static_cast<std::uint8_t>(t().angle - 8);
        t().angle = a;
        midboss::sound(emit, 3);
        t().spawn_mode = 2;
        t().sprite = 58;
        t().count = 12;
        t().spread = 7;
        t().speed = 16;
        fire(true);
        const int c = s.motion.current.x > 3072 ? 160 : 96;
        t().angle = static_cast<std::uint8_t>(c - a);
        fire(true);
        t().angle = a;
    }
    close(f, 137, 159, 165);
    if (f == 160) moving();
}

// Fast spreads sweeping by 6, mirrored on the left half of the playfield.
void Step::attack3(int f) {
    // Fires on the two frames of every four where bit 1 of f is clear. On the left the running
    // angle is reflected for the shot and then reflected back, so the +6 sweep continues
    // unmirrored: 224 fires as 160.
    if (f >= 25 && f <= 127 && (f & 2) == 0) {
        t().pattern = 45;
        t().spread = 6;
        t().speed = 60;
        t().count = 3;
        const bool mirrored = s.motion.current.x <= 3071;
        if (mirrored) t().angle = static_cast<std::uint8_t>(128 - t().angle);
        tune();
        fire(false);
        if (mirrored) t().angle = static_cast<std::uint8_t>(128 - t().angle);
        midboss::sound(emit, 3);
        t().angle = static_cast<std::uint8_t>(t().angle + 6);
    }
    close(f, 128, 151, 159);
    if (f == 152) moving();
}

// To the other side; after eight flights it no longer stops.
void Step::fly(int f) {
    // On frame 1 it heads away from the side it is on at 64 a frame. It stops past x 768 or 5375,
    // but only while fewer than 8 moves are done; after that it keeps flying until the bounds
    // check in fight sends it to phase 255.
    const int x = s.motion.current.x;
    if (f == 1) {
        s.motion.velocity.x = static_cast<std::int16_t>(x > 2879 ? -64 : 64);
    } else if (m.moves < 8 && (x < 769 || x > 5375)) {
        ++m.moves;
        s.motion.velocity.x = 0;
        s.phase_frame = 0;
        // The next attack is moves & 3, so after the first flight (moves 1) comes attack 1.
        m.attack = static_cast<std::uint8_t>(m.moves & 3);
    }
}

void Step::fight() {
    const int f = midboss::attack_frame(s, bullets);
    // Every attack opens the hatch; while flying the sprite stays as the closing left it.
    if (m.attack != System::kMoving) open(f);
    switch (m.attack) {
    case 0:
        attack0(f);
        break;
    case 1:
        attack1(f);
        break;
    case 2:
        attack2(f);
        break;
    case 3:
        attack3(f);
        break;
    default:
        fly(f);
        break;
    }
    // Phase 255 reaches the default branch of update on the next frame.
    if (s.motion.current.y > 5887 || s.motion.current.x < 1 || s.motion.current.x > 6143) s.phase = 255;  // gone
    const std::uint16_t d = midboss::hit_step(s, ctx, emit);
    if (d == 0) return;
    midboss::sound(emit, 4);
    s.hp = wrap16(s.hp - d);
    s.hit = 1;
    if (s.hp < 1) {
        // moves is at most 8 here, so the argument stays between 22 and 30.
        midboss::defeat_rewards(s, 30u - m.moves, m.score, bullets, ring, emit);
        midboss::send(emit, midboss::Event{midboss::kShake, {}, 12, 0});
        s.sprite = 4;
        s.phase = 254;
        s.phase_frame = 0;
        s.motion.velocity.x = 0;
        midboss::send(emit, midboss::Event{midboss::kSparks, s.motion.current, 96, 48});
        midboss::sound(emit, 12);
        // Item 4 on the first appearance, 5 on the second.
        const std::uint16_t item = s.start_frame == System::kFirstStart ? 4 : 5;
        midboss::send(emit, midboss::Event{midboss::kItem, s.motion.current, item, 0});
    }
}

}  // namespace

// The gather system is not used by this midboss.
void System::update(const midboss::Context& ctx, bullet::System& bullets, gather::System&,
                    randring::SharedRandomRing& ring, const midboss::EventCallback& emit) {
    midboss::Snapshot& s = snapshot;
    midboss::send(emit, midboss::Event{midboss::kHomingTarget, s.motion.current, 0, 0});
    switch (s.phase) {
    case 0:
        // The descent lasts 48 frames. volleys is not reset here, so it carries over between
        // appearances.
        if (midboss::descent_step(s, ctx, emit) > 47) {
            s.phase = 1;
            s.phase_frame = 0;
            s.motion.velocity = {0, 0};
            attack = 0;
            moves = 0;
        }
        break;
    case 1: {
        Step step{*this, s, ctx, bullets, ring, emit};
        step.fight();
        break;
    }
    case 254:
        // The explosion holds still and moves to the next cel every 16 frames from 4. On reaching
        // 12 (8 cels, 128 frames) it ends in phase 255.
        s.motion.velocity = {0, 0};
        s.motion.update();
        s.phase_frame = wrap16(s.phase_frame + 1);
        if (s.phase_frame % 16 == 0) {
            ++s.sprite;
            if (s.sprite == 12) {
                s.phase = 255;
                s.hp = 0;
            }
        }
        break;
    default:
        s.active = 0;
        s.hp = 0;
        // Only the first finish re-arms it. Switching start_frame to kSecondStart means the second
        // finish only deactivates.
        if (s.start_frame == kFirstStart) {
            // Armed for the second appearance; this frame sends no bar.
            s.motion.current = {3840, -512};
            s.motion.previous = {3840, -512};
            s.start_frame = kSecondStart;
            s.motion.velocity = {-64, 32};
            s.hp = 1200;
            s.sprite = 0;
            s.phase_frame = 0;
            // Returning here skips the bar update.
            return;
        }
        break;
    }
    midboss::hp_bar_step(s, ctx, kBarDivisor, emit);
}

void System::prepare_render(const midboss::Context& ctx) {
    draws.clear();
    midboss::Snapshot& s = snapshot;
    if (!midboss::on_playfield(s.motion.current)) return;
    if (s.phase == 254) {
        midboss::explosion_draws(s, ctx, draws);
        return;
    }
    if (s.phase > 2) return;
    // Cels 160..163 on the right half.
    const int cel = 156 + s.sprite + (s.motion.current.x >= 3072 ? 4 : 0);
    midboss::body_draw(s, ctx, static_cast<std::uint16_t>(cel), draws);
}

}  // namespace vesk::portable::midboss4
