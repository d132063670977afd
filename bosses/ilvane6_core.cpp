// The stage-6 boss's frame: its phases, movements, animations and the mirror.

#include "bosses/ilvane6_core.hpp"

#include <algorithm>
#include <stdexcept>

namespace vesk::portable::ilvane6 {

namespace {

std::int16_t wrap_core(int value) { return motion::wrap(value); }

// The teleport target of phase 3 and of leg 5 in phase 2.
constexpr motion::Point kCentre{3072, 1280};
// The size of the mirror's hit box, centred on the mirror.
constexpr motion::Point kMirrorBox{384, 768};

// The HP each budgeted phase ends at.
constexpr std::int16_t kPhase2End = 10600;
constexpr std::int16_t kPhase4End = 7600;
constexpr std::int16_t kPhase8End = 5400;
constexpr std::int16_t kPhase12End = 3400;
constexpr std::int16_t kPhase14End = 1200;

// The leg counter is tested after it is raised, so phase 2 ends after its tenth leg. The teleport
// phases likewise end after ten teleports, and phase 14 after 18 attacks.
constexpr std::uint8_t kFlightLegs = 9;      // phase 2 ends once more legs than this were flown
constexpr std::uint8_t kTeleports = 9;       // phases 4, 8 and 12: likewise teleports
constexpr std::uint8_t kPhase14Attacks = 17;
// Counted from the start of phase 15, since the phase frame runs on into phase 16.
constexpr std::int16_t kLastSpellEnd = 2499;  // the last phase frame of a quick kill

// A small ring at the boss by ring kind: 0 plain, 1 and 2 skewed, 3 wide, 4 tall.
void small_ring(caddel::Snapshot& s, unsigned kind) {
    // Kinds other than 1..4 give the plain ring.
    motion::Point growth{176, 176};
    std::uint8_t offset = 0;
    switch (kind) {
    case 1:
        offset = 32;
        break;
    case 2:
        offset = 224;
        break;
    case 3:
        growth = {208, 112};
        break;
    case 4:
        growth = {112, 208};
        break;
    default:
        break;
    }
    caddel::start_small_ring(s, {8, 8}, growth, offset);
}

// Raises the timer to at least 20 and never lowers a larger value.
void raise_clear_timer(bullet::System& bullets) { bullets.clear_timer = std::max<std::uint8_t>(bullets.clear_timer, 20); }

// One frame of the fight: the systems, the context and the callback the phase steps share.
struct PhaseFrame {
    // References only; a PhaseFrame lives for one update call.
    System& boss;
    caddel::Snapshot& s;
    const Context& ctx;
    bullet::System& bullets;
    gather::System& gathers;
    laser::System& lasers;
    Entities& entities;
    randring::SharedRandomRing& ring;
    const caddel::EventCallback& emit;

    void next_frame() { s.phase_frame = wrap_core(s.phase_frame + 1); }
    // ctx.base and the bullet, gather and laser systems are passed through to System::attack.
    void run_attack(std::uint8_t which) {
        boss.attack(Attack{which}, ctx.base, bullets, gathers, lasers, entities, ring, emit);
    }
    // The box of the boss, reported; the damage callback's result.
    std::uint16_t test_boss_box() {
        // This counts as the step's phase-frame advance, so callers that test the box do not call
        // next_frame as well.
        next_frame();
        // The box is kept in hit_centre and hit_size, which update later hands to the side
        // objects.
        boss.hit_centre = s.motion.current;
        boss.hit_size = s.hit_box;
        caddel::send(emit, caddel::Event{caddel::kHitBox, boss.hit_centre, static_cast<std::uint16_t>(boss.hit_size.x),
                                         static_cast<std::uint16_t>(boss.hit_size.y)});
        // Without a damage callback the boss takes no hit.
        return ctx.base.damage ? ctx.base.damage(boss.hit_centre, boss.hit_size) : 0;
    }
    // Phases 0, 1 and 13 only sound a hit; hp is untouched.
    void unhurt_step() {
        if (test_boss_box() != 0) caddel::sound(emit, 10);
    }
    void hit_step() {
        const std::uint16_t result = test_boss_box();
        if (result != 0) caddel::sound(emit, 4);
        // Only the low 8 bits of the result are applied, so a result of 300 takes 44 hp.
        s.damage = static_cast<std::uint8_t>(result & 0xFF);
        s.hp = wrap_core(s.hp - s.damage);
    }
    // Phases 2, 4, 8 and 12 neither test nor report an invisible boss.
    bool visible() const { return s.sprite != 0; }

