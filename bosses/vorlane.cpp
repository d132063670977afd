// The first Extra boss's frame: its phases, teleports, attacks and draw list, and the backdrop of
// both Extra fights.

#include "bosses/vorlane.hpp"

#include <algorithm>
#include <stdexcept>

namespace vesk::portable::vorlane {

namespace {

// Phase 2 ends once HP falls to this or below, that is after 5700 damage from the full 9400; on a
// timeout the HP is set to it instead.
std::int16_t vw16(int value) { return motion::wrap(value); }

constexpr std::int16_t kAttackPhaseEndHp = 3700;
constexpr std::int16_t kCentreX = 3072;
constexpr std::int16_t kOriginLift = 160;  // the bullets and the gathering circles start this far above
constexpr motion::Point kGuardBox{768, 768};
constexpr std::uint8_t kLastAttackChoice = 35;  // the 36th choice ends phase 2 instead of attacking

// One frame of the fight: the systems, the context and the callback the phase steps share.
struct VorlaneFrame {
    // References only: a VorlaneFrame is built inside one `update` call and must not outlive it.
    System& boss;
    // The same record as `boss.snapshot`, under a short name.
    caddel::Snapshot& s;
    const Context& ctx;
    bullet::System& bullets;
    gather::System& gathers;
    randring::SharedRandomRing& ring;
    const caddel::EventCallback& emit;

    // The hit step: true when the boss could be hurt (the only case in which a phase compares its
    // HP with `next_hp`).
    bool hit_step() {
        // During the bomb guard a hit only sounds, so the phase must not compare HP; the phase
        // frame still advances so that timing keeps running.
        if (boss.guard != 0) {
            caddel::entrance_hit_step(s, ctx.base, kGuardBox, emit);
            s.phase_frame = vw16(s.phase_frame + 1);
            return false;
        }
        s.phase_frame = vw16(s.phase_frame + 1);
        // The frame advances before this test, so phases keep time while the boss can't be hit.
        // Cel 0 (vanished) and cels 131 to 135 (the teleport's shrink cels) can't be hit.
        if (s.sprite == 0 || s.sprite > 130) return false;
        caddel::hit_step(s, ctx.base, emit);
        return true;
    }
    // Starts a small ring of size {8, 8} growing by `growth` each frame, together with sound 15.
    void ring_with_sound(motion::Point growth, std::uint8_t angle_offset) {
        caddel::start_small_ring(s, {8, 8}, growth, angle_offset);
        caddel::sound(emit, 15);
    }
    // Forwards to `System::pattern`, which runs the attack's opening transition before its step.
    void run_attack(Attack attack) { boss.pattern(attack, ctx, bullets, gathers, ring, emit); }

