// The stage-3 midboss's frame and draw.

#include "bosses/midboss3.hpp"

namespace vesk::portable::midboss3 {

namespace {

// Narrows int hp and phase_frame arithmetic back to std::int16_t through motion::wrap.
std::int16_t wrap16(int value) { return motion::wrap(value); }

// One frame: the systems, the context and the callback the steps share.
struct Step {
    System& m;
    midboss::Snapshot& s;
    const midboss::Context& ctx;
    bullet::System& bullets;
    gather::System& gathers;
    randring::SharedRandomRing& ring;
    const midboss::EventCallback& emit;

    // The bullet template is shared by every attack; fields left unset keep the last volley's
    // values.
    enemy::BulletTemplate& t() { return bullets.bullet_template; }
    void tune() { bullet::tune(bullets.bullet_template, ctx.bullets.difficulty, ctx.bullets.play_rank); }
    // The first flag is always false here; keep_speed is passed as the second.
    void fire(bool keep_speed = false) { midboss::fire(bullets, ctx, ring, false, keep_speed, emit); }
    void dashing() {
        m.attack = System::kDashing;
        s.phase_frame = 0;
    }

    void attack0(int f);
    void attack1(int f);
    void attack2(int f);
    void attack3(int f);
    void dash(int f);
    void fight();
};

// A ring, then aimed pairs every fourth frame.
void Step::attack0(int f) {
    // On frame 2 it stores the player's direction and fires one 32-bullet ring. The pairs then use
    // that stored angle, so they do not follow the player, and they keep the ring's spawn_mode and
    // sprite.
    if (f == 2) {
        s.angle = motion::angle_to(s.motion.current, ctx.bullets.player);
        t().spawn_mode = 2;
        t().sprite = 57;
        t().pattern = 38;
        t().angle = 0;
        t().speed = 40;
        t().count = 32;
        tune();
        fire();
    }
    if (f % 4 == 0) {
        t().pattern = 45;
        t().speed = 52;
        t().count = 2;
        t().spread = 12;
        t().angle = s.angle;
        tune();
        fire();
        midboss::sound(emit, 3);
    }
    // The pair fired on f == 32 is the last before the dash.
    if (f > 31) dashing();
}

// One ring as it sets off.
void Step::attack1(int f) {
    // Idle for 31 frames. On f == 32 it switches to dashing first, then fires one ring at a random
    // angle taken from the low 8 bits of a ring draw.
    if (f <= 31) return;
    dashing();
    t().spawn_mode = 5;
    t().sprite = 57;
    t().pattern = 38;
    t().speed = 40;
    t().count = 32;
    t().angle = static_cast<std::uint8_t>(ring.next16());
    tune();
    fire(true);
    midboss::sound(emit, 9);
}

// Pairs sweeping from straight down to the right.
void Step::attack2(int f) {
    // The angle drops by 8 after each pair. With pairs on f = 2, 4, ... 32, the angles run 128,
    // 120, ... 8.
    if (f == 1) s.angle = 128;
    if (f % 2 == 0) {
        t().pattern = 45;
        t().speed = 46;
        t().count = 2;
        t().spread = 18;
        t().angle = s.angle;
        s.angle = static_cast<std::uint8_t>(s.angle - 8);
        tune();
        fire();
        midboss::sound(emit, 3);
    }
    if (f > 31) dashing();
}

// Turning rings every sixth frame.
void Step::attack3(int f) {
    // Starts at a random angle and turns each ring by 6 from the one before.
    if (f == 1) s.angle = static_cast<std::uint8_t>(ring.next16());
    if (f % 6 == 0) {
        t().pattern = 38;
        t().spawn_mode = 2;
        t().sprite = 76;
        t().speed = 32;
        t().count = 24;
        t().angle = s.angle;
        tune();
        fire(true);
        midboss::sound(emit, 9);
        s.angle = static_cast<std::uint8_t>(s.angle + 6);
    }
    if (f > 31) dashing();
}

void Step::dash(int f) {
    gather::Template& g = gathers.gather_template;
    g.centre = s.motion.current;
    // The schedule index wraps at twelve entries. With mirror 1 each angle a becomes 128 - a; for
    // example, 24 becomes 104.
    if (f == 1) {
        // Round the schedule again after its twelfth entry.
        std::uint8_t a = fly_angles[m.dashes % fly_angles.size()];
        if (m.mirror == 1) a = static_cast<std::uint8_t>(128 - a);
        s.motion.velocity = motion::polar(a, 32);
        // Counting the dash when it begins makes the attack chosen on frame 68 depend on this
        // dash.
        ++m.dashes;
        s.sprite = 1;
        g.dots = 8;
    }
    // Three circles while it stops, using the 8 dots set on frame 1: colour 15 at 64, 9 at 66, and
    // 68 keeps 9.
    if (f == 64 || f == 66 || f == 68) {
        if (f == 64) g.colour = 15;
        if (f == 66) g.colour = 9;
        gathers.add(g, t(), true);
        midboss::send(emit, midboss::Event{midboss::kGather, g.centre, g.colour, g.dots});
    }
    if (f == 64) s.motion.velocity = {0, 0};
    if (f == 68) {
        s.phase_frame = 0;
        s.sprite = 0;
        // After the first dash (dashes 1) comes attack 1, then 2, 3, 0 and so on, whatever the
        // first attack was.
        m.attack = static_cast<std::uint8_t>(m.dashes & 3);
    }
}

void Step::fight() {
    const int f = midboss::attack_frame(s, bullets);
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
        dash(f);
        break;
    }
    // Phase 3 takes it to the default branch on the next update, which deactivates it. The hit
    // step still runs this frame.
    if (s.motion.current.y > 5887 || s.motion.current.x < 1 || s.motion.current.x > 6143) s.phase = 3;  // it has left
    const std::uint16_t d = midboss::hit_step(s, ctx, emit);
    if (d == 0) return;
    midboss::sound(emit, 4);
    s.hp = wrap16(s.hp - d);
    s.hit = 1;
    if (s.hp < 1) {
        // Clamped so the unsigned subtraction cannot wrap: 5 dashes give 15, 20 or more give 0.
        midboss::defeat_rewards(s, m.dashes < 20 ? 20u - m.dashes : 0u, m.score, bullets, ring, emit);
        // Sprite 4 is the first explosion cel; phase 254 hands the following frames to
        // explosion_step.
        s.sprite = 4;
        s.phase = 254;
        s.phase_frame = 0;
        s.motion.velocity.x = 0;
        midboss::send(emit, midboss::Event{midboss::kSparks, s.motion.current, 96, 48});
        midboss::sound(emit, 12);
        midboss::send(emit, midboss::Event{midboss::kItem, s.motion.current, 5, 0});
    }
}

}  // namespace