    // The rewards of a phase won by damage, then its end. True when the phase ended.
    bool hp_check(unsigned ring_kind, std::int16_t new_next_hp) {
        // Nothing happens until hp is at or below next_hp.
        if (s.hp > s.next_hp) return false;
        caddel::award_popups(s, 20, ring, emit);
        caddel::drop_phase_items(s, ctx.base, bullets, ring, emit);
        boss.phase_next(ring_kind, new_next_hp, bullets, emit);
        return true;
    }

    void entrance();
    void pause();
    void fly_and_shoot();
    void teleport_to_centre();
    void attack_and_teleport();
    void vanish();
    void sweep();
    void return_to_centre();
    void mirror_fight();
    void mirror_fight_end();
    void unhurt_return();
    void three_attacks();
    void last_pause();
    void last_spell();
    void defeat();
};

void PhaseFrame::entrance() {
    // The first frame clears the entrance flags, the aura and the mirror.
    if (s.phase_frame == 0) {
        boss.entrance_started = 1;
        boss.std_callback_frame = 0;
        boss.aura = 0;
        boss.mirror_state = 0;
    }
    unhurt_step();
    // unhurt_step advances the frame first, so the entrance lasts 129 updates.
    if (s.phase_frame > 128) {
        s.phase = 1;
        s.phase_frame = 0;
        caddel::sound(emit, 13);
        boss.last_attack = 0;
        s.shake_mode = 5;
        s.entrance_mark = 15;
    }
}

void PhaseFrame::pause() {
    unhurt_step();
    // Phase 1 lasts 64 updates. Then hp is set to full and the flight path, 0 or 1, is drawn.
    if (s.phase_frame <= 63) return;
    s.phase = 2;
    s.motion.velocity.x = 0;
    s.hp = System::kFullHp;
    s.next_hp = kPhase2End;
    s.phase_frame = 0;
    boss.anim_frame = 0;
    s.counter = 0;
    s.pattern = 0;
    boss.pose = 1;
    boss.flight_path = static_cast<std::uint8_t>(ring.next16_and(1));
}

void PhaseFrame::fly_and_shoot() {
    // Patterns 0..2 run attacks 0..2. After each leg the next pattern is counter % 3, so attacks
    // go 0, 1, 2, 0 ... with a leg between each.
    if (s.pattern <= 2) {
        run_attack(s.pattern);
    } else if (s.pattern == kMoving && boss.phase2_fly()) {
        s.pattern = static_cast<std::uint8_t>(s.counter % 3);
        if (s.counter > kFlightLegs) {
            boss.phase_next(0, kPhase4End, bullets, emit);
            return;
        }
    }
    // Without this step's phase frame the flight would never end its leg.
    if (!visible()) {
        next_frame();
        return;
    }
    hit_step();
    // A damage end uses the same ring 0 and threshold 7600 as the leg-count end.
    hp_check(0, kPhase4End);
}

void PhaseFrame::teleport_to_centre() {
    // move_towards does not advance phase_frame itself, so each caller does.
    next_frame();
    if (!boss.move_towards(kCentre)) return;
    s.phase = 4;
    s.phase_frame = 0;
    s.counter = 0;
}

void PhaseFrame::attack_and_teleport() {
    // Phase 4 uses only attack 3, with a teleport after each.
    if (s.pattern == 0) {
        run_attack(3);
    } else if (s.pattern == kMoving) {
        // Drawn every frame of the teleport; only the arrival frame's target counts.
        const motion::Point target{wrap_core(768 + ring.next16_mod(4608)), 1280};
        // next16_mod(4608) puts the boss at x 768..5375 on row 1280.
        if (boss.move_towards(target)) {
            s.pattern = 0;
            // move_towards raised the counter on arrival. After ten teleports the phase ends and
            // the aura comes on for phase 5.
            if (s.counter > kTeleports) {
                boss.phase_next(0, kPhase8End, bullets, emit);
                boss.aura = 1;
                return;
            }
        }
    }
    // A teleporting boss cannot be hit.
    if (!visible() || s.pattern == kMoving) {
        next_frame();
        return;
    }
    hit_step();
    if (hp_check(0, kPhase8End)) boss.aura = 1;
}

void PhaseFrame::vanish() {
    next_frame();
    // The pose is tested again after the step, because the vanish animation's last frame sets it
    // to 0.
    if (boss.pose != 0) boss.animate(Animation::vanish);
    if (boss.pose != 0) return;
    ++s.phase;
    s.phase_frame = 0;
}

void PhaseFrame::sweep() {
    // Attack 4 runs every frame. The phase ends after frame 319, on the first frame the wave is
    // back on row 1280, with a skewed ring and the bullets cleared.
    run_attack(4);
    next_frame();
    boss.horizontal_wave();
    if (s.phase_frame <= 319 || s.motion.current.y != 1280) return;
    caddel::start_small_ring(s, {8, 8}, {176, 176}, 224);
    caddel::sound(emit, 15);
    raise_clear_timer(bullets);
    ++s.phase;
    s.phase_frame = 0;
    boss.anim_frame = 0;
}

void PhaseFrame::return_to_centre() {
    hit_step();  // the damage counts; the next phase tests it
    if (!boss.move_to_center()) return;
    ++s.phase;
    s.counter = 0;
    // Pattern kMoving opens the mirror phase with a teleport. last_attack 255 lets the first draw
    // pick any of 0..2.
    s.pattern = kMoving;
    s.phase_frame = 0;
    boss.anim_frame = 0;
    boss.pose = 2;
    boss.mirror_state = 1;
    boss.last_attack = 255;
}

// After the phase change: the aura returns for phase 9, the mirror goes.
void PhaseFrame::mirror_fight_end() {
    if (s.phase == 9) boss.aura = 1;
    boss.mirror_state = 0;
}

void PhaseFrame::mirror_fight() {
    static constexpr std::array<std::uint8_t, 3> kAttacks = {5, 6, 11};
    // Phase 8 ends at 3400 hp and phase 12 at 1200.
    const std::int16_t next_hp = s.phase == 8 ? kPhase12End : kPhase14End;
    if (s.pattern <= 2) {
        run_attack(kAttacks[s.pattern]);
    } else if (s.pattern == kMoving) {
        // Targets x 768..3071. move_towards puts the mirror at 6144 minus x, on the other half.
        const motion::Point target{wrap_core(768 + ring.next16_mod(2304)), 1280};
        if (boss.move_towards(target)) {
            // A ring whose draws never differ would redraw for ever; its bytes repeat after 256.
            int draws = 0;
            // Redraws until the pattern differs from the last attack, so no attack runs twice in a
            // row.
            do {
                if (draws++ == 256) throw std::domain_error("boss pattern draw never differs");
                s.pattern = static_cast<std::uint8_t>(ring.next16_mod(3));
            } while (s.pattern == boss.last_attack);
            boss.last_attack = s.pattern;
            if (s.counter > kTeleports) {
                boss.phase_next(0, next_hp, bullets, emit);
                mirror_fight_end();
                return;
            }
        }
    }
    if (!visible()) {
        next_frame();
        return;
    }
    // During an attack, both the boss and, once placed, the mirror take damage, the mirror through
    // damage_full. While moving, only the frame advances.
    if (s.pattern <= 2) {
        hit_step();
        if (boss.mirror_state == 2) boss.mirror_hittest(ctx, emit);
    } else {
        next_frame();
    }
    // A kill through either box ends the phase here. Phase 9 gets its aura back; phase 13 does
    // not.
    if (hp_check(0, next_hp)) mirror_fight_end();
}

void PhaseFrame::unhurt_return() {
    // Phase 13 is not hurt. Once centred, phase 14 starts with pattern 0 and mirror_state 1.
    unhurt_step();
    if (!boss.move_to_center()) return;
    s.phase = 14;
    s.phase_frame = 0;
    s.counter = 0;
    s.pattern = 0;
    boss.anim_frame = 0;
    boss.pose = 2;
    boss.mirror_state = 1;
}

void PhaseFrame::three_attacks() {
    if (s.pattern <= 2) {
        // Attacks 7, 8 and 9 in turn. The counter rises here once per attack, not per teleport.
        run_attack(static_cast<std::uint8_t>(7 + s.pattern));
    } else if (s.pattern == kMoving) {
        ++s.counter;
        s.pattern = static_cast<std::uint8_t>(s.counter % 3);
        // After eighteen attacks comes phase 15, with a wide ring, next_hp 0 and cel 146.
        if (s.counter > kPhase14Attacks) {
            boss.phase_next(3, 0, bullets, emit);
            s.sprite = 146;
            return;
        }
    }
    hit_step();
    if (hp_check(3, 0)) s.sprite = 146;
}

void PhaseFrame::last_pause() {
    hit_step();
    // Phase 15 takes 128 frames. The bullet template then gets spawn mode 1 and angle 0 for attack
    // 10.
    if (s.phase_frame <= 127) return;
    // The phase frame runs on: the last spell's time counts from this pause's start.
    s.phase = 16;
    bullets.bullet_template.spawn_mode = 1;
    bullets.bullet_template.angle = 0;
}

void PhaseFrame::last_spell() {
    run_attack(10);
    hit_step();
    // next_hp is 0 here, set by phase 14's end. The spell goes on while hp is above it and the
    // phase frame is at most 2499.
    if (s.hp > s.next_hp && s.phase_frame <= kLastSpellEnd) return;
    // Either end, a kill or the timeout, gives the skewed ring and the last phase.
    small_ring(s, 1);
    caddel::sound(emit, 15);
    s.phase = System::kLastPhase;
    s.counter = s.phase_frame <= kLastSpellEnd ? 1 : 0;  // the quick-kill flag
    s.phase_frame = 0;
    s.pattern = 0;
    s.tone = 100;
    s.palette_dirty = 1;
}

void PhaseFrame::defeat() {
    // Frame 16 brings a tall ring. Frame 32 brings the big ring, the bonus timer set from the
    // quick-kill flag, 70 popups on a quick kill, and phase 254.
    next_frame();
    if (s.phase_frame == 16) {
        small_ring(s, 4);
        caddel::sound(emit, 15);
    }
    if (s.phase_frame != 32) return;
    caddel::start_big_ring(s, {8, 8}, {176, 176}, 224);
    caddel::sound(emit, 15);
    s.phase = 254;
    bullets.bonus_timer = s.counter;
    if (s.counter == 1) caddel::award_popups(s, 70, ring, emit);
    s.sprite = 4;
    s.phase_frame = 0;
    caddel::sound(emit, 12);
    s.palette_dirty = 1;
    s.bullet_mode = 255;
}

}  // namespace

void System::update(const Context& ctx, bullet::System& bullets, gather::System& gathers, spark::System& sparks,
                    laser::System& lasers, Entities& entities, randring::SharedRandomRing& ring,
                    const caddel::EventCallback& emit) {
    caddel::Snapshot& s = snapshot;
    // Phases after kLastPhase leave the frame to caddel::update_defeat.
    if (s.phase > kLastPhase) {
        caddel::update_defeat(s, ctx.base, emit);
        return;
    }
    PhaseFrame frame{*this, s, ctx, bullets, gathers, lasers, entities, ring, emit};
    switch (s.phase) {
    case 0:
        frame.entrance();
        break;
    case 1:
        frame.pause();
        break;
    case 2:
        frame.fly_and_shoot();
        break;
    case 3:
        frame.teleport_to_centre();
        break;
    case 4:
        frame.attack_and_teleport();
        break;
    case 5:
    case 9:
        frame.vanish();
        break;
    case 6:
    case 10:
        frame.sweep();
        break;
    case 7:
    case 11:
        frame.return_to_centre();
        break;
    case 8:
    case 12:
        frame.mirror_fight();
        break;
    case 13:
        frame.unhurt_return();
        break;
    case 14:
        frame.three_attacks();
        break;
    case 15:
        frame.last_pause();
        break;
    case 16:
        frame.last_spell();
        break;
    default:
        frame.defeat();
        break;
    }
    // Every phase step ends here.
    s.homing_target = s.motion.current;
    lasers.update(ctx.base.bullets.player, [&emit](std::uint16_t n) { caddel::sound(emit, n); });

    // The side objects work on the boss's hit-test scratch, score and the lasers' hit flag.
    entities.hit_centre = hit_centre;
    entities.hit_size = hit_size;
    entities.player_hit = lasers.player_hit;
    entities.score = s.score;
    // Swapping with an empty vector drops the draws and their storage each frame.
    std::vector<EntityDraw>().swap(entities.draws);
    const EntityContext side{ctx.base.frame, s.motion.current, ctx.base.bullets, ctx.damage_full};
    entities.update(side, bullets, sparks, ring, emit);
    // The side objects' changes to score, hit box and player-hit flag are copied back.
    s.score = entities.score;
    hit_centre = entities.hit_centre;
    hit_size = entities.hit_size;
    lasers.player_hit = entities.player_hit;

    caddel::send(emit, caddel::Event{caddel::kHpBar, {}, static_cast<std::uint16_t>(s.hp),
                                     static_cast<std::uint16_t>(kFullHp)});
}

bool System::animate(Animation animation) {
    // Throws std::invalid_argument for an animation past the table.
    const auto index = static_cast<std::size_t>(animation);
    if (index >= animations.size()) throw std::invalid_argument("unknown Ilvane6 animation");
    // Close and open set the pose at once; the spec's pose replaces it at the end frame.
    if (animation == Animation::close) pose = 1;
    if (animation == Animation::open) pose = 2;
    const AnimationSpec& wanted = animations[index];
    // The frame is raised before the keyframes are matched, so a keyframe at frame 1 shows on the
    // first call.
    const std::int16_t n = anim_frame = wrap_core(anim_frame + 1);
    for (const Keyframe& k : wanted.keyframes)
        if (k.frame == n) snapshot.sprite = k.cel;
    if (n != wanted.end) return false;
    anim_frame = 0;
    pose = wanted.pose;
    return true;
}

namespace {

// The vanish and appear steps of a teleport: the cels of `cels` at their frames, and at frame 36
// the pose `pose`.
void teleport_cels(System& boss, const std::array<Keyframe, 5>& cels, std::uint8_t pose) {
    const std::int16_t n = boss.anim_frame = wrap_core(boss.anim_frame + 1);
    // Frames with no keyframe leave the sprite unchanged; frame 36 ends the step.
    for (const Keyframe& k : cels)
        if (k.frame == n) boss.snapshot.sprite = k.cel;
    if (n == 36) {
        boss.pose = pose;
        boss.anim_frame = 0;
    }
}

}  // namespace

bool System::move_towards(motion::Point target) {
    caddel::Snapshot& s = snapshot;
    const std::int16_t f = s.phase_frame;
    // Frames up to 63 play the vanish cels until the pose is 0.
    if (f <= 63) {
        if (pose != 0) teleport_cels(*this, vanish_cels, 0);
        return false;
    }
    // From frame 64 the appear cels play, and the target is taken only on frame 64. With the
    // mirror on, it appears at x 6144 - target.x, so target 1000 gives 5144.
    if (pose == 0) teleport_cels(*this, appear_cels, 1);
    if (f == 64) {
        s.motion.current = target;
        if (mirror_state != 0) {
            mirror_state = 2;
            mirror = {wrap_core(6144 - target.x), target.y};
        }
    } else if (f == 128) {
        // At frame 128 the counter rises and phase_frame restarts at 0; only this frame returns
        // true.
        ++s.counter;
        s.phase_frame = 0;
        return true;
    }
    return false;
}

bool System::phase2_fly() {
    if (flight_path > 1) throw std::invalid_argument("invalid Ilvane6 flight path");
    caddel::Snapshot& s = snapshot;
    // Legs 0..4 fly straight for 112 frames at speed 8 along the path's angle for that leg. Leg 5
    // teleports back to the centre.
    const unsigned leg = s.counter % 6;
    if (leg == 5) return move_towards(kCentre);
    const std::int16_t f = s.phase_frame;
    // On frame 112 the leg ends without moving.
    if (f == 112) {
        s.phase_frame = 0;
        ++s.counter;
        return true;
    }
    if (f == 1) s.motion.velocity = motion::polar(fly_angles[flight_path][leg], 8);
    s.motion.current = {wrap_core(s.motion.current.x + s.motion.velocity.x),
                        wrap_core(s.motion.current.y + s.motion.velocity.y)};
    return false;
}

void System::horizontal_wave() {
    caddel::Snapshot& s = snapshot;
    // The wave starts on frame 1, at velocity 32 and angle 0.
    if (s.phase_frame == 1) {
        s.angle = 0;
        s.motion.velocity.x = 32;
    }
    s.motion.current.x = wrap_core(s.motion.current.x + s.motion.velocity.x);
    // Beyond 769..5375 the x velocity reverses.
    if (s.motion.current.x < 769 || s.motion.current.x > 5375) s.motion.velocity.x = wrap_core(-s.motion.velocity.x);
    // y swings up to 768 either side of row 1280 as the angle rises by 2 a frame.
    s.motion.current.y = wrap_core(1280 + motion::polar(s.angle, 768).y);
    s.angle = static_cast<std::uint8_t>(s.angle + 2);
}

bool System::move_to_center() {
    // An unseen boss first plays the appear cels.
    if (pose == 0) {
        teleport_cels(*this, appear_cels, 1);
        return false;
    }
    aura = 0;
    std::int16_t& x = snapshot.motion.current.x;
    // x moves 16 a frame until it lies in 3072..3087. From 3070 it reaches 3086, and the next call
    // returns true.
    if (x <= 3071) {
        x = wrap_core(x + 16);
        return false;
    }
    if (x <= 3087) return true;
    x = wrap_core(x - 16);
    return false;
}

void System::phase_next(unsigned ring_kind, std::int16_t new_next_hp, bullet::System& bullets,
                        const caddel::EventCallback& emit) {
    caddel::Snapshot& s = snapshot;
    raise_clear_timer(bullets);
    small_ring(s, ring_kind);
    caddel::sound(emit, 15);
    ++s.phase;
    s.phase_frame = 0;
    s.counter = 0;
    s.pattern = 0;
    // hp snaps to the threshold just passed, so damage beyond it is lost.
    s.hp = s.next_hp;
    s.next_hp = new_next_hp;
    anim_frame = 0;
    // Cel 128 and pose 1 for the new phase; three_attacks replaces the cel with 146.
    s.sprite = 128;
    pose = 1;
}

bool System::mirror_hittest(const Context& ctx, const caddel::EventCallback& emit) {
    hit_centre = mirror;
    hit_size = kMirrorBox;
    caddel::send(emit, caddel::Event{caddel::kHitBox, hit_centre, static_cast<std::uint16_t>(hit_size.x),
                                     static_cast<std::uint16_t>(hit_size.y)});
    // Uses damage_full, not the boss's damage callback. Without it the mirror takes no damage.
    const std::uint16_t result = ctx.damage_full ? ctx.damage_full(hit_centre, hit_size) : 0;
    mirror_damage = static_cast<std::uint8_t>(result & 0xFF);
    if (result != 0) caddel::sound(emit, 4);
    // Mirror damage comes off the boss's own hp; the result reports hp below 0.
    snapshot.hp = wrap_core(snapshot.hp - mirror_damage);
    return snapshot.hp < 0;
}

}  // namespace vesk::portable::ilvane6