    void entrance();
    void pause(std::uint8_t next_phase, std::int16_t frames);
    void attacks();
    void choose_attack();
    void attack_phase_end();
    void last_teleport();
    void spiral();
    void finale();
};

void VorlaneFrame::entrance() {
    // On its first frame the entrance also sets `target` to the boss's own position, so the first
    // attack's pose transition gathers its circles where the boss stands.
    if (s.phase_frame == 0) {
        s.hp = System::kFullHp;
        s.next_hp = kAttackPhaseEndHp;
        boss.transition_kind = kPoseOnly;
        boss.guard = 0;
        boss.target = s.motion.current;
    }
    hit_step();
    // `hit_step` has already counted this frame, so the test is first true on the 129th call
    // (phase frame 129).
    if (s.phase_frame > 128) {
        s.phase = 1;
        s.phase_frame = 0;
        caddel::sound(emit, 13);
        s.entrance_mark = 15;
        s.shake_mode = 4;
    }
}

void VorlaneFrame::pause(std::uint8_t next_phase, std::int16_t frames) {
    hit_step();
    // The count starts at 1 because `hit_step` advances first, so `pause(2, 64)` hands over on its
    // 64th call.
    if (s.phase_frame < frames) return;
    s.phase = next_phase;
    s.phase_frame = 0;
    switch (next_phase) {
    // The first attack is slot 0 with the pose kind left by the entrance; `choose_attack` then
    // avoids column 2, whose x is 1024 * 3 = 3072, the centre.
    case 2:
        s.pattern = 0;
        s.counter = 2;  // the first teleport never lands in the centre column
        s.motion.velocity.x = 0;
        boss.attack_count = 0;
        break;
    // The phase-4 transition is the late teleport to the centre that `attack_phase_end` aimed.
    case 4:
        boss.transition_kind = kLateTeleport;
        break;
    default:
        break;
    }
}

void VorlaneFrame::attacks() {
    // Slot 255 (between attacks) matches no case, so it fires nothing while `choose_attack` waits.
    switch (s.pattern) {
    case 0:
    case 6:
        run_attack(Attack::turning_rings);
        break;
    case 1:
    case 4:
    case 5:
        run_attack(Attack::burst);
        break;
    case 2:
    case 7:
        run_attack(Attack::special_stream);
        break;
    case 3:
        run_attack(Attack::side_sprays);
        break;
    default:
        break;
    }
    // A finished attack leaves `pattern` 255 with frame 0, so the next choice comes 17 frames
    // later, once `hit_step` has counted past 16.
    if (s.pattern == kBetweenAttacks && s.phase_frame > 16) choose_attack();
    // The last four attacks get the volley on top.
    if (boss.attack_count > 31 && s.pattern != kBetweenAttacks && s.phase_frame > 24) run_attack(Attack::volley);
    // This is checked before `hit_step`, so a timed-out phase ends without a damage check and
    // without the 100-popup award.
    if (boss.attack_count > kLastAttackChoice) {
        attack_phase_end();
        return;
    }
    if (hit_step() && s.hp <= s.next_hp) {
        caddel::award_popups(s, 100, ring, emit);
        attack_phase_end();
    }
}

void VorlaneFrame::choose_attack() {
    // One draw in four (bits 0 and 1 both clear) gives a pose in place and no move; otherwise the
    // boss teleports to a new column.
    if (ring.next16_and(3) == 0) {
        boss.transition_kind = kPoseOnly;
    } else {
        boss.transition_kind = kTeleport;
        // A ring whose draws never differ would redraw for ever; its bytes repeat after 256 draws.
        std::uint8_t column = 0;
        int draws = 0;
        do {
            // Gives up after 256 redraws with no new column, instead of looping.
            if (draws++ == 256) throw std::domain_error("boss pattern draw never differs");
            column = static_cast<std::uint8_t>(ring.next16_mod(5));
        } while (column == s.counter);
        s.counter = column;
        // Column 0..4 becomes x 1024..5120, for example column 3 gives 4096; y is kept, so the
        // boss only moves sideways.
        boss.target = {static_cast<std::int16_t>((column + 1) * 1024), s.motion.current.y};
    }
    // Restarts the phase frame so that `transition` starts its sequence from frame 0.
    s.phase_frame = 0;
    ++boss.attack_count;
    // The slot follows the choice count, not the column: count 9 gives slot 1, a burst.
    s.pattern = static_cast<std::uint8_t>(boss.attack_count % 8);
}

// Won or not, the phase's end clears the bullets and drops the items.
void VorlaneFrame::attack_phase_end() {
    caddel::drop_items(s, ctx.base, bullets, ring, emit);
    ring_with_sound({176, 176}, 0);
    s.phase = 3;
    s.phase_frame = 0;
    s.pattern = 0;
    s.counter = 0;
    // On a timeout at HP 5000 this drops the HP to 3700; damage below 3700 is also discarded.
    s.hp = s.next_hp;  // damage never carries over
    // The spiral phase then ends at HP 0.
    s.next_hp = 0;
    boss.attack_count = 0;
    // Only x is set: the late teleport lands in the centre column at the boss's current height.
    boss.target.x = kCentreX;
}

void VorlaneFrame::last_teleport() {
    hit_step();
    run_attack(Attack::rain);
    // `rain` sets the frame back to 0 only when its transition reports kOver, at frame 192 for the
    // late teleport; that frame ends phase 4.
    if (s.phase_frame != 0) return;
    ring_with_sound({208, 112}, 0);
    s.phase = 5;
    s.phase_frame = 0;
    s.sprite = 129;
}

void VorlaneFrame::spiral() {
    run_attack(Attack::spiral);
    // From frame 3000 the volley adds a ring of 32 every 8 frames on top of the spiral.
    if (s.phase_frame > 2999) run_attack(Attack::volley);
    // Runs after the attacks, so `f` is the frame already counted for this call.
    const bool hurt = hit_step();
    const std::int16_t f = s.phase_frame;
    const bool beaten = hurt && s.hp <= s.next_hp;
    if (!beaten && f <= 3999) return;
    ring_with_sound({176, 176}, 32);
    s.phase = 7;
    s.pattern = 0;
    // A kill on frame 4000 or later scores 0, so only a kill up to frame 3999 sets the flag.
    s.counter = f <= 3999 ? 1 : 0;  // the quick-kill flag: the time limit wins a tie
    s.phase_frame = 0;
    s.tone = 100;
    s.palette_dirty = 1;
}

void VorlaneFrame::finale() {
    // Marks the palette dirty on the frames for which `defeat_prelude` returns true.
    if (caddel::defeat_prelude(s, bullets, {176, 176}, 200, ring, emit, 224)) s.palette_dirty = 1;
}

// The attacks' steps on the shared templates.
struct VorlaneAttack {
    System& boss;
    caddel::Snapshot& s;
    const Context& ctx;
    bullet::System& bullets;
    randring::SharedRandomRing& ring;
    const caddel::EventCallback& emit;

