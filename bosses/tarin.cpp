// The stage-4 caster's frame: entrance, the attack phases with their gatherings, side-steps and
// orb waves, the returns to the centre, the defeat prelude; the orbs.
//
// The order of the steps inside a frame is behaviour: it fixes the draws from the shared random
// ring and the template fields each volley finds.

#include "bosses/tarin.hpp"

#include <stdexcept>

namespace vesk::portable::tarin {

namespace {

// Narrows an int sum back to an int16 through motion::wrap. Every position, frame or timer sum of
// 16-bit fields below is stored through it.
std::int16_t tw16(int value) { return motion::wrap(value); }

// The rank table: circling orbs, stream period, special count, homing count, homing delta, aimed
// delta, fan count.
struct RankRow {
    // prepare_stage4 copies circling and period into params[0] and params[1], and the other five
    // into work[0..4]. Circling is the orb count of one spinning wave, and period is the frame
    // divisor between streamed orbs.
    std::uint8_t circling, period, special_count, homing_count, homing_delta, aimed_delta, fan_count;
};
// Indexed by rank 0..3. prepare_stage4 sends any rank above 3 to row 1.
constexpr std::array<RankRow, 4> kRankRows = {{
    {4, 16, 1, 23, 8, 18, 6},
    {6, 12, 2, 23, 9, 16, 8},
    {8, 8, 3, 24, 9, 14, 9},
    {12, 6, 4, 24, 10, 10, 10},
}};

// The orb box sent with each kHitBox event and handed to orb_hit. The contact test in update_orbs
// uses the same 384 extent, centred on the orb (±192).
constexpr motion::Point kOrbBox{192, 192};

// The small ring that closes an attack phase, by its type.
struct RingType {
    motion::Point growth;
    std::uint8_t offset;
};
// Indexed by phase_end's ring_type, which attack_close passes per phase: 0 for phase 2, 1 for
// phase 4, 2 for phase 6, 3 for phase 8 and 4 for phase 9.
constexpr std::array<RingType, 5> kRingTypes = {{
    {{176, 176}, 0},
    {{176, 176}, 32},
    {{176, 176}, 224},
    {{208, 112}, 0},
    {{112, 208}, 0},
}};

// gathering() returns `start` only at phase frame 46 and `running` only above 46. Every earlier
// frame returns `gathering`, whether or not it does anything.
enum class Gathering { gathering, start, running };

// Bundles the references one System::update call works with. It is built on the stack for a single
// frame, and `s` is the boss's own snapshot.
struct TarinFrame {
    System& boss;
    caddel::Snapshot& s;
    const Context& ctx;
    bullet::System& bullets;
    gather::System& gathers;
    randring::SharedRandomRing& ring;
    const caddel::EventCallback& emit;

    enemy::BulletTemplate& t() { return bullets.bullet_template; }
    motion::Point position() const { return s.motion.current; }
    std::int16_t f() const { return s.phase_frame; }

    // One volley from the shared template. Its draws from the ring are why the order of calls
    // within a frame fixes later randomness.
    void add(bool special, bool keep_speed) { bullets.add(bullets.bullet_template, ctx.bullets, ring, special, keep_speed, {}); }
    void tune() { bullet::tune(bullets.bullet_template, ctx.bullets.difficulty, ctx.bullets.play_rank); }
    // Offsets each axis by next16_mod(1024) - 512 around the boss. x is drawn first, so each call
    // takes two ring draws. The template origin is reset at the start of every update, so the move
    // lasts only for the rest of this frame.
    void origin_near_boss() {
        t().origin.x = tw16(s.motion.current.x - 512 + ring.next16_mod(1024));
        t().origin.y = tw16(s.motion.current.y - 512 + ring.next16_mod(1024));
    }

    void hit_step();
    Gathering gathering();
    void end_attack();
    void side_step(bool phase6);
    void phase_end(std::size_t ring_type, std::int16_t next);
    bool attack_close(unsigned limit, std::size_t ring_type, std::int16_t next);
    void return_to_centre();

