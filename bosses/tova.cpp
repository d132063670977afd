// The stage-3 boss's frame: the scythe, the prelude and descent, the five acts on the orbit, the
// defeat prelude; and its draw list.
//
// The order of the steps inside a frame is behaviour: it fixes the draws from the shared random
// ring and the template fields each volley finds. The scythe always moves first.

#include "bosses/tova.hpp"

#include <array>
#include <cstdlib>

namespace vesk::portable::tova {

namespace {

// In subpixels, this is pixel (192, 96). The orbit is offset from this point, and descent places
// the boss on it when the acts begin.
constexpr motion::Point kOrbitCentre{3072, 1536};
// Passed to the damage judge as the scythe's box, in subpixels.
constexpr motion::Point kScytheBox{512, 512};
// HP at or below which acts 0 to 3 end by damage.
constexpr std::array<std::int16_t, 4> kActLimit = {4700, 3300, 2100, 700};
// Patterns begun in phase 3 (`counter`) after which acts 0 to 3 time out; act 4 ends after 39.
constexpr std::array<int, 4> kActPatterns = {8, 16, 24, 32};
// The pattern counter is never reset between acts, so the act limits are cumulative: act 1 runs
// until the counter reaches 16, whether act 0 timed out or was beaten.
constexpr int kLastActPatterns = 39;

std::int16_t w16(int value) { return motion::wrap(value); }

// A square test, strict on both axes: with reach 256, an offset of 255 counts and 256 does not.
bool within(motion::Point a, motion::Point b, int reach) {
    return std::abs(a.x - b.x) < reach && std::abs(a.y - b.y) < reach;
}

// One frame of the fight: the systems, the context and the callback the steps share.
struct Frame {
    // Holds references only; a Frame lives for one call of System::update and owns nothing.
    System& boss;
    Snapshot& s;
    const Context& ctx;
    bullet::System& bullets;
    gather::System& gathers;
    spark::System& sparks;
    randring::SharedRandomRing& ring;
    const caddel::EventCallback& emit;

    // The shared templates are edited in place, and each step sets only the fields it needs.
    enemy::BulletTemplate& t() { return bullets.bullet_template; }
    gather::Template& g() { return gathers.gather_template; }
    motion::Point position() const { return s.motion.current; }
    motion::Point player() const { return ctx.bullets.player; }

    void add(bool keep_speed = false) {
        bullets.add(bullets.bullet_template, ctx.bullets, ring, false, keep_speed, {});
    }
    void tune() { bullet::tune(bullets.bullet_template, ctx.bullets.difficulty, ctx.bullets.play_rank); }
    // Each step moves the boss one orbit step and advances orbit_frame, so a pattern that orbits
    // twice a frame goes round twice as fast.
    void orbit(int steps) {
        for (int i = 0; i < steps; ++i) {
            boss.update_orbit();
            s.orbit_frame = w16(s.orbit_frame + 1);
        }
    }

