// The stage-5 boss's frame: its phases, teleports and attacks.

#include "bosses/ilvane5.hpp"

#include <algorithm>
#include <stdexcept>

namespace vesk::portable::ilvane5 {

namespace {

// Every sum on positions, frame counters and HP thresholds here passes through this before it is
// stored in a 16-bit field.
std::int16_t wrap16(int value) { return motion::wrap(value); }

// Phase 2's threshold; pair_end, centre_attack and laser_phase derive every later one from it:
// 7900, 7100, 6000, 5200, 4100, 3300, 2100, 900, 0.
constexpr std::int16_t kPhase2EndHp = 7900;
// Target of the fixed teleports; positions are in sixteenths of a pixel (prepare_render shifts
// them right by 4), so this is pixel (192, 80).
constexpr motion::Point kCentre{3072, 1280};
constexpr std::int16_t kLift = 256;  // the boss rises by this much while it teleports

// One frame of the fight: the systems, the context and the callback the phase steps share.
struct FightFrame {
    // References only: update builds one FightFrame per frame on its stack, so it must not outlive
    // that call.
    System& boss;
    caddel::Snapshot& s;
    const caddel::Context& ctx;
    bullet::System& bullets;
    gather::System& gathers;
    laser::System& lasers;
    randring::SharedRandomRing& ring;
    const caddel::EventCallback& emit;

    // Advances phase_frame before the damage test, so a phase's checks after this call see the new
    // frame number.
    void hit_step() {
        s.phase_frame = wrap16(s.phase_frame + 1);
        caddel::hit_step(s, ctx, emit);
    }
    // The same advance, through caddel::entrance_hit_step with the boss's own hit box; the phases
    // the header lists as unhurt use this one.
    void unhurt_hit_step() {
        s.phase_frame = wrap16(s.phase_frame + 1);
        caddel::entrance_hit_step(s, ctx, s.hit_box, emit);
    }
    void set_background(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        s.background = {r, g, b};
        s.palette_dirty = 1;
    }
    void ring_with_sound(motion::Point growth, std::uint8_t angle_offset) {
        caddel::start_small_ring(s, {8, 8}, growth, angle_offset);
        caddel::sound(emit, 15);
    }
    // Only raises the timer to 20; a longer clear already running is never shortened.
    void clear_bullets() { bullets.clear_timer = std::max<std::uint8_t>(bullets.clear_timer, 20); }
    // 15 popups and five items.
    void rewards() {
        caddel::award_popups(s, 15, ring, emit);
        caddel::drop_phase_items(s, ctx, bullets, ring, emit);
    }
    // System::pattern picks the attack's step by the current phase_frame, so calling this before
    // or after a hit step changes which frame the attack sees.
    void run_attack(Attack attack) { boss.pattern(attack, ctx, bullets, gathers, lasers, ring, emit); }

