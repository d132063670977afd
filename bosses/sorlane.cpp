// The second Extra boss's frame: its phases, glides and attacks.

#include "bosses/sorlane.hpp"

#include <algorithm>
#include <stdexcept>

#include "bosses/stage5.hpp"

namespace vesk::portable::sorlane {

namespace {

std::int16_t sw16(int value) { return motion::wrap(value); }

constexpr std::int16_t kCentreX = 3072;
constexpr motion::Point kGuardBox{768, 768};
// HP threshold for phase 1, set as the entrance ends.
constexpr std::int16_t kEntranceEndHp = 14700;

// The bullet template's and the gathering circles' origin: left of and above the centre.
motion::Point sorlane_origin(const caddel::Snapshot& s) {
    return {sw16(s.motion.current.x - 208), sw16(s.motion.current.y - 768)};
}

void sorlane_add(bullet::System& bullets, const Context& ctx, randring::SharedRandomRing& ring, bool special,
                 bool keep_speed) {
    // Every add uses the shared template and the context's bullet state. So any field an attack
    // does not set keeps its last value.
    bullets.add(bullets.bullet_template, ctx.base.bullets, ring, special, keep_speed, {});
}

// A fast ring of 32 in a random direction.
void sorlane_ring_volley(bullet::System& bullets, const Context& ctx, randring::SharedRandomRing& ring) {
    enemy::BulletTemplate& t = bullets.bullet_template;
    t.spawn_mode = 2;
    t.sprite = 76;
    t.pattern = 38;
    t.count = 32;
    t.angle = static_cast<std::uint8_t>(ring.next16());
    t.speed = 112;
    sorlane_add(bullets, ctx, ring, false, false);
}

// One frame of the fight: the systems, the context and the callback the phase steps share.
struct SorlaneFrame {
    System& boss;
    caddel::Snapshot& s;
    const Context& ctx;
    bullet::System& bullets;
    gather::System& gathers;
    randring::SharedRandomRing& ring;
    const caddel::EventCallback& emit;

    // System::hit also raises the phase frame before any early return. So each phase step counts
    // its frames only through this call, and code run before it sees last frame's count.
    bool hit() { return boss.hit(ctx, emit); }
    void run_attack(Attack attack) { boss.pattern(attack, ctx, bullets, gathers, ring, emit); }
    void ring_with_sound(motion::Point growth, std::uint8_t angle_offset) {
        caddel::start_small_ring(s, {8, 8}, growth, angle_offset);
        caddel::sound(emit, 15);
    }