    // One shared template: whatever an attack leaves in it (spawn mode, sprite, origin) carries
    // over to the next user unless that user sets it again.
    enemy::BulletTemplate& t() { return bullets.bullet_template; }
    void fire(bool special, bool keep_speed) {
        bullets.add(bullets.bullet_template, ctx.base.bullets, ring, special, keep_speed, {});
    }
    // Adjusts the template's values for the difficulty and play rank; only the special stream and
    // the rain call it.
    void tune() { bullet::tune(bullets.bullet_template, ctx.base.bullets.difficulty, ctx.base.bullets.play_rank); }
    // Hands control back to phase 2's chooser, which waits 16 frames first.
    void finish() {
        s.pattern = kBetweenAttacks;
        s.phase_frame = 0;
    }
    // Only the low byte of a 16-bit draw is used.
    std::uint8_t random_angle() { return static_cast<std::uint8_t>(ring.next16()); }
    // A random point near the boss: x drawn first.
    motion::Point near_boss() {
        // This gives x in current-512..current+511 and y in current-416..current+95, so the points
        // lie mostly above the boss.
        const std::int16_t x = vw16(s.motion.current.x - 512 + ring.next16_mod(1024));
        const std::int16_t y = vw16(s.motion.current.y - 416 + ring.next16_mod(512));
        return {x, y};
    }
    // Counts the global frame, not the phase frame, so the firing frames depend on when the attack
    // began.
    bool every(unsigned frames) const { return ctx.base.frame % frames == 0; }

