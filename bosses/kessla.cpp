// The stage-4 gunner's frame: entrance, the long pattern phase with its bits, wandering and
// flights, the defeat prelude.
//
// The order of the steps inside a frame is behaviour: it fixes the draws from the shared random
// ring and the template fields each volley finds. Whether a pattern runs in its form with bits or
// without is decided afresh every frame from the live bits the last frame counted.

#include "bosses/kessla.hpp"

#include <stdexcept>

namespace vesk::portable::kessla {

namespace {

// Every coordinate, radius and frame sum in this file is stored through motion::wrap as an
// std::int16_t.
std::int16_t kw16(int value) { return motion::wrap(value); }

// The half-size of each bit's hit box, sent with the bit's hit-box event and passed to
// damage_full. The player-contact test in update_bits uses the same 192 directly.
constexpr motion::Point kBitBox{192, 192};
// flystep counts its calls in this byte and computes a fresh velocity only when the byte is 0.
// Phase 1's end and each new pattern pick reset it to 0.
constexpr std::size_t kFlightStep = 11;  // work byte of the flight step

// Gathers the references one call of System::pattern works on. It lives for that call only and
// keeps no state of its own, so everything the patterns change stays in the boss, the snapshot,
// the bullet template or the ring.
struct KesslaFrame {
    System& boss;
    caddel::Snapshot& s;
    const Context& ctx;
    bullet::System& bullets;
    gather::System& gathers;
    randring::SharedRandomRing& ring;
    const caddel::EventCallback& emit;

    // The template outlives the frame. Fields set by setup or by an earlier frame stay in force
    // until a pattern overwrites them, so each volley takes whatever is left there.
    enemy::BulletTemplate& t() { return bullets.bullet_template; }
    std::int16_t f() const { return s.phase_frame; }
    // The snapshot's last_pattern and pattern_count bytes serve as scratch for the running
    // pattern. Pattern 7 keeps its tangent speed in s2. In s3 it keeps its spin direction,
    // patterns 1 and 2 the frame of the last bit volley, pattern 3 its sweep count and pattern 11
    // its angle step.
    std::uint8_t& s2() { return s.last_pattern; }
    std::uint8_t& s3() { return s.pattern_count; }
    // alive_bits is counted by update_bits, which runs after the pattern in System::update, so
    // this reads the live bits of the previous frame.
    bool with_bits() const { return boss.alive_bits != 0; }

    void add(bool special, bool keep_speed) { bullets.add(bullets.bullet_template, ctx.bullets, ring, special, keep_speed, {}); }
    void tune() { bullet::tune(bullets.bullet_template, ctx.bullets.difficulty, ctx.bullets.play_rank); }
    void fire() { boss.fire_bits(ctx, bullets, ring); }
    // Pattern 255 hands control back to phase 2 of System::update. There the boss wanders, and a
    // new pattern is picked once phase_frame has climbed back to 64.
    void end() {
        s.pattern = 255;
        s.phase_frame = 0;
        s.sprite = 129;
    }
    // Patterns 1 and 2 put the frame of their last bit volley in s3 (64 from setup if none fired),
    // so a flight begun after the bits are gone is shorter the later they died. For s3 147 or 148,
    // steps / 2 - 6 in flystep would be 0. With guard_flystep set, 14 steps are used instead,
    // which gives a divisor of 1.
    bool guarded_flight() {
        auto steps = static_cast<std::int16_t>(160 - s3());
        if (ctx.guard_flystep != 0 && (s3() == 147 || s3() == 148)) steps = 14;
        return boss.flystep(steps);
    }
    // Reverses the orbit direction of every bit or, with the flag, only of bits at even indices.
    // Dead bits are flipped as well.
    void negate_spins(bool even_bits_only) {
        for (std::size_t k = 0; k < boss.bits.size(); ++k)
            if (!even_bits_only || k % 2 == 0) boss.bits[k].spin = static_cast<std::int8_t>(-boss.bits[k].spin);
    }

