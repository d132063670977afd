// The stage-6 boss's attacks and gathering effects.

#include <stdexcept>

#include "bosses/ilvane6_core.hpp"

namespace vesk::portable::ilvane6 {

namespace {

// Every coordinate sum in the attacks goes through motion::wrap, so offsets that leave the range
// of the 16-bit point fields are folded back by that function.
std::int16_t wrap_attack(int value) { return motion::wrap(value); }

// Each axis is shifted and wrapped on its own; offset(p, 0, -64) changes only y and leaves x at
// p.x.
motion::Point offset(motion::Point p, int dx, int dy) { return {wrap_attack(p.x + dx), wrap_attack(p.y + dy)}; }

// The steps of the attacks on the shared templates.
struct AttackFrame {
    // Every member is a reference bound once per System::attack call, so each write through t(), s
    // or the pools lands on the caller's objects and outlives the frame object.
    System& boss;
    caddel::Snapshot& s;
    const caddel::Context& ctx;
    bullet::System& bullets;
    gather::System& gathers;
    laser::System& lasers;
    Entities& entities;
    randring::SharedRandomRing& ring;
    const caddel::EventCallback& emit;

    // The template is shared and persistent: fields one volley leaves (speed, angle, spread,
    // spawn_mode) carry into the next unless overwritten. Attack 0's speed growth, attack 8's
    // turning angle and attack 10's mirrored angles rely on this.
    enemy::BulletTemplate& t() { return bullets.bullet_template; }
    motion::Point position() const { return s.motion.current; }
    // This is the context frame counter, not f, the phase frame; gates such as F() % 4 follow the
    // global count, so which f values they hit depends on the frame the attack began.
    std::uint16_t F() const { return ctx.frame; }
    // The boss's cel that flickers between 146 and 148 every other frame pair.
    std::uint8_t flicker_cel() const { return static_cast<std::uint8_t>(146 + 2 * ((ctx.frame >> 1) & 1)); }

    // Every shot: the add runs on a clear player-hit flag; a hit raises the laser pool's flag and
    // the bullet system gets back its earlier flag ORed with the new one.
    void fire(bool special, bool keep_speed) {
        // A false result from add_bullets leaves lasers.player_hit as it was; only a true one
        // writes 1.
        if (add_bullets(bullets, ctx.bullets, ring, special, keep_speed)) lasers.player_hit = 1;
    }
    void tune() { bullet::tune(bullets.bullet_template, ctx.bullets.difficulty, ctx.bullets.play_rank); }
    void finish() {
        // Zeroing phase_frame means a later gather(...) in the same call, which reads
        // snapshot.phase_frame itself, sees frame 0, while the local f the attack was given stays
        // unchanged.
        s.pattern = kMoving;
        s.phase_frame = 0;
    }
    // Called every frame; System::gathering acts only on particular phase frames, so the call is a
    // no-op on most of them.
    void gather(std::uint8_t kind) { boss.gathering(Gathering{kind}, gathers, bullets.bullet_template, emit); }

    // Intro frames of attacks 3, 5, 6 and 11: upright closes, folded leans forward.
    void intro() {
        if (boss.pose == 1) {
            boss.animate(Animation::close);
        } else if (boss.pose == 2) {
            boss.animate(Animation::forward);
        }
    }
    // Outro frames: folded opens and finishes the attack; any other pose spins back to folded.
    void outro() {
        if (boss.pose == 2) {
            // The attack ends only on the frame where animate reports the open animation complete;
            // until then the outro repeats each frame.
            if (boss.animate(Animation::open)) finish();
        } else {
            // Spinning repeats frame by frame until the pose becomes 2; only after that can open
            // run and finish.
            boss.animate(Animation::spin);
        }
    }

    void twin_specials();
    void spin_fire(int f);
    void random_specials();
    void mirror_lasers();