    void entrance();
    void settle();
    void attack_pair();
    void pair_end();
    void teleport();
    void centre_attack();
    void laser_phase();
    void last_attack();
    void finale();
};

void FightFrame::entrance() {
    // First entrance frame only: clears the 60000 the game state put in std_callback_frame.
    if (s.phase_frame == 0) {
        boss.entrance_started = 1;
        boss.std_callback_frame = 0;
    }
    unhurt_hit_step();
    // phase_frame reaches 129 on the 129th call, which ends the entrance.
    if (s.phase_frame > 128) {
        s.phase = 1;
        s.phase_frame = 0;
        caddel::sound(emit, 13);
        boss.move_state = kIdle;
        s.entrance_mark = 15;
        s.shake_mode = 5;
    }
}

void FightFrame::settle() {
    unhurt_hit_step();
    // Grey background at frame 32, the frame at which backdrop() switches phase 1 from mode 3 to
    // mode 4.
    if (s.phase_frame == 32) set_background(0x40, 0x40, 0x40);
    if (s.phase_frame > 63) {
        s.phase = 2;
        s.motion.velocity.x = 0;
        s.phase_frame = 0;
        s.counter = 0;
        s.pattern = 0;
        // HP refilled to 9000 for the fight proper, with 7900 as phase 2's threshold.
        s.hp = System::kFullHp;
        s.next_hp = kPhase2EndHp;
        // The same y shift move applies when a teleport ends.
        s.motion.current.y = wrap16(s.motion.current.y - kLift);
    }
}

void FightFrame::attack_pair() {
    // Patterns 0 and 1 are the attacks; rings and fans switch to kTeleport themselves (frames 170
    // and 128), move switches to kChoose when the boss has grown back, and kChoose picks the next
    // attack.
    switch (s.pattern) {
    case 0:
        run_attack(Attack::rings);
        break;
    case 1:
        run_attack(Attack::fans);
        break;
    case kChoose:
        s.phase_frame = 0;
        ++s.counter;
        // After the opening rings, counter 1, 2 and 3 give fans, rings, fans; counter 4 is caught
        // below and ends the pair.
        s.pattern = s.counter & 1;
        break;
    case kTeleport:
        boss.move(0, ring);
        break;
    default:
        break;
    }
    // While move is mid-teleport only the frame counter advances and no hit step runs, so no
    // damage is taken.
    if (boss.move_state != kIdle) {
        s.phase_frame = wrap16(s.phase_frame + 1);
        return;
    }
    if (s.counter <= 3) {
        hit_step();
        // Damage past the threshold ends the pair early with rewards; the end at counter 4 pays
        // none.
        if (s.hp <= s.next_hp) {
            rewards();
            pair_end();
        }
        return;
    }
    pair_end();  // the fourth choice: the pair has run its course
}

void FightFrame::pair_end() {
    clear_bullets();
    ring_with_sound({176, 176}, 0);
    // Damage beyond the threshold is discarded.
    s.hp = s.next_hp;
    // Post-increment: `ending` is the phase being left. Only phases 2, 5 and 8 lower the threshold
    // by 800 (7900 to 7100, 6000 to 5200, 4100 to 3300); after 11 and 14 it stays at 2100 or 900,
    // which the following laser phase then sets as hp.
    const std::uint8_t ending = s.phase++;
    if (ending <= 10) s.next_hp = wrap16(s.next_hp - 800);
}

void FightFrame::teleport() {
    // Counts the frame before move reads it; move(1) always goes to kCentre. Counter, pattern and
    // frame are reset only once the boss has grown back.
    s.phase_frame = wrap16(s.phase_frame + 1);
    if (boss.move(1, ring)) {
        ++s.phase;
        s.phase_frame = 0;
        s.counter = 0;
        s.pattern = 0;
    }
}

void FightFrame::centre_attack() {
    // The attack runs before hit_step, so it sees the frame number the previous call left,
    // starting from 0.
    run_attack(Attack::centre);
    // Hurt until frame 499; once phase_frame has passed it the phase ends by time and skips the
    // rewards.
    if (s.phase_frame <= 499) {
        hit_step();
        if (s.hp > s.next_hp) return;
        rewards();
    }
    clear_bullets();
    ring_with_sound({176, 176}, 32);
    s.counter = 0;
    s.phase_frame = 0;
    ++s.phase;
    s.pattern = 0;
    s.hp = s.next_hp;
    // phase is already raised here: 4 and 7 become 5 and 8 and lower the threshold by 1100 (7100
    // to 6000, 5200 to 4100); 10 becomes 11 and lowers it by 1200 (3300 to 2100).
    s.next_hp = wrap16(s.next_hp - (s.phase < 10 ? 1100 : 1200));
}

void FightFrame::laser_phase() {
    run_attack(Attack::laser);
    unhurt_hit_step();
    // Unhurt, so the phase ends only by time, once phase_frame has passed 287.
    if (s.phase_frame <= 287) return;
    ring_with_sound({112, 208}, 0);
    clear_bullets();
    s.hp = s.next_hp;
    ++s.phase;
    // Leaving 16: the last attack goes down to 0 HP on a red background; leaving 13 lowers 2100 to
    // 900.
    if (s.phase == 17) {
        set_background(0x80, 0x40, 0x40);
        s.next_hp = 0;
    } else {
        s.next_hp = wrap16(s.next_hp - 1200);
    }
    s.counter = 0;
    s.phase_frame = 0;
    s.pattern = 0;
    // The tone goes back to 100; glow itself is set to 100 again at frame 48 of the next laser
    // attack.
    s.tone = 100;
    s.palette_dirty = 1;
}

void FightFrame::last_attack() {
    run_attack(Attack::last);
    hit_step();
    // Ends on the kill or once phase_frame has passed 999, whichever comes first.
    if (s.hp > s.next_hp && s.phase_frame <= 999) return;
    ring_with_sound({176, 176}, 32);
    s.phase = System::kLastPhase;
    // counter carries the flag into finale, which hands it to bullets.bonus_timer.
    s.counter = s.phase_frame <= 999 ? 1 : 0;  // the quick-kill flag
    s.phase_frame = 0;
    s.pattern = 0;
    s.tone = 100;
    s.palette_dirty = 1;
}

void FightFrame::finale() {
    // Phase 18 only: update sends higher phases to caddel::update_defeat.
    s.phase_frame = wrap16(s.phase_frame + 1);
    if (s.phase_frame == 16) ring_with_sound({112, 208}, 0);
    if (s.phase_frame != 32) return;
    caddel::start_big_ring(s, {8, 8}, {176, 176}, 224);
    caddel::sound(emit, 15);
    // 254 sends every later frame to caddel::update_defeat through update's first check.
    s.phase = 254;
    // The quick-kill flag: 1 also pays the 60 popups, 0 pays nothing.
    bullets.bonus_timer = s.counter;
    if (s.counter != 0) caddel::award_popups(s, 60, ring, emit);
    s.sprite = 4;
    s.phase_frame = 0;
    caddel::sound(emit, 12);
    set_background(0, 0, 0);
    s.bullet_mode = 255;
}

// The attacks' steps on the shared templates.
struct AttackFrame {
    // The same shared references as FightFrame, built by System::pattern for one call.
    System& boss;
    caddel::Snapshot& s;
    const caddel::Context& ctx;
    bullet::System& bullets;
    gather::System& gathers;
    laser::System& lasers;
    randring::SharedRandomRing& ring;
    const caddel::EventCallback& emit;

