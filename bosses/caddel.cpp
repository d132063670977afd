// The shared defeat sequence and conventions of every boss, and the stage-1 boss's frame.

#include "bosses/caddel.hpp"

#include <algorithm>
#include <stdexcept>

namespace vesk::portable::caddel {

namespace {

// Shorthand for motion::wrap, used wherever a sum is stored back into a 16-bit field.
std::int16_t w16(int value) { return motion::wrap(value); }

// Departure events as boss events, point (0, 0).
Event departure_event(const transition::Event& event, bool& known) {
    // known starts true and only the default case clears it, so the caller forwards kinds 0 to 5
    // and drops any other; value is cut to 16 bits.
    known = true;
    const auto value = static_cast<std::uint16_t>(event.value);
    switch (event.kind) {
    case 0:
        return Event{kDepartureTone, {}, value, 0};
    case 1:
        return Event{kDepartureGraze, {}, 0, 0};
    case 2:
        return Event{kDepartureBonus, {}, 0, 0};
    case 3:
        return Event{kDriverCommand, {}, value, 0};
    case 4:
        return Event{kDepartureNextStage, {}, 0, 0};
    case 5:
        return Event{kDepartureFollowUp, {}, value, 0};
    default:
        known = false;
        return Event{};
    }
}

void start_ring(ExplosionRing& r, motion::Point centre, motion::Point radius, motion::Point growth,
                std::uint8_t angle_offset) {
    r.active = 1;
    r.age = 0;
    r.centre = centre;
    r.radius = radius;
    r.growth = growth;
    r.angle_offset = angle_offset;
}

}  // namespace

void update_defeat(Snapshot& s, const Context& ctx, const EventCallback& emit) {
    // Phase 254 is the explosion. The stage-1 prelude leaves sprite 4, and the sprite steps up
    // every 8 frames, so it passes 11 at phase frame 64 and phase 255 begins.
    if (s.phase == 254) {
        const std::int16_t f = s.phase_frame;
        if (f <= 11) {
            // The shake sign comes from bits 0 and 1 of the global frame, so the offset cycles
            // through the four ±4 corners, but only while the pre-increment frame is 0 to 11.
            s.shake.x = (ctx.frame & 1) != 0 ? 4 : -4;
            s.shake.y = (ctx.frame & 2) != 0 ? 4 : -4;
        }
        s.shake_mode = 2;
        s.slowdown = 2;
        s.phase_frame = w16(f + 1);
        if (s.phase_frame % 8 == 0) {
            ++s.sprite;
            if (s.sprite > 11) {
                s.phase = 255;
                s.phase_frame = 0;
                s.exploded = 1;
            }
        }
        return;
    }
    // Any phase other than 254 and 255 does nothing here, even though System::update sends every
    // phase above 5 this way.
    if (s.phase != 255) return;
    // The departure is rebuilt from fixed values every frame; only the frame and position come
    // from the snapshot. Its progress persists only through what apply_departure writes back.
    transition::Departure departure;
    departure.frame = s.phase_frame;
    departure.graze_total = 0;
    departure.graze_amount = 0;
    departure.next_stage = {0x00, 0x30};
    departure.step = 0;
    departure.tone = 100;
    departure.tone_changed = 0;
    departure.position = s.homing_target;
    departure.waiting = false;
    transition::Overlay overlay{0, 1};
    // Departure events are translated into boss events; kinds that departure_event does not know
    // are dropped.
    transition::update_departure(departure, overlay, false, [&emit](const transition::Event& event) {
        bool known = false;
        const Event forwarded = departure_event(event, known);
        if (known) send(emit, forwarded);
    });
    apply_departure(s, departure);
}

// These four fields are the only link between frames of the departure; tone is narrowed to 16
// bits.
void apply_departure(Snapshot& s, const transition::Departure& departure) {
    s.phase_frame = departure.frame;
    s.homing_target = departure.position;
    s.tone = static_cast<std::int16_t>(departure.tone);
    s.palette_dirty = departure.tone_changed;
}

void start_small_ring(Snapshot& s, motion::Point radius, motion::Point growth, std::uint8_t angle_offset) {
    // Slot 0 is used if it is free, otherwise slot 1, even if slot 1 is still active; slot 2 is
    // kept for start_big_ring.
    ExplosionRing& r = s.rings[0].active != 0 ? s.rings[1] : s.rings[0];
    start_ring(r, s.motion.current, radius, growth, angle_offset);
}

void start_big_ring(Snapshot& s, motion::Point radius, motion::Point growth, std::uint8_t angle_offset) {
    start_ring(s.rings[2], s.motion.current, radius, growth, angle_offset);
}

motion::Point random_point(motion::Point around, randring::SharedRandomRing& ring, bool clamp_x) {
    // x is drawn before y, so the order of the ring draws is fixed. Each axis is offset by -1024
    // plus next16_mod(2048), and only x is clamped, to 0..6144.
    int x = around.x - 1024 + ring.next16_mod(2048);
    const int y = around.y - 1024 + ring.next16_mod(2048);
    if (clamp_x) x = std::clamp(x, 0, 6144);
    return {w16(x), w16(y)};
}

void award_popups(Snapshot& s, unsigned n, randring::SharedRandomRing& ring, const EventCallback& emit) {
    // n*1280 is truncated to 16 bits: 5 popups add 6400, 10 add 12800, and 60 would add only
    // 11264.
    s.score += (n * 1280u) & 0xFFFFu;
    s.bonus_mark = 0;
    // Each popup uses two ring draws for its point. reward_flag is cleared afterwards, so a
    // drop_phase_items call that follows does drop items.
    for (unsigned i = 0; i < n; ++i) send(emit, Event{kPointNumber, random_point(s.motion.current, ring, true), 1280, 0});
    s.reward_flag = 0;
}

void drop_phase_items(Snapshot& s, const Context& ctx, bullet::System& bullets, randring::SharedRandomRing& ring,
                      const EventCallback& emit) {
    // Items drop only while reward_flag is 0. phase_end sets it to 1 after dropping, so in the
    // stage-1 fight a phase 3 that ends by time-out drops nothing, because ending phase 2 set the
    // flag.
    if (s.reward_flag != 0) return;
    // Only raises the clear timer to 20; a longer running timer is kept.
    bullets.clear_timer = std::max<std::uint8_t>(bullets.clear_timer, 20);
    for (unsigned i = 0; i < 5; ++i) {
        std::uint16_t type = 0;
        // With power 128 or more, all five items are type 1. Otherwise only the middle item
        // becomes type 3, and only when power is 123 or less. Power 124 to 127 therefore gives
        // five type 0 items.
        if (ctx.power >= 128) {
            type = 1;
        } else if (i == 2 && ctx.power <= 123) {
            type = 3;
        }
        send(emit, Event{kItem, random_point(s.motion.current, ring, false), type, 0});
    }
}

void hit_step(Snapshot& s, const Context& ctx, const EventCallback& emit) {
    send(emit, Event{kHitBox, s.motion.current, static_cast<std::uint16_t>(s.hit_box.x),
                     static_cast<std::uint16_t>(s.hit_box.y)});
    // Only the low byte of the result is kept and subtracted: 300 reported takes 44 hit points,
    // and 256 takes none but still plays sound 4.
    const std::uint16_t result = ctx.damage ? ctx.damage(s.motion.current, s.hit_box) : 0;
    if (result != 0) sound(emit, 4);
    s.damage = static_cast<std::uint8_t>(result & 0xFF);
    s.hp = w16(s.hp - s.damage);
}

// The hit box is reported and a hit plays sound 10, but hp is never changed, so the boss cannot be
// hurt during these phases.
void entrance_hit_step(Snapshot& s, const Context& ctx, motion::Point box, const EventCallback& emit) {
    send(emit, Event{kHitBox, s.motion.current, static_cast<std::uint16_t>(box.x), static_cast<std::uint16_t>(box.y)});
    if (ctx.damage && ctx.damage(s.motion.current, box) != 0) sound(emit, 10);
}

void end_frame(Snapshot& s, std::int16_t full_hp, const EventCallback& emit) {
    // The homing target follows the boss each frame, and the HP bar is sent with point (0, 0).
    s.homing_target = s.motion.current;
    send(emit, Event{kHpBar, {}, static_cast<std::uint16_t>(s.hp), static_cast<std::uint16_t>(full_hp)});
}

void steer_to_centre(Snapshot& s) {
    // Velocity changes only outside the bands x 3056..3088 and y 1264..1296. Inside them the old
    // velocity carries the boss through the centre, so it swings back and forth around the centre.
    if (s.motion.current.x <= 3055) {
        s.motion.velocity.x = 24;
    } else if (s.motion.current.x > 3088) {
        s.motion.velocity.x = -24;
    }
    if (s.motion.current.y <= 1263) {
        s.motion.velocity.y = 12;
    } else if (s.motion.current.y > 1296) {
        s.motion.velocity.y = -12;
    }
    s.motion.update();
}

bool defeat_prelude(Snapshot& s, bullet::System& bullets, motion::Point big_growth, unsigned popups,
                    randring::SharedRandomRing& ring, const EventCallback& emit) {
    // Frame 16 starts the small ring and frame 32 the big one with the switch to phase 254; true
    // is returned only on that switching frame.
    const int v = s.phase_frame = w16(s.phase_frame + 1);
    if (v == 16) {
        start_small_ring(s, {8, 8}, {112, 208}, 0);
        sound(emit, 15);
    }
    if (v != 32) return false;
    start_big_ring(s, {8, 8}, big_growth, 0);
    sound(emit, 15);
    s.phase = 254;
    // counter is 1 only after a quick kill, and only then are popups awarded.
    bullets.bonus_timer = s.counter;
    if (s.counter == 1) award_popups(s, popups, ring, emit);
    // Sprite 4 is where update_defeat's explosion count starts.
    s.sprite = 4;
    s.phase_frame = 0;
    sound(emit, 12);
    s.bullet_mode = 255;
    return true;
}

// --- The stage-1 boss ---

namespace {

// hp thresholds: phase 2 ends at 1950 or less, phase 3 at 450 or less; phase 4 tests hp <= 0
// itself.
constexpr std::int16_t kPhase2EndHp = 1950;
constexpr std::int16_t kPhase3EndHp = 450;

// One frame of the fight: the systems, the context and the callback the phase steps share.
struct Frame {
    // Frame holds references only, so a Frame is valid for the update call that builds it.
    Snapshot& s;
    const Context& ctx;
    bullet::System& bullets;
    gather::System& gathers;
    spark::System& sparks;
    randring::SharedRandomRing& ring;
    const EventCallback& emit;