    void entrance();
    void pause();
    void attack_pair();
    void glide();
    void back_to_centre();
    void timed_attack();
    void last_attack();
    void finale();
    void phase_end();
};

void SorlaneFrame::entrance() {
    hit();
    s.hp = System::kFullHp;  // hits flash and sound but cost nothing
    // The count is raised by hit first, so the entrance ends on the frame it reaches 129.
    if (s.phase_frame <= 128) return;
    s.phase = 1;
    s.next_hp = kEntranceEndHp;
    s.phase_frame = 0;
    caddel::sound(emit, 13);
    s.entrance_mark = 15;
    s.shake_mode = 4;
}

void SorlaneFrame::pause() {
    hit();
    // Likewise the pause ends when its count reaches 64.
    if (s.phase_frame <= 63) return;
    s.phase = 2;
    s.pattern = 0;
    s.counter = 0;
    s.phase_frame = 0;
    // The first phase-2 step is an attack (pattern 0), not a glide, so any leftover horizontal
    // drift is stopped here.
    s.motion.velocity.x = 0;
}

void SorlaneFrame::attack_pair() {
    // Each attack phase owns a pair of attack indices: phase 2 gets 0 and 1, phase 3 gets 2 and 3,
    // phase 4 gets 4 and 5, phase 5 gets 6 and 7.
    const auto first = static_cast<std::uint8_t>(2 * s.phase - 4);
    switch (s.pattern) {
    case 0:
        run_attack(static_cast<Attack>(first));
        break;
    case 1:
        run_attack(static_cast<Attack>(first + 1));
        break;
    case kGlide:
        glide();
        break;
    default:
        break;
    }
    // `counter` counts finished glides. From the 18th on, a ring volley fires every 8th frame
    // except while gliding. At 22 the phase ends by time.
    if (s.counter >= 18) {
        if (s.pattern != kGlide && (ctx.base.frame & 7) == 0) sorlane_ring_volley(bullets, ctx, ring);
        if (s.counter >= 22) {
            phase_end();  // by time: no hit step, no items
            return;
        }
    }
    // The hit step runs after the pattern step. A drop to `next_hp` or below ends the phase with
    // 100-point popups.
    if (hit()) {
        caddel::award_popups(s, 100, ring, emit);
        phase_end();
    }
}

// Phase 2 alternates attack, glide to a random x, attack, glide to the player's x; the later
// phases begin with a glide, so their attack follows the old count.
void SorlaneFrame::glide() {
    if (s.phase_frame == 1) {
        if ((s.counter & 1) != 0) {
            // Odd glides head for the player's x, kept within 512..5632.
            boss.snapshot.target_x = std::clamp<std::int16_t>(ctx.base.bullets.player.x, 512, 5632);
        } else {
            // Even glides pick a random x in 1024..5119.
            boss.snapshot.target_x = sw16(1024 + ring.next16_mod(4096));
        }
    }
    // wave_step reports the end on glide frame 64. Until then the glide keeps the pattern.
    if (!boss.wave_step()) return;
    const std::uint8_t old = s.counter++;
    s.phase_frame = 0;
    // Phase 2 starts attacking, so it runs: attack 0, glide to a random x, attack 1, glide to the
    // player, and repeats. Phase 3 starts gliding with counter 0: after the random-x glide, old =
    // 0 picks attack 0, then the player glide picks attack 1.
    s.pattern = static_cast<std::uint8_t>((s.phase == 2 ? s.counter : old) & 1);
}

void SorlaneFrame::back_to_centre() {
    hit();  // no end by damage: only the first frame stands still
    // wave_bounce reports true on frame 128. Phase 7 starts its count at 32, so with the check
    // before hit its time limit fires on its 1469th frame.
    if (!boss.wave_bounce()) return;
    s.phase = 7;
    s.phase_frame = 32;
}

void SorlaneFrame::timed_attack() {
    run_attack(Attack::random_rings);
    // The time check runs before hit, so on the deciding frame damage is not tested.
    if (s.phase_frame > 1499) {
        phase_end();
        return;
    }
    // Phase 7 keeps the `next_hp` of 3000 set when phase 5 ended, because phase 6 changes neither
    // hp nor threshold.
    if (hit()) {
        caddel::award_popups(s, 100, ring, emit);
        phase_end();
    }
}

void SorlaneFrame::last_attack() {
    // Spirals fill the first 3001 counted frames of phase 8 and rain fills the rest.
    run_attack(s.phase_frame <= 3000 ? Attack::spirals : Attack::rain);
    const bool beaten = hit();
    // The phase ends on a beating hit, or once the count passes 4999 even without one.
    if (!beaten && s.phase_frame <= 4999) return;
    ring_with_sound({176, 176}, 32);
    s.phase = 9;
    s.counter = s.phase_frame <= 4999 ? 1 : 0;  // the quick-kill flag: the time limit wins a tie
    s.phase_frame = 0;
    s.pattern = 0;
    s.tone = 100;
    s.palette_dirty = 1;
}

void SorlaneFrame::finale() {
    if (caddel::defeat_prelude(s, bullets, {208, 112}, 200, ring, emit)) s.palette_dirty = 1;
}

void SorlaneFrame::phase_end() {
    // The ending phase is kept because the phase number is raised before the threshold switch.
    const std::uint8_t ending = s.phase;
    motion::Point growth{208, 112};
    // Phase 2 grows its ring 176 by 176, phase 7 grows it 112 by 208, and the rest grow it 208 by
    // 112.
    if (ending == 2) growth = {176, 176};
    if (ending == 7) growth = {112, 208};
    ring_with_sound(growth, 0);
    caddel::drop_phase_items(s, ctx.base, bullets, ring, emit);
    s.phase = static_cast<std::uint8_t>(ending + 1);
    s.reward_flag = 1;
    s.phase_frame = 0;
    s.counter = 0;
    s.hp = s.next_hp;  // damage never carries over
    // The thresholds set are those of the phase being entered: 2→3 gives 12700, 3→4 gives 8900,
    // 4→5 gives 5500, 5→6 gives 3000, and 7→8 gives 0.
    switch (ending) {
    case 2:
        s.next_hp = 12700;
        break;
    case 3:
        s.next_hp = 8900;
        break;
    case 4:
        s.next_hp = 5500;
        break;
    case 5:
        s.next_hp = 3000;
        break;
    default:
        s.next_hp = 0;
        break;
    }
    // Each phase entered here begins with a glide.
    s.pattern = kGlide;
    // Phase 8's spirals start their side streams 16 * 16 = 256 subpixels out.
    if (ending == 7) s.pattern_count = 16;
}

// The attacks' steps on the shared templates. Even and odd frames are those of the context.
struct SorlaneAttack {
    System& boss;
    caddel::Snapshot& s;
    const Context& ctx;
    bullet::System& bullets;
    gather::System& gathers;
    randring::SharedRandomRing& ring;
    const caddel::EventCallback& emit;