    void setup();
    void pattern1();
    void pattern2();
    void pattern3();
    void pattern4();
    void pattern5();
    void pattern6();
    void pattern7();
    void pattern10();
    void pattern11();
};

// Runs once, on phase_frame 64, to put the template fields and s3 in place for the pattern body
// that starts on frame 65. Pattern numbers without a case leave everything unchanged.
void KesslaFrame::setup() {
    switch (s.pattern) {
    case 0:
        boss.initialize_bits(ring);
        // initialize_bits copies bit_spin into the new bits before this flip, so the next set of
        // bits spawned orbits the other way.
        boss.bit_spin = static_cast<std::int8_t>(-boss.bit_spin);
        break;
    case 1:
        t().spawn_mode = 1;
        t().pattern = 45;
        t().speed = 56;
        t().count = 3;
        t().spread = 8;
        tune();
        boss.fire_mode = kTangentFire;
        s3() = 64;
        break;
    case 2:
        t().spawn_mode = 1;
        t().speed = 16;
        t().pattern = 0;
        tune();
        // Pattern 2 halves every spin again when it ends.
        for (Bit& bit : boss.bits) bit.spin = static_cast<std::int8_t>(bit.spin * 2);
        boss.fire_mode = kPlainFire;
        s3() = 64;
        break;
    case 3:
        t().spawn_mode = 1;
        boss.fire_mode = kTangentFire;
        s3() = 0;
        break;
    case 4:
        t().spawn_mode = 5;
        t().sprite = 57;
        t().pattern = 44;
        t().angle = 0;
        t().speed = 50;
        tune();
        boss.fire_mode = kPlainFire;
        break;
    case 5:
        t().speed = 92;
        t().spawn_mode = 2;
        t().sprite = 56;
        t().pattern = 0;
        t().special = 131;
        tune();
        s3() = 0;
        boss.fire_mode = kPlainFire;
        break;
    case 6:
        t().special = 255;
        t().spawn_mode = 2;
        t().sprite = 56;
        t().pattern = 0;
        t().angle = 192;
        t().speed = 96;
        boss.fire_mode = kPlainFire;
        s3() = 0;
        break;
    case 7:
        s2() = 32;
        // s3 is 0 or 1 and picks pattern 7's spin direction. s2 is the speed of its first tangent
        // volley and grows by 2 with each one.
        s3() = static_cast<std::uint8_t>(ring.next16_and(1));
        break;
    case 10:
        t().spread = 8;
        t().spawn_mode = 4;
        t().sprite = 57;
        t().pattern = 45;
        t().angle = 128;
        tune();
        break;
    case 11:
        t().spawn_mode = 1;
        t().pattern = 38;
        t().speed = 56;
        t().count = 32;
        tune();
        // s3 is 1 or 255, which is an angle step of +1 or -1 (mod 256) per pattern-11 volley.
        s3() = ring.next16_and(1) == 0 ? 1 : 255;
        break;
    default:
        break;
    }
}

// With bits alive, the bits fire every fourth frame. Without bits, the boss flies toward (3072,
// 1792) and fires four triples a quarter turn apart, with the whole cross turned 6 further at each
// volley.
void KesslaFrame::pattern1() {
    if (with_bits()) {
        if (f() % 4 == 0) {
            fire();
            s3() = static_cast<std::uint8_t>(f());
            caddel::sound(emit, 9);
        }
    } else if (f() % 4 == 0) {
        guarded_flight();
        t().angle = static_cast<std::uint8_t>(t().angle + 6);
        t().spawn_mode = 2;
        t().sprite = 76;
        t().pattern = 45;
        t().speed = 52;
        t().count = 3;
        t().spread = 6;
        tune();
        for (int i = 0; i < 4; ++i) {
            // The first triple leaves at the current angle and each later one 64 (a quarter turn)
            // further. The angle stays there for the next volley, so after four volleys it has
            // come round by 192.
            if (i != 0) t().angle = static_cast<std::uint8_t>(t().angle + 64);
            add(false, false);
        }
        caddel::sound(emit, 9);
    }
    if (f() >= 160) {
        negate_spins(false);
        end();
    }
}

void KesslaFrame::pattern2() {
    if (f() % 4 == 0) {
        // The aimed angle feeds only the bits' volley. The bitless branch replaces it with 0
        // before its own add.
        t().angle = motion::angle_to(s.motion.current, ctx.bullets.player);
        if (with_bits()) {
            fire();
            s3() = static_cast<std::uint8_t>(f());
        } else {
            guarded_flight();
            t().spawn_mode = 2;
            t().sprite = 56;
            t().count = 3;
            t().spread = 12;
            t().pattern = 46;
            t().angle = 0;
            tune();
            add(false, false);
        }
        // The speed is raised after each volley in both forms, so successive volleys grow faster.
        // The 8-bit field wraps past 255.
        t().speed = static_cast<std::uint8_t>(t().speed + 4);
        caddel::sound(emit, 9);
    }
    if (f() >= 160) {
        // Undoes setup's doubling of the spins.
        for (Bit& bit : boss.bits) bit.spin = static_cast<std::int8_t>(bit.spin / 2);
        end();
    }
}

void KesslaFrame::pattern3() {
    if (with_bits()) {
        // Frames 65 to 192 push the bits outward by 24 a frame, on top of their own radius_speed.
        // Frames 193 to 256 fire, frames 257 to 384 pull the bits back in, and then the pattern
        // ends.
        if (f() <= 192) {
            for (Bit& bit : boss.bits) bit.radius = kw16(bit.radius + 24);
        } else if (f() <= 256) {
            if (f() % 4 == 0) {
                // This add runs before fire moves the origin onto the bits, so the 16-bullet ring
                // still comes from the casting point that update put in the origin this frame.
                if (f() % 32 == 0) {
                    t().pattern = 44;
                    t().speed = 32;
                    t().count = 16;
                    tune();
                    add(false, false);
                }
                t().pattern = 45;
                t().count = 3;
                t().spread = 6;
                tune();
                // The speed is set after tune, so whatever tune made of the speed is replaced for
                // the bit volleys.
                t().speed = 64;
                caddel::sound(emit, 9);
                fire();
            }
        } else if (f() <= 384) {
            for (Bit& bit : boss.bits) bit.radius = kw16(bit.radius - 24);
        } else {
            negate_spins(true);
            end();
        }
        return;
    }
    // flystep's result is ignored here. Once the flight has run its steps, flystep returns without
    // moving, so the boss just stays where it stopped.
    boss.flystep(96);
    if (s3() == 0) {
        s3() = 1;
        t().spawn_mode = 4;
        t().sprite = 57;
        t().pattern = 45;
        t().angle = 128;
        t().spread = 8;
        caddel::sound(emit, 15);
    }
    // The template origin is reset to the casting point each frame. The two shots below therefore
    // come from 96 to its left and then 96 to its right.
    if (f() % 2 != 0) return;
    t().count = static_cast<std::uint8_t>(1 + ring.next16_and(3));
    t().speed = static_cast<std::uint8_t>(16 + ring.next16_and(31));
    t().angle = static_cast<std::uint8_t>(t().angle + (s3() % 2 == 0 ? 8 : -8));
    t().origin.x = kw16(t().origin.x - 96);
    add(false, false);
    t().count = static_cast<std::uint8_t>(1 + ring.next16_and(3));
    t().speed = static_cast<std::uint8_t>(16 + ring.next16_and(31));
    t().origin.x = kw16(t().origin.x + 192);
    add(false, false);
    // The angle is read signed: 128 counts as -128.
    if (static_cast<std::int8_t>(t().angle) <= 0) {
        s3() = static_cast<std::uint8_t>(s3() + 1);
        if (s3() > 3) {
            end();
        } else {
            caddel::sound(emit, 15);
        }
    }
}

void KesslaFrame::pattern4() {
    if (with_bits()) {
        if (f() % 32 == 0) {
            // The volley size grows as bits die. For example, 3 live bits give 2 * (12 - 3) = 18,
            // and from reward stage 2 on it is fixed at 28.
            t().count = boss.reward_stage == 2 ? 28 : static_cast<std::uint8_t>(2 * (12 - boss.alive_bits));
            fire();
            caddel::sound(emit, 9);
        }
        if (f() >= 160) {
            negate_spins(true);
            end();
        }
        return;
    }
    // In the bitless form the pattern ends when the 64-step flight is done.
    if (boss.flystep(64)) {
        end();
        return;
    }
    if (f() % 16 != 0) return;
    t().spawn_mode = 4;
    t().sprite = 61;
    t().pattern = 1;
    t().special = 255;
    tune();
    const motion::Point at = s.motion.current;
    for (int i = 0; i < 32; ++i) {
        // The origins are scattered in a 1024-wide square: x from 832 left of the boss plus a draw
        // mod 1024, and y from 640 above it plus a draw mod 1024.
        t().origin.x = kw16(at.x - 832 + ring.next16_mod(1024));
        t().origin.y = kw16(at.y - 640 + ring.next16_mod(1024));
        const int speed = 16 + ring.next16_mod(96);
        t().speed = static_cast<std::uint8_t>(speed);
        // A shot faster than 63 goes straight at angle 0. A slower one gets a random angle in a
        // window of 64 - speed around 0. For example, speed 40 gives a span of 24, so angles -12
        // to +11.
        if (speed > 63) {
            t().angle = 0;
        } else {
            const int span = 64 - speed;
            t().angle = static_cast<std::uint8_t>(ring.next16_mod(static_cast<std::uint16_t>(span)) - span / 2);
        }
        add(true, false);
    }
    caddel::sound(emit, 15);
}

void KesslaFrame::pattern5() {
    if (with_bits()) {
        if (f() <= 224 && f() % 4 == 0) {
            // Frames 97 to 128 fire the crossed form. Frames 129 to 160 use turn 112, frames 161
            // to 192 turn 16, and every other firing frame up to 224 uses turn 64.
            const bool crossed = f() >= 97 && f() <= 128;
            std::uint8_t turn = 64;
            if (f() >= 129 && f() <= 160) {
                turn = 112;
            } else if (f() >= 161 && f() <= 192) {
                turn = 16;
            }
            if (!crossed) t().angle = 16;
            for (int i = 0; i < 4; ++i) {
                if (crossed) {
                    bullets.special_turn = i % 2 == 0 ? 48 : 80;
                    // The crossed volleys leave at -112, -80, -48 and -16, with their special
                    // turns alternating 48 and 80. The other form fires at 16, 48, 80 and 112.
                    t().angle = static_cast<std::uint8_t>(32 * i - 112);
                } else {
                    bullets.special_turn = turn;
                }
                add(true, true);
                if (!crossed) t().angle = static_cast<std::uint8_t>(t().angle + 32);
            }
            caddel::sound(emit, 3);
        }
        if (f() > 255) end();
        return;
    }
    boss.flystep(128);
    if (s3() == 0) {
        // The bitless sweep starts at 128 minus 0 to 31 and falls by 8 every eighth frame. It ends
        // once it has wrapped below 0 into 129 to 224, or after frame 255.
        t().angle = static_cast<std::uint8_t>(128 - ring.next16_and(31));
        s3() = 1;
    }
    if (f() % 8 == 0) {
        t().spawn_mode = 4;
        t().sprite = 57;
        t().pattern = 47;
        t().speed = 16;
        t().count = 16;
        t().spread = 5;
        tune();
        add(false, true);
        t().angle = static_cast<std::uint8_t>(t().angle - 8);
        caddel::sound(emit, 15);
    }
    if ((t().angle >= 129 && t().angle <= 224) || f() > 255) end();
}

void KesslaFrame::pattern6() {
    if (with_bits()) {
        // The cadence here follows the game's frame counter, not phase_frame.
        if (ctx.frame % 4 == 0) {
            if (f() <= 128) {
                fire();
                caddel::sound(emit, 9);
            } else if (f() <= 192) {
                // Each call fires one random shot from the left edge (x 0), the right edge (x
                // 6144) or the top (y 0). The angle is 48 minus, 80 plus or 48 plus a draw of 0 to
                // 31, in that order.
                const auto edge_shot = [&](bool left, bool right) {
                    if (left) {
                        t().origin = {0, kw16(ring.next16_mod(3072))};
                    } else if (right) {
                        t().origin = {6144, kw16(ring.next16_mod(3072))};
                    } else {
                        t().origin = {kw16(ring.next16_mod(6144)), 0};
                    }
                    t().speed = static_cast<std::uint8_t>(16 + ring.next16_and(31));
                    const int spread = ring.next16_and(31);
                    t().angle = static_cast<std::uint8_t>(left ? 48 - spread : right ? 80 + spread : 48 + spread);
                    add(true, false);
                };
                edge_shot(true, false);
                edge_shot(false, true);
                edge_shot(false, false);
            }
        }
        if (f() > 255) end();
        return;
    }
    boss.flystep(160);
    // Unlike pattern 5, this sweep starts at 0 to 31 and rises by 8, and it ends only by frame
    // count.
    if (s3() == 0) {
        t().angle = static_cast<std::uint8_t>(ring.next16_and(31));
        s3() = 1;
    }
    if (f() % 8 == 0) {
        t().spawn_mode = 4;
        t().sprite = 57;
        t().pattern = 47;
        t().speed = 16;
        t().count = 16;
        t().spread = 5;
        tune();
        add(false, true);
        t().angle = static_cast<std::uint8_t>(t().angle + 8);
        caddel::sound(emit, 15);
    }
    if (f() > 191) end();
}

void KesslaFrame::pattern7() {
    if (with_bits()) {
        if (f() % 4 == 0) {
            boss.fire_mode = kPlainFire;
            t().spawn_mode = 1;
            t().speed = 32;
            t().pattern = 0;
            // The plain volley's angle turns by 8 every game frame, and the opposite way when s3
            // is set.
            const auto spin = static_cast<std::uint8_t>(8 * ctx.frame);
            t().angle = s3() != 0 ? static_cast<std::uint8_t>(-spin) : spin;
            tune();
            fire();
            if (f() % 8 == 0) {
                // Only this second, tangent volley uses the tangent mode. The next firing frame
                // sets plain mode again before its first volley.
                boss.fire_mode = kTangentFire;
                t().spawn_mode = 4;
                t().sprite = 57;
                t().speed = s2();
                s2() = static_cast<std::uint8_t>(s2() + 2);
                t().pattern = 0;
                t().angle = 0;
                tune();
                fire();
            }
            caddel::sound(emit, 9);
        }
        if (f() >= 160) {
            negate_spins(false);
            end();
        }
        return;
    }
    if (boss.flystep(72)) {
        end();
        return;
    }
    if (f() % 8 != 0) return;
    t().spawn_mode = 4;
    t().sprite = 57;
    t().spread = 5;
    t().pattern = 48;
    t().angle = 0;
    t().speed = 16;
    t().count = 16;
    tune();
    add(false, true);
    caddel::sound(emit, 15);
}

// Pattern 10 follows the entrance. Setup starts it at angle 128, and each even frame's pair lowers
// it by 8, so the pattern ends on the sixteenth pair, when the angle reaches exactly 0.
void KesslaFrame::pattern10() {
    if (f() % 2 == 0) {
        t().count = static_cast<std::uint8_t>(1 + ring.next16_and(3));
        t().speed = static_cast<std::uint8_t>(32 + ring.next16_and(31));
        t().angle = static_cast<std::uint8_t>(t().angle - 8);
        t().origin.x = kw16(t().origin.x - 96);
        add(false, false);
        t().count = static_cast<std::uint8_t>(1 + ring.next16_and(3));
        t().speed = static_cast<std::uint8_t>(32 + ring.next16_and(31));
        t().origin.x = kw16(t().origin.x + 192);
        add(false, false);
    }
    if (t().angle == 0) end();
}

void KesslaFrame::pattern11() {
    if (f() % 8 == 0) {
        add(false, false);
        // s3 comes from setup as +1 or -1 (mod 256), so the 32-bullet volleys creep round one unit
        // at a time.
        t().angle = static_cast<std::uint8_t>(t().angle + s3());
        caddel::sound(emit, 9);
    }
    if (f() > 127) end();
}

// The gather circles of the wind-up: three closing circles two frames apart.
void wind_up_gathers(gather::System& gathers, const enemy::BulletTemplate& volley, std::int16_t f, motion::Point centre,
                     std::uint8_t dots, std::uint8_t first_colour) {
    // The gather template persists between frames, so frames 34 and 36 reuse the centre, radius,
    // dot count and turn set on frame 32.
    gather::Template& g = gathers.gather_template;
    // For example, first_colour 3 adds circles of colour 3, 2 and 2 on frames 32, 34 and 36.
    if (f == 32) {
        g.centre = centre;
        g.radius = 4096;
        g.dots = dots;
        g.colour = first_colour;
        g.turn = static_cast<std::uint8_t>(-2);
    } else if (f == 34) {
        g.colour = static_cast<std::uint8_t>(first_colour - 1);
    } else if (f != 36) {
        return;
    }
    gathers.add(g, volley, true);
}

// The point 320 left of and 128 above the boss, used for both the wind-up circles and the template
// origin.
motion::Point casting_point(const caddel::Snapshot& s) {
    return {kw16(s.motion.current.x - 320), kw16(s.motion.current.y - 128)};
}

}  // namespace

// Starts from `base` and resets the fields the fight relies on. Fields not listed keep their
// values from `base`.
System prepare_stage4(caddel::Snapshot base) {
    System system;
    caddel::Snapshot& s = system.snapshot;
    s = base;
    s.phase = 0;
    s.motion.current = {3072, 1024};
    s.motion.previous = {3072, 1024};
    s.motion.velocity = {};
    s.sprite = 128;
    s.hp = System::kFullHp;
    s.counter = 0;
    s.phase_frame = 0;
    s.damage = 0;
    s.pattern = 0;
    s.rings[0].active = 0;
    s.rings[1].active = 0;
    s.reward_flag = 1;
    s.hit_box = {384, 384};
    return system;
}

// Division truncates toward zero. A divisor of 0 throws std::domain_error, and so does -32768 /
// -1, since the result 32768 does not fit an int16.
std::int16_t divide(std::int16_t a, std::int16_t b) {
    if (b == 0) throw std::domain_error("original Kessla flystep IDIV by zero");
    const int q = a / b;
    if (q == 32768) throw std::domain_error("original Kessla flystep IDIV overflow");
    return static_cast<std::int16_t>(q);
}

// Returns 0 before phase frame 64, 2 on frame 64 and 1 after it. Pattern 7's wind-up gathers (16
// dots from colour 3) come only from this call.
int System::phase_entry(gather::System& gathers, const enemy::BulletTemplate& volley,
                        const caddel::EventCallback& emit) {
    caddel::Snapshot& s = snapshot;
    const std::int16_t f = s.phase_frame;
    if (f == 16) {
        s.sprite = 130;
        caddel::sound(emit, 8);
    } else if (f == 30) {
        caddel::send(emit, caddel::Event{caddel::kCircle, casting_point(s), 0, 0});
    }
    wind_up_gathers(gathers, volley, f, casting_point(s), 16, 3);
    // Frames 44 to 63 step the sprite through 131 to 135, one cel per four frames.
    if (f >= 44 && f <= 63) s.sprite = static_cast<std::uint8_t>(120 + f / 4);
    if (f == 64) {
        s.sprite = 130;
        caddel::sound(emit, 15);
        return 2;
    }
    return f > 63 ? 1 : 0;
}

void System::pattern(const Context& ctx, bullet::System& bullets, gather::System& gathers,
                     randring::SharedRandomRing& ring, const caddel::EventCallback& emit) {
    caddel::Snapshot& s = snapshot;
    KesslaFrame fr{*this, s, ctx, bullets, gathers, ring, emit};
    const std::int16_t f = s.phase_frame;
    const std::uint8_t p = s.pattern;

    // The wind-up, for every pattern; pattern 7 runs it through phase_entry as well.
    if (f == 16) {
        s.sprite = 130;
        caddel::sound(emit, 8);
    } else if (f == 30) {
        caddel::send(emit, caddel::Event{caddel::kCircle, casting_point(s), 0, 0});
    }
    // Patterns 1 to 6 gather at the casting point. Pattern 0, which spawns the bits, gathers 32
    // dots from colour 9 around the boss itself. Patterns 10 and 11 get no circles.
    if (p >= 1 && p <= 6) {
        wind_up_gathers(gathers, bullets.bullet_template, f, casting_point(s), 16, 3);
    } else if (p == 0) {
        wind_up_gathers(gathers, bullets.bullet_template, f, s.motion.current, 32, 9);
    }
    if (f >= 44 && f <= 63) s.sprite = static_cast<std::uint8_t>(120 + f / 4);
    if (f == 64) {
        s.sprite = 130;
        caddel::sound(emit, 15);
        fr.setup();
    }
    if (p == 7) phase_entry(gathers, bullets.bullet_template, emit);
    // Nothing fires during the wind-up. Setup runs on frame 64, and the pattern bodies start on
    // frame 65.
    if (f <= 64) return;

    switch (p) {
    case 0:
        // Pattern 0 only waits: its bits were created by setup on frame 64.
        if (f >= 96) fr.end();
        break;
    case 1:
        fr.pattern1();
        break;
    case 2:
        fr.pattern2();
        break;
    case 3:
        fr.pattern3();
        break;
    case 4:
        fr.pattern4();
        break;
    case 5:
        fr.pattern5();
        break;
    case 6:
        fr.pattern6();
        break;
    case 7:
        fr.pattern7();
        break;
    case 10:
        fr.pattern10();
        break;
    case 11:
        fr.pattern11();
        break;
    default:
        break;
    }
}

void System::move(randring::SharedRandomRing& ring) {
    caddel::Snapshot& s = snapshot;
    // A new velocity is chosen on frames 1, 33, 65 and so on. Near the edges of the box x 1792 to
    // 4352 and y 1280 to 2304 the boss is pushed back inward, and elsewhere it moves by random
    // steps.
    if ((s.phase_frame & 31) == 1) {
        const int x = s.motion.current.x;
        const int y = s.motion.current.y;
        if (x <= 1792) {
            s.motion.velocity.x = 32;
        } else if (x >= 4352) {
            s.motion.velocity.x = -32;
        } else {
            s.motion.velocity.x = static_cast<std::int16_t>(ring.next16_and(1) != 0 ? 16 : -16);
        }
        if (y <= 1280) {
            s.motion.velocity.y = 16;
        } else if (y >= 2304) {
            s.motion.velocity.y = -16;
        } else {
            static constexpr std::array<std::int16_t, 4> kSteps = {16, -16, 24, -24};
            s.motion.velocity.y = kSteps[ring.next16_and(3)];
        }
    }
    s.motion.update();
}

// Flies the boss toward (3072, 1792). The first call divides the distance by steps / 2 - 6 to get
// the velocity. For example, 96 steps give a divisor of 42: 83 calls move at full speed, the next
// 12 halve the speed before each move, and call 96 returns true without moving.
bool System::flystep(std::int16_t steps) {
    caddel::Snapshot& s = snapshot;
    std::uint8_t& k = s.work[kFlightStep];
    if (k == 0) {
        const auto divisor = static_cast<std::int16_t>(steps / 2 - 6);
        s.motion.velocity.x = divide(kw16(3072 - s.motion.current.x), divisor);
        s.motion.velocity.y = divide(kw16(1792 - s.motion.current.y), divisor);
    }
    k = static_cast<std::uint8_t>(k + 1);
    const int step = k;
    // The halving compounds, because each call halves the already halved velocity.
    if (step >= steps - 12) {
        s.motion.velocity.x = static_cast<std::int16_t>(s.motion.velocity.x / 2);
        s.motion.velocity.y = static_cast<std::int16_t>(s.motion.velocity.y / 2);
    }
    if (step >= steps) return true;
    s.motion.update();
    return false;
}

bool System::hittest_phase(const Context& ctx, const caddel::EventCallback& emit) {
    caddel::Snapshot& s = snapshot;
    s.phase_frame = kw16(s.phase_frame + 1);
    s.hit_box = {384, 384};
    caddel::send(emit, caddel::Event{caddel::kHitBox, s.motion.current, static_cast<std::uint16_t>(s.hit_box.x),
                                     static_cast<std::uint16_t>(s.hit_box.y)});
    // Without a damage callback the boss takes no damage.
    const std::uint16_t result = ctx.damage ? ctx.damage(s.motion.current, s.hit_box) : 0;
    if (result != 0) caddel::sound(emit, 4);
    s.damage = static_cast<std::uint8_t>(result & 0xFF);
    // The bits shield the boss: the damage is shared with every live one.
    s.hp = kw16(s.hp - s.damage / (alive_bits + 1));
    // The phase ends once the hit points fall to the snapshot's next_hp threshold.
    return s.hp <= s.next_hp;
}

void System::initialize_bits(randring::SharedRandomRing& ring) {
    // One random base angle is drawn, and each bit is placed 64 further round from it.
    const auto a = static_cast<std::uint8_t>(ring.next16() & 0xFF);
    for (std::size_t k = 0; k < bits.size(); ++k) {
        Bit& bit = bits[k];
        bit.state = 1;
        bit.angle = static_cast<std::uint8_t>(a + 64 * k);
        bit.sprite = static_cast<std::uint16_t>(136 + k);
        bit.radius = 0;
        bit.radius_speed = 32;
        bit.hp = bit_hp[k];
        bit.spin = bit_spin;
    }
}

// Recounts alive_bits from scratch and fills bit_screen_x and bit_screen_y only up to that count.
void System::update_bits(const Context& ctx, spark::System& sparks, randring::SharedRandomRing& ring,
                         const caddel::EventCallback& emit) {
    caddel::Snapshot& s = snapshot;
    const motion::Point player = ctx.bullets.player;
    alive_bits = 0;
    for (Bit& bit : bits) {
        if (bit.state == 0) continue;
        // An exploding bit runs through sprites 4 to 11, one every 4 frames, and becomes empty
        // (state 0) when the sprite reaches 12.
        if (bit.state >= 128) {
            bit.state = static_cast<std::uint8_t>(bit.state + 1);
            bit.sprite = static_cast<std::uint16_t>(4 + (bit.state - 128) / 4);
            if (bit.sprite >= 12) bit.state = 0;
            continue;
        }
        bit.angle = static_cast<std::uint8_t>(bit.angle + bit.spin);
        bit.radius = kw16(bit.radius + bit.radius_speed);
        const motion::Point offset = motion::polar(bit.angle, bit.radius);
        bit.position = {kw16(s.motion.current.x + offset.x), kw16(s.motion.current.y + offset.y)};
        // State 1 grows until the radius reaches 1024 and then stops growing. State 2 becomes 3 on
        // the next frame whose radius is 64 or more.
        if (bit.state == 1) {
            if (bit.radius >= 1024) {
                bit.state = 2;
                bit.radius_speed = 0;
            }
        } else if (bit.state == 2 && bit.radius >= 64) {
            bit.state = 3;
        }
        caddel::send(emit, caddel::Event{caddel::kHitBox, bit.position, static_cast<std::uint16_t>(kBitBox.x),
                                         static_cast<std::uint16_t>(kBitBox.y)});
        const std::uint16_t taken = ctx.damage_full ? ctx.damage_full(bit.position, kBitBox) : 0;
        bit.damage = static_cast<std::int16_t>(taken);
        bit.hp = kw16(bit.hp - taken);
        // A bit whose hit points reach 0 explodes, adds 5120 to the score and stops counting as
        // alive from this frame on.
        if (bit.hp <= 0) {
            bit.state = 128;
            bit.sprite = 4;
            caddel::sound(emit, 3);
            s.score += 5120;
            sparks.add_random(bit.position, 64, 8, ring);
            continue;
        }
        // Player contact within 192 of a bit sets bit_hit, and nothing here clears it.
        if (player.x >= bit.position.x - 192 && player.x < bit.position.x + 192 && player.y >= bit.position.y - 192 &&
            player.y < bit.position.y + 192)
            bit_hit = 1;
        // update puts the boss's position in homing_target before this loop, so the target ends as
        // the highest (smallest y) of the boss and its live bits.
        if (bit.position.y < s.homing_target.y) s.homing_target = bit.position;
        // Screen coordinates are world units / 16, plus 32 in x and 16 in y. For example, x 3072
        // becomes 224.
        bit_screen_x[alive_bits] = static_cast<std::int16_t>((bit.position.x >> 4) + 32);
        bit_screen_y[alive_bits] = static_cast<std::int16_t>((bit.position.y >> 4) + 16);
        ++alive_bits;
    }
}

void System::fire_bits(const Context& ctx, bullet::System& bullets, randring::SharedRandomRing& ring) {
    enemy::BulletTemplate& t = bullets.bullet_template;
    for (const Bit& bit : bits) {
        // Only orbiting bits fire: state 0 is empty and 128 or more is exploding.
        if (bit.state < 1 || bit.state > 127) continue;
        if (fire_mode == kTangentFire) {
            // The count of 5 stays in the template after this call.
            if (alive_bits <= 2) t.count = 5;
            // Bit 7 of the spin is set exactly when the spin is negative. A negative spin fires at
            // the bit's angle + 64, and a positive one at the angle - 64.
            t.angle = static_cast<std::uint8_t>(bit.angle + (static_cast<std::uint8_t>(bit.spin) & 128) - 64);
        } else if (fire_mode != kPlainFire) {
            throw std::domain_error("unknown original Kessla bit-fire callback");
        }
        t.origin = bit.position;
        bullets.add(t, ctx.bullets, ring, false, false, {});
    }
}

void System::update(const Context& ctx, bullet::System& bullets, gather::System& gathers, spark::System& sparks,
                    randring::SharedRandomRing& ring, const caddel::EventCallback& emit) {
    caddel::Snapshot& s = snapshot;
    // Set before anything else, so each frame's volleys start from the casting point wherever the
    // previous frame left the origin.
    bullets.bullet_template.origin = casting_point(s);
    if (s.phase > 3) {
        caddel::update_defeat(s, ctx, emit);
        return;
    }
    switch (s.phase) {
    case 0:
        if (s.phase_frame == 0) {
            bit_spin = 2;
            s.hp = kFullHp;
        }
        s.phase_frame = kw16(s.phase_frame + 1);
        caddel::entrance_hit_step(s, ctx, s.hit_box, emit);
        // The entrance lasts 96 frames, and phase 1 then counts by 2 up to 127.
        if (s.phase_frame > 96) {
            s.phase = 1;
            s.background = {0, 0, 7};
            s.palette_dirty = 1;
            s.phase_frame = 0;
            caddel::sound(emit, 13);
            s.shake_mode = 4;
            s.entrance_mark = 15;
            pulse_down = 0;
        }
        break;
    case 1:
        s.phase_frame = kw16(s.phase_frame + 2);
        caddel::entrance_hit_step(s, ctx, s.hit_box, emit);
        if (s.phase_frame > 127) {
            s.phase = 2;
            s.motion.velocity.x = 0;
            s.phase_frame = 0;
            s.counter = 0;
            // Pattern 10 is the first pattern. Setting bitless_picks to 1 makes the first pick
            // after it pattern 0, which spawns the bits.
            s.pattern = 10;
            s.sprite = 129;
            bitless_picks = 1;
            reward_stage = 0;
            last_pick = 10;
            last_pick_bits = 0;
            s.work[kFlightStep] = 0;
        }
        break;
    case 2: {
        bool ended = false;
        bool by_damage = false;
        if (s.pattern == 255) {
            move(ring);
            // Between patterns, phase_frame advances only inside hittest_phase, so the boss
            // wanders for 64 frames before the next pick.
            if (s.phase_frame < 64) {
                by_damage = ended = hittest_phase(ctx, emit);
            } else {
                s.work[kFlightStep] = 0;
                s.counter = static_cast<std::uint8_t>(s.counter + 1);
                // When the last pick found no bits and none are alive, picks alternate in pairs.
                // The first draws pattern 10 or 11, and the second picks pattern 0 to respawn the
                // bits and resets the count. Pattern 0 leaves last_pick_bits at 0, but its bits
                // are alive at the next pick.
                if (last_pick_bits == 0 && alive_bits == 0) {
                    bitless_picks = static_cast<std::uint8_t>(bitless_picks + 1);
                    if (bitless_picks < 2) {
                        s.pattern = static_cast<std::uint8_t>(10 + ring.next16_and(1));
                    } else {
                        s.pattern = 0;
                        bitless_picks = 0;
                    }
                } else {
                    // A ring whose draws never differ would redraw for ever; its bytes repeat
                    // after 256 draws.
                    std::uint8_t p = 0;
                    int draws_made = 0;
                    do {
                        if (draws_made++ == 256) throw std::domain_error("boss pattern draw never differs");
                        // Patterns 1 to 7 are drawn, and a draw equal to the previous pick is
                        // redrawn.
                        p = static_cast<std::uint8_t>(1 + ring.next16_mod(7));
                    } while (p == last_pick);
                    s.pattern = p;
                    last_pick = p;
                    last_pick_bits = alive_bits;
                }
                s.phase_frame = 0;
                // On the 52nd pick the phase ends by count, skipping that frame's hit test.
                if (s.counter >= 52) {
                    ended = true;
                } else {
                    by_damage = ended = hittest_phase(ctx, emit);
                }
            }
        } else {
            pattern(ctx, bullets, gathers, ring, emit);
            by_damage = ended = hittest_phase(ctx, emit);
        }
        if (ended) {
            // The counter now records how the phase ended: 1 if the hit points ran out and 0 if
            // the pick count did.
            s.counter = by_damage ? 1 : 0;
            caddel::start_small_ring(s, {8, 8}, {208, 112}, 0);
            caddel::sound(emit, 15);
            s.phase = 3;
            s.phase_frame = 0;
        }
        // Every fourth game frame the background's third byte moves 2 toward its current limit. It
        // turns downward once it rises above 191 and upward once it falls below 39.
        if (ctx.frame % 4 == 0) {
            if (pulse_down == 0) {
                s.background[2] = static_cast<std::uint8_t>(s.background[2] + 2);
                if (s.background[2] > 191) pulse_down = 1;
            } else {
                s.background[2] = static_cast<std::uint8_t>(s.background[2] - 2);
                if (s.background[2] < 39) pulse_down = 0;
            }
            s.palette_dirty = 1;
        }
        // The reward stages trigger at hit points below 4501, 2501 and 1001, in that order. Each
        // stage advances reward_stage, so each fires once and nothing fires after stage 3.
        if (s.hp < 4501 && (reward_stage == 0 || (s.hp < 2501 && reward_stage == 1) ||
                            (s.hp < 1001 && reward_stage == 2))) {
            s.reward_flag = 0;
            caddel::drop_phase_items(s, ctx, bullets, ring, emit);
            caddel::award_popups(s, 10, ring, emit);
            static constexpr std::array<std::uint8_t, 3> kOffsets = {0, 32, 224};
            caddel::start_small_ring(s, {8, 8}, {176, 176}, kOffsets[reward_stage]);
            caddel::sound(emit, 15);
            reward_stage = static_cast<std::uint8_t>(reward_stage + 1);
        }
        break;
    }
    default:  // 3
        // The background and the third ring are changed only on the frame defeat_prelude returns
        // true.
        if (caddel::defeat_prelude(s, bullets, {176, 176}, 40, ring, emit)) {
            s.rings[2].angle_offset = 224;
            s.background[0] = 0;
            s.background[2] = 0;
            s.palette_dirty = 1;
        }
        break;
    }
    s.homing_target = s.motion.current;
    // The bits update after the boss's pattern and hit test, so their count and positions serve
    // the next frame's with_bits, damage share and fire_bits.
    update_bits(ctx, sparks, ring, emit);
    caddel::send(emit, caddel::Event{caddel::kHpBar, {}, static_cast<std::uint16_t>(s.hp),
                                     static_cast<std::uint16_t>(kFullHp)});
}

}  // namespace vesk::portable::kessla