void System::update(const midboss::Context& ctx, bullet::System& bullets, gather::System& gathers,
                    randring::SharedRandomRing& ring, const midboss::EventCallback& emit) {
    midboss::Snapshot& s = snapshot;
    midboss::send(emit, midboss::Event{midboss::kHomingTarget, s.motion.current, 0, 0});
    switch (s.phase) {
    case 0:
        // Once descent_step reports more than 19, the first attack comes from the low two bits of
        // one ring draw and mirror from one bit of the next, in that order.
        if (midboss::descent_step(s, ctx, emit) > 19) {
            s.phase = 1;
            s.phase_frame = 0;
            s.motion.velocity = {0, 0};
            attack = static_cast<std::uint8_t>(ring.next16() & 3);
            dashes = 0;
            mirror = static_cast<std::uint8_t>(ring.next16() & 1);
        }
        break;
    case 1: {
        // A Step is built only while fighting.
        Step step{*this, s, ctx, bullets, gathers, ring, emit};
        step.fight();
        break;
    }
    case 254:
        midboss::explosion_step(s, emit);
        break;
    default:
        s.active = 0;
        s.hp = 0;
        break;
    }
    midboss::hp_bar_step(s, ctx, kBarDivisor, emit);
}

void System::prepare_render(const midboss::Context& ctx) {
    draws.clear();
    midboss::Snapshot& s = snapshot;
    // Off the playfield nothing is drawn, not even the explosion.
    if (!midboss::on_playfield(s.motion.current)) return;
    if (s.phase == 254) {
        midboss::explosion_draws(s, ctx, draws);
        return;
    }
    if (s.phase > 2) return;
    std::uint16_t cel = 144;
    if (s.sprite == 1) {
        // Swinging while it dashes: 144, 145, 146, 147, 147, 146, 145, 144, four frames each.
        const auto p = static_cast<std::uint16_t>(s.phase_frame);
        // The first 16 frames of every 32 count the cel up by phase_frame / 4, and the second 16
        // count it back down. For example, p = 21 gives (21 / 4) & 3 = 1, and 144 + 3 - 1 = 146.
        cel = static_cast<std::uint16_t>(p % 32 < 16 ? 144 + (p % 16) / 4 : 144 + (3 - ((p / 4) & 3)));
    }
    midboss::body_draw(s, ctx, cel, draws);
}

}  // namespace vesk::portable::midboss3