    // update resets the template's origin and spawn mode at the start of each frame. So an attack
    // that changes them affects only the rest of that frame.
    enemy::BulletTemplate& t() { return bullets.bullet_template; }
    void add(bool special, bool keep_speed) { sorlane_add(bullets, ctx, ring, special, keep_speed); }
    void tune() { bullet::tune(bullets.bullet_template, ctx.base.bullets.difficulty, ctx.base.bullets.play_rank); }
    std::uint8_t random_angle() { return static_cast<std::uint8_t>(ring.next16()); }
    std::uint8_t random_speed(int base, std::uint16_t mask) {
        // The mask gives the random part: base 8 with mask 63 yields 8..71.
        return static_cast<std::uint8_t>(base + ring.next16_and(mask));
    }
    // A random point near the boss, x drawn first, y within `rise` above to 512 - `rise` below.
    motion::Point near_boss(int rise = 416) {
        // Offsets run -512..+511 in x and -rise..511 - rise in y.
        const std::int16_t x = sw16(s.motion.current.x - 512 + ring.next16_mod(1024));
        const std::int16_t y = sw16(s.motion.current.y - rise + ring.next16_mod(512));
        return {x, y};
    }
    bool odd() const { return (ctx.base.frame & 1) != 0; }
    bool every(unsigned frames) const { return ctx.base.frame % frames == 0; }
    // The aim is taken from the template's current origin, so it depends on whether this frame's
    // step has already moved it.
    std::uint8_t aim() const { return motion::angle_to(bullets.bullet_template.origin, ctx.base.bullets.player); }