    void attack0(int f);
    void attack1(int f);
    void attack2(int f);
    void attack3(int f);
    void attack4(int f);
    void attack5(int f);
    void attack6(int f);
    void attack7(int f);
    void attack8(int f);
    void attack9(int f);
    void attack10(int f);
    void attack11(int f);
};

// Attack 0's volley: two special rings turning opposite ways, each faster than the last.
void AttackFrame::twin_specials() {
    t().spawn_mode = 2;
    t().sprite = 59;
    t().origin = offset(position(), 0, -64);
    t().special = 129;
    t().count = 20;
    t().pattern = 38;
    t().angle = 0;
    tune();
    // 192 and 64 as byte turns are -64 and +64, so the two rings of one volley turn by equal
    // amounts in opposite directions.
    bullets.special_turn = 192;
    fire(true, true);
    bullets.special_turn = 64;
    fire(true, true);
    caddel::sound(emit, 9);
    // The raise comes after both rings, so attack0's second call at f == 64 fires from whatever
    // speed this one left plus 16; the byte cast wraps past 255.
    t().speed = static_cast<std::uint8_t>(t().speed + 16);
}

void AttackFrame::attack0(int f) {
    // Gathering kind 0 places and closes its circles at f 16..32, before the volleys at 48 and 64;
    // gather runs before finish here, so it still sees f on the last frame.
    if (boss.pose == 1) boss.animate(Animation::close);
    gather(0);
    if (f == 48) {
        t().speed = 40;
        twin_specials();
    } else if (f == 64) {
        twin_specials();
    }
    if (f == 80) finish();
}

// Attack 1 while spinning: two single-file streams from opposite points of a circle round the boss.
void AttackFrame::spin_fire(int f) {
    // a = -8f as a byte: f 48 gives 128, f 49 gives 120, so the first stream's angle falls by 8
    // per frame; 128 - a reflects it about angle 64.
    const auto a = static_cast<std::uint8_t>(-(f * 8));
    t().spawn_mode = 1;
    t().pattern = 38;
    // The stream length is the snapshot's params[1], not a fixed count.
    t().count = s.params[1];
    t().speed = 40;
    t().angle = a;
    const motion::Point first = motion::polar(a, 544);
    t().origin = offset(position(), first.x, first.y);
    fire(false, false);
    const motion::Point second = motion::polar(static_cast<std::uint8_t>(128 - a), 544);
    t().origin = offset(position(), second.x, second.y);
    // Only the second stream slows as the spin goes on: f 48 gives 36, f 80 gives 20; the first
    // stays at 40.
    t().speed = static_cast<std::uint8_t>(60 - f / 2);
    fire(false, false);
    if (F() % 4 == 0) caddel::sound(emit, 9);
}

void AttackFrame::attack1(int f) {
    if (f <= 47) {
        if (boss.pose == 2) boss.animate(Animation::left);
        if (f == 32) {
            // At f 32 one kCircle event is sent at (x - 640, y + 640) from the boss, and the
            // snapshot's circle colour becomes 15.
            caddel::send(emit, caddel::Event{caddel::kCircle, offset(position(), -640, 640), 0, 1});
            s.circle_colour = 15;
        }
    } else if (boss.pose == 4) {
        boss.animate(Animation::spin);
        if (f <= 80) spin_fire(f);
    }
    if (f == 96) finish();
}

// Attack 2's pair: special bullets of random speed and direction from both sides.
void AttackFrame::random_specials() {
    t().sprite = 60;
    // (F >> 2) & 1 flips every 4 frames, and this runs only when F() % 4 == 0, so successive calls
    // alternate spawn modes 1 and 2.
    t().spawn_mode = static_cast<std::uint8_t>(1 + ((F() >> 2) & 1));
    t().origin.y = wrap_attack(position().y - 64);
    t().pattern = 28;
    t().count = 4;
    t().special = 136;
    // The ring is shared, so the draw order (speed, first angle, second angle) fixes which random
    // values each field gets; reordering these calls changes every later draw.
    t().speed = static_cast<std::uint8_t>(8 + ring.next16_mod(24));
    t().origin.x = wrap_attack(position().x - 320);
    t().angle = static_cast<std::uint8_t>(ring.next16());
    bullets.special_count = 1;
    tune();
    fire(true, true);
    t().angle = static_cast<std::uint8_t>(ring.next16());
    // The left origin is x - 320 and adding 704 puts the right one at x + 384, the same two
    // offsets gathering kind 0 uses.
    t().origin.x = wrap_attack(t().origin.x + 704);
    fire(true, true);
    caddel::sound(emit, 9);
}

void AttackFrame::attack2(int f) {
    if (boss.pose == 2) boss.animate(Animation::open);
    if (f >= 48 && f <= 80 && F() % 4 == 0) random_specials();
    // finish runs before gather(0), so on that frame gathering reads phase frame 0, where kind 0
    // does nothing.
    if (f > 80) finish();
    gather(0);
}

void AttackFrame::attack3(int f) {
    if (f <= 63) {
        intro();
    } else if (f <= 112) {
        // Frames 113..287 touch neither sprite nor pose; gather(2) still runs on them.
        s.sprite = 140;
    } else if (f > 287) {
        outro();
    }
    gather(2);
    // This test uses the local f, so the safety circle is added at the player's position even on a
    // frame where outro has already zeroed the phase frame.
    if (f == 64) entities.add_safety_circle(ctx.bullets.player, emit);
}

void AttackFrame::attack4(int f) {
    // Only every 16th context frame fires, and only in phases 6 and 10; in any other phase this
    // attack fires nothing.
    if (F() % 16 != 0) return;
    t().origin = position();
    if (s.phase == 6) {
        t().spawn_mode = 2;
        t().sprite = 60;
        t().angle = static_cast<std::uint8_t>(ring.next16());
        t().pattern = 38;
        t().speed = 30;
        t().count = 16;
        tune();
        fire(false, false);
        t().spawn_mode = 4;
        t().sprite = 57;
        t().speed = 34;
        // The second volley grows with the phase frame: f 0 gives 2 bullets, f 32 gives 4, f 64
        // gives 6.
        t().count = static_cast<std::uint8_t>(f / 16 + 2);
        tune();
        fire(false, false);
    } else if (s.phase == 10) {
        t().spawn_mode = 4;
        t().sprite = 76;
        t().spread = 10;
        t().pattern = 48;
        t().angle = 0;
        t().speed = 32;
        t().count = 7;
        tune();
        fire(false, true);
        caddel::sound(emit, 15);
        t().spawn_mode = 1;
        t().pattern = 28;
        t().speed = 24;
        t().count = 4;
        tune();
        fire(false, false);
    }
}

// Two thick lasers, below the boss and below its mirror.
void AttackFrame::mirror_lasers() {
    // Slot 0 is filled once and only its origin changes between the two add calls, so the two
    // lasers differ only by origin: y + 512 below the boss, y + 640 below the mirror.
    laser::Slot& slot = lasers.slots[0];
    const auto sound = [this](std::uint16_t n) { caddel::sound(emit, n); };
    slot.colour = 8;
    slot.charge_frames = 36;
    slot.hold_frames = 40;
    slot.max_width = s.params[0];
    slot.step = 4;
    slot.origin = offset(position(), 0, 512);
    lasers.add(sound);
    slot.origin = offset(boss.mirror, 0, 640);
    lasers.add(sound);
}

void AttackFrame::attack5(int f) {
    if (f <= 63) {
        intro();
        // Speed starts at 16 in the intro and rises by 12 after each volley, which comes every 8
        // context frames in f 64..128.
        t().speed = 16;
    } else if (f <= 128) {
        s.sprite = 140;
        if (F() % 8 == 0) {
            t().origin = position();
            t().pattern = 45;
            t().spawn_mode = 4;
            t().sprite = 76;
            t().count = 3;
            t().spread = 8;
            tune();
            t().angle = 96;
            fire(false, false);
            t().angle = 32;
            fire(false, false);
            // The mirror volleys keep the boss's y and change only x; angles run 96, 32 at the
            // boss, then 32, 96 at the mirror.
            t().origin.x = boss.mirror.x;
            fire(false, false);
            t().angle = 96;
            fire(false, false);
            t().speed = static_cast<std::uint8_t>(t().speed + 12);
            caddel::sound(emit, 3);
        }
    } else {
        outro();
    }
    gather(3);
    // The lasers are added once, at f 64, after that frame's gathering.
    if (f == 64) mirror_lasers();
}

void AttackFrame::attack6(int f) {
    if (f <= 63) {
        intro();
        // pattern_count is the half-width of the random aim: 2 at the start, then 8, 14, ... after
        // each volley; with width 8 the angle is 64 - 8 plus a draw below 16, i.e. 56..71.
        s.pattern_count = 2;
    } else if (f <= 128) {
        s.sprite = 140;
        if (F() % 4 == 0) {
            const int spread = s.pattern_count;
            t().spawn_mode = 2;
            t().sprite = 92;
            t().origin.y = wrap_attack(position().y + 512);
            t().pattern = 45;
            t().count = 5;
            t().spread = 16;
            t().speed = static_cast<std::uint8_t>(12 + ring.next16_and(31));
            t().angle = static_cast<std::uint8_t>(64 - spread + ring.next16_mod(static_cast<std::uint16_t>(2 * spread)));
            t().origin.x = position().x;
            fire(false, false);
            t().angle = static_cast<std::uint8_t>(64 - spread + ring.next16_mod(static_cast<std::uint16_t>(2 * spread)));
            t().origin.x = boss.mirror.x;
            fire(false, false);
            caddel::sound(emit, 9);
            s.pattern_count = static_cast<std::uint8_t>(s.pattern_count + 6);
        }
    } else {
        outro();
    }
    gather(3);
}

void AttackFrame::attack7(int f) {
    // Difficulty 2 and above adds the reverse-turn window f 136..149 and moves the finish from 144
    // to 156.
    const bool long_form = ctx.bullets.difficulty >= 2;
    const bool odd_frame = ctx.bullets.frame_parity != 0;
    if (f <= 48) {
        if (boss.pose != 8) boss.animate(Animation::shield);
    } else if (f <= 135) {
        s.sprite = flicker_cel();
        // The template is set by the f == 48 block, which runs after this chain, so the first shot
        // comes at f 49 or later, on frames with odd parity only.
        if (odd_frame) fire(false, true);
        if (F() % 4 == 0) caddel::sound(emit, 3);
        // From f 112 the angle turns by s.angle each frame: 1 turns one way, 255 (byte -1) the
        // other, 0 on difficulty 0 not at all; the long form undoes it.
        if (f > 111) t().angle = static_cast<std::uint8_t>(t().angle + s.angle);
    } else if (long_form && f <= 149) {
        t().angle = static_cast<std::uint8_t>(t().angle - s.angle);
        if (odd_frame) fire(false, true);
        if (F() % 4 == 0) caddel::sound(emit, 3);
    } else {
        s.sprite = 146;
    }
    gather(4);
    if (f == 48) {
        t().spawn_mode = 4;
        t().sprite = 61;
        // The aim is motion::angle_to of the player and the boss, plus 16.
        t().angle = static_cast<std::uint8_t>(motion::angle_to(ctx.bullets.player, position()) + 16);
        t().pattern = 38;
        t().origin = position();
        t().speed = 144;
        t().count = 8;
        if (ctx.bullets.difficulty == 0) {
            s.angle = 0;
        } else {
            s.angle = ring.next16_and(1) == 0 ? 255 : 1;
        }
    }
    if (f == (long_form ? 156 : 144)) finish();
}

void AttackFrame::attack8(int f) {
    if (f <= 48) {
        s.sprite = 146;
    } else {
        s.sprite = flicker_cel();
        if (F() % 8 == 0) {
            caddel::sound(emit, 3);
            t().spawn_mode = 2;
            t().sprite = 76;
            t().angle = static_cast<std::uint8_t>(t().angle + 2);
            t().pattern = 38;
            t().speed = 48;
            // The volley grows with f: f 56 gives 18 bullets, f 136 gives 38; the angle moves on
            // by 2 from whatever the template held.
            t().count = static_cast<std::uint8_t>(f / 4 + 4);
            tune();
            fire(false, false);
        }
    }
    gather(4);
    if (f == 144) finish();
}

void AttackFrame::attack9(int f) {
    if (f <= 48) {
        s.sprite = 146;
    } else {
        s.sprite = flicker_cel();
        if (F() % 8 == 0) {
            // Two crosses per volley, each with its own ring draw for direction, both from the
            // boss's current position with value 32.
            entities.add_cross(position(), static_cast<std::uint8_t>(ring.next16()), 32);
            entities.add_cross(position(), static_cast<std::uint8_t>(ring.next16()), 32);
            caddel::sound(emit, 3);
        }
    }
    // Attack 9 calls no gathering.
    if (f == 144) finish();
}

void AttackFrame::attack10(int f) {
    s.sprite = flicker_cel();
    if ((f & 3) == 0) {
        // 3 - mode swaps 1 and 2, so consecutive volleys alternate spawn modes when the template
        // holds either value.
        t().spawn_mode = static_cast<std::uint8_t>(3 - t().spawn_mode);
        t().sprite = 60;
        t().origin = position();
        t().pattern = 38;
        t().count = 8;
        // f is a multiple of 4 here, so the speed steps 32, 36, ..., 60 and restarts every 32
        // frames.
        t().speed = static_cast<std::uint8_t>(32 + (f & 31));
        tune();
        // The two angles are 130 - a and a - 2: from a = 10 the volleys fire at 120 and 8, and the
        // template keeps 8, falling by 2 per volley.
        t().angle = static_cast<std::uint8_t>(130 - t().angle);
        fire(false, true);
        t().angle = static_cast<std::uint8_t>(128 - t().angle);
        fire(false, true);
    }
    if ((f & 31) == 0) {
        t().angle = static_cast<std::uint8_t>(t().angle + 8);
        gather::Template& g = gathers.gather_template;
        // Every 32 frames the gather template's turn is negated (2 and 254 swap); centre and
        // radius stay as the template last held them.
        g.turn = static_cast<std::uint8_t>(-g.turn);
        g.dots = 8;
        g.colour = 9;
        gathers.add(g, bullets.bullet_template, true);
    }
}

void AttackFrame::attack11(int f) {
    if (f <= 63) {
        intro();
    } else if (f <= 192) {
        s.sprite = 140;
        if (F() % 16 == 0) {
            t().spawn_mode = 2;
            t().sprite = 76;
            t().speed = 40;
            t().spread = 14;
            // Volleys come every 16 context frames, alternating: 10 bullets of pattern 45 at angle
            // 64 on multiples of 32, 7 of pattern 46 at angle 0 between.
            if (F() % 32 == 0) {
                t().count = 10;
                t().pattern = 45;
                t().angle = 64;
            } else {
                t().count = 7;
                t().pattern = 46;
                t().angle = 0;
            }
            t().origin = offset(position(), 0, 512);
            fire(false, false);
            // The mirror volley keeps the y + 512 origin and swaps only x.
            t().origin.x = boss.mirror.x;
            fire(false, false);
            caddel::sound(emit, 3);
        }
    } else {
        outro();
    }
    gather(3);
}

}  // namespace

void System::attack(Attack which, const caddel::Context& ctx, bullet::System& bullets, gather::System& gathers,
                    laser::System& lasers, Entities& entities, randring::SharedRandomRing& ring,
                    const caddel::EventCallback& emit) {
    AttackFrame frame{*this, snapshot, ctx, bullets, gathers, lasers, entities, ring, emit};
    // f is read once, so a finish inside an attack does not change f for the rest of this call.
    const int f = snapshot.phase_frame;
    switch (static_cast<std::uint8_t>(which)) {
    case 0:
        frame.attack0(f);
        break;
    case 1:
        frame.attack1(f);
        break;
    case 2:
        frame.attack2(f);
        break;
    case 3:
        frame.attack3(f);
        break;
    case 4:
        frame.attack4(f);
        break;
    case 5:
        frame.attack5(f);
        break;
    case 6:
        frame.attack6(f);
        break;
    case 7:
        frame.attack7(f);
        break;
    case 8:
        frame.attack8(f);
        break;
    case 9:
        frame.attack9(f);
        break;
    case 10:
        frame.attack10(f);
        break;
    case 11:
        frame.attack11(f);
        break;
    default:
        // Values 12 and above throw before any state is touched.
        throw std::invalid_argument("unknown Ilvane6 attack");
    }
}

void System::gathering(Gathering which, gather::System& gathers, const enemy::BulletTemplate& volley,
                       const caddel::EventCallback& emit) {
    const auto kind = static_cast<std::uint8_t>(which);
    // Kinds from 4 up to kGatherings - 1 all take the default branch.
    if (kind >= kGatherings) throw std::invalid_argument("unknown Ilvane6 gathering");
    const int f = snapshot.phase_frame;
    const motion::Point at = snapshot.motion.current;
    gather::Template& g = gathers.gather_template;
    const auto add = [&] { gathers.add(g, volley, true); };
    // Two circles at one centre turning opposite ways.
    const auto pair = [&] {
        // 254 and 2 are byte turns of -2 and +2: the two circles of a pair spin in opposite
        // directions.
        g.turn = 254;
        add();
        g.turn = 2;
        add();
    };
    const auto closing = [&](motion::Point centre) {
        caddel::send(emit, caddel::Event{caddel::kCircle, centre, 0, 0});
    };
    // Sets only sound, radius, dots and colour; centre and turn are left for the caller.
    const auto start = [&](std::uint8_t dots, std::uint8_t colour) {
        caddel::sound(emit, 8);
        g.radius = 5120;
        g.dots = dots;
        g.colour = colour;
    };
    // Kind 3: a pair below the boss and a pair below its mirror.
    const auto below_both = [&] {
        g.centre = offset(at, 0, 512);
        pair();
        g.centre = offset(mirror, 0, 512);
        pair();
    };
    switch (kind) {
    case 0:
        // Two circles beside the boss, at x + 384 and x - 320.
        if (f == 16) {
            caddel::sound(emit, 8);
            g.radius = 5120;
            // The centres are computed from the boss position only at f 16; frames 18, 20 and 32
            // reuse the centre stored in the template, so later boss movement is not followed.
            g.centre = offset(at, 384, -64);
            g.dots = 16;
            g.colour = 9;
            g.turn = 254;
            add();
            g.centre.x = wrap_attack(g.centre.x - 704);
            g.turn = 2;
            add();
        } else if (f == 18) {
            g.colour = 8;
            add();
            // The centre is still at x - 320 from f 16, so this add repeats the left circle in
            // colour 8 before moving to x + 384.
            g.centre.x = wrap_attack(g.centre.x + 704);
            g.turn = 254;
            add();
        } else if (f == 20) {
            add();
            g.centre.x = wrap_attack(g.centre.x - 704);
            g.turn = 2;
            add();
        } else if (f == 32) {
            // The stored centre is the left one after f 20, and + 704 gives the right one.
            closing(g.centre);
            closing(offset(g.centre, 704, 0));
            snapshot.circle_colour = 15;
        }
        break;
    case 1:
        // Kind 1 adds a pair every call at whatever centre, dots and colour the template already
        // holds.
        pair();
        break;
    case 2:
        if (f == 48) {
            start(8, 9);
            g.centre = offset(at, 0, 512);
            pair();
        } else if (f == 50) {
            g.colour = 8;
            pair();
        } else if (f == 52) {
            pair();
        } else if (f == 64) {
            // The stored centre from f 48, below the boss as it was then, is closed.
            closing(g.centre);
            snapshot.circle_colour = 15;
        }
        break;
    case 3:
        if (f == 32) {
            start(8, 9);
            // Unlike kinds 0 and 2, each frame recomputes both centres from the current boss and
            // mirror positions, and so do the closing circles at f 48.
            below_both();
        } else if (f == 34) {
            g.colour = 8;
            below_both();
        } else if (f == 36) {
            below_both();
        } else if (f == 48) {
            closing(offset(at, 0, 512));
            closing(offset(mirror, 0, 512));
            snapshot.circle_colour = 15;
        }
        break;
    default:
        if (f == 16) {
            // Default kind: 16 dots centred on the boss, colour 7, then 6 from f 18.
            start(16, 7);
            g.centre = at;
            pair();
        } else if (f == 18) {
            g.colour = 6;
            pair();
        } else if (f == 20) {
            pair();
        } else if (f == 32) {
            closing(g.centre);
            snapshot.circle_colour = 15;
        }
        break;
    }
}

}  // namespace vesk::portable::ilvane6
