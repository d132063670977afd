// The shared midboss steps and the stage-1 midboss.

#include "bosses/midboss.hpp"

#include <algorithm>

namespace vesk::portable::midboss {

namespace {

// Wraps a result back into 16 signed bits, as positions and frame counts are kept.
std::int16_t w16(int value) { return motion::wrap(value); }

// floor(v / 16) of a subpixel value.
std::int32_t pixel(std::int32_t v) { return v >> 4; }

}  // namespace

// C++ % keeps the sign of the dividend, hence the fix-up. Example: y = -32 without scrolling gives
// -2, then row 398. y = 6000 with scroll 100 gives 375 + 100 = 475, then row 75.
std::int32_t page_row(std::int32_t y, const Context& ctx) {
    std::int32_t r = pixel(y);
    if (ctx.scrolling == 1) r += ctx.scroll;
    r %= 400;
    return r < 0 ? r + 400 : r;
}

void activate(Snapshot& s, std::uint16_t frame) {
    // Only the exact stage frame starts it; a later call with another frame leaves it as it is.
    if (frame != s.start_frame) return;
    s.active = 1;
    s.phase = 0;
    s.phase_frame = 0;
}

// Position, phase and the other fields are kept.
void reset(Snapshot& s) {
    s.active = 0;
    s.hp = 0;
}

void hp_bar_step(Snapshot& s, const Context& ctx, std::int32_t divisor, const EventCallback& emit) {
    std::int32_t target = 0;
    // Example with divisor 620: hp 310 gives 310 x 128 / 620 + 1 = 65, and hp 1 gives 1. Any
    // living midboss therefore shows at least 1, and only 0 HP or less shows 0.
    if (s.hp >= divisor) {
        target = 128;
    } else if (s.hp >= 1) {
        target = std::int32_t{s.hp} * 128 / divisor + 1;
    }
    std::int32_t bar = ctx.hp_bar != nullptr ? *ctx.hp_bar : s.hp_bar;
    // Bar 30 toward 65 becomes 31; bar 80 drops straight to 65.
    if (bar < target) {
        ++bar;
    } else if (bar > target) {
        bar = target;
    }
    s.hp_bar = static_cast<std::int16_t>(bar);
    if (ctx.hp_bar != nullptr) *ctx.hp_bar = s.hp_bar;
    send(emit, Event{kBar, {}, static_cast<std::uint16_t>(s.hp_bar), 0});
}

void fire(bullet::System& bullets, const Context& ctx, randring::SharedRandomRing& ring, bool special,
          bool keep_speed, const EventCallback& emit) {
    const enemy::BulletTemplate& t = bullets.bullet_template;
    send(emit, Event{kVolley, t.origin, t.angle, t.speed});
    bullets.add(bullets.bullet_template, ctx.bullets, ring, special, keep_speed, {});
}

std::uint16_t hit_step(const Snapshot& s, const Context& ctx, const EventCallback& emit) {
    const motion::Point box{384, 384};
    send(emit, Event{kHitBox, s.motion.current, 384, 384});
    return ctx.damage ? ctx.damage(s.motion.current, box) : 0;
}

void defeat_rewards(const Snapshot& s, unsigned n, std::uint32_t& score, bullet::System& bullets,
                    randring::SharedRandomRing& ring, const EventCallback& emit) {
    // With `n` 5, `score` grows by 6400 and five popups are sent.
    bullets.bonus_timer = 1;
    send(emit, Event{kDestroyed, {}, 1, 0});
    score += 1280u * n;
    for (unsigned i = 0; i < n; ++i) {
        send(emit, Event{kPointNumber, caddel::random_point(s.motion.current, ring, true), 1280, 0});
    }
}

bool on_playfield(motion::Point p) { return p.x >= 1 && p.x <= 6143 && p.y >= 1 && p.y <= 5887; }

int descent_step(Snapshot& s, const Context& ctx, const EventCallback& emit) {
    // Damage here only plays sound 10; hp is untouched.
    s.motion.update();
    s.phase_frame = w16(s.phase_frame + 1);
    if (hit_step(s, ctx, emit) != 0) sound(emit, 10);
    return s.phase_frame;
}

int attack_frame(Snapshot& s, bullet::System& bullets) {
    s.motion.update();
    s.phase_frame = w16(s.phase_frame + 1);
    // Set on every attack frame, so the template always fires single bullets from 256 subpixels
    // (16 pixels) above the centre.
    bullets.bullet_template.spawn_mode = 1;
    bullets.bullet_template.origin = {s.motion.current.x, w16(s.motion.current.y - 256)};
    return s.phase_frame;
}

void body_draw(Snapshot& s, const Context& ctx, std::uint16_t cel, std::vector<Draw>& draws) {
    const std::int32_t top = s.motion.current.y - 256;
    draws.push_back(Draw{pixel(s.motion.current.x), pixel(top), page_row(top, ctx), cel, s.hit});
    s.hit = 0;
}

void explosion_step(Snapshot& s, const EventCallback& emit) {
    if (s.phase_frame == 0) send(emit, Event{kShake, {}, 12, 0});
    s.phase_frame = w16(s.phase_frame + 1);
    // explode leaves cel 4 at phase frame 0. The cel becomes 5 at frame 16 and so on, until it
    // reaches 12 at frame 128, which sets phase 255.
    if (s.phase_frame % 16 == 0) {
        ++s.sprite;
        if (s.sprite > 11) s.phase = 255;
    }
}

void explosion_draws(Snapshot& s, const Context& ctx, std::vector<Draw>& draws) {
    // The radius reaches 768 at phase frame 48. After that the circle stops growing and its angle
    // steps by 1 on each call, so it turns once per picture.
    int r = 16 * s.phase_frame;
    if (r >= 768) {
        r = 768;
        ++s.explosion_angle;
    }
    for (int k = 0; k < 16; ++k) {
        // Sixteen cels 16 angle units apart cover the whole 256-unit circle.
        const auto angle = static_cast<std::uint8_t>(s.explosion_angle + 16 * k);
        const motion::Point d = motion::polar(angle, static_cast<std::int16_t>(r));
        const std::int32_t x = w16(s.motion.current.x + d.x);
        const std::int32_t y = w16(s.motion.current.y + d.y);
        if (y < -255 || y > 6143 || x < -255 || x > 6399) continue;
        draws.push_back(Draw{pixel(x) + 16, pixel(y), page_row(y, ctx), s.sprite, 0});
    }
}

// --- The stage-1 midboss ---

namespace {

// The four background tiles of its body while it rises, at the corners of a 32x32 pixel square.
void tile_events(const Snapshot& s, std::uint16_t first, const EventCallback& emit) {
    const motion::Point p = s.motion.current;
    // The tiles are numbered 16 to a row, so first, +1, +16 and +17 are a 2x2 block, placed 256
    // subpixels apart to match.
    send(emit, Event{kTile, {w16(p.x - 256), w16(p.y - 256)}, first, 0});
    send(emit, Event{kTile, {p.x, w16(p.y - 256)}, static_cast<std::uint16_t>(first + 1), 0});
    send(emit, Event{kTile, {w16(p.x - 256), p.y}, static_cast<std::uint16_t>(first + 16), 0});
    send(emit, Event{kTile, {p.x, p.y}, static_cast<std::uint16_t>(first + 17), 0});
}

void explode(Snapshot& s, const EventCallback& emit) {
    // Cel 4 is the first explosion cel, and the zero vertical speed stops its drift.
    s.sprite = 4;
    s.phase = 254;
    s.phase_frame = 0;
    s.motion.velocity.y = 0;
    send(emit, Event{kSparks, s.motion.current, 128, 48});
    sound(emit, 12);
    send(emit, Event{kBackgroundMode, {}, 4, 0});
}

}  // namespace

System::System() {
    snapshot.motion.current = {3072, 5888};
    snapshot.motion.previous = {3072, 5888};
    snapshot.motion.velocity = {0, 16};
    snapshot.start_frame = 3100;
    snapshot.hp = 800;
}

void System::update(const Context& ctx, bullet::System& bullets, randring::SharedRandomRing& ring,
                    const EventCallback& emit) {
    Snapshot& s = snapshot;
    switch (s.phase) {
    case 0:
        // Phase 0 overrides the constructor's velocity: it rises at 16 subpixels a frame and sends
        // the tile events instead of any draw.
        s.motion.velocity.y = -16;
        s.motion.update();
        tile_events(s, 40, emit);
        s.phase_frame = w16(s.phase_frame + 1);
        // At frame 288 it becomes a sprite: it drifts down at 2 a frame, is lifted 64 subpixels
        // and moved by this frame's scroll, and its page row is taken.
        if (s.phase_frame >= 288) {
            s.phase = 1;
            s.phase_frame = 0;
            s.motion.velocity.y = 2;
            tile_events(s, 42, emit);
            s.sprite = 136;
            s.motion.current.y = w16(s.motion.current.y - 64 + ctx.scroll_speed);
            s.page_y = static_cast<std::int16_t>(page_row(s.motion.current.y, ctx));
            send(emit, Event{kSparks, s.motion.current, 48, 32});
            sound(emit, 9);
        }
        break;
    case 1:
    case 2: {
        s.motion.update();
        send(emit, Event{kHomingTarget, s.motion.current, 0, 0});
        const int v = s.phase_frame = w16(s.phase_frame + 1);
        motion::Point box{384, 256};
        // Phase 1 has the smaller box. Cel 136 steps to 137, 138 and 139 at frames 8, 16 and 24,
        // then waits until frame 96 for phase 2.
        if (s.phase == 1) {
            box = {256, 192};
            if (s.sprite <= 138) {
                if (v % 8 == 0) ++s.sprite;
            } else if (v >= 96) {
                s.sprite = 140;
                s.phase = 2;
                s.phase_frame = 0;
                s.motion.current.y = w16(s.motion.current.y - 256);
                s.page_y = static_cast<std::int16_t>(page_row(s.motion.current.y - 256, ctx));
                send(emit, Event{kSparks, s.motion.current, 48, 32});
                sound(emit, 9);
            }
        } else if (s.sprite <= 145) {
            // The cels come in top-and-bottom pairs, drawn as sprite and sprite + 1, so they step
            // by 2: 140, then 142, 144 and 146 at frames 8, 16 and 24. The next frame starts phase
            // 3.
            if (v % 8 == 0) s.sprite = static_cast<std::uint8_t>(s.sprite + 2);
        } else {
            s.phase = 3;
            s.phase_frame = 0;
        }
        send(emit, Event{kHitBox, s.motion.current, static_cast<std::uint16_t>(box.x), static_cast<std::uint16_t>(box.y)});
        // Before phase 3 damage only sounds; hp is not reduced.
        if (ctx.damage && ctx.damage(s.motion.current, box) != 0) sound(emit, 10);
        break;
    }
    case 3: {
        s.motion.update();
        if (ctx.background_mode > 2) {
            // The background has sped up past it: it leaves in an explosion, unrewarded.
            explode(s, emit);
            break;
        }
        send(emit, Event{kHomingTarget, s.motion.current, 0, 0});
        const int v = s.phase_frame = w16(s.phase_frame + 1);
        const motion::Point box{384, 256};
        send(emit, Event{kHitBox, s.motion.current, 384, 256});
        // The damage is read here, but hp is changed only after this frame's volleys.
        const std::uint16_t d = ctx.damage ? ctx.damage(s.motion.current, box) : 0;
        enemy::BulletTemplate& t = bullets.bullet_template;
        t.spawn_mode = 1;
        t.origin = {s.motion.current.x, w16(s.motion.current.y - 16)};
        // It fires only while its y is below 4096 subpixels.
        if (s.motion.current.y < 4096) {
            // The first frame of phase 3 starts the fan at 1. Frame 8 fires angles 1 and 127, and
            // frame 16 fires 13 and 115.
            if (v == 1) {
                s.work = 1;
            } else if (v % 8 == 0) {
                // Two fans mirrored about the vertical, opening by 12 each volley.
                t.spawn_mode = 2;
                t.sprite = 76;
                t.speed = 32;
                t.angle = s.work;
                t.pattern = 0;
                t.special = 255;
                bullet::tune(t, ctx.bullets.difficulty, ctx.bullets.play_rank);
                fire(bullets, ctx, ring, true, false, emit);
                t.angle = static_cast<std::uint8_t>(128 - s.work);
                fire(bullets, ctx, ring, true, false, emit);
                s.work = static_cast<std::uint8_t>(s.work + 12);
            }
        }
        if (d != 0) {
            s.hp = w16(s.hp - d);
            if (s.hp < 1) {
                // Only a kill by damage pays 5 x 1280; leaving by background mode pays nothing.
                defeat_rewards(s, 5, score, bullets, ring, emit);
                explode(s, emit);
            } else {
                s.hit = 1;
                sound(emit, 4);
            }
        }
        break;
    }
    case 254:
        explosion_step(s, emit);
        break;
    // Phase 255, and any phase not handled above, ends the midboss.
    default:
        s.active = 0;
        s.hp = 0;
        break;
    }
    // The bar moves on every frame of every phase, so it climbs to the HP while the midboss cannot
    // be hurt and falls to 0 once hp is below 1.
    hp_bar_step(s, ctx, kBarDivisor, emit);
}

void System::prepare_render(const Context& ctx) {
    draws.clear();
    Snapshot& s = snapshot;
    const std::int32_t x = pixel(s.motion.current.x);
    const std::int32_t y = s.motion.current.y;
    switch (s.phase) {
    case 1:
        // Phase 0 draws nothing here; its body is the tiles sent by update.
        draws.push_back(Draw{x + 16, pixel(y), page_row(y, ctx), s.sprite, 0});
        break;
    case 2:
        draws.push_back(Draw{x, pixel(y - 256), page_row(y - 256, ctx), s.sprite, 0});
        draws.push_back(Draw{x, pixel(y + 256), page_row(y + 256, ctx), static_cast<std::uint16_t>(s.sprite + 1), 0});
        break;
    case 3: {
        // The top cel cycles 147..151, changing every 8 stage frames; frame 40 gives 5 % 5 = 0,
        // which is cel 147. The bottom cel stays 146.
        const auto top = static_cast<std::uint16_t>(147 + ((ctx.frame >> 3) % 5));
        draws.push_back(Draw{x, pixel(y - 256), page_row(y - 256, ctx), top, s.hit});
        draws.push_back(Draw{x, pixel(y + 256), page_row(y + 256, ctx), 146, s.hit});
        s.hit = 0;
        break;
    }
    case 254:
        explosion_draws(s, ctx, draws);
        break;
    default:
        break;
    }
}

}  // namespace vesk::portable::midboss