    void entrance();
    void opening();
    void aimed_stream();
    void special_spread();
    void circling_orbs();
    void homing_attack();
    void aimed_burst();
    void streamed_orbs();
    void side_attack();
    void fan();
    void last_attack();
    void closing();
};

// The frame counter advances before the hit test, so every step that runs earlier in the frame
// sees the old value. Phases 0 and 1 use the entrance test with the boss's own hit box.
void TarinFrame::hit_step() {
    s.phase_frame = tw16(s.phase_frame + 1);
    if (s.phase <= 1) {
        caddel::entrance_hit_step(s, ctx, s.hit_box, emit);
    } else {
        caddel::hit_step(s, ctx, emit);
    }
}

// Frame 14 opens a 16-dot gather of colour 9 at the casting point (x + 64, y - 448), and frames 16
// and 18 add two more. Frames 22..42 step the pose every 4 frames: (f - 22) / 4 gives 130 at 22
// and 135 at 42, with a circle event at 30. Frame 46 restores pose 129 and reports `start` once.
Gathering TarinFrame::gathering() {
    gather::Template& g = gathers.gather_template;
    switch (f()) {
    case 14:
        g.centre = {tw16(s.motion.current.x + 64), tw16(s.motion.current.y - 448)};
        g.radius = 4096;
        g.dots = 16;
        g.colour = 9;
        gathers.add(g, bullets.bullet_template, true);
        s.sprite = 129;
        caddel::sound(emit, 8);
        s.circle_colour = 15;
        break;
    case 16:
        g.colour = 8;
        gathers.add(g, bullets.bullet_template, true);
        break;
    case 18:
        gathers.add(g, bullets.bullet_template, true);
        break;
    case 22:
    case 26:
    case 30:
    case 34:
    case 38:
    case 42:
        s.sprite = static_cast<std::uint8_t>(130 + (f() - 22) / 4);
        if (f() == 30) caddel::send(emit, caddel::Event{caddel::kCircle, g.centre, 0, 0});
        break;
    case 46:
        s.sprite = 129;
        caddel::sound(emit, 3);
        return Gathering::start;
    default:
        break;
    }
    return f() > 46 ? Gathering::running : Gathering::gathering;
}

// Pattern 255 makes the phase's switch run its move or choice step from the next frame. The frame
// counter is restarted for that step.
void TarinFrame::end_attack() {
    s.sprite = 128;
    s.phase_frame = 0;
    s.pattern = 255;
}

// Three side-steps (left-down, right, left-up in phases 2 and 9; mirrored in phase 6) bring the
// boss back to where it started.
void TarinFrame::side_step(bool phase6) {
    // k = counter mod 3 picks the step. Its velocity is set at phase frame 1, which the hit step
    // left after end_attack's reset. The steps last 32, 64 and 32 updates: x moves -2048 + 4096 -
    // 2048 and y moves +512 - 512, so the boss returns to its start. Each finished step raises
    // `counter`, the count attack_close limits, and alternates the attack through counter & 1.
    const int k = s.counter % 3;
    if (s.phase_frame == 1) {
        boss.moving = 1;
        static constexpr std::array<motion::Point, 3> kSteps = {{{-64, 16}, {64, 0}, {-64, -16}}};
        static constexpr std::array<motion::Point, 3> kSteps6 = {{{64, -16}, {-64, 0}, {64, 16}}};
        s.motion.velocity = phase6 ? kSteps6[static_cast<std::size_t>(k)] : kSteps[static_cast<std::size_t>(k)];
    }
    s.motion.update();
    if (s.phase_frame == (k == 1 ? 64 : 32)) {
        s.counter = static_cast<std::uint8_t>(s.counter + 1);
        boss.moving = 0;
        s.phase_frame = 0;
        s.pattern = s.counter & 1;
    }
}

// Shared by both ways of ending an attack phase. `hp` snaps to the threshold just passed and the
// next threshold is loaded, and pattern, counter and frame restart for the next phase.
void TarinFrame::phase_end(std::size_t ring_type, std::int16_t next) {
    const RingType& type = kRingTypes[ring_type];
    caddel::start_small_ring(s, {8, 8}, type.growth, type.offset);
    caddel::sound(emit, 15);
    caddel::drop_phase_items(s, ctx, bullets, ring, emit);
    s.reward_flag = 1;
    s.phase = static_cast<std::uint8_t>(s.phase + 1);
    s.phase_frame = 0;
    s.pattern = 0;
    s.counter = 0;
    s.hp = s.next_hp;
    s.next_hp = next;
}

// The close of every attack-phase frame: the pulse, then while fewer than `limit` moves or choices
// were made the hit step and, by damage, the rewards and the phase end; at `limit` the phase ends
// by time. True when the phase ended.
bool TarinFrame::attack_close(unsigned limit, std::size_t ring_type, std::int16_t next) {
    // The pulse always runs. Once `counter` reaches `limit`, the hit step is skipped and the phase
    // ends by time that frame, without the popups. For example, phase 2's limit of 9 ends it after
    // nine side-steps unless damage came first.
    boss.pulse();
    if (s.counter < limit) {
        hit_step();
        if (s.hp > s.next_hp) return false;
        caddel::award_popups(s, 10, ring, emit);
    }
    phase_end(ring_type, next);
    return true;
}

// Phases 3, 7 and 10.
void TarinFrame::return_to_centre() {
    // Heads for (3072, 1536) at 32 and 16 subpixels a frame, and each axis stops once it equals
    // the centre. Phase 10 fades background channels 0 and 2 by +3 and -2 a frame instead of
    // pulsing. With the counter incremented in hit_step, the phase lasts 64 frames.
    const int x = s.motion.current.x;
    const int y = s.motion.current.y;
    s.motion.velocity.x = static_cast<std::int16_t>(x < 3072 ? 32 : x == 3072 ? 0 : -32);
    s.motion.velocity.y = static_cast<std::int16_t>(y < 1536 ? 16 : y == 1536 ? 0 : -16);
    s.motion.update();
    if (s.phase == 10) {
        s.background[0] = static_cast<std::uint8_t>(s.background[0] + 3);
        s.background[2] = static_cast<std::uint8_t>(s.background[2] - 2);
    } else {
        boss.pulse();
    }
    s.palette_dirty = 1;
    hit_step();
    if (s.phase_frame <= 63) return;
    const std::uint8_t from = s.phase;
    s.phase = static_cast<std::uint8_t>(s.phase + 1);
    s.phase_frame = 0;
    s.counter = 0;
    s.pattern = 0;
    s.sprite = 129;
    // The spin set here feeds the next phase. A spin of 18 is the step of phase 8's streamed orbs,
    // and 4 is the circling step of phases 4 and 6. Clearing work[8] after phase 3 starts phase
    // 4's wave sequence at its beginning.
    boss.orb_spin = static_cast<std::int8_t>(from == 7 ? 18 : 4);
    if (from == 3) {
        boss.orb_sprite = 140;
        s.work[8] = 0;
    } else if (from == 7) {
        boss.orb_sprite = 144;
    }
}

// Runs 97 frames (frames 0..96), since the test reads the counter after hit_step has advanced it.
void TarinFrame::entrance() {
    if (s.phase_frame == 0) boss.moving = 0;
    hit_step();
    if (s.phase_frame <= 96) return;
    s.phase = 1;
    s.background = {0x80, 0x00, 0xe0};
    s.palette_dirty = 1;
    s.phase_frame = 0;
    caddel::sound(emit, 13);
    s.shake_mode = 4;
    s.entrance_mark = 15;
}

// The extra increment plus hit_step's makes the counter rise by 2 a frame, so the test above 127
// ends the phase after 64 frames. It then loads full HP and phase 2's threshold of 7900.
void TarinFrame::opening() {
    boss.pulse();
    s.phase_frame = tw16(s.phase_frame + 1);
    hit_step();
    if (s.phase_frame <= 127) return;
    s.phase = 2;
    s.motion.velocity.x = 0;
    s.reward_flag = 1;
    s.phase_frame = 0;
    s.pattern = 0;
    s.counter = 0;
    s.hp = System::kFullHp;
    s.next_hp = 7900;
}

// At start it aims at the player once and picks the turn by the player's side of x 3072. Volleys
// fall on frames 48..112 in steps of 4, 17 in all, and the 13 from frame 64 on each turn the aim
// by 2 (26 units in total).
void TarinFrame::aimed_stream() {
    const Gathering g = gathering();
    if (g == Gathering::start) {
        t().speed = 96;
        t().spawn_mode = 2;
        t().sprite = 92;
        t().pattern = 45;
        t().count = 6;
        t().spread = s.work[3];
        tune();
        s.angle = motion::angle_to(position(), ctx.bullets.player);
        boss.turn = static_cast<std::int8_t>(ctx.bullets.player.x >= 3072 ? 2 : -2);
    } else if (g == Gathering::running) {
        if (f() % 4 == 0) {
            t().angle = s.angle;
            add(false, false);
            caddel::sound(emit, 3);
            if (f() >= 64) s.angle = static_cast<std::uint8_t>(s.angle + boss.turn);
        }
        if (f() > 111) end_attack();
    }
}

// A single special volley at start, whose special count is the rank's work[0]. The rest of the
// attack idles until frame 128.
void TarinFrame::special_spread() {
    const Gathering g = gathering();
    if (g == Gathering::start) {
        t().special = 128;
        t().spawn_mode = 4;
        t().sprite = 57;
        t().angle = 0;
        t().speed = 85;
        t().pattern = 46;
        t().count = 9;
        t().spread = 6;
        bullets.special_count = s.work[0];
        tune();
        add(true, true);
    } else if (g == Gathering::running && f() > 127) {
        end_attack();
    }
}

// Phase 4: orb waves (patterns 0..2), the bullet attack (3) and the choice between them (255).
void TarinFrame::circling_orbs() {
    // Patterns 0..2 are the orb waves. At frame 32, params[0] orbs (4, 6, 8 or 12 by rank) circle
    // out from a random first angle around the boss for 64 frames. The spin is reversed when the
    // wave ends, so the next wave circles the other way.
    if (s.pattern <= 2) {
        if (f() == 32) {
            s.sprite = 136;
            boss.orbit_time = 64;
            boss.orb_speed = 56;
            boss.orbit_centre = position();
            const auto first = static_cast<std::uint8_t>(ring.next16() & 0xFF);
            boss.add_spinning(first, s.params[0]);
            caddel::sound(emit, 8);
        }
        if (f() > 95) {
            boss.orb_spin = static_cast<std::int8_t>(-boss.orb_spin);
            s.phase_frame = 0;
            s.pattern = 255;
        }
    } else if (s.pattern == 3) {
        if (gathering() != Gathering::running) return;
        if (f() % 32 == 0) {
            // Three ring draws here: two for the origin and one whose value is dropped but which
            // still advances the ring.
            origin_near_boss();
            (void)ring.next16();
            t().special = 130;
            t().spawn_mode = 5;
            t().sprite = 57;
            t().pattern = 38;
            t().angle = 0;
            t().speed = 16;
            t().count = 16;
            bullets.special_count = 1;
            tune();
            add(true, true);
            caddel::sound(emit, 3);
        } else if (f() % 32 == 16) {
            origin_near_boss();
            t().spawn_mode = 1;
            // The angle is drawn twice, and the first value is overwritten after tune. Both draws
            // count for the ring's sequence. The twelve volleys then step by 21, so 12 × 21 = 252
            // covers nearly a full turn.
            t().angle = static_cast<std::uint8_t>(ring.next16());
            t().pattern = 47;
            t().speed = 24;
            t().count = 4;
            t().spread = 8;
            tune();
            t().angle = static_cast<std::uint8_t>(ring.next16());
            for (int i = 0; i < 12; ++i) {
                add(false, false);
                t().angle = static_cast<std::uint8_t>(t().angle + 21);
            }
            caddel::sound(emit, 3);
        }
        if (f() > 287) end_attack();
    } else if (s.pattern == 255) {
        s.counter = static_cast<std::uint8_t>(s.counter + 1);
        std::uint8_t next = 0;
        // While work[8] < 3, a coin flip picks the bullet attack 3 or the next wave work[8] + 1.
        // After wave 2 both branches give 3, and after the bullet attack work[8] is 3, so wave 0
        // follows.
        if (s.work[8] < 3) next = ring.next16_and(1) == 0 ? 3 : static_cast<std::uint8_t>(s.work[8] + 1);
        s.work[8] = next;
        s.pattern = next;
        s.phase_frame = 0;
    }
}

// The gathering's `start` is ignored here, so no template setup happens at frame 46. Speed is left
// from the template, and keep_speed is passed for these volleys.
void TarinFrame::homing_attack() {
    if (f() <= 46) {
        gathering();
        return;
    }
    if (f() % 4 == 0) {
        t().spawn_mode = 1;
        t().special = 128;
        t().pattern = 45;
        // next16_and(7) - 68 wraps in the cast: 0 gives 188 and 7 gives 195.
        t().angle = static_cast<std::uint8_t>(ring.next16_and(7) - 68);
        t().count = s.work[1];
        t().spread = s.work[2];
        add(false, true);
        if (f() % 16 == 0) {
            origin_near_boss();
            t().pattern = 48;
            t().spread = 16;
            t().angle = 0;
            t().speed = 32;
            t().spawn_mode = 4;
            t().sprite = 61;
            // Every 16th frame, after the homing volley of the same frame, a fan of difficulty + 3
            // bullets comes from a random spot near the boss.
            t().count = static_cast<std::uint8_t>(ctx.bullets.difficulty + 3);
            add(false, false);
            caddel::sound(emit, 3);
        }
    }
    if (f() > 191) end_attack();
}

// The aim is taken once at start. Frames 48..94 fire every 2 frames along it, then frames 96, 112
// and 128 each fire a special ring of 32 at a random angle, and frame 129 ends the attack.
void TarinFrame::aimed_burst() {
    const Gathering g = gathering();
    if (g == Gathering::start) {
        t().spawn_mode = 1;
        t().speed = 54;
        t().angle = motion::angle_to(position(), ctx.bullets.player);
        t().pattern = 28;
        t().count = 3;
        tune();
    } else if (g == Gathering::running) {
        if (f() < 96) {
            if (f() % 2 == 0) {
                add(false, false);
                caddel::sound(emit, 3);
            }
        } else if (f() <= 128) {
            if (f() % 16 == 0) {
                t().spawn_mode = 5;
                t().sprite = 57;
                t().pattern = 38;
                t().count = 32;
                t().speed = 48;
                t().angle = static_cast<std::uint8_t>(ring.next16());
                t().special = 130;
                bullets.special_count = 1;
                tune();
                add(true, false);
                caddel::sound(emit, 15);
            }
        } else {
            end_attack();
        }
    }
}

// No gathering. From frame 32, one orb leaves the boss every params[1] frames, each turned back by
// orb_spin from the last. For example, with period 8 that is frames 32..176, 19 orbs. A period of
// 0 throws before any orb is added.
void TarinFrame::streamed_orbs() {
    if (f() == 32) {
        s.sprite = 136;
        boss.stream_angle = 0;
        boss.stream_origin = position();
        boss.orb_speed = 56;
        caddel::sound(emit, 8);
    }
    if (f() >= 32) {
        if (s.params[1] == 0) throw std::domain_error("original Tarin orb-stream IDIV by zero");
        if (f() % s.params[1] == 0) {
            boss.stream_angle = static_cast<std::uint8_t>(boss.stream_angle - boss.orb_spin);
            boss.add_moving();
        }
    }
    if (f() > 179) {
        boss.orb_spin = static_cast<std::int8_t>(-boss.orb_spin);
        s.phase_frame = 0;
        s.pattern = 255;
    }
}

void TarinFrame::side_attack() {
    const Gathering g = gathering();
    if (g == Gathering::start) {
        t().angle = 192;
        t().spawn_mode = 4;
        t().sprite = 57;
        t().special = 255;
        t().spread = 8;
        // The first swing after prepare goes to 120, and each later attack flips the sign.
        boss.swing = static_cast<std::int8_t>(boss.swing == 120 ? -120 : 120);
    } else if (g == Gathering::running) {
        if (f() % 4 == 0) {
            t().pattern = 45;
            t().speed = static_cast<std::uint8_t>(16 + ring.next16_and(31));
            t().count = static_cast<std::uint8_t>(2 + ring.next16_and(3));
            tune();
            origin_near_boss();
            // The +128 stays in the template angle, so each volley advances the angle by swing +
            // 128. For example, from 192 with swing 120 the pairs are (56, 184), then (48, 176):
            // the pair turns by -8 a volley, or by +8 with -120.
            t().angle = static_cast<std::uint8_t>(t().angle + boss.swing);
            add(true, false);
            t().angle = static_cast<std::uint8_t>(t().angle + 128);
            add(true, false);
            caddel::sound(emit, 3);
        }
        if (f() > 223) end_attack();
    }
}

void TarinFrame::fan() {
    const Gathering g = gathering();
    if (g == Gathering::start) {
        t().spawn_mode = 4;
        t().pattern = 48;
        t().spread = 12;
        t().count = s.work[4];
        t().special = 255;
        t().angle = 0;
        t().sprite = 57;
    } else if (g == Gathering::running) {
        // Frames 48, 80 and 112 each fire five volleys at angles 32, 16, 0, 240 and 224. The count
        // per volley is the rank's work[4].
        if (f() % 32 == 16) {
            t().angle = 32;
            for (int i = 0; i < 5; ++i) {
                add(true, true);
                t().angle = static_cast<std::uint8_t>(t().angle - 16);
            }
            caddel::sound(emit, 15);
        }
        if (f() > 127) end_attack();
    }
}

// The origin is reset to the boss centre rather than the casting point. From frame 32, every 16th
// frame fires eight volleys 32 apart, a full turn. The phase ends when hp falls to next_hp or
// after frame 999, and `counter` then holds 1 for a kill before that frame and 0 otherwise.
void TarinFrame::last_attack() {
    t().origin = position();
    if (f() == 32) {
        s.sprite = 136;
        s.angle = 0;
        t().spawn_mode = 4;
        t().sprite = 57;
        t().angle = 192;
        t().special = 255;
        t().spread = 8;
    }
    if (f() >= 32 && f() % 16 == 0) {
        origin_near_boss();
        t().spawn_mode = 1;
        t().angle = static_cast<std::uint8_t>(ring.next16());
        t().pattern = 47;
        t().speed = 24;
        t().count = 4;
        t().spread = 10;
        tune();
        t().angle = static_cast<std::uint8_t>(ring.next16());
        for (int i = 0; i < 8; ++i) {
            add(false, false);
            t().angle = static_cast<std::uint8_t>(t().angle + 32);
        }
        caddel::sound(emit, 3);
    }
    hit_step();
    if (s.hp > s.next_hp && s.phase_frame <= 999) return;
    caddel::start_small_ring(s, {8, 8}, {208, 112}, 0);
    caddel::sound(emit, 15);
    s.phase = 12;
    s.counter = s.phase_frame <= 999 ? 1 : 0;
    s.phase_frame = 0;
}

void TarinFrame::closing() {
    // Waits until defeat_prelude reports its end. Only then are the ring offset and the background
    // changed.
    if (!caddel::defeat_prelude(s, bullets, {176, 176}, 40, ring, emit)) return;
    s.rings[2].angle_offset = 224;
    s.background[0] = 0;
    s.background[2] = 0;
    s.palette_dirty = 1;
}

}  // namespace

// Example: rank 7 takes row 1, giving params {6, 12} and work[0..4] = {2, 23, 9, 16, 8}.
// Everything not listed is copied from `base`.
System prepare_stage4(caddel::Snapshot base, std::uint32_t rank) {
    System system;
    caddel::Snapshot& s = system.snapshot;
    s = base;
    s.counter = 0;
    s.phase = 0;
    s.phase_frame = 0;
    s.damage = 0;
    s.pattern = 0;
    s.rings[0].active = 0;
    s.rings[1].active = 0;
    s.reward_flag = 1;
    s.motion.current = {3072, 1024};
    s.motion.previous = {3072, 1024};
    s.motion.velocity = {};
    s.sprite = 128;
    s.hit_box = {384, 384};
    const RankRow& row = kRankRows[rank <= 3 ? rank : 1];
    s.params = {row.circling, row.period};
    s.work[0] = row.special_count;
    s.work[1] = row.homing_count;
    s.work[2] = row.homing_delta;
    s.work[3] = row.aimed_delta;
    s.work[4] = row.fan_count;
    return system;
}

void System::update(const Context& ctx, bullet::System& bullets, gather::System& gathers, spark::System&,
                    randring::SharedRandomRing& ring, const caddel::EventCallback& emit) {
    caddel::Snapshot& s = snapshot;
    // Reset each frame, before the phase step runs, so every volley starts at the casting point
    // unless a step moves it for this frame. Phases past 12 hand over to the defeat update and
    // skip the orbs and the HP bar.
    bullets.bullet_template.origin = {tw16(s.motion.current.x + 64), tw16(s.motion.current.y - 448)};
    if (s.phase > 12) {
        caddel::update_defeat(s, ctx, emit);
        return;
    }
    TarinFrame fr{*this, s, ctx, bullets, gathers, ring, emit};
    switch (s.phase) {
    case 0:
        fr.entrance();
        break;
    case 1:
        fr.opening();
        break;
    case 2:
        if (s.pattern == 0) {
            fr.aimed_stream();
        } else if (s.pattern == 1) {
            fr.special_spread();
        } else if (s.pattern == 255) {
            fr.side_step(false);
        }
        // `moving` is cleared in case the phase ended in the middle of a side-step.
        if (fr.attack_close(9, 0, 6300)) {
            s.sprite = 129;
            moving = 0;
        }
        break;
    case 3:
    case 7:
    case 10:
        fr.return_to_centre();
        break;
    case 4:
        fr.circling_orbs();
        if (fr.attack_close(18, 1, 4500)) s.motion.velocity.x = 0;
        break;
    case 5: {
        const int y = s.motion.current.y;
        // Only y is steered, toward 2048. x keeps the velocity that phase 4's end zeroed.
        s.motion.velocity.y = static_cast<std::int16_t>(y < 2048 ? 16 : y == 2048 ? 0 : -16);
        s.motion.update();
        pulse();
        fr.hit_step();
        if (s.phase_frame > 63) {
            s.phase = 6;
            s.phase_frame = 0;
            s.counter = 0;
            s.pattern = 0;
            s.sprite = 129;
            orb_spin = 4;
        }
        break;
    }
    case 6:
        if (s.pattern == 0) {
            fr.homing_attack();
        } else if (s.pattern == 1) {
            fr.aimed_burst();
        } else if (s.pattern == 255) {
            fr.side_step(true);
        }
        if (fr.attack_close(11, 2, 2700)) {
            s.sprite = 129;
            moving = 0;
        }
        break;
    case 8:
        if (s.pattern == 0) {
            fr.streamed_orbs();
        } else if (s.pattern == 1) {
            fr.side_attack();
        } else if (s.pattern == 255) {
            // Phase 8 chooses without moving. Each choice counts toward the limit of 10 and
            // alternates the attack.
            s.counter = static_cast<std::uint8_t>(s.counter + 1);
            s.phase_frame = 0;
            s.pattern = s.counter & 1;
        }
        if (fr.attack_close(10, 3, 900)) {
            orb_spin = 3;
            s.motion.velocity.x = 0;
        }
        break;
    case 9:
        if (s.pattern == 0) {
            fr.homing_attack();
        } else if (s.pattern == 1) {
            fr.fan();
        } else if (s.pattern == 255) {
            fr.side_step(false);
        }
        if (fr.attack_close(12, 4, 0)) {
            s.motion.velocity.x = 0;
            orb_spin = 3;
            s.background[0] = 60;
        }
        break;
    case 11:
        fr.last_attack();
        break;
    default:  // 12
        fr.closing();
        break;
    }
    s.homing_target = s.motion.current;
    update_orbs(ctx, emit);
    caddel::send(emit, caddel::Event{caddel::kHpBar, {}, static_cast<std::uint16_t>(s.hp),
                                     static_cast<std::uint16_t>(kFullHp)});
}

// Each frame moves the value by 1. It starts falling after passing 239 and rising after dropping
// below 65, so it swings between 64 and 240.
void System::pulse() {
    caddel::Snapshot& s = snapshot;
    if (pulse_down == 0) {
        s.background[0] = static_cast<std::uint8_t>(s.background[0] + 1);
        if (s.background[0] > 239) pulse_down = 1;
    } else {
        s.background[0] = static_cast<std::uint8_t>(s.background[0] - 1);
        if (s.background[0] < 65) pulse_down = 0;
    }
    s.palette_dirty = 1;
}

// Fills free slots in slot order. A count of 0 throws only once a free slot is found. Example:
// count 6 from angle 10 gives 10, 52, 95, 138, 180 and 223 (added × 256 / 6 is truncated). Each
// orb starts at radius 0 with orbit_time frames left.
void System::add_spinning(std::uint8_t first_angle, std::int16_t count) {
    int added = 0;
    for (Orb& orb : orbs) {
        if (orb.state != 0) continue;
        if (count == 0) throw std::domain_error("original Tarin spinning-orb IDIV by zero");
        if (added >= count) break;
        orb.state = 1;
        orb.timer = orbit_time;
        orb.position = stream_origin;
        orb.centre = orbit_centre;
        orb.speed = orb_speed;
        orb.angle = static_cast<std::uint8_t>(first_angle + added * 256 / count);
        orb.radius = 0;
        orb.spin = orb_spin;
        ++added;
    }
}

// Fills only the first free slot. The orb flies at once with velocity polar(stream_angle,
// orb_speed).
void System::add_moving() {
    for (Orb& orb : orbs) {
        if (orb.state != 0) continue;
        orb.state = 2;
        orb.position = stream_origin;
        orb.centre = orbit_centre;
        orb.speed = orb_speed;
        orb.angle = stream_angle;
        orb.radius = 0;
        orb.velocity = motion::polar(stream_angle, orb_speed);
        return;
    }
}

// Circling orbs sit at centre + polar(angle, radius), with the radius growing 64 a frame up to
// 1024 (16 frames). When the timer reaches 0, the angle turns a quarter (±64) in the spin
// direction and the orb flies at its speed. Flying orbs gain 1 in y velocity a frame and are freed
// past y 5887, which skips their events that frame.
void System::update_orbs(const Context& ctx, const caddel::EventCallback& emit) {
    const motion::Point player = ctx.bullets.player;
    for (Orb& orb : orbs) {
        if (orb.state == 1) {
            const motion::Point offset = motion::polar(orb.angle, orb.radius);
            orb.position = {tw16(orb.centre.x + offset.x), tw16(orb.centre.y + offset.y)};
            if (orb.radius <= 1023) orb.radius = tw16(orb.radius + 64);
            orb.timer = tw16(orb.timer - 1);
            orb.angle = static_cast<std::uint8_t>(orb.angle + orb.spin);
            if (orb.timer == 0) {
                orb.angle = static_cast<std::uint8_t>(orb.angle + (orb.spin >= 0 ? 64 : -64));
                orb.velocity = motion::polar(orb.angle, orb.speed);
                orb.state = 2;
            }
        } else if (orb.state == 2) {
            orb.timer = tw16(orb.timer + 1);
            orb.position.x = tw16(orb.position.x + orb.velocity.x);
            // Unsigned: an orb past the left wall is reflected as one past the right.
            if (static_cast<std::uint16_t>(orb.position.x) > 6144) orb.velocity.x = tw16(-orb.velocity.x);
            orb.position.y = tw16(orb.position.y + orb.velocity.y);
            if (orb.position.y > 5887) orb.state = 0;
            orb.velocity.y = tw16(orb.velocity.y + 1);
        }
        if (orb.state == 0) continue;
        caddel::send(emit, caddel::Event{caddel::kHitBox, orb.position, static_cast<std::uint16_t>(kOrbBox.x),
                                         static_cast<std::uint16_t>(kOrbBox.y)});
        if (ctx.orb_hit) (void)ctx.orb_hit(orb.position, kOrbBox);
        // Unsigned differences make the test one-sided in each axis. A player at orb.x - 192 gives
        // dx 0 and hits, while one at orb.x + 192 gives 384 and misses. `player_hit` is only ever
        // set here.
        const auto dx = static_cast<std::uint16_t>(player.x - (orb.position.x - 192));
        const auto dy = static_cast<std::uint16_t>(player.y - (orb.position.y - 192));
        if (dx < 384 && dy < 384) player_hit = 1;
    }
}

}  // namespace vesk::portable::tarin