    void opening();
    void prelude();
    void descent();
    void acts();
    void choose_pattern();
    void even_pattern(int p);
    void odd_pattern(int p);
    void closing_volley();
    void act_ring();
    void act_beaten();
    void acts_end();
    void defeat_prelude();
};

// Phase 0 lasts one frame: it moves on to phase 1 with both HP values full.
void Frame::opening() {
    s.scythe_state = 0;
    s.scythe_flight = 0;
    s.phase = 1;
    s.pattern = 0;
    s.background[2] = 128;
    s.palette_dirty = 1;
    s.hp = System::kFullHp;
    s.next_hp = System::kFullHp;
}

// Phase 1: throws and sways until the stage frame 9240; the phase frame counts twice a frame.
void Frame::prelude() {
    // Moves by the previous frame's velocity before this frame changes it.
    s.motion.update();
    // Two increments per frame keep phase_frame even: set to 1, it becomes 2 at once, then 4, 6
    // and so on, so the throw at 32 is reached. The sway runs from 2 to 64, which is 32 frames,
    // and after a throw pattern 0 waits until the scythe is back at state 0.
    if (s.pattern == 0) {
        if (s.phase_frame == 32) boss.initialize_scythe(player());
        if (s.phase_frame > 32 && s.scythe_state == 0) {
            s.pattern = 255;
            s.phase_frame = 1;
        } else {
            s.phase_frame = w16(s.phase_frame + 1);
        }
    } else if (s.phase_frame <= 64) {
        // Left, right, right, left by the sway counter.
        s.motion.velocity.x = (s.counter == 0 || s.counter == 3) ? -16 : 16;
        s.phase_frame = w16(s.phase_frame + 1);
    } else {
        s.pattern = 0;
        // The counter cycles 0..3, so the four sways of −16, +16, +16 and −16 subpixels per frame
        // cancel out.
        s.counter = static_cast<std::uint8_t>((s.counter + 1) & 3);
        s.motion.velocity.x = 0;
        s.phase_frame = 1;
    }
    s.phase_frame = w16(s.phase_frame + 1);
    caddel::entrance_hit_step(s, ctx, s.hit_box, emit);
    // The change to descent goes by the stage frame, so it can cut a throw or sway short; a scythe
    // in flight keeps flying, because update_scythe runs on its own.
    if (ctx.frame > 9239) {
        s.phase = 2;
        s.phase_frame = 0;
        caddel::sound(emit, 13);
        s.motion.velocity.y = 8;
        s.shake_mode = 3;
        s.entrance_mark = 0;
    }
}

// Phase 2: down to the orbit and back to the middle.
void Frame::descent() {
    s.motion.update();
    const int x = s.motion.current.x;
    // Steers toward x 3072 by 32 subpixels a frame and stands still from 3072 to 3087, while
    // sinking 8 subpixels a frame.
    s.motion.velocity.x = static_cast<std::int16_t>(x < 3072 ? 32 : x <= 3087 ? 0 : -32);
    s.phase_frame = w16(s.phase_frame + 1);
    caddel::entrance_hit_step(s, ctx, s.hit_box, emit);
    // phase_frame starts at 0 and is bumped before the test, so the change comes on the 32nd frame
    // of descent.
    if (s.phase_frame > 31) {
        s.phase = 3;
        s.motion.velocity.x = 0;
        s.background[2] = 0;
        s.palette_dirty = 1;
        s.orbit_frame = 0;
        // From here on, previous.x holds the radius, so during the acts it is not an earlier
        // position; the radius starts at 0.
        s.motion.current = kOrbitCentre;
        s.motion.previous.x = 0;  // the orbit radius
        s.reward_flag = 1;
        s.phase_frame = 0;
        s.pattern = 0;
        s.counter = 0;
        s.hp = System::kFullHp;
        s.next_hp = 0;
        s.act = 0;
    }
}

void Frame::act_ring() {
    switch (s.act) {
    case 0:
        caddel::start_small_ring(s, {8, 8}, {176, 176}, 0);
        break;
    case 1:
        caddel::start_small_ring(s, {8, 8}, {176, 176}, 32);
        break;
    case 2:
        caddel::start_small_ring(s, {8, 8}, {176, 176}, 224);
        break;
    default:
        caddel::start_small_ring(s, {8, 8}, {208, 112}, 0);
        break;
    }
}

// Between patterns at phase frame 32: the next pattern of the act, or the act's end by count.
void Frame::choose_pattern() {
    // v is the counter before this pattern, and turn is started & 3. For example, act 2 with v = 9
    // gives started 10, turn 2 and p = 2 + 4 − 2 = 4. Act 0 alternates 1 and 0 starting from 1;
    // acts 1, 2 and 3 pick p from 0..3, 2..5 and 4..7; act 4 picks from 5..8.
    const int v = s.counter;
    const int started = v + 1;
    s.counter = static_cast<std::uint8_t>(started);
    const int turn = (v + 1) & 3;
    int p = 0;
    if (s.act == 0) {
        p = (v & 1) == 0 ? 1 : 0;
    } else if (s.act <= 3) {
        p = turn + 2 * s.act - 2;
    } else {
        p = turn + 5;
    }
    // Acts 0 to 3 allow started up to one below their limit, while act 4 allows 39 itself and ends
    // on the choice whose started is 40.
    if (s.act <= 3 ? started < kActPatterns[s.act] : started <= kLastActPatterns) {
        s.pattern = static_cast<std::uint8_t>(p);
        s.phase_frame = 1;
        return;
    }
    // The last act ends the acts by count, leaving counter 0.
    if (s.act > 3) {
        s.counter = 0;
        acts_end();
        return;
    }
    // The act times out: its HP drops below its limit.
    act_ring();
    caddel::sound(emit, 15);
    s.pattern = 255;
    ++s.act;
    // A time-out gives no items or points. HP is forced to kFullHp − 1500 × the new act, and
    // phase_frame 1 leaves 31 frames of idle orbit before the next choice.
    s.hp = static_cast<std::int16_t>(System::kFullHp - 1500 * s.act);
    s.phase_frame = 1;
}

// Patterns 0, 2, 4, 6, 8: on the orbit, a throw at frame 16 and volleys until the scythe is back.
void Frame::even_pattern(int p) {
    // Patterns 0 and 2 take one orbit step per frame; 4, 6 and 8 take two.
    orbit(p <= 2 ? 1 : 2);
    const int f = s.phase_frame;
    // Frame 16 throws the scythe at the player and primes the template for patterns 0, 4 and 6,
    // while patterns 2 and 8 set their fields at each volley.
    if (f == 16) {
        boss.initialize_scythe(player());
        switch (p) {
        case 0:
            t().angle = 192;
            break;
        case 4:
            t().spawn_mode = 4;
            t().sprite = 55;
            t().pattern = 1;
            t().angle = 64;
            t().speed = 64;
            tune();
            break;
        case 6:
            t().spawn_mode = 1;
            t().pattern = 44;
            t().angle = 0;
            t().speed = 32;
            t().count = 16;
            tune();
            break;
        default:
            break;
        }
    }
    if (f > 16) {
        switch (p) {
        case 0:
            // Fires by the stage frame, not the phase frame, so the first volley can fall anywhere
            // in the 16 frames after the throw. Each volley turns the aim by −16.
            if (ctx.frame % 16 == 0) {
                t().spawn_mode = 2;
                t().sprite = 92;
                t().pattern = 45;
                t().speed = 48;
                t().count = 5;
                t().spread = 16;
                tune();
                add();
                t().angle = static_cast<std::uint8_t>(t().angle - 16);
            }
            break;
        case 2:
            if (f % 16 == 0) {
                t().spawn_mode = 1;
                t().pattern = 44;
                t().angle = 0;
                t().speed = 32;
                t().count = 8;
                add();
            }
            break;
        case 4:
            if (ctx.frame % 8 == 0) {
                // A pair mirrored about the vertical, turning by 3 a volley.
                add();
                t().angle = static_cast<std::uint8_t>(-t().angle);
                add();
                // For example, angle 64 fires at 64 and 192, then becomes −192 − 3 = 61, so the
                // next pair fires at 61 and 195.
                t().angle = static_cast<std::uint8_t>(-t().angle - 3);
                caddel::sound(emit, 3);
            }
            break;
        case 6:
            if (f % 16 == 0) {
                add();
                caddel::sound(emit, 3);
            }
            break;
        default:  // 8
            if (f % 16 == 0) {
                t().spawn_mode = 2;
                t().sprite = 76;
                t().pattern = 44;
                t().angle = 0;
                t().speed = 56;
                t().count = 16;
                tune();
                add();
                caddel::sound(emit, 3);
            }
            // Once HP is 200 or less, this extra volley fires every frame after the throw rather
            // than on a timer.
            if (s.hp <= 200) {
                t().spawn_mode = 1;
                t().speed = 32;
                t().count = 2;
                t().pattern = 27;
                tune();
                add();
            }
            break;
        }
        // The pattern ends only after the throw, once the scythe is back at state 0. Returning
        // skips the phase_frame bump, so the idle orbit starts at 1.
        if (s.scythe_state == 0) {
            s.pattern = 255;
            s.phase_frame = 1;
            return;
        }
    }
    s.phase_frame = w16(f + 1);
}

// The phase_frame 0 set here becomes 1 through odd_pattern's final bump, so the idle orbit lasts
// 31 frames, the same as after even patterns.
void Frame::closing_volley() {
    s.pattern = 255;
    s.phase_frame = 0;
    t().spawn_mode = 5;
    t().sprite = 57;
    t().pattern = 44;
    t().angle = 0;
    t().speed = 32;
    t().count = 48;
    tune();
    add(true);
}

// Patterns 1, 3, 5, 7: standing, two pairs of closing circles, then aimed streams or rings and a
// closing ring of 48.
void Frame::odd_pattern(int p) {
    const int f = s.phase_frame;
    // Frames 1, 8 and 16 each launch two gathers that turn opposite ways. The centre, radius 3072
    // and 8 dots are set only at frame 1 and carried over to the later pairs; the colour is 15 for
    // the first pair and 7 after.
    if (f == 1 || f == 8 || f == 16) {
        if (f == 1) {
            g().centre = position();
            g().radius = 3072;
            g().dots = 8;
        }
        g().colour = f == 1 ? 15 : 7;
        g().turn = static_cast<std::uint8_t>(-2);
        gathers.add(g(), t(), true);
        g().turn = 2;
        gathers.add(g(), t(), true);
        if (f == 16) {
            caddel::send(emit, caddel::Event{caddel::kCircle, position(), 0, 0});
            s.circle_colour = 15;
        }
    }
    // Pattern 5 aims 64 angle units to one side of the player, and patterns 1 and 3 aim 64 to the
    // other. Pattern 7 instead fires four rings of 16 from points 512 subpixels left, right, above
    // and below, each at a random angle from the ring.
    if (f == 32) {
        if (p == 7) {
            t().spawn_mode = 1;
            t().pattern = 38;
            t().speed = 32;
            t().count = 16;
            tune();
            const motion::Point at = position();
            for (const motion::Point from : {motion::Point{w16(at.x - 512), at.y}, motion::Point{w16(at.x + 512), at.y},
                                             motion::Point{at.x, w16(at.y - 512)}, motion::Point{at.x, w16(at.y + 512)}}) {
                // The changed origin lasts this frame only, because acts resets it to the boss
                // position at the start of every frame.
                t().origin = from;
                t().angle = static_cast<std::uint8_t>(ring.next16());
                add();
            }
            caddel::sound(emit, 9);
        } else {
            const int side = p == 5 ? 64 : -64;
            t().angle = static_cast<std::uint8_t>(motion::angle_to(position(), player()) + side);
        }
    }
    const auto stream = [&] {
        t().spawn_mode = 1;
        t().pattern = 45;
        t().speed = 64;
        t().count = 2;
        t().spread = 12;
        tune();
        add();
    };
    switch (p) {
    case 1:
        // Pattern 1 fires 19 streams turning +4, jumps 64 at frame 72, fires 35 streams turning
        // −2, then closes at 144.
        if (f >= 34 && f <= 70 && f % 2 == 0) {
            stream();
            t().angle = static_cast<std::uint8_t>(t().angle + 4);
        } else if (f == 72) {
            t().angle = static_cast<std::uint8_t>(t().angle + 64);
        } else if (f >= 74 && f <= 142 && f % 2 == 0) {
            stream();
            t().angle = static_cast<std::uint8_t>(t().angle - 2);
        } else if (f == 144) {
            closing_volley();
        }
        break;
    case 3:
    case 5:
        // Fires 11 volleys at frames 36, 40, ..., 76, with speed rising by f / 8 from 48 at frame
        // 36 to 53 at 76. Pattern 3 turns +11 per volley and closes at 80; pattern 5 turns −11 and
        // closes at 81.
        if (f >= 36 && f <= 76 && f % 4 == 0) {
            t().spawn_mode = 4;
            t().sprite = 52;
            t().pattern = 45;
            t().count = 4;
            t().spread = 12;
            t().speed = static_cast<std::uint8_t>(44 + f / 8);
            tune();
            add();
            t().angle = static_cast<std::uint8_t>(t().angle + (p == 3 ? 11 : -11));
        } else if (f == (p == 3 ? 80 : 81)) {
            closing_volley();
        }
        break;
    default:  // 7
        if (f == 80) closing_volley();
        break;
    }
    if (p != 7 && f > 32 && f % 4 == 0) caddel::sound(emit, 9);
    s.phase_frame = w16(s.phase_frame + 1);
}

// An act ended by damage: items, bullets cleared, 12800 points, the act's ring.
void Frame::act_beaten() {
    // The reward flag is cleared before the drops. phase_frame 0 gives the idle orbit 32 frames,
    // one more than after a time-out.
    s.reward_flag = 0;
    caddel::drop_phase_items(s, ctx, bullets, ring, emit);
    caddel::award_popups(s, 10, ring, emit);
    act_ring();
    caddel::sound(emit, 15);
    ++s.act;
    s.pattern = 255;
    s.phase_frame = 0;
}

void Frame::acts_end() {
    s.phase = 4;
    sparks.add_circle(position(), 128, 48);
    caddel::start_small_ring(s, {8, 8}, {112, 208}, 0);
    caddel::sound(emit, 15);
    s.phase_frame = 0;
}

// Phase 3: the five acts.
void Frame::acts() {
    // The template origin follows the boss every frame, before any pattern fires.
    t().origin = position();
    const int p = s.pattern;
    if (p == 255) {
        // Between patterns, the boss orbits one step a frame until phase_frame reaches 32, then
        // the next pattern is chosen.
        if (s.phase_frame < 32) {
            orbit(1);
            s.phase_frame = w16(s.phase_frame + 1);
        } else {
            choose_pattern();
        }
    } else if (p % 2 == 0) {
        even_pattern(p);
    } else {
        odd_pattern(p);
    }
    if (s.phase != 3) return;  // the last act ran out of patterns
    caddel::hit_step(s, ctx, emit);
    // Descent sets next_hp to 0, so while it stays 0 the acts end at once, from any act, when HP
    // falls to 0 or below.
    if (s.hp <= s.next_hp) {
        s.counter = 1;  // the quick kill
        acts_end();
    }
    while (s.act <= 3 && s.hp <= kActLimit[s.act]) act_beaten();
}

void Frame::defeat_prelude() {
    // Once this returns true, the scythe is dropped: state 0 halts update_scythe, and flight 0
    // stops its hit box and its draw.
    if (caddel::defeat_prelude(s, bullets, {208, 112}, 40, ring, emit)) {
        s.scythe_state = 0;
        s.scythe_flight = 0;
    }
}

caddel::Draw cel(caddel::DrawKind kind, int x, int y, int sprite) {
    return caddel::Draw{kind, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                        static_cast<std::uint16_t>(sprite), 0, {}};
}

}  // namespace

// Only the base part comes from base; the stage-3 fields start from Snapshot's defaults before
// these resets. The boss starts at subpixel (3072, 1024), which is pixel (192, 64).
Snapshot prepare_stage3(caddel::Snapshot base) {
    Snapshot s;
    static_cast<caddel::Snapshot&>(s) = base;
    s.counter = 0;
    s.phase = 0;
    s.phase_frame = 0;
    s.damage = 0;
    s.pattern = 0;
    s.rings[0].active = 0;
    s.rings[1].active = 0;
    s.reward_flag = 1;
    s.motion = {{3072, 1024}, {3072, 1024}, {0, 0}};
    s.sprite = 134;
    s.hit_box = {384, 384};
    return s;
}

// Aims from the boss's current position. State 1 is the wind-up, and the scythe only leaves the
// boss at wind-up frame 56.
void System::initialize_scythe(motion::Point target) {
    Snapshot& s = snapshot;
    s.scythe_speed = 8;
    s.scythe_angle = motion::angle_to(s.motion.current, target);
    s.scythe_turn = 0;
    s.scythe_frame = 0;
    s.scythe_state = 1;
    s.scythe_flight = 0;
}

void System::update_orbit() {
    Snapshot& s = snapshot;
    // orbit_frame selects one of six 128-step legs: radius +8 at angle 96, angle −1 per step,
    // radius −8, radius +8 at angle 32, angle +1 per step, radius −8. Starting from radius 0, each
    // growing leg reaches 1024 subpixels (64 pixels) and each shrinking leg returns to 0.
    const int t = s.orbit_frame;
    std::int16_t& r = s.motion.previous.x;
    if (t < 128) {
        r = w16(r + 8);
        s.angle = 96;
    } else if (t < 256) {
        --s.angle;
    } else if (t < 384) {
        r = w16(r - 8);
    } else if (t < 512) {
        r = w16(r + 8);
        s.angle = 32;
    } else if (t < 640) {
        ++s.angle;
    } else if (t < 768) {
        r = w16(r - 8);
    } else {
        r = w16(r + 8);
        s.angle = 96;
        // Frame 768 acts as frame 0 and resets the count; orbit() then bumps it to 1, so step 0 is
        // not repeated.
        s.orbit_frame = 0;
    }
    const motion::Point d = motion::polar(s.angle, r);
    s.motion.current = {w16(kOrbitCentre.x + d.x), w16(kOrbitCentre.y + d.y)};
}

void System::update_scythe(const Context& ctx, const caddel::EventCallback& emit) {
    Snapshot& s = snapshot;
    if (s.scythe_flight == 2) s.scythe_flight = 0;  // the frame after the catch: it is gone
    const int f = s.scythe_frame;
    switch (s.scythe_state) {
    case 1:
        // Wind-up covers frames 0..63, with the sprite stepping through 134..141 every 8 frames.
        // At 56 the scythe is launched from the boss and moves on its first aim at speed 8.
        if (f <= 63) {
            if (f % 8 == 0) s.sprite = static_cast<std::uint8_t>(134 + f / 8);
            if (f == 0) caddel::sound(emit, 8);
            if (f == 56) {
                caddel::sound(emit, 9);
                s.scythe_flight = 1;
                s.scythe.current = s.motion.current;
            }
            s.scythe_frame = static_cast<std::uint16_t>(f + 1);
            break;
        }
        s.sprite = 141;
        s.scythe_state = 2;
        // The fall-through keeps scythe_frame, so homing carries on from 64 and steers only while
        // f < 80, which is 16 frames.
        [[fallthrough]];
    case 2: {
        const auto gain = static_cast<std::uint8_t>(ctx.frame & 1);
        if (f < 80) {
            // d is the player's bearing relative to the heading, as a byte. 16..127 turns +1 and
            // 128..240 turns −1, and speed rises only on odd stage frames while turning. Otherwise
            // the scythe flies straight and gains 1 every frame. For example, heading 10 with the
            // player at 40 gives d = 30, and the heading becomes 11.
            const auto d = static_cast<std::uint8_t>(motion::angle_to(s.scythe.current, ctx.bullets.player) - s.scythe_angle);
            if (d >= 16 && d <= 127) {
                s.scythe_turn = 1;
                ++s.scythe_angle;
                s.scythe_speed = static_cast<std::uint8_t>(s.scythe_speed + gain);
            } else if (d >= 128 && d <= 240) {
                s.scythe_turn = -1;
                --s.scythe_angle;
                s.scythe_speed = static_cast<std::uint8_t>(s.scythe_speed + gain);
            } else {
                s.scythe_turn = 0;
                ++s.scythe_speed;
            }
        } else {
            s.scythe_speed = static_cast<std::uint8_t>(s.scythe_speed + gain);
        }
        const motion::Point at = s.scythe.current;
        // Uses the position before this frame's move, and tests x before y.
        if (at.x <= 1024) {
            s.scythe_state = 3;
        } else if (at.x >= 5120) {
            s.scythe_state = 4;
        } else if (at.y >= 4864) {
            s.scythe_state = 5;
        } else if (at.y <= 512) {
            s.scythe_state = 6;
        }
        s.scythe_frame = static_cast<std::uint16_t>(f + 1);
        break;
    }
    case 3:
    case 4:
    case 5:
    case 6:
        // Slowing down along a curve; at the right edge it turns twice as fast.
        s.scythe_speed = static_cast<std::uint8_t>(s.scythe_speed - 4);
        s.scythe_angle = static_cast<std::uint8_t>(s.scythe_angle + s.scythe_turn);
        if (s.scythe_state == 4) {
            s.scythe_angle = static_cast<std::uint8_t>(s.scythe_angle + (s.scythe_turn != 0 ? s.scythe_turn : 1));
        }
        if (s.scythe_speed <= 4) s.scythe_state = 7;
        break;
    case 7:
        // The scythe is re-aimed at the boss and gains 8 speed each frame. It is caught within 256
        // subpixels on both axes, with no move or hit box on that frame.
        s.scythe_angle = motion::angle_to(s.scythe.current, s.motion.current);
        s.scythe_speed = static_cast<std::uint8_t>(s.scythe_speed + 8);
        if (within(s.scythe.current, s.motion.current, 256)) {
            s.scythe_state = 8;
            s.scythe_flight = 2;
            s.scythe_frame = 0;
            return;
        }
        break;
    case 8:
        if (f < 32) {
            // Plays the wind-up backward: f 0, 8, 16 and 24 give 141, 139, 137 and 135. At f 32
            // the sprite is back to 134 and the scythe can be thrown again.
            if (f % 8 == 0) s.sprite = static_cast<std::uint8_t>(134 + (31 - f) / 4);
        } else {
            s.sprite = 134;
            s.scythe_state = 0;
        }
        s.scythe_frame = static_cast<std::uint16_t>(f + 1);
        break;
    default:
        break;
    }
    if (s.scythe_flight != 1) return;
    s.scythe.velocity = motion::polar(s.scythe_angle, s.scythe_speed);
    caddel::send(emit, caddel::Event{caddel::kHitBox, s.scythe.current, 512, 512});
    // damage_full is used when set; with neither callback, d is 0 and there is no push.
    const caddel::Damage& judge = ctx.damage_full ? ctx.damage_full : ctx.damage;
    const std::uint16_t d = judge ? judge(s.scythe.current, kScytheBox) : 0;
    // The shots push it back.
    s.scythe.velocity.y = w16(s.scythe.velocity.y - d / 2);
    s.scythe.update();
    // scythe_hit is only ever set here, after the move, when the player is within 384 subpixels
    // (24 pixels) on both axes.
    if (within(ctx.bullets.player, s.scythe.current, 384)) s.scythe_hit = 1;
}

void System::update(const Context& ctx, bullet::System& bullets, gather::System& gathers, spark::System& sparks,
                    randring::SharedRandomRing& ring, const caddel::EventCallback& emit) {
    update_scythe(ctx, emit);
    Snapshot& s = snapshot;
    // Phases above 4 run only the defeat and skip end_frame.
    if (s.phase > 4) {
        caddel::update_defeat(s, ctx, emit);
        return;
    }
    Frame frame{*this, s, ctx, bullets, gathers, sparks, ring, emit};
    switch (s.phase) {
    case 0:
        frame.opening();
        break;
    case 1:
        frame.prelude();
        break;
    case 2:
        frame.descent();
        break;
    case 3:
        frame.acts();
        break;
    default:
        frame.defeat_prelude();
        break;
    }
    caddel::end_frame(s, kFullHp, emit);
}

void System::prepare_render(std::uint16_t frame) {
    draws.clear();
    Snapshot& s = snapshot;
    // The damage mark is left set here.
    const int x = s.motion.current.x >> 4;
    const int y = (s.motion.current.y >> 4) - 16;
    if (s.phase <= 253) {
        draws.push_back(cel(s.damage != 0 ? caddel::DrawKind::flash_sprite : caddel::DrawKind::sprite, x, y, s.sprite));
    } else if (s.phase == 254) {
        draws.push_back(cel(caddel::DrawKind::defeat_sprite, x, y, s.sprite));
    }
    // The unsigned casts turn negative coordinates into large values, so one test per axis keeps
    // the scythe drawn only for x 0..6143 and y 0..5887 subpixels. Its cel cycles 142..145, one
    // step every 2 frames.
    const auto sx = static_cast<std::uint16_t>(s.scythe.current.x);
    const auto sy = static_cast<std::uint16_t>(s.scythe.current.y);
    if (s.scythe_flight == 1 && sx <= 6143 && sy <= 5887) {
        draws.push_back(cel(caddel::DrawKind::sprite, sx >> 4, (sy >> 4) - 16, 142 + ((frame >> 1) & 3)));
    }
    caddel::prepare_explosions(s, draws);
}

Backdrop backdrop(const Snapshot& s) {
    // Carries the boss's previous position, and also the scythe's previous position while it is
    // out.
    if (s.phase <= 1 && s.phase_frame > 2) {
        Backdrop b{1, 0, {s.motion.previous}};
        if (s.scythe_flight != 0) b.points.push_back(s.scythe.previous);
        return b;
    }
    // The descent's cel is half its phase frame: 0 to 15 over phase frames 0 to 31.
    if (s.phase == 2) return {3, static_cast<std::uint16_t>(s.phase_frame >> 1), {}};
    // Covers every phase from 3 to 253, including the defeat prelude.
    if (s.phase >= 3 && s.phase <= 253) return {2, 0, {}};
    if (s.phase == 255 && s.phase_frame > 2) return {1, 0, {}};
    // Phase 254 and the first frames of phases 0, 1 and 255 all get the default.
    return {};
}

}  // namespace vesk::portable::tova