    // The templates each add reads; a field an attack does not set keeps whatever an earlier
    // attack left there.
    enemy::BulletTemplate& t() { return bullets.bullet_template; }
    gather::Template& g() { return gathers.gather_template; }

    // A bullet add that hands a player hit on to the laser pool.
    void add(bool special, bool keep_speed) {
        const bool remembered = bullets.player_hit;
        bullets.player_hit = false;
        bullets.add(bullets.bullet_template, ctx.bullets, ring, special, keep_speed, {});
        const bool hit = bullets.player_hit;
        if (hit) lasers.player_hit = 1;
        bullets.player_hit = remembered || hit;
    }
    // Called after speed and count are set and before the add, each time they change.
    void tune() { bullet::tune(bullets.bullet_template, ctx.bullets.difficulty, ctx.bullets.play_rank); }
    // A closing circle of dots that releases nothing.
    void gather_add() { gathers.add(gathers.gather_template, bullets.bullet_template, true); }
    // The circle effect at the template's origin.
    void circle_at_origin() {
        caddel::send(emit, caddel::Event{caddel::kCircle, t().origin, 0, 0});
        s.circle_colour = 15;
    }

    void centre(int f);
    void rings(int f);
    void fans(int f);
    void laser(int f);
    void last(int f);
};

void AttackFrame::centre(int f) {
    if (f == 1) {
        // Frames 1, 3 and 5 start three closing circles of 32 dots; the third keeps the colour 10
        // that the second set.
        g().centre = t().origin;
        g().radius = 4096;
        g().dots = 32;
        g().colour = 11;
        g().turn = 3;
        gather_add();
    } else if (f == 3) {
        g().colour = 10;
        gather_add();
    } else if (f == 5) {
        gather_add();
    } else if (f == 17) {
        circle_at_origin();
        t().speed = 32;
        t().count = 7;
        t().spawn_mode = 2;
        t().sprite = 59;
        t().special = 135;
        t().pattern = 45;
        t().spread = 8;
        tune();
        bullets.special_count = 1;
    }
    // Frames 32, 48, 64 and on: each volley takes a random angle from the low 8 bits of
    // ring.next16().
    if (f >= 32 && f % 16 == 0) {
        t().angle = static_cast<std::uint8_t>(ring.next16());
        add(true, false);
        caddel::sound(emit, 9);
    }
}

void AttackFrame::rings(int f) {
    if (f == 1) {
        t().pattern = 44;
        t().spawn_mode = 2;
        t().sprite = 59;
        t().spread = 6;
        t().special = 130;
        t().speed = 16;
        t().count = 8;
        bullets.special_count = 1;
    }
    // The angle is whatever the last attack left in the template.
    if (f % 16 == 15) {
        add(true, false);
        t().count = static_cast<std::uint8_t>(t().count + 3);
        caddel::sound(emit, 3);
    }
    // Hands over to the teleport; attack_pair's hit_step then counts this frame as 1.
    if (f == 170) {
        s.pattern = kTeleport;
        s.phase_frame = 0;
    }
}

void AttackFrame::fans(int f) {
    if (f == 1) {
        // Aimed once, so all sixteen fans share this angle.
        t().angle = motion::angle_to(t().origin, ctx.bullets.player);
        t().spawn_mode = 4;
        t().sprite = 57;
        t().pattern = 45;
        t().speed = 80;
        t().count = 5;
        t().spread = 66;
        tune();
    }
    // Frames 7, 15, ..., 127: sixteen fans, the spread falling from 62 on the first to 2 on the
    // last.
    if (f % 8 == 7) {
        t().spread = static_cast<std::uint8_t>(t().spread - 4);
        add(false, false);
        caddel::sound(emit, 3);
    }
    if (f == 128) {
        s.pattern = kTeleport;
        s.phase_frame = 0;
    }
}

void AttackFrame::laser(int f) {
    // turn is set to 3 here and negated on each circle frame, so the six circles started at 40,
    // 48, ..., 80 alternate direction, starting at -3.
    if (f == 16) g().turn = 3;
    const bool circle_frame = f >= 40 && f <= 84 && f % 8 == 0;
    if (f == 48) {
        t().angle = 0;
        caddel::sound(emit, 8);
        boss.glow = 100;
    }
    if (f >= 48 && f <= 80 && f % 8 == 0) circle_at_origin();
    if (circle_frame) {
        g().turn = static_cast<std::uint8_t>(-g().turn);
        g().colour = 9;
        g().centre = t().origin;
        g().radius = 4096;
        g().dots = 8;
        gather_add();
    } else if (f >= 42 && f <= 82 && f % 8 == 2) {
        g().colour = 8;
        gather_add();
    } else if (f >= 44 && f <= 84 && f % 8 == 4) {
        gather_add();
    }
    // Slot 0 of the laser pool: 32 frames of charge, 144 of hold, its width from the boss's
    // params[0].
    if (f == 96) {
        laser::Slot& slot = lasers.slots[0];
        slot.origin = t().origin;
        slot.charge_frames = 32;
        slot.hold_frames = 144;
        slot.colour = 8;
        slot.max_width = s.params[0];
        slot.step = 6;
        lasers.add([this](std::uint16_t n) { caddel::sound(emit, n); });
    }
    if (f < 128) return;
    bool volley = false;
    // Frames 128 to 160 raise glow by 2 a frame, from 100 to 166; afterwards it falls by 1 on odd
    // frames while above 100, and tone follows it.
    if (f <= 160) {
        boss.glow = static_cast<std::uint8_t>(boss.glow + 2);
        s.palette_dirty = 1;
        s.tone = boss.glow;
        volley = f == 128 || f == 160;
    } else {
        if (boss.glow > 100) {
            boss.glow = static_cast<std::uint8_t>(boss.glow - (f & 1));
            s.palette_dirty = 1;
            s.tone = boss.glow;
        }
        volley = f == 192 || f == 224 || f == 256;
    }
    // Five 32-bullet volleys at 128, 160, 192, 224 and 256, each turned 2 from the last; the whole
    // template is set again because the stream below rewrites it.
    if (volley) {
        t().pattern = 38;
        t().spawn_mode = 2;
        t().sprite = 76;
        t().speed = 72;
        t().count = 32;
        tune();
        add(false, false);
        t().angle = static_cast<std::uint8_t>(t().angle + 2);
        caddel::sound(emit, 9);
    }
    // From frame 192, a two-bullet burst on every frame whose frame_parity is non-zero.
    if (f >= 192 && ctx.bullets.frame_parity != 0) {
        t().pattern = 27;
        t().spawn_mode = 2;
        t().sprite = 55;
        t().speed = 32;
        t().count = 2;
        tune();
        add(false, false);
    }
}

void AttackFrame::last(int f) {
    if (f == 48) {
        circle_at_origin();
        s.angle = 16;
        s.pattern_count = 16;
        t().special = 255;
    }
    // From frame 64, every 8 frames. update resets the origin to the boss each frame, so the
    // offsets below never pile up: the four adds fire from x+512, x-512, x-512 and x+512.
    if (f < 64 || f % 8 != 0) return;
    t().spread = 1;
    t().speed = 40;
    t().count = 5;
    t().pattern = 45;
    t().spawn_mode = 4;
    t().sprite = 57;
    tune();
    t().origin.x = wrap16(t().origin.x + 512);
    // Each pair is mirrored by 128 minus its angle; s.angle steps by -16 and pattern_count by +9
    // per volley, so the two pairs turn at different rates.
    t().angle = s.angle;
    add(true, false);
    t().origin.x = wrap16(t().origin.x - 1024);
    t().angle = static_cast<std::uint8_t>(128 - s.angle);
    add(true, false);
    s.angle = static_cast<std::uint8_t>(s.angle - 16);
    t().speed = 24;
    t().count = 3;
    t().spawn_mode = 1;
    tune();
    t().angle = s.pattern_count;
    add(true, false);
    t().origin.x = wrap16(t().origin.x + 1024);
    t().angle = static_cast<std::uint8_t>(128 - s.pattern_count);
    add(true, false);
    s.pattern_count = static_cast<std::uint8_t>(s.pattern_count + 9);
    caddel::sound(emit, 3);
}

}  // namespace

void System::update(const caddel::Context& ctx, bullet::System& bullets, gather::System& gathers,
                    laser::System& lasers, randring::SharedRandomRing& ring, const caddel::EventCallback& emit) {
    caddel::Snapshot& s = snapshot;
    // Reset every frame before any attack runs, so an attack may shift the origin within its
    // frame.
    bullets.bullet_template.origin = {s.motion.current.x, wrap16(s.motion.current.y + 256)};
    // Phases 254 and 255 run caddel::update_defeat only; the laser update and the closing HP event
    // are skipped.
    if (s.phase > kLastPhase) {
        caddel::update_defeat(s, ctx, emit);
        return;
    }
    FightFrame frame{*this, s, ctx, bullets, gathers, lasers, ring, emit};
    switch (s.phase) {
    case 0:
        frame.entrance();
        break;
    case 1:
        frame.settle();
        break;
    case 2:
    case 5:
    case 8:
    case 11:
    case 14:
        frame.attack_pair();
        break;
    case 3:
    case 6:
    case 9:
    case 12:
    case 15:
        frame.teleport();
        break;
    case 4:
    case 7:
    case 10:
        frame.centre_attack();
        break;
    case 13:
    case 16:
        frame.laser_phase();
        break;
    case 17:
        frame.last_attack();
        break;
    default:
        frame.finale();
        break;
    }
    // The lasers move after the phase, so a laser started at frame 96 of attack 5 is first updated
    // in that same frame.
    lasers.update(ctx.bullets.player, [&emit](std::uint16_t n) { caddel::sound(emit, n); });
    caddel::end_frame(s, kFullHp, emit);
}

bool System::move(std::uint16_t fixed_target, randring::SharedRandomRing& ring) {
    caddel::Snapshot& s = snapshot;
    motion::Motion& m = s.motion;
    // Entering a teleport: damage is cleared and y shifts by kLift, undone when the boss grows
    // back.
    if (move_state == kIdle) {
        move_state = kShrinking;
        s.damage = 0;
        m.current.y = wrap16(m.current.y + kLift);
    }
    switch (move_state) {
    case kShrinking: {
        // Counted by the caller: shrinking ends once phase_frame has passed 31.
        if (s.phase_frame <= 31) return false;
        move_state = kMoving;
        s.phase_frame = 0;
        // Example: from x 3072 to 1000 the difference -2072 divides to -32, so after 64 frames the
        // boss stands at 1024; the remainder is never made up.
        motion::Point target = kCentre;
        if (fixed_target == 0) {
            // x is drawn before y, which fixes the order of the ring's values.
            target.x = wrap16(1024 + ring.next16_mod(4096));
            target.y = wrap16(1024 + ring.next16_mod(1024));
        }
        // 64 frames of flight, each difference taken as 16-bit and divided toward zero.
        m.velocity = {static_cast<std::int16_t>(wrap16(target.x - m.current.x) / 64),
                      static_cast<std::int16_t>(wrap16(target.y - m.current.y) / 64)};
        return false;
    }
    case kMoving:
        m.update();
        // 64 frames of flight counted from the reset above.
        if (s.phase_frame > 63) {
            move_state = kGrowing;
            s.phase_frame = 0;
        }
        return false;
    case kGrowing:
        // Grows back for 8 frames, then sets the pattern to kChoose; teleport() resets it to 0
        // after the fixed teleports.
        if (s.phase_frame <= 7) return false;
        move_state = kIdle;
        s.phase_frame = 0;
        s.pattern = kChoose;
        m.current.y = wrap16(m.current.y - kLift);
        return true;
    default:
        return false;
    }
}

void System::pattern(Attack attack, const caddel::Context& ctx, bullet::System& bullets, gather::System& gathers,
                     laser::System& lasers, randring::SharedRandomRing& ring, const caddel::EventCallback& emit) {
    AttackFrame frame{*this, snapshot, ctx, bullets, gathers, lasers, ring, emit};
    // The attack sees phase_frame as it stands; pattern never changes it.
    const int f = snapshot.phase_frame;
    switch (attack) {
    case Attack::centre:
        frame.centre(f);
        break;
    case Attack::rings:
        frame.rings(f);
        break;
    case Attack::fans:
        frame.fans(f);
        break;
    case Attack::laser:
        frame.laser(f);
        break;
    case Attack::last:
        frame.last(f);
        break;
    default:
        // Reachable only through a cast: every listed Attack value has a case.
        throw std::invalid_argument("unknown Ilvane5 attack");
    }
}

}  // namespace vesk::portable::ilvane5
