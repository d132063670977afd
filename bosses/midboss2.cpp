// The stage-2 midboss's frame and draw.

#include "bosses/midboss2.hpp"

#include <stdexcept>

namespace vesk::portable::midboss2 {

namespace {

// Narrows the int results of hp and phase_frame arithmetic back to std::int16_t through
// motion::wrap.
std::int16_t wrap16(int value) { return motion::wrap(value); }

// One frame: the systems, the context and the callback the steps share.
struct Step {
    // The midboss's own attack, side, moves and score, which the steps change directly. Step only
    // holds references, so it must not outlive the update call that builds it.
    System& m;
    midboss::Snapshot& s;
    const midboss::Context& ctx;
    bullet::System& bullets;
    gather::System& gathers;
    randring::SharedRandomRing& ring;
    const midboss::EventCallback& emit;

    // Every attack writes into the one shared bullet template. A field it does not set keeps
    // whatever the previous volley left, so the order of assignments decides what each volley
    // fires with.
    enemy::BulletTemplate& t() { return bullets.bullet_template; }
    void tune() { bullet::tune(bullets.bullet_template, ctx.bullets.difficulty, ctx.bullets.play_rank); }
    void fire(bool special = false) { midboss::fire(bullets, ctx, ring, special, false, emit); }
    // Adds 32 per side to the offset, kept to 8 bits. Side 0, 1 and 2 give bases 0, 32 and 64; for
    // example, side 2 with offset 56 gives 120.
    std::uint8_t side_angle(int offset) const { return static_cast<std::uint8_t>(32 * m.side + offset); }
    // Zeroing phase_frame restarts the frame count for the move. The hit step still runs on the
    // frame that calls this.
    void moving() {
        m.attack = System::kMoving;
        s.phase_frame = 0;
    }

    void attack0(int f);
    void attack1(int f);
    void attack2(int f);
    void attack3(int f);
    void move(int f);
    void leave();
    void fight();
};

// Spreads toward the side it faces, with a single bullet every other volley.
void Step::attack0(int f) {
    // Volleys come every eighth frame. Those with bit 3 of f set (8, 24, 40, 56) first fire a
    // tuned single and widen the spread from 10 to 15; the spread fired after it keeps the
    // single's spawn_mode and sprite, since it does not overwrite them.
    if (f % 8 == 0) {
        midboss::sound(emit, 3);
        t().angle = side_angle(32);
        std::uint8_t spread = 10;
        if ((f & 8) != 0) {
            t().pattern = 0;
            t().spawn_mode = 4;
            t().sprite = 57;
            t().speed = 42;
            tune();
            fire();
            spread = 15;
        }
        t().spread = spread;
        t().pattern = 45;
        t().speed = 36;
        t().count = 6;
        tune();
        fire();
    }
    if (f >= 64) moving();
}

// Rings growing faster.
void Step::attack1(int f) {
    if (f % 8 == 0) {
        midboss::sound(emit, 3);
        t().pattern = 38;
        t().count = 32;
        t().angle = side_angle(32);
        // The speed grows with the frame: f = 0 gives 32, 8 gives 36, and 32, the last volley
        // before the switch to moving, gives 48.
        t().speed = static_cast<std::uint8_t>(f / 2 + 32);
        tune();
        fire();
    }
    if (f > 31) moving();
}

// Four single bullets every fourth frame, the first tuned.
void Step::attack2(int f) {
    if (f % 4 == 0) {
        midboss::sound(emit, 3);
        t().speed = 64;
        t().pattern = 0;
        // Only this first bullet is tuned. The other three reuse the tuned template with just the
        // angle changed, so with side 1 the four go out at 40, 48, 88 and 80.
        t().angle = side_angle(8);
        tune();
        fire();
        for (const int offset : {16, 56, 48}) {
            t().angle = side_angle(offset);
            fire();
        }
    }
    if (f > 31) moving();
}

// Spreads at where the player stood when it began, and bursts of eight aimed singles, each faster.
void Step::attack3(int f) {
    // Shifting by one makes f == 1 tick 0, the one tick that locks the player's direction into
    // s.angle for every spread of the attack.
    const int tick = f - 1;
    if (tick == 0) s.angle = motion::angle_to(s.motion.current, ctx.bullets.player);
    if (tick % 8 == 0) {
        midboss::sound(emit, 3);
        t().pattern = 45;
        t().speed = 40;
        t().count = 5;
        t().spread = 16;
        t().angle = s.angle;
        tune();
        fire();
        // Leaves the template ready for the aimed burst. Each of ticks 24 to 31 of every 32 adds
        // 10 before firing, so the eight bullets go out at 20, 30, ... 90, all aimed where the
        // player was at tick 24.
        t().speed = 10;
        t().sprite = 76;
        t().angle = motion::angle_to(s.motion.current, ctx.bullets.player);
        t().pattern = 0;
        t().special = 255;
    }
    if (tick % 32 > 23) {
        t().spawn_mode = 4;
        t().speed = static_cast<std::uint8_t>(t().speed + 10);
        fire(true);
    }
    // At tick 64, or f == 65, the attack hands over to the move.
    if (tick >= 64) moving();
}

// A move to the next place (47 frames at 48 a frame), closing circles as it arrives.
void Step::move(int f) {
    gather::Template& g = gathers.gather_template;
    // The centre follows the midboss every frame, so the circles at f = 48 to 52 sit where it
    // stopped.
    g.centre = s.motion.current;
    // On frame 1 it picks a direction. From the centre, one random bit picks right or left; from
    // either edge it always heads back to the centre. 47 frames at 48 give 2256, the gap between
    // neighbouring places (3072 - 816).
    if (f == 1) {
        g.radius = 1536;
        g.dots = 8;
        if (m.side == 1) {
            // Takes one value from the shared ring, which moves every later draw along.
            if ((ring.next16() & 1) == 0) {
                s.sprite = 2;
                m.side = 2;
                s.motion.velocity.x = 48;
            } else {
                s.sprite = 1;
                m.side = 0;
                s.motion.velocity.x = -48;
            }
        } else if (m.side == 0) {
            m.side = 1;
            s.motion.velocity.x = 48;
            s.sprite = 2;
        } else {
            m.side = 1;
            s.motion.velocity.x = -48;
            s.sprite = 1;
        }
    }
    if (f == 48) s.motion.velocity.x = 0;
    // Three circles, using the radius and dots set on frame 1. Colour 15 at 48, 7 at 50, and 52
    // keeps 7 because nothing sets it there.
    if (f == 48 || f == 50 || f == 52) {
        if (f == 48) g.colour = 15;
        if (f == 50) g.colour = 7;
        gathers.add(g, t(), true);
        midboss::send(emit, midboss::Event{midboss::kGather, g.centre, g.colour, g.dots});
    }
    // The move ends here. The next attack is moves & 3, so after the first move (moves 1) comes
    // attack 1, and the cycle continues 2, 3, 0. At an edge the sprite stays 1 or 2.
    if (f == 52) {
        s.phase_frame = 0;
        if (m.side == 1) s.sprite = 0;
        ++m.moves;
        m.attack = static_cast<std::uint8_t>(m.moves & 3);
    }
}

// Off the top, unhurt from now on.
void Step::leave() {
    s.sprite = 0;
    s.phase = 2;
    s.motion.velocity = {0, -16};
    midboss::send(emit, midboss::Event{midboss::kSparks, s.motion.current, 128, 48});
    midboss::sound(emit, 12);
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
        move(f);
        // moves only changes on frame 52, so this triggers at the end of the seventeenth move.
        if (m.moves >= 17) {
            leave();
            return;  // the leaving frame has no hit step
        }
        break;
    }
    // A damage of zero means no hit this frame.
    const std::uint16_t d = midboss::hit_step(s, ctx, emit);
    if (d == 0) return;
    midboss::sound(emit, 10);
    s.hp = wrap16(s.hp - d);
    s.hit = 1;
    if (s.hp < 1) {
        // The reward argument falls with each move made: 18 with none, 2 after sixteen. It cannot
        // go below 2 here because the seventeenth move leaves first.
        midboss::defeat_rewards(s, 18u - m.moves, m.score, bullets, ring, emit);
        midboss::send(emit, midboss::Event{midboss::kItem, s.motion.current, 4, 0});
        midboss::send(emit, midboss::Event{midboss::kShake, {}, 12, 0});
        // Destroyed, it takes the same leaving path as after its last move, so there is no
        // explosion phase.
        leave();
    } else {
        midboss::sound(emit, 4);
    }
}

}  // namespace

