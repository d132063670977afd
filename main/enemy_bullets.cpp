/*
 * Spawns, moves and clears enemy bullets held in a fixed array of entities. fire and release load
 * the shared bullet_template (fire also adjusts it with tune) and pass it to add, which fills free
 * slots from one of two index ranges and sets each bullet's angle and speed by pattern, or else
 * emits a gather request or flags a player hit. update runs once a frame: while bonus_timer is set
 * it only calls convert, which freezes the bullets and later turns them into points. Otherwise it
 * frees dead bullets, plays the start-up and speed phases, calls update_special for special
 * bullets, moves every bullet and checks it for a hit or a graze. clear_timer, bonus_timer, score,
 * graze_count, player_hit and slowdown are shared between these methods and the caller.
 */
#include "main/enemy_bullets.hpp"

#include <algorithm>

namespace vesk::portable::bullet {

namespace {

using motion::Point;

// Counts, spreads and angles wrap as bytes through this, for example 250 + 10 gives 4.
std::uint8_t u8(unsigned value) { return static_cast<std::uint8_t>(value & 0xFFu); }

// The unsigned cast puts the shifted difference in 0..span only when it lies in
// -reach..span-reach; with 64 and 128 that is -64..64 on each axis.
bool near(Point a, Point b, int reach_x, int span_x, int reach_y, int span_y) {
    return static_cast<std::uint16_t>(a.x - b.x + reach_x) <= span_x &&
           static_cast<std::uint16_t>(a.y - b.y + reach_y) <= span_y;
}

// Keeps x in -127..6271 and y in -127..6015; large negatives become huge values through the cast
// and count as outside.
bool outside_field(Point p) {
    return static_cast<std::uint16_t>(p.x + 127) > 6398 || static_cast<std::uint16_t>(p.y + 127) > 6142;
}

void emit(const EventCallback& callback, EventKind kind, Point point, std::uint16_t value, std::uint16_t second,
          const enemy::BulletTemplate& volley = {}) {
    if (callback) {
        callback(Event{kind, point, value, second, volley});
    }
}

// Division truncates toward zero, so -5/3 is -1 and 5/3 is 1.
std::int16_t toward_zero_div(int value, int divisor) { return motion::wrap(value / divisor); }

}  // namespace

// Adjusts a template in place from difficulty d and rank r; each pattern family has its own rules,
// and every count and spread wraps as a byte.
void tune(enemy::BulletTemplate& t, std::uint8_t d, std::uint8_t r) {
    switch (t.pattern) {
        case 47:
        case 48:  // stacks
            // Rank 24 and up adds a member and rank 6 and below removes one while at least 2
            // remain; ranks 7..23 leave the count alone.
            if (r >= 24) {
                t.count = u8(t.count + 1u);
            } else if (r <= 6) {
                if (t.count >= 2) {
                    t.count = u8(t.count - 1u);
                } else if (d == 0) {
                    t.spread = u8(t.spread - t.spread / 4u);
                    return;
                }
            }
            if (d == 0) {
                t.spread = u8(t.spread - t.spread / 4u);
                if (t.count > 1) {
                    t.count = u8(t.count - 1u);
                }
            } else if (d == 2 || d == 3) {
                // A spread of 8 becomes 12.
                t.spread = u8(t.spread + t.spread / 2u);
                if (d == 3) {
                    t.count = u8(t.count + 1u);
                }
            }
            return;
        case 38:
        case 44:  // rings
            // Rank adds 4 members at 24 and up and 2 at 20..23; at 10 or below, with more than 4
            // members, it removes 6 (rank 4 or below) or 2.
            if (r >= 24) {
                t.count = u8(t.count + 4u);
            } else if (r >= 20) {
                t.count = u8(t.count + 2u);
            } else if (r <= 10 && t.count > 4) {
                t.count = u8(t.count - (r <= 4 ? 6u : 2u));  // wraps below 0 like the original byte
            }
            if (d == 0) {
                t.count = u8(t.count / 2u);
            } else if (d == 2) {
                // Both are capped at 48: count 20 becomes 30 at d 2, and count 40 becomes 48 at d
                // 3.
                t.count = std::min<std::uint8_t>(u8(u8(t.count * 3u) / 2u), 48);
            } else if (d == 3) {
                t.count = std::min<std::uint8_t>(u8(t.count * 2u), 48);
            }
            return;
        case 45:
        case 46:  // spreads
            if (r >= 24) {
                t.count = u8(t.count + 2u);
            } else if (r <= 6 && t.count > 2) {
                t.count = u8(t.count - 2u);
            }
            if (d == 0) {
                if (t.count > 2) {
                    t.count = u8(t.count - 2u);
                }
            } else if (d == 2) {
                t.count = u8(t.count + 2u);
            } else if (d == 3) {
                t.count = u8(t.count + 4u);
            }
            return;
        default:
            break;
    }
    // Patterns above 48 outside the families handled above stay as they are.
    if (t.pattern > 48) {
        return;
    }
    if (d == 0) {
        if (t.pattern == 27) {
            t.count = u8(t.count / 2u);
        }
    } else if (d == 2 || d == 3) {
        // Patterns 27 and 28, which draw their angles from the ring in add, double at d 3 and grow
        // by half at d 2; single shots 0 and 1 become 3-member spreads at d 3 or 2-member stacks
        // at d 2, each with spread 6, keeping their aimed or unaimed kind.
        if (t.pattern == 27 || t.pattern == 28) {
            t.count = d == 3 ? u8(t.count * 2u) : u8(t.count + t.count / 2u);
        } else if (t.pattern == 0 || t.pattern == 1) {
            const bool aimed = t.pattern == 1;
            if (d == 3) {
                t.pattern = aimed ? 46 : 45;
                t.count = 3;
            } else {
                t.pattern = aimed ? 48 : 47;
                t.count = 2;
            }
            t.spread = 6;
        }
    }
}

void System::add(enemy::BulletTemplate& t, const Context& ctx, randring::SharedRandomRing& ring, bool special,
                 bool keep_speed, const EventCallback& callback) {
    // Nothing spawns while a conversion runs, during clear_timer 1..17, for an origin outside the
    // field, or for a ring pattern with no members.
    if (bonus_timer != 0) {
        return;
    }
    // The mode is switched to 1 before the event is emitted, so the volley the gather circle later
    // releases spawns normally instead of requesting another circle.
    if (!special && t.spawn_mode == 3) {
        t.spawn_mode = 1;
        emit(callback, EventKind::gather_request, t.origin, 1024, 8, t);
        return;
    }
    if ((t.pattern == 38 || t.pattern == 44) && t.count == 0) {
        return;
    }
    if (clear_timer >= 1 && clear_timer <= 17) {
        return;
    }
    if (outside_field(t.origin)) {
        return;
    }
    // An origin within 64 of the player on both axes spawns nothing and counts as a hit.
    if (near(t.origin, ctx.player, 64, 128, 64, 128)) {
        player_hit = true;
        return;
    }

    // t.speed is lent to the volley and restored at the end, so the caller's template keeps its
    // own speed.
    const std::uint8_t saved_speed = t.speed;
    std::uint8_t volley_speed = t.speed;
    if (!keep_speed) {
        const unsigned s = t.speed / 2u;
        // Half the speed, raised by rank/16 of that half and held to 8..128: speed 64 at rank 16
        // gives 32 + 32 = 64, and speed 10 at rank 0 gives 5, raised to 8.
        volley_speed = std::clamp<std::uint8_t>(u8(s + (ctx.play_rank * s) / 16u), 8, 128);
    }
    t.speed = volley_speed;

    // Slots are filled from the top of the range down: 439..240 normally, 239..0 for spawn mode 1;
    // modes 4 and 5 pick the start-up steps that update plays.
    int first = 439;
    int last = 240;
    std::uint8_t start_phase = 0;
    if (t.spawn_mode == 1) {
        first = 239;
        last = 0;
    } else if (t.spawn_mode == 4) {
        start_phase = 4;
    } else if (t.spawn_mode == 5) {
        start_phase = 3;
    }

    // Special bullets start in phase 1, which update_special drives; other bullets start in phase
    // 2, which keeps their speed, when they are stacks or move at 64 or more with no clear
    // running, and in phase 0, which slows them over 32 frames, otherwise.
    std::uint8_t speed_phase = 1;
    if (!special) {
        speed_phase = (t.pattern == 47 || t.pattern == 48 || (clear_timer == 0 && volley_speed >= 64)) ? 2 : 0;
    }

    // Every pattern but these fixed and random ones aims at the player.
    const bool aimed_pattern = !(t.pattern == 0 || t.pattern == 64 || t.pattern == 26 || t.pattern == 27 ||
                                 t.pattern == 28 || t.pattern == 38 || t.pattern == 45 || t.pattern == 47);
    // Computed once, so every member of an aimed volley uses the angle from the origin to the
    // player at spawn time.
    const std::uint8_t aim = aimed_pattern ? motion::angle_to(t.origin, ctx.player) : 0;

    // How many bullets the pattern makes; 0 means every free slot of the range.
    unsigned total = t.count;
    switch (t.pattern) {
        case 0: case 1: case 26: case 64: case 65:
            total = 1;
            break;
        case 27: case 28: case 29: case 38: case 44: case 45: case 46:
            break;
        case 47: case 48:
            // Only reachable with keep_speed, because otherwise the volley speed is held to 128.
            if (volley_speed > 159) {
                total = std::min(total, 1u);
            }
            break;
        default:
            total = kSlots;  // bounded by the range
            break;
    }

    unsigned j = 0;
    // j counts bullets placed, so busy slots are skipped without using up a member; the loop also
    // ends at the bottom of the range when fewer than total slots were free.
    for (int slot = first; slot >= last && j < total; --slot) {
        Entity& b = entities[static_cast<std::size_t>(slot)];
        if (b.state != 0) {
            continue;
        }
        std::uint8_t angle = 0;
        std::uint8_t speed = volley_speed;
        switch (t.pattern) {
            case 0: case 64:
                angle = 0;
                break;
            case 1: case 65:
                angle = aim;
                break;
            case 26: case 27:
                angle = u8(ring.next16());
                break;
            case 28:
                angle = u8(ring.next16());
                speed = u8(speed + ring.next16_and(31));
                break;
            case 29:
                angle = u8(aim + ring.next16_and(31) - 16u);
                break;
            case 38:
                angle = ring_member_angle(static_cast<std::uint16_t>(j), t.count);
                break;
            case 44:
                angle = u8(ring_member_angle(static_cast<std::uint16_t>(j), t.count) + aim);
                break;
            case 45:
                angle = spread_member_angle(static_cast<std::uint16_t>(j), t.count, t.spread);
                break;
            case 46:
                angle = u8(spread_member_angle(static_cast<std::uint16_t>(j), t.count, t.spread) + aim);
                break;
            case 47:
                // Stack members share one angle and differ in speed: speed 32 with spread 6 gives
                // 32, 38, 44.
                speed = u8(speed + j * t.spread);
                break;
            case 48:
                angle = aim;
                speed = u8(speed + j * t.spread);
                break;
            default:
                angle = aim;
                break;
        }
        angle = apply_aim_and_rotation(angle, false, 0, t.angle);

        b.state = 1;
        b.age = 0;
        b.motion.current = t.origin;
        b.pattern = t.pattern;
        b.sprite = t.sprite;
        b.start_phase = start_phase;
        b.speed_phase = speed_phase;
        // Special bullets take special_turn as their range, which update_special uses as a turn
        // step (129) or a target angle (131); other bullets get the 32-frame countdown and a range
        // of 72 minus their speed.
        if (special) {
            b.special_kind = t.special;
            b.countdown = 0;
            b.range = special_turn;
        } else {
            b.countdown = 32;
            b.range = u8(72u - volley_speed);
        }
        b.angle = angle;
        b.motion.velocity = motion::polar(angle, speed);
        // The velocity of the last bullet placed is written back into the template.
        t.velocity = b.motion.velocity;
        if (t.sprite > 75) {
            b.sprite = static_cast<std::uint16_t>(b.sprite + directional_sprite_cel(angle));
        }
        b.speed = volley_speed;
        b.nominal_speed = volley_speed;
        ++j;
    }
    t.speed = saved_speed;
}

void System::fire(const enemy::Event& event, const Context& ctx, randring::SharedRandomRing& ring,
                  const EventCallback& callback) {
    const enemy::BulletTemplate& from = event.bullet_template;
    // Value 1 copies the whole template.
    if (event.value == 1) {
        bullet_template = from;
    } else {
        // The fire instruction takes only the fields its script sets; the rest stay.
        bullet_template.spawn_mode = from.spawn_mode;
        bullet_template.sprite = from.sprite;
        bullet_template.origin = from.origin;
        bullet_template.pattern = from.pattern;
        bullet_template.angle = from.angle;
        bullet_template.speed = from.speed;
        bullet_template.count = from.count;
        bullet_template.spread = from.spread;
    }
    tune(bullet_template, ctx.difficulty, ctx.play_rank);
    if (bonus_timer == 0) {
        add(bullet_template, ctx, ring, false, false, callback);
    }
}

void System::release(const enemy::BulletTemplate& volley, const Context& ctx, randring::SharedRandomRing& ring,
                     const EventCallback& callback) {
    // Unlike fire, the volley replaces the whole template and is not tuned again.
    bullet_template = volley;
    if (bonus_timer == 0) {
        add(bullet_template, ctx, ring, false, false, callback);
    }
}

void System::update_special(Entity& b, const Context& ctx) {
    if (b.special_kind < 128 || b.special_kind > 136) {
        return;
    }
    // special_count is shared by every special bullet and read fresh each frame.
    const std::uint8_t repeat = special_count;
    switch (b.special_kind) {
        case 128:
        case 129:
            // Kinds 128 and 129 slow by 1 a frame; at speed 0 they turn (128 toward the player,
            // 129 by range), regain their nominal speed and count a repeat, and after
            // special_count repeats they move to phase 2 and fly straight.
            if (b.speed > 0) {
                b.motion.velocity = motion::polar(b.angle, b.speed);
                --b.speed;
            } else {
                ++b.countdown;
                b.angle = b.special_kind == 128 ? motion::angle_to(b.motion.current, ctx.player) : u8(b.range + b.angle);
                b.speed = b.nominal_speed;
                b.motion.velocity = motion::polar(b.angle, b.speed);
                if (b.countdown >= repeat) {
                    b.speed_phase = 2;
                }
            }
            break;
        case 130:
            // The velocity is set from the speed before it grows, so each increase shows one frame
            // later; the speed wraps as a byte.
            b.motion.velocity = motion::polar(b.angle, b.speed);
            b.speed = u8(b.speed + repeat);
            break;
        case 131:
            // Kind 131 brakes by 2 a frame and, once at 31 or below, turns by a quarter of the
            // signed difference to range, so angle 0 with range 64 turns by 16; at speed 0 it
            // takes range as its angle, regains its nominal speed and leaves phase 1.
            if (b.speed > 0) {
                b.motion.velocity = motion::polar(b.angle, b.speed);
                const bool was_slow = b.speed < 2;
                b.speed = was_slow ? 0 : u8(b.speed - 2u);
                if (was_slow || b.speed <= 31) {
                    const int difference = static_cast<std::int8_t>(u8(b.range - b.angle));
                    b.angle = u8(b.angle + difference / 4);
                }
            } else {
                b.speed = b.nominal_speed;
                b.angle = b.range;
                b.speed_phase = 2;
                b.motion.velocity = motion::polar(b.angle, b.speed);
            }
            break;
        case 132:
        case 133:
        case 134:
        case 135: {
            auto reflect = [&](std::uint8_t angle) {
                b.angle = angle;
                ++b.countdown;
                if (b.countdown >= repeat) {
                    b.speed_phase = 2;
                }
                b.motion.velocity = motion::polar(b.angle, b.speed);
            };
            const std::int16_t x = b.motion.current.x;
            const std::int16_t y = b.motion.current.y;
            // 132 bounces off the sides only, 133 off top and bottom only, 134 off all four and
            // 135 off the sides and the top; a corner can cause two bounces, and two repeats, in
            // one frame.
            if (b.special_kind != 133 && (x <= 0 || x >= 6144)) {
                reflect(u8(128u - b.angle));
            }
            if (b.special_kind != 132 && (y <= 0 || (b.special_kind != 135 && y > 5887))) {
                reflect(u8(0u - b.angle));
            }
            break;
        }
        case 136:
            // On frames with nonzero parity the y velocity grows by special_count; the speed field
            // stays as it was.
            if (ctx.frame_parity != 0) {
                b.motion.velocity.y = motion::wrap(b.motion.velocity.y + repeat);
            }
            break;
        default:
            break;
    }
}

void System::convert(const Context& ctx, const EventCallback& callback) {
    // Timer 1..3 gives k = 72 and 12..15 gives 75; those frames freeze every live bullet, show
    // sprite k and count the timer up. At 16, k is 76 and the payout below runs.
    const unsigned k = bonus_timer / 4u + 72u;
    const std::uint32_t cap = ctx.difficulty == 0 ? 1000 : (ctx.difficulty == 4 ? 2000 : 1600);
    conversion_total = 0;
    if (k <= 75) {
        for (Entity& b : entities) {
            if (b.state == 1) {
                b.motion.velocity = {0, 0};
                b.motion.update();
                b.sprite = static_cast<std::uint16_t>(k);
            }
        }
        bonus_timer = u8(bonus_timer + 1u);
        return;
    }
    // Counter 16 (and, defensively, anything a caller set beyond it) pays out and ends.
    std::uint32_t points = 1;
    std::uint32_t step = 1;
    for (std::size_t i = kSlots; i-- > 0;) {
        Entity& b = entities[i];
        if (b.state != 1) {
            continue;
        }
        b.motion.velocity = {0, 0};
        b.motion.update();
        score += points;
        conversion_total += points;
        emit(callback, EventKind::converted, b.motion.current, static_cast<std::uint16_t>(points), 0);
        b.state = 2;
        // Bullets from the top slot down pay 1, 2, 6, 13, 23 and so on, each step 3 larger than
        // the last, up to the cap for the difficulty.
        points = std::min(points + step, cap);
        step += 3;
    }
    if (conversion_total != 0) {
        emit(callback, EventKind::conversion_popup, {0, 0}, 0, 0);
    }
    bonus_timer = 0;
}

void System::update(const Context& ctx, const EventCallback& callback) {
    // Rebuilt each frame; only pellet-range bullets that get through all the checks below are set.
    pellet_visible.fill(0);
    // Nothing moves during a conversion, but clear_timer still counts down.
    if (bonus_timer != 0) {
        convert(ctx, callback);
        if (clear_timer > 0) {
            --clear_timer;
        }
        return;
    }

    int active = 0;
    for (std::size_t i = kSlots; i-- > 0;) {
        Entity& b = entities[i];
        if (b.state == 2) {
            b.state = 0;
            continue;
        }
        if (b.state == 0) {
            continue;
        }
        ++active;

        // The first clear frame scores 10 for a bullet spawned since the last update (age 0) and
        // 100 otherwise; after that the phase counts up, the sprite steps on every fourth phase,
        // and past 19 the bullet is freed.
        if (clear_timer > 0) {
            if (b.speed_phase <= 3) {
                b.speed_phase = 4;
                b.sprite = i < kPelletSlots ? 108 : 112;
                score += b.age == 0 ? 10 : 100;
            } else {
                ++b.speed_phase;
                if (b.speed_phase % 4 == 0) {
                    ++b.sprite;
                }
                if (b.speed_phase > 19) {
                    b.motion.update();
                    b.state = 2;
                    continue;
                }
            }
        }

        ++b.age;

        // Phase 3 jumps back 8 velocities and phase 4 makes one normal move; phases 5..19 then
        // move a third of the velocity a frame, and phase 2 clears to 0 on the next frame. These
        // start-up frames skip the speed handling, the field test and the hit and graze checks.
        switch (b.start_phase) {
            case 2:
                b.start_phase = 0;
                break;
            case 3:
                b.motion.previous = b.motion.current;
                b.motion.current.x = motion::wrap(b.motion.current.x - 8 * b.motion.velocity.x);
                b.motion.current.y = motion::wrap(b.motion.current.y - 8 * b.motion.velocity.y);
                b.start_phase = 5;
                continue;
            case 4:
                b.motion.update();
                b.start_phase = 5;
                continue;
            default:
                if (b.start_phase >= 5 && b.start_phase <= 19) {
                    b.motion.previous = b.motion.current;
                    b.motion.current.x = motion::wrap(b.motion.current.x + toward_zero_div(b.motion.velocity.x, 3));
                    b.motion.current.y = motion::wrap(b.motion.current.y + toward_zero_div(b.motion.velocity.y, 3));
                    b.start_phase = b.start_phase == 19 ? 2 : u8(b.start_phase + 1u);
                    continue;
                }
                break;
        }

        if (b.speed_phase == 1) {
            update_special(b, ctx);
        } else if (b.speed_phase == 0) {
            --b.countdown;
            // At speed 40 the range is 32: the first frame gives 40 + 32*31/32 = 71, falling about
            // 1 a frame to 40 when the countdown hits 0.
            b.speed = u8(b.nominal_speed + motion::wrap(b.range * b.countdown) / 32);
            if (b.countdown == 0) {
                b.speed = b.nominal_speed;
                b.speed_phase = 2;
            }
            b.motion.velocity = motion::polar(b.angle, b.speed);
        }

        b.motion.update();
        if (outside_field(b.motion.current)) {
            b.state = 2;
            continue;
        }

        // Bullets being cleared still move, but they neither hit, graze nor show as pellets.
        if (clear_timer > 0) {
            continue;
        }
        if (ctx.no_contact == 0) {
            // start_phase 1 marks a bullet that has already grazed: it is checked only against the
            // small hit box and cannot graze again.
            if (b.start_phase == 1) {
                if (near(b.motion.current, ctx.player, 64, 128, 64, 128)) {
                    b.state = 2;
                    player_hit = true;
                    continue;
                }
            } else if (near(b.motion.current, ctx.player, 256, 576, 352, 704)) {
                emit(callback, EventKind::graze, b.motion.current, 32, 2);
                b.start_phase = 1;
                // At 999 grazes the count and score stop growing, but each graze still emits its
                // event.
                if (graze_count <= 998) {
                    ++graze_count;
                    if (ctx.on_graze) {
                        ctx.on_graze(graze_count);
                    }
                    score += ctx.graze_score;
                }
            }
        }
        if (i < kPelletSlots) {
            pellet_visible[i] = 1;
        }
    }

    // Needs at least rank + 24 + 8 times difficulty live bullets, 32 at rank 0 and difficulty 1,
    // on a frame with zero parity; slowdown is only ever set here, never cleared.
    if (ctx.no_slowdown == 0 && active >= ctx.play_rank + 24 + 8 * ctx.difficulty && ctx.frame_parity == 0) {
        slowdown = 2;
    }
    if (clear_timer > 0) {
        --clear_timer;
    }
}

}  // namespace vesk::portable::bullet