    enemy::BulletTemplate& t() { return bullets.bullet_template; }
    gather::Template& g() { return gathers.gather_template; }
    motion::Point position() const { return s.motion.current; }

    void fire(bool special, bool keep_speed) {
        // Gather requests raised while the bullets are added go straight to the gather system.
        bullets.add(bullets.bullet_template, ctx.bullets, ring, special, keep_speed, [this](const bullet::Event& e) {
            if (e.kind == bullet::EventKind::gather_request) gathers.request(e);
        });
    }
    void tune() { bullet::tune(bullets.bullet_template, ctx.bullets.difficulty, ctx.bullets.play_rank); }
    void gather_circle() { gathers.add(gathers.gather_template, bullets.bullet_template, true); }
    void closing_circle(motion::Point at) {
        send(emit, Event{kCircle, at, 0, 0});
        // Colour 15 marks the closing circle on the record along with the event.
        s.circle_colour = 15;
    }
    void set_background(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        s.background = {r, g, b};
        s.palette_dirty = 1;
    }

    void entrance();
    void pause();
    void roaming();
    void run_pattern();
    void rain();
    void cross();
    void prelude();
    void beaten_by_damage();
    void phase_end();
};

void Frame::entrance() {
    // phase_frame is 0 only on the first entrance frame, so HP and the first threshold are set
    // once.
    if (s.phase_frame == 0) {
        set_background(0, 0, 0x60);
        s.hp = System::kFullHp;
        s.next_hp = kPhase2EndHp;
    }
    const int v = s.phase_frame = w16(s.phase_frame + 1);
    // Timeline: frame 192 brightens the sprite and sets up the gather circle. After 320, a circle
    // comes every 8 frames (328, 336, 344, 352), colour 6 from 336 on, and frame 352 also moves to
    // phase 1.
    if (v == 192) {
        s.sprite = static_cast<std::uint8_t>(s.sprite + 2);
        sound(emit, 8);
        g().radius = 5120;
        g().dots = 32;
        g().colour = 7;
        g().turn = 3;
    }
    if (v > 320) {
        if (v == 336) g().colour = 6;
        if (v % 8 == 0) gather_circle();
        if (v > 351) {
            s.phase = 1;
            s.phase_frame = 0;
            sound(emit, 13);
            s.shake_mode = 1;
            s.last_pattern = 255;
            s.pattern_count = 0;
            s.entrance_mark = 0;
        }
    }
    entrance_hit_step(s, ctx, {256, 256}, emit);
}

void Frame::pause() {
    s.phase_frame = w16(s.phase_frame + 1);
    // After 32 frames: three rings of 16 bullets at speeds 64, 48 and 32, then phase 2.
    if (s.phase_frame >= 32) {
        g().turn = 2;
        g().radius = 1024;
        g().dots = 8;
        s.phase_frame = 0;
        s.sprite = static_cast<std::uint8_t>(s.sprite + 2);
        s.phase = 2;
        s.pattern = 0;
        t().spawn_mode = 1;
        t().pattern = 38;
        t().angle = 0;
        t().speed = 64;
        t().count = 16;
        t().origin = position();
        tune();
        for (int i = 0; i < 3; ++i) {
            fire(false, false);
            t().speed = static_cast<std::uint8_t>(t().speed - 16);
        }
        sound(emit, 6);
    }
    entrance_hit_step(s, ctx, {256, 256}, emit);
}

void Frame::roaming() {
    if (s.pattern == 0) {
        s.phase_frame = 0;
        // A ring whose draws never differ would redraw for ever; its bytes repeat after 256 draws.
        std::uint8_t p = 0;
        // last_pattern is 255 after the entrance, so the first draw of 1..4 always differs from
        // it.
        int draws = 0;
        do {
            if (draws++ == 256) throw std::domain_error("boss pattern draw never differs");
            p = static_cast<std::uint8_t>(1 + ring.next16_and(3));
        } while (p == s.last_pattern);
        s.pattern = s.last_pattern = p;
        ++s.pattern_count;
        // The 16th pick ends the phase before any pattern runs, and the return skips that frame's
        // hit step.
        if (s.pattern_count >= 16) {
            phase_end();
            return;
        }
    } else {
        run_pattern();
    }
    s.phase_frame = w16(s.phase_frame + 1);
    hit_step(s, ctx, emit);
    if (s.hp <= s.next_hp) beaten_by_damage();
}

void Frame::run_pattern() {
    const int f = s.phase_frame;
    const motion::Point at = position();
    // Pattern timeline: movement on frames 16..69, gather circles at 70, 72 and 74, closing circle
    // at 70, firing from 86, and pattern reset after 118.
    if (f == 70) {
        g().colour = 7;
        gather_circle();
    } else if (f == 72) {
        g().colour = 6;
        gather_circle();
    } else if (f == 74) {
        gather_circle();
    }
    if (f == 16) {
        const int rx = ring.next16_mod(5120);
        const int ry = ring.next16_mod(1536);
        // Velocity is the distance / 64, truncated toward zero. For example, from x 3072 with rx
        // 1000, (1512 - 3072) / 64 gives -24; the 54 moving frames cover about 54/64 of the
        // distance.
        s.motion.velocity.x = static_cast<std::int16_t>(w16(rx + 512 - at.x) / 64);
        s.motion.velocity.y = static_cast<std::int16_t>(w16(ry + 1024 - at.y) / 64);
        g().radius = 1536;
        g().dots = 8;
    }
    if (f >= 16 && f < 70) s.motion.update();
    if (f == 70) closing_circle(position());
    if (f > 85) {
        const motion::Point here = position();
        switch (s.pattern) {
        case 1:  // twin spirals
            if (f == 86) {
                if (ring.next16_and(1) != 0) {
                    // counter is used as the angle step: start at 128 turning by 245 (-11 mod
                    // 256), or at 0 turning by +11.
                    s.angle = 128;
                    s.counter = 245;
                } else {
                    s.angle = 0;
                    s.counter = 11;
                }
            }
            if ((ctx.frame & 1) == 0) {
                t().spawn_mode = 1;
                t().pattern = 38;
                t().origin = here;
                t().count = 2;
                t().speed = 30;
                t().angle = s.angle;
                fire(false, false);
                t().angle = static_cast<std::uint8_t>(t().angle + 5);
                t().speed = 20;
                fire(false, false);
                s.angle = static_cast<std::uint8_t>(s.angle + s.counter);
                sound(emit, 9);
            }
            break;
        case 2:  // aimed fans
            if (f == 86) {
                // Aimed once, at frame 86. Each later volley fans at the aim -32 and +32 and
                // speeds up by 6.
                s.angle = motion::angle_to(here, ctx.bullets.player);
                t().speed = 16;
            }
            if ((ctx.frame & 3) == 0) {
                t().spawn_mode = 4;
                t().sprite = 52;
                t().pattern = 45;
                t().origin = here;
                t().count = 3;
                t().spread = 12;
                t().special = 255;
                t().angle = static_cast<std::uint8_t>(s.angle - 32);
                tune();
                fire(true, false);
                t().angle = static_cast<std::uint8_t>(t().angle + 64);
                fire(true, false);
                sound(emit, 3);
                t().speed = static_cast<std::uint8_t>(t().speed + 6);
            }
            break;
        case 3:  // aimed rings
            if ((ctx.frame & 7) == 0) {
                t().spawn_mode = 2;
                t().sprite = 52;
                t().pattern = 44;
                t().angle = 0;
                t().speed = 32;
                t().count = 16;
                t().origin = here;
                tune();
                fire(false, false);
                sound(emit, 9);
            }
            break;
        default:  // 4, twin rings
            if ((ctx.frame & 7) == 0) {
                t().spawn_mode = 1;
                // Rings come from 512 left and then 512 right of the boss, and the angle goes up
                // by 8 from whatever the template last held.
                t().origin = {w16(here.x - 512), here.y};
                t().angle = static_cast<std::uint8_t>(t().angle + 8);
                t().pattern = 38;
                t().speed = 30;
                t().count = 8;
                tune();
                fire(false, false);
                t().origin.x = w16(t().origin.x + 1024);
                fire(false, false);
                sound(emit, 9);
            }
            break;
        }
        if (f > 117) s.pattern = 0;
    }
}

void Frame::rain() {
    const int f = s.phase_frame;
    if (s.pattern == 0) {
        // Opening: the boss waits and can be hit for frames up to 128, then phase_frame restarts
        // at 1 for the moving part.
        if (f > 128) {
            s.pattern = 1;
            s.phase_frame = 1;
        } else {
            s.phase_frame = w16(f + 1);
        }
        hit_step(s, ctx, emit);
        if (s.hp <= s.next_hp) beaten_by_damage();
        return;
    }
    if (f == 1) {
        s.angle = 0;
        // Starts moving horizontally toward the centre x 3072 at 16 per frame.
        s.motion.velocity.x = s.motion.current.x < 3072 ? 16 : -16;
    }
    // Polar bob vertically, overridden at the bounds 768 and 1536 so the boss turns back.
    std::int16_t vy = motion::polar(s.angle, 16).y;
    if (s.motion.current.y >= 1536) {
        vy = -16;
    } else if (s.motion.current.y <= 768) {
        vy = 16;
    }
    s.motion.velocity.y = vy;
    s.angle = static_cast<std::uint8_t>(s.angle + 2);
    s.motion.update();
    // The boss bounces off x 513 and x 5631.
    if (s.motion.current.x < 513 || s.motion.current.x > 5631) s.motion.velocity.x = w16(-s.motion.velocity.x);

    const bool slow_rank = ctx.bullets.difficulty == 0;
    // A volley every 4 frames; at difficulty 0, frames with bit 2 clear are skipped, leaving one
    // volley every 8 frames.
    if ((ctx.frame & 3) == 0 && !(slow_rank && (ctx.frame & 4) == 0)) {
        const motion::Point at = position();
        t().sprite = 52;
        t().origin = {w16(at.x - 512), at.y};
        t().pattern = 27;
        // 1 bullet while hp is above 700, then 2 below difficulty 3 and 4 from difficulty 3 on.
        t().count = s.hp > 700 ? 1 : ctx.bullets.difficulty < 3 ? 2 : 4;
        t().speed = 32;
        t().spawn_mode = ring.next16_and(1) != 0 ? 4 : 1;
        t().angle = static_cast<std::uint8_t>(ring.next16());
        tune();
        fire(false, false);
        t().origin.x = w16(t().origin.x + 1024);
        t().spawn_mode = ring.next16_and(1) != 0 ? 4 : 1;
        t().angle = static_cast<std::uint8_t>(ring.next16());
        fire(false, false);
    }
    // Time-out after frame 1500 ends the phase without a hit step, so no damage is taken that
    // frame.
    if (f > 1500) {
        phase_end();
        return;
    }
    s.phase_frame = w16(f + 1);
    hit_step(s, ctx, emit);
    if (s.hp <= s.next_hp) beaten_by_damage();
}

void Frame::cross() {
    const motion::Point at = position();
    // The origin is reset every frame to (+128, -256) from the boss, and the gather and closing
    // circles are centred there.
    t().origin = {w16(at.x + 128), w16(at.y - 256)};
    const int f = s.phase_frame;
    const auto gather_at_origin = [this] {
        g().centre = t().origin;
        gather_circle();
    };
    if (s.pattern == 0) {
        if (f == 96) gather_at_origin();
        if (f == 112) closing_circle(t().origin);
        if (f > 128) {
            s.pattern = 1;
            s.phase_frame = 0;
        }
        steer_to_centre(s);
    } else {
        if (f == 96 || f == 160 || f == 224 || f == 288) gather_at_origin();
        if (f == 112 || f == 160 || f == 240 || f == 304) closing_circle(t().origin);
        if ((ctx.frame & 3) == 0) {
            t().spawn_mode = 1;
            t().pattern = 0;
            s.angle = static_cast<std::uint8_t>(s.angle - 7);
            t().speed = 32;
            t().angle = s.angle;
            tune();
            fire(false, true);
            // Extra arms 64 apart: for example, f 200 gives 2 extra arms, so 3 bullets; from 256
            // on there are 4 arms.
            const int more = f <= 127 ? 0 : f <= 191 ? 1 : f <= 255 ? 2 : 3;
            for (int i = 0; i < more; ++i) {
                t().angle = static_cast<std::uint8_t>(t().angle + 64);
                fire(false, true);
            }
            // From frame 320, two faster bullets follow, mirrored: the angle becomes 224 minus the
            // last angle, then the opposite direction.
            if (f >= 320) {
                t().speed = static_cast<std::uint8_t>(t().speed + 16);
                t().spawn_mode = 2;
                t().sprite = 52;
                t().angle = static_cast<std::uint8_t>(224 - t().angle);
                fire(false, true);
                t().angle = static_cast<std::uint8_t>(t().angle + 128);
                fire(false, true);
            }
        }
    }
    if (f <= 600) {
        s.phase_frame = w16(s.phase_frame + 1);
        hit_step(s, ctx, emit);
    }
    if (f > 600 || s.hp <= 0) {
        // counter 1 is the quick-kill flag read by defeat_prelude. A kill on frame 600 leaves
        // phase_frame 601 and so counts as 0, as a time-out does.
        s.counter = s.phase_frame < 601 ? 1 : 0;
        start_small_ring(s, {8, 8}, {208, 112}, 0);
        sound(emit, 15);
        s.phase = 5;
        s.pattern = 0;
        s.phase_frame = 0;
        // Phase 5 goes to prelude through the default case of System::update.
        sparks.add_circle(position(), 128, 48);
    }
}

void Frame::prelude() {
    steer_to_centre(s);
    // On the switch to phase 254, red and blue are cleared from the background and green is kept.
    if (defeat_prelude(s, bullets, {176, 176}, 10, ring, emit)) {
        s.background[0] = 0;
        s.background[2] = 0;
        s.palette_dirty = 1;
    }
}

void Frame::beaten_by_damage() {
    award_popups(s, 5, ring, emit);
    phase_end();
}

void Frame::phase_end() {
    start_small_ring(s, {8, 8}, {176, 176}, 32);
    sound(emit, 15);
    drop_phase_items(s, ctx, bullets, ring, emit);
    if (s.phase == 2) {
        s.phase = 3;
        s.phase_frame = 0;
        // hp snaps to the threshold, so overkill does not carry into the next phase; for example,
        // 1900 becomes 1950.
        s.hp = s.next_hp;
        s.pattern = 0;
        s.counter = 0;
        s.next_hp = kPhase3EndHp;
        s.reward_flag = 1;
        set_background(0x70, 0, 0x70);
    } else {
        s.pattern = 0;
        s.hp = s.next_hp;
        s.sprite = static_cast<std::uint8_t>(s.sprite + 4);
        s.phase = 4;
        s.counter = 0;
        s.reward_flag = 1;
        set_background(0x90, 0, 0x20);
        s.phase_frame = 0;
        // next_hp 0 keeps roaming-style checks at or below zero; cross ends on hp <= 0 itself.
        s.next_hp = 0;
        g().colour = 9;
    }
}

}  // namespace

System::System() {
    // Current and previous positions match, so the first frame starts still at (3072, 640).
    snapshot.motion.current = {3072, 640};
    snapshot.motion.previous = {3072, 640};
}

void System::update(const Context& ctx, bullet::System& bullets, gather::System& gathers, spark::System& sparks,
                    randring::SharedRandomRing& ring, const EventCallback& emit) {
    Snapshot& s = snapshot;
    // The gather centre follows the boss each frame before the phase logic; cross moves it to its
    // own origin.
    gathers.gather_template.centre = s.motion.current;
    // Defeat phases skip end_frame, so the HP bar stops and the homing target is left to the
    // departure.
    if (s.phase > 5) {
        update_defeat(s, ctx, emit);
        return;
    }
    Frame frame{s, ctx, bullets, gathers, sparks, ring, emit};
    switch (s.phase) {
    case 0:
        frame.entrance();
        break;
    case 1:
        frame.pause();
        break;
    case 2:
        frame.roaming();
        break;
    case 3:
        frame.rain();
        break;
    case 4:
        frame.cross();
        break;
    default:
        frame.prelude();
        break;
    }
    // Every fight phase ends with the homing target update and the HP bar event against kFullHp.
    end_frame(s, kFullHp, emit);
}

}  // namespace vesk::portable::caddel