    void ring_burst(std::uint8_t stage);
    void fan_pairs(std::uint8_t stage);
    void side_specials(std::uint8_t stage);
    void turning_specials(std::uint8_t stage);
    void stacks(std::uint8_t stage);
    void widening_fan(std::uint8_t stage);
    void closing_pairs(std::uint8_t stage);
    void place_columns();
    void columns(std::uint8_t stage);
    void random_rings();
    void spirals();
    void rain();
};

void SorlaneAttack::ring_burst(std::uint8_t stage) {
    // It fires a single 90-bullet burst, on the one set-up frame.
    if (stage != kSetUp) return;
    t().spawn_mode = 5;
    t().sprite = 62;
    t().pattern = 38;
    t().speed = 70;
    t().count = 90;
    t().angle = random_angle();
    add(false, false);
    caddel::sound(emit, 9);
}

void SorlaneAttack::fan_pairs(std::uint8_t stage) {
    if (stage == kSetUp) {
        t().pattern = 45;
        t().spread = 8;
        // `pattern_count` carries the fan's angle between frames. It starts a quarter turn before
        // the aim and steps by 7 each even firing frame.
        s.pattern_count = static_cast<std::uint8_t>(aim() - 64);
    } else if (stage == kFiring && !odd()) {
        t().speed = random_speed(8, 63);
        t().count = static_cast<std::uint8_t>(5 + ring.next16_and(3));
        t().angle = s.pattern_count;
        add(false, false);
        // 128 - a mirrors the angle about the vertical: 0x30 becomes 0x50.
        t().angle = static_cast<std::uint8_t>(128 - s.pattern_count);
        add(false, false);
        s.pattern_count = static_cast<std::uint8_t>(s.pattern_count + 7);
        caddel::sound(emit, 9);
    }
}

void SorlaneAttack::side_specials(std::uint8_t stage) {
    if (stage == kSetUp) {
        t().special = 134;
        bullets.special_count = 4;
    } else if (stage == kFiring && odd()) {
        t().spawn_mode = 2;
        t().sprite = 59;
        t().pattern = 0;
        t().speed = random_speed(42, 63);
        t().origin = near_boss(512);
        // 160 is 128 - 224 taken mod 256, so the two specials are mirror images.
        t().angle = 224;
        add(true, false);
        t().speed = random_speed(42, 63);
        t().angle = 160;
        add(true, false);
        caddel::sound(emit, 9);
        // This can only hold on odd frames, where frame & 15 is 1. The 32-bullet ring then reuses
        // the near-boss origin just drawn.
        if ((ctx.base.frame & 15) == 1) {
            t().sprite = 76;
            t().pattern = 44;
            t().speed = 80;
            t().count = 32;
            add(false, false);
        }
    }
}

void SorlaneAttack::turning_specials(std::uint8_t stage) {
    if (stage == kSetUp) {
        bullets.special_count = 1;
        return;
    }
    if (stage != kFiring) return;
    if (odd()) {
        t().spawn_mode = 2;
        t().sprite = 58;
        t().special = 129;
        t().pattern = 0;
        t().speed = random_speed(16, 63);
        t().origin = near_boss();
        t().speed = random_speed(16, 63);  // drawn again; this one flies
        t().angle = 128;
        // The turn is set before each add: 192 for the bullet at angle 128 and 64 for the one at
        // angle 0.
        bullets.special_turn = 192;
        add(true, false);
        t().angle = 0;
        bullets.special_turn = 64;
        add(true, false);
        caddel::sound(emit, 9);
    }
    if (every(4)) {
        // A closing circle along the top that releases a ring.
        gather::Template& g = gathers.gather_template;
        g.colour = 14;
        g.radius = 1024;
        g.dots = 8;
        // Frames that are multiples of 4 are even, so the odd-frame origin never applies here. The
        // centre's y is the per-frame origin's.
        g.centre.y = t().origin.y;
        t().spawn_mode = 1;
        // The centre's x is random in 512..5631.
        g.centre.x = sw16(512 + ring.next16_mod(5120));
        t().pattern = 44;
        t().speed = 64;
        t().count = 16;
        gathers.add(g, bullets.bullet_template, false);
    }
}

void SorlaneAttack::stacks(std::uint8_t stage) {
    switch (stage) {
    case kIdle:
        t().sprite = 62;
        t().special = 255;
        t().pattern = 46;
        t().angle = 0;
        t().count = 2;
        t().spread = 16;
        break;
    case kCharging:
        // Charging covers phase frames 9..79, so stacks fire at 24, 40, 56 and 72. Each stack has
        // four bullets at speeds 16, 36, 56 and 76. Counts go 2, 4, 6, 8 while spreads go 16, 14,
        // 12, 10.
        if ((s.phase_frame & 15) != 8) break;
        t().spawn_mode = 4;
        t().speed = 16;
        for (int i = 0; i < 4; ++i) {
            add(true, true);
            t().speed = static_cast<std::uint8_t>(t().speed + 20);
        }
        caddel::sound(emit, 15);
        t().count = static_cast<std::uint8_t>(t().count + 2);
        t().spread = static_cast<std::uint8_t>(t().spread - 2);
        break;
    case kSetUp:
        t().spread = 10;
        t().sprite = 57;
        t().pattern = 48;
        t().angle = 0;
        t().speed = 32;
        t().count = 8;
        break;
    case kFiring:
        // It fires every fourth phase frame of the firing span 81..143.
        if ((s.phase_frame & 3) != 0) break;
        t().spawn_mode = 4;
        add(false, false);
        caddel::sound(emit, 15);
        break;
    default:
        break;
    }
}

void SorlaneAttack::widening_fan(std::uint8_t stage) {
    if (stage == kSetUp) {
        t().pattern = 45;
        t().speed = 80;
        t().count = 1;
        t().spread = 6;
        t().angle = aim();
    } else if (stage == kFiring && every(4)) {
        add(false, false);
        // The fan widens by one bullet for each shot.
        t().count = static_cast<std::uint8_t>(t().count + 1);
        caddel::sound(emit, 9);
    }
}

void SorlaneAttack::closing_pairs(std::uint8_t stage) {
    if (stage == kSetUp) {
        t().sprite = 76;
        t().spread = 11;
        t().pattern = 45;
        t().angle = 0;
        t().speed = 90;
        t().count = 5;
    } else if (stage == kFiring && !odd()) {
        t().spawn_mode = 2;
        add(false, false);
        t().angle = static_cast<std::uint8_t>(128 - t().angle);
        add(false, false);
        t().angle = static_cast<std::uint8_t>(120 - t().angle);  // the pair turns by -8 each time
        caddel::sound(emit, 3);
    }
}

// Evenly spread columns, or one random column in each 384-subpixel band.
void SorlaneAttack::place_columns() {
    // One random bit picks the layout for all columns.
    const bool spread = ring.next16_and(1) == 0;
    for (std::size_t i = 0; i < boss.snapshot.columns.size(); ++i) {
        const int band = 384 * static_cast<int>(i);
        // Example for column 2: evenly spread gives 192 + 768 = 960, while random gives 864..1055.
        const int x = spread ? 192 + band : band + 96 + ring.next16_mod(192);
        boss.snapshot.columns[i].position = {sw16(x), 0};
    }
}

void SorlaneAttack::columns(std::uint8_t stage) {
    if (stage == kCharging) {
        t().spread = 24;
        t().spawn_mode = 2;
        t().sprite = 52;
        t().pattern = 45;
        t().angle = 192;
        t().speed = 127;
        t().count = 5;
        tune();
        add(false, false);
        caddel::sound(emit, 3);
        // `pattern_count` holds the angle of the later 12-bullet rings. It starts 48 before the
        // aim and turns by 12 each ring.
        s.pattern_count = static_cast<std::uint8_t>(aim() - 48);
    } else if (stage == kSetUp) {
        laser::Slot& slot = boss.snapshot.laser.slots[0];
        // The laser starts at the template origin's x and the boss's own y.
        slot.origin = {t().origin.x, s.motion.current.y};
        slot.charge_frames = 32;
        slot.hold_frames = 48;
        slot.colour = 8;
        slot.max_width = 64;
        slot.step = 6;
        boss.snapshot.laser.add([this](std::uint16_t n) { caddel::sound(emit, n); });
    } else if (stage == kFiring && every(4)) {
        if (every(8)) {
            t().spawn_mode = 1;
            t().speed = 32;
            t().count = 12;
            t().angle = s.pattern_count;
            t().pattern = 47;
            t().spread = 8;
            s.pattern_count = static_cast<std::uint8_t>(s.pattern_count + 12);
            add(false, false);
        }
        t().spawn_mode = 2;
        t().sprite = 52;
        t().speed = 128;
        // Each column fires one bullet from the top edge (y 0) at angle 64, keeping its speed.
        t().origin.y = 0;
        t().pattern = 0;
        t().angle = 64;
        for (const Column& column : boss.snapshot.columns) {
            t().origin.x = column.position.x;
            add(false, true);
        }
        caddel::sound(emit, 3);
    }
}

void SorlaneAttack::random_rings() {
    // The pose is set on every frame, not just the firing ones.
    s.sprite = 128;
    if (!every(8)) return;
    t().angle = random_angle();
    t().origin = near_boss();
    t().spawn_mode = 2;
    t().sprite = 76;
    t().pattern = 38;
    t().count = 16;
    t().speed = random_speed(16, 63);
    add(false, false);
    caddel::sound(emit, 3);
}

void SorlaneAttack::spirals() {
    const std::uint16_t frame = ctx.base.frame;
    if (!every(4)) {
        s.sprite = 130;
        return;
    }
    s.sprite = 134;
    t().pattern = 45;
    t().speed = 56;
    t().count = 8;
    t().spread = 9;
    // The angle advances 2 a frame and is negated while bit 8 of the frame is set, so the spiral
    // reverses every 256 frames. Frame 260: 520 mod 256 is 8, negated to 248.
    auto angle = static_cast<std::uint8_t>(2 * frame);
    if ((frame & 0x100) != 0) angle = static_cast<std::uint8_t>(-angle);
    t().angle = angle;
    add(false, false);
    t().angle = static_cast<std::uint8_t>(t().angle + 128);
    add(false, false);
    // The side streams, mirrored about the boss.
    t().speed = 32;
    t().count = 3;
    t().spawn_mode = 5;
    t().sprite = 57;
    t().spread = 1;
    t().origin.y = sw16(s.motion.current.y - 416 + ring.next16_mod(512));
    // The side offset is 16 * pattern_count: 256 up to 2816 subpixels, growing 256 per volley and
    // wrapping from 176 back to 16.
    t().origin.x = sw16(s.motion.current.x + 16 * s.pattern_count);
    t().angle = s.last_pattern;
    add(false, false);
    t().origin.x = sw16(s.motion.current.x - 16 * s.pattern_count);
    t().angle = static_cast<std::uint8_t>(-s.last_pattern);
    add(false, false);
    s.pattern_count = static_cast<std::uint8_t>(s.pattern_count + 16);
    if (s.pattern_count > 176) s.pattern_count = 16;
    s.last_pattern = static_cast<std::uint8_t>(s.last_pattern + 11);
    caddel::sound(emit, 3);
}

void SorlaneAttack::rain() {
    s.sprite = odd() ? 134 : 130;
    if (!every(4)) return;
    // The spawn mode is randomly 0 or 1.
    t().spawn_mode = static_cast<std::uint8_t>(ring.next16_and(1));
    t().origin = near_boss();
    t().pattern = 38;
    t().count = 32;
    t().angle = random_angle();
    t().speed = 100;
    add(false, false);
    caddel::sound(emit, 3);
}

}  // namespace

Snapshot prepare_after_dialog(Snapshot base) {
    caddel::Snapshot& s = base.head;
    stage5::start_boss(s, {kCentreX, 1536}, {384, 768});
    s.params[0] = 1;
    s.exploded = 0;
    return base;
}

void System::update(const Context& ctx, bullet::System& bullets, gather::System& gathers,
                    randring::SharedRandomRing& ring, const caddel::EventCallback& emit) {
    caddel::Snapshot& s = snapshot.head;
    // While bombing the guard stays full, and it counts down once bombing stops.
    if (ctx.bombing != 0) {
        snapshot.guard = kGuardFrames;
    } else if (snapshot.guard != 0) {
        --snapshot.guard;
    }
    bullets.bullet_template.origin = sorlane_origin(s);
    bullets.bullet_template.spawn_mode = 1;
    if (s.phase == 254) {
        // Phase 254 runs the framework's defeat. Any phase above 9, 255 included, throws.
        caddel::update_defeat(s, ctx.base, emit);
        return;
    }
    if (s.phase > 9) throw std::logic_error("Sorlane requires Extra post-dialog owner");

    SorlaneFrame frame{*this, s, ctx, bullets, gathers, ring, emit};
    switch (s.phase) {
    case 0:
        frame.entrance();
        break;
    case 1:
        frame.pause();
        break;
    case 6:
        frame.back_to_centre();
        break;
    case 7:
        frame.timed_attack();
        break;
    case 8:
        frame.last_attack();
        break;
    case 9:
        frame.finale();
        break;
    default:
        frame.attack_pair();
        break;
    }
    // The homing target follows the boss except during a glide or bounce.
    if (snapshot.wave == 0) s.homing_target = s.motion.current;
    // Lasers advance every frame after the phase step, whatever the phase.
    snapshot.laser.update(ctx.base.bullets.player, [&emit](std::uint16_t n) { caddel::sound(emit, n); });
    caddel::send(emit, caddel::Event{caddel::kHpBar, {}, static_cast<std::uint16_t>(s.hp),
                                     static_cast<std::uint16_t>(kFullHp)});
}

bool System::hit(const Context& ctx, const caddel::EventCallback& emit) {
    caddel::Snapshot& s = snapshot.head;
    s.phase_frame = sw16(s.phase_frame + 1);
    // A glide or bounce (`wave` nonzero) takes no damage, but still counts frames.
    if (snapshot.wave != 0) return false;
    if (snapshot.guard != 0) {
        // Under the guard, hits use the guard box with the entrance step and never end a phase.
        caddel::entrance_hit_step(s, ctx.base, kGuardBox, emit);
        return false;
    }
    // A zero sprite takes no hits.
    if (s.sprite == 0) return false;
    caddel::hit_step(s, ctx.base, emit);
    return s.hp <= s.next_hp;
}

void System::gather_intro(bullet::System& bullets, gather::System& gathers, const caddel::EventCallback& emit) {
    caddel::Snapshot& s = snapshot.head;
    // The gathering runs 48 frames behind the phase count.
    caddel::gathering(s, s.phase_frame - 48, sorlane_origin(s), 15, 9, bullets, gathers, emit);
}

std::uint8_t System::phase_state(const Context& ctx, bullet::System& bullets, gather::System& gathers,
                                 const caddel::EventCallback& emit) {
    caddel::Snapshot& s = snapshot.head;
    gather_intro(bullets, gathers, emit);
    const int f = s.phase_frame;
    // Schedule by phase frame: 0..8 idle, with the pose set at 8. Then 9..79 charging, 80 set-up,
    // 81..143 firing, and 144 on done. While the pose stays below 32 the attack remains idle.
    if (f <= 7) return kIdle;
    if (f == 8) {
        s.sprite = 130;
        return kIdle;
    }
    if (s.sprite < 32) return kIdle;
    if (f <= 79) {
        if (f == 32) caddel::sound(emit, 8);
        s.sprite = (ctx.base.frame & 1) != 0 ? 134 : 130;
        return kCharging;
    }
    if (f == 80) {
        s.sprite = 132;
        return kSetUp;
    }
    if (f <= 143) return kFiring;
    s.sprite = 132;
    return kDone;
}

void System::pattern(Attack attack, const Context& ctx, bullet::System& bullets, gather::System& gathers,
                     randring::SharedRandomRing& ring, const caddel::EventCallback& emit) {
    caddel::Snapshot& s = snapshot.head;
    SorlaneAttack frame{*this, s, ctx, bullets, gathers, ring, emit};
    // Attacks beyond ring_volley run only the schedule.
    if (attack > Attack::ring_volley) {
        phase_state(ctx, bullets, gathers, emit);  // the schedule alone: it fires nothing, never ends
        return;
    }
    // This range skips the schedule and never ends by itself. The phase step ends it. The default
    // branch fires the ring volley every 8th frame.
    if (attack >= Attack::random_rings) {
        switch (attack) {
        case Attack::random_rings:
            frame.random_rings();
            break;
        case Attack::spirals:
            frame.spirals();
            break;
        case Attack::rain:
            frame.rain();
            break;
        default:
            if (frame.every(8)) sorlane_ring_volley(bullets, ctx, ring);
            break;
        }
        return;
    }
    // Columns are placed when the pattern's count is 1, before the schedule runs.
    if (attack == Attack::columns && s.phase_frame == 1) frame.place_columns();
    const std::uint8_t stage = phase_state(ctx, bullets, gathers, emit);
    switch (attack) {
    case Attack::ring_burst:
        frame.ring_burst(stage);
        break;
    case Attack::fan_pairs:
        frame.fan_pairs(stage);
        break;
    case Attack::side_specials:
        frame.side_specials(stage);
        break;
    case Attack::turning_specials:
        frame.turning_specials(stage);
        break;
    case Attack::stacks:
        frame.stacks(stage);
        break;
    case Attack::widening_fan:
        frame.widening_fan(stage);
        break;
    case Attack::closing_pairs:
        frame.closing_pairs(stage);
        break;
    default:
        frame.columns(stage);
        break;
    }
    // A finished attack hands over to a glide and restarts the count.
    if (stage == kDone) {
        s.pattern = kGlide;
        s.phase_frame = 0;
    }
}

bool System::wave_step() {
    caddel::Snapshot& s = snapshot.head;
    const int f = s.phase_frame;
    motion::Motion& m = s.motion;
    // On frame 1 the speed becomes 1/64 of the distance: from 3072 to 1024 that is -2048 / 64 =
    // -32 a frame.
    if (f == 1) m.velocity.x = static_cast<std::int16_t>(sw16(snapshot.target_x - m.current.x) / 64);
    m.current.x = sw16(m.current.x + m.velocity.x);
    // The wave rises by 2 through frame 32 and falls after. It is forced to 0 at frame 64, which
    // ends the glide and makes the boss hittable again.
    snapshot.wave = static_cast<std::uint8_t>(f <= 32 ? snapshot.wave + 2 : snapshot.wave - 2);
    if (f != 64) return false;
    snapshot.wave = 0;
    return true;
}

bool System::wave_bounce() {
    caddel::Snapshot& s = snapshot.head;
    const int f = s.phase_frame;
    motion::Motion& m = s.motion;
    const auto move = [&m] { m.current.x = sw16(m.current.x + m.velocity.x); };
    if (f == 1) {
        // The boss heads for the centre at 32 a frame. Moving left stops at 3087 or below, moving
        // right stops past 3072. Frame 128 then snaps it to 3072.
        if (m.current.x < kCentreX) {
            m.velocity.x = 32;
            move();
        } else {
            m.velocity.x = -32;
            if (m.current.x > kCentreX + 15) move();
        }
    } else if (m.velocity.x < 0) {
        if (m.current.x > kCentreX + 15) move();
    } else if (m.velocity.x > 0) {
        if (m.current.x <= kCentreX) move();
    }
    // The bounce's wave rises by 1 through frame 64 and falls after, reaching 0 at frame 128.
    snapshot.wave = static_cast<std::uint8_t>(f <= 64 ? snapshot.wave + 1 : snapshot.wave - 1);
    if (f != 128) return false;
    m.current.x = kCentreX;
    snapshot.wave = 0;
    return true;
}

void System::prepare_render(std::uint16_t frame, std::uint8_t mode) {
    sorlane_render::prepare_into(snapshot, frame, mode, draws);
}

}  // namespace vesk::portable::sorlane