    void turning_rings(std::uint8_t step);
    void special_stream(std::uint8_t step, int f);
    void burst(std::uint8_t step);
    void side_sprays(std::uint8_t step);
    void rain(std::uint8_t step);
    void spiral(int f);
    void volley();
};

void VorlaneAttack::turning_rings(std::uint8_t step) {
    if (step == kStart) {
        t().pattern = 38;
        t().speed = 32;
        t().count = 8;
        t().angle = random_angle();
        // The random bit picks the turn direction for the whole attack: 0 turns by -4 each ring, 1
        // by +4.
        s.pattern_count = static_cast<std::uint8_t>(ring.next16_and(1));
    } else if (step == kRunning) {
        if (!every(4)) return;
        // Spawn, origin and sprite as the update and the last user left them.
        fire(false, false);
        // Each ring is 3 faster than the one before: 32, 35, 38, and so on.
        t().speed = static_cast<std::uint8_t>(t().speed + 3);
        t().angle = static_cast<std::uint8_t>(s.pattern_count == 0 ? t().angle - 4 : t().angle + 4);
        caddel::sound(emit, 3);
    } else if (step == kOver) {
        finish();
    }
}

void VorlaneAttack::special_stream(std::uint8_t step, int f) {
    if (step == kStart) {
        caddel::sound(emit, 15);
        t().special = 129;
        t().spawn_mode = 2;
        t().sprite = 59;
        t().pattern = 38;
        t().angle = 0;
        t().speed = 40;
        t().count = 32;
        // Two special bullets with opposite turns, 224 and 32, so they mirror each other.
        bullets.special_count = 2;
        bullets.special_turn = 224;
        tune();
        fire(true, true);
        bullets.special_turn = 32;
        fire(true, true);
        t().spread = 66;
        // The stream is aimed at the player's position on the start frame only.
        t().angle = motion::angle_to(s.motion.current, ctx.base.bullets.player);
    } else if (step == kRunning) {
        // The spread narrows by 8 every 8 phase frames, starting from 66.
        if (f % 8 == 0) t().spread = static_cast<std::uint8_t>(t().spread - 8);
        t().pattern = 45;
        t().count = 2;
        t().spawn_mode = 2;
        t().sprite = 76;
        // The speed cycles through 32, 44, ..., 116 over 8 frames; for example f % 8 = 3 gives 68.
        t().speed = static_cast<std::uint8_t>(32 + 12 * (f % 8));
        fire(false, false);
        if (every(4)) caddel::sound(emit, 3);
    } else if (step == kOver) {
        finish();
    }
}

void VorlaneAttack::burst(std::uint8_t step) {
    if (step == kStart) {
        t().spawn_mode = 5;
        t().sprite = 57;
        t().pattern = 38;
        t().speed = 16;
        t().count = 40;
        t().angle = random_angle();
        fire(false, false);
        caddel::sound(emit, 15);
    } else if (step == kRunning) {
        // The burst ends on its first running frame, without waiting for kOver.
        finish();
    }
}

void VorlaneAttack::side_sprays(std::uint8_t step) {
    if (step == kStart) {
        t().special = 129;
        t().pattern = 0;
        bullets.special_count = 1;
    } else if (step == kRunning) {
        // Fires only on odd global frames.
        if (every(2)) return;
        t().spawn_mode = 2;
        t().sprite = 58;
        // Both bullets come from one random point and each has its own speed of 16..79. The draws
        // run in the order speed, x, y, speed.
        t().speed = static_cast<std::uint8_t>(16 + ring.next16_and(63));
        t().origin = near_boss();
        t().angle = 0;
        bullets.special_turn = 64;
        fire(true, false);
        t().speed = static_cast<std::uint8_t>(16 + ring.next16_and(63));
        t().angle = 128;
        bullets.special_turn = 192;
        fire(true, false);
        caddel::sound(emit, 9);
    } else if (step == kOver) {
        finish();
    }
}

void VorlaneAttack::rain(std::uint8_t step) {
    if (step == kStart) {
        t().pattern = 38;
        t().count = 32;
        tune();
    } else if (step == kRunning) {
        if (!every(8)) return;
        // The spawn mode is 0 or 1 at random; the draw order is spawn, speed, x, y, angle.
        t().spawn_mode = static_cast<std::uint8_t>(ring.next16_and(1));
        t().sprite = 57;
        t().speed = static_cast<std::uint8_t>(16 + ring.next16_and(63));
        t().origin = near_boss();
        t().angle = random_angle();
        fire(false, false);
        caddel::sound(emit, 3);
    } else if (step == kOver) {
        finish();
    }
}

void VorlaneAttack::spiral(int f) {
    if (!every(8)) return;
    t().pattern = 38;
    t().count = 16;
    t().angle = s.angle;
    // The speed rises by 1 every 256 frames: frame 3000 gives 32 + 11 = 43.
    t().speed = static_cast<std::uint8_t>(32 + f / 256);
    fire(false, false);  // spawn and sprite as left: 1 from the update, 76 after the first volley
    t().speed = static_cast<std::uint8_t>(t().speed + 16);
    t().spawn_mode = 2;
    t().sprite = 76;
    t().count = 4;
    // This mirrors and doubles the angle modulo 256: angle 10 gives 236.
    t().angle = static_cast<std::uint8_t>(-2 * t().angle);
    fire(false, false);
    // The double modulo keeps negative frames in 0..1023. The turn is +3 in the first 512 frames
    // of every 1024 and -3 in the rest.
    const int turn = (f % 1024 + 1024) % 1024 < 512 ? 3 : -3;
    s.angle = static_cast<std::uint8_t>(s.angle + turn);
}

void VorlaneAttack::volley() {
    if (!every(8)) return;
    t().pattern = 38;
    t().count = 32;
    t().spawn_mode = 2;
    t().sprite = 76;
    t().angle = random_angle();
    t().speed = 112;
    fire(false, false);
}

caddel::Draw vorlane_sprite(caddel::DrawKind kind, int x, int y, int sprite) {
    // The pixel coordinates are wrapped to 16 bits like the positions.
    return caddel::Draw{kind, vw16(x), vw16(y), static_cast<std::uint16_t>(sprite), 0, {}};
}

}  // namespace

void System::update(const Context& ctx, bullet::System& bullets, gather::System& gathers,
                    randring::SharedRandomRing& ring, const caddel::EventCallback& emit) {
    caddel::Snapshot& s = snapshot;
    // Each bombing frame sets the guard back to 31, so the countdown starts only once the bomb
    // ends.
    if (ctx.bombing != 0) {
        guard = kGuardFrames;
    } else if (guard != 0) {
        --guard;
    }
    // These are reset every frame before the phase runs, so the attacks start from spawn 1 at the
    // origin unless they change them.
    bullets.bullet_template.spawn_mode = 1;
    bullets.bullet_template.origin = {s.motion.current.x, vw16(s.motion.current.y - kOriginLift)};
    // The defeat phase skips `end_frame` and its HP bar event.
    if (s.phase == 254) {
        caddel::update_defeat(s, ctx.base, emit);
        return;
    }
    if (s.phase > 7) throw std::logic_error("Vorlane phase requires the Extra dialog owner");

    VorlaneFrame frame{*this, s, ctx, bullets, gathers, ring, emit};
    switch (s.phase) {
    case 0:
        frame.entrance();
        break;
    case 1:
        frame.pause(2, 64);
        break;
    case 2:
        frame.attacks();
        break;
    case 3:
        frame.pause(4, 64);
        break;
    case 4:
        frame.last_teleport();
        break;
    case 5:
        frame.pause(6, 128);
        break;
    case 6:
        frame.spiral();
        break;
    default:
        frame.finale();
        break;
    }
    caddel::end_frame(s, kFullHp, emit);
}

std::uint8_t System::transition(const Context& ctx, bullet::System& bullets, gather::System& gathers,
                                const caddel::EventCallback& emit) {
    caddel::Snapshot& s = snapshot;
    const int f = s.phase_frame;
    const std::uint8_t parity = ctx.base.frame & 1;
    // The circles' clock is f + offset - 32: f - 16 for a pose, f - 32 for a teleport and f - 112
    // for the late teleport.
    gather_offset = transition_kind == kPoseOnly ? 16 : transition_kind == kTeleport ? 0 : -80;

    // The gathering circles close on a point above the landing place.
    caddel::gathering(s, vw16(f + gather_offset) - 32, {target.x, vw16(target.y - kOriginLift)}, 14, 7, bullets,
                      gathers, emit);

    // Frames 0 to 15 only gather.
    if (f < 16) return kBefore;
    if (f == 16) {
        s.sprite = 129;
        return kBefore;
    }
    const auto waiting_pose = [&] { s.sprite = static_cast<std::uint8_t>(129 + parity); };
    // A pose holds the waiting cels until frame 47, starts the attack at 48 and runs it until
    // frame 127.
    if (transition_kind == kPoseOnly) {
        if (f <= 47) {
            if (f == 24) caddel::sound(emit, 8);
            waiting_pose();
            return kBefore;
        }
        if (f == 48) {
            s.sprite = 128;
            return kStart;
        }
        return f < 128 ? kRunning : kOver;
    }

    // A teleport: the boss shrinks through cels 131 to 135, vanishes for four frames while it
    // jumps, and comes back the same way.
    const int start = transition_kind == kTeleport ? 64 : 128;
    const int over = transition_kind == kTeleport ? 144 : 192;
    // The shrink cels 131 to 135 and cel 0 fall in this stretch, so `hit_step` can't hurt the boss
    // during the jump.
    if (f <= 47) {
        switch (f) {
        case 24:
        case 46:
            s.sprite = 131;
            break;
        case 26:
        case 44:
            s.sprite = 132;
            break;
        case 28:
        case 42:
            s.sprite = 133;
            break;
        case 30:
        case 40:
            s.sprite = 134;
            break;
        case 32:
        case 38:
            s.sprite = 135;
            break;
        case 34:
            s.sprite = 0;
            s.motion.current = target;
            break;
        default:
            break;
        }
        return kBefore;
    }
    // Only the late teleport sounds at frame 48, to mark its longer wait.
    if (f == 48 && transition_kind == kLateTeleport) caddel::sound(emit, 8);
    if (f < start) {
        waiting_pose();
        return kBefore;
    }
    if (f == start) {
        s.sprite = 128;
        return kStart;
    }
    return f < over ? kRunning : kOver;
}

void System::pattern(Attack attack, const Context& ctx, bullet::System& bullets, gather::System& gathers,
                     randring::SharedRandomRing& ring, const caddel::EventCallback& emit) {
    // The frame is read before `transition`, and spiral and volley skip the transition entirely.
    const int f = snapshot.phase_frame;
    VorlaneAttack frame{*this, snapshot, ctx, bullets, ring, emit};
    const auto step = [&] { return transition(ctx, bullets, gathers, emit); };
    switch (attack) {
    case Attack::turning_rings:
        frame.turning_rings(step());
        break;
    case Attack::special_stream:
        frame.special_stream(step(), f);
        break;
    case Attack::burst:
        frame.burst(step());
        break;
    case Attack::side_sprays:
        frame.side_sprays(step());
        break;
    case Attack::rain:
        frame.rain(step());
        break;
    case Attack::spiral:
        frame.spiral(f);
        break;
    case Attack::volley:
        frame.volley();
        break;
    default:
        break;
    }
}

void System::prepare_render() {
    draws.clear();
    caddel::Snapshot& s = snapshot;
    // Subpixels become pixels by >> 4, drawn 32 pixels higher.
    const int x = s.motion.current.x >> 4;
    const int y = (s.motion.current.y >> 4) - 32;
    // Nothing is drawn while the boss has vanished in a teleport or in phase 255; explosions are
    // still added.
    if (s.sprite != 0 && s.phase != 255) {
        if (s.phase == 254) {
            draws.push_back(vorlane_sprite(caddel::DrawKind::defeat_sprite, x, y, s.sprite));
        } else if (s.damage != 0) {
            const auto kind = (flash_toggle & 1) != 0 ? caddel::DrawKind::flash_sprite : caddel::DrawKind::sprite;
            draws.push_back(vorlane_sprite(kind, x, y, s.sprite));
            ++flash_toggle;
            s.damage = 0;
        } else {
            draws.push_back(vorlane_sprite(caddel::DrawKind::sprite, x, y, s.sprite));
            // The guard is 31 (odd) while bombing, so the sprites show steadily and then blink on
            // odd values as the guard counts down.
            if ((guard & 1) != 0 || guard > kGuardFrames) {
                draws.push_back(vorlane_sprite(caddel::DrawKind::sprite, x - 15, y, 136));
                draws.push_back(vorlane_sprite(caddel::DrawKind::sprite, x + 33, y, 137));
            }
        }
    }
    caddel::prepare_explosions(s, draws);
}

std::vector<BackgroundDraw> background(std::uint8_t phase, std::int16_t phase_frame) {
    constexpr BackgroundDraw kTiles{0, 0, 0, 0};
    constexpr BackgroundDraw kScrolling{1, 0, 0, 0};
    constexpr BackgroundDraw kBackdrop{2, 32, 16, 16};
    constexpr BackgroundDraw kLowerFill{4, 0, 0, 0};
    constexpr BackgroundDraw kNothing{5, 0, 0, 0};
    switch (phase) {
    case 0:
        if (phase_frame <= 2) return {kNothing, kTiles};
        return {kScrolling};
    case 1: {
        // The entrance wipe: one BB cel every 4 frames, the backdrop from cel 8 on.
        const auto cel = static_cast<std::uint8_t>(phase_frame / 4);
        const BackgroundDraw blocks{3, cel, 0, 0};
        if (cel <= 7) return {kTiles, blocks};
        return {kLowerFill, kBackdrop, blocks};
    }
    case 254:
        return {kTiles};
    case 255:
        if (phase_frame <= 2) return {kTiles};
        return {kScrolling};
    default:
        // Every other phase, 2 to 253 included, draws the backdrop over a lower fill.
        return {kBackdrop, kLowerFill};
    }
}

}  // namespace vesk::portable::vorlane