void System::update(const midboss::Context& ctx, bullet::System& bullets, gather::System& gathers,
                    randring::SharedRandomRing& ring, const midboss::EventCallback& emit) {
    midboss::Snapshot& s = snapshot;
    // Sent every frame, whatever the phase, including while descending and leaving.
    midboss::send(emit, midboss::Event{midboss::kHomingTarget, s.motion.current, 0, 0});
    Step step{*this, s, ctx, bullets, gathers, ring, emit};
    switch (s.phase) {
    case 0:
        // The descent ends once descent_step reports more than 95. The midboss then starts at the
        // centre (side 1) with attack 0 and no moves.
        if (midboss::descent_step(s, ctx, emit) > 95) {
            s.phase = 1;
            s.phase_frame = 0;
            s.motion.velocity = {0, 0};
            attack = 0;
            side = 1;
            moves = 0;
        }
        break;
    case 1:
        step.fight();
        break;
    case 2:
        s.motion.update();
        s.phase_frame = wrap16(s.phase_frame + 1);
        // The sparks are timed by the game frame counter, not by phase_frame.
        if (ctx.frame % 16 == 0) midboss::send(emit, midboss::Event{midboss::kSparks, s.motion.current, 128, 16});
        // Once it is above the top, phase 3 makes the next update deactivate it.
        if (s.motion.current.y < 1) {
            s.phase = 3;
            s.hp = 0;
        }
        break;
    default:
        s.active = 0;
        s.hp = 0;
        break;
    }
    // The bar is updated in every phase, including while leaving.
    midboss::hp_bar_step(s, ctx, kBarDivisor, emit);
}

void System::prepare_render(const midboss::Context& ctx) {
    draws.clear();
    midboss::Snapshot& s = snapshot;
    // Nothing is drawn above the top edge or after the leaving phase.
    if (s.motion.current.y < 1 || s.phase > 2) return;
    const unsigned c = ctx.frame;
    std::uint16_t cel = 0;
    switch (s.sprite) {
    case 0:
        // c >> 2 changes the cel every 4 frames. Sprite 0 cycles 146 to 149 over 16 frames; for
        // example, frame 13 gives 13 >> 2 = 3 and cel 149. Sprites 1 and 2 alternate two cels
        // each.
        cel = static_cast<std::uint16_t>(146 + ((c >> 2) & 3));
        break;
    case 1:
        cel = static_cast<std::uint16_t>(150 + ((c >> 2) & 1));
        break;
    case 2:
        cel = static_cast<std::uint16_t>(152 + ((c >> 2) & 1));
        break;
    default:
        throw std::domain_error("Stage2 midboss sprite outside gameplay range");
    }
    midboss::body_draw(s, ctx, cel, draws);
}

}  // namespace vesk::portable::midboss2
