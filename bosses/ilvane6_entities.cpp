// The stage-6 side objects: homing crosses and the safety circle.

#include "bosses/ilvane6_entities.hpp"

namespace vesk::portable::ilvane6 {

namespace {

std::int16_t wrap_entity(int value) { return motion::wrap(value); }

constexpr motion::Point kCrossBox{192, 192};

}  // namespace

// Clearing the flag first isolates this add's hit. Restoring it with an OR keeps any hit recorded
// before the call.
bool add_bullets(bullet::System& bullets, const bullet::Context& context, randring::SharedRandomRing& ring,
                 bool special, bool keep_speed) {
    const bool remembered = bullets.player_hit;
    bullets.player_hit = false;
    bullets.add(bullets.bullet_template, context, ring, special, keep_speed, {});
    const bool hit = bullets.player_hit;
    bullets.player_hit = remembered || hit;
    return hit;
}

// Only state 0 counts as free, so a bursting cross (16..47) keeps its slot until prepare_render
// counts it back to 0. Damage is reset so a new cross does not flash on its first frame.
bool Entities::add_cross(motion::Point position, std::uint8_t angle, std::uint8_t speed) {
    for (Cross& c : crosses) {
        if (c.state != 0) continue;
        c.state = 1;
        c.age = 0;
        c.angle = angle;
        c.speed = speed;
        c.hp = 100;
        c.damage = 0;
        c.position = position;
        return true;
    }
    return false;
}

void Entities::add_safety_circle(motion::Point point, const caddel::EventCallback& emit) {
    circle.state = 1;
    circle.frame = 0;
    circle.colour = 8;
    // Example: playfield point (3072, 1280) gives centre (3072 / 16 + 32, 1280 / 16 + 16) = (224,
    // 96).
    circle.centre = {wrap_entity(point.x / 16 + 32), wrap_entity(point.y / 16 + 16)};
    circle.radius = 8;
    circle.ring = 80;
    caddel::sound(emit, 8);
}

void Entities::update(const EntityContext& context, bullet::System& bullets, spark::System& sparks,
                      randring::SharedRandomRing& ring, const caddel::EventCallback& emit) {
    const motion::Point player = context.bullets.player;
    // Set once for every cross and handed back to the boss as the last hit-test size.
    hit_size = kCrossBox;
    for (Cross& c : crosses) {
        if (c.state != 1) continue;
        // Recomputed from the angle every frame because homing changes the angle.
        c.velocity = motion::polar(c.angle, c.speed);
        c.position = {wrap_entity(c.position.x + c.velocity.x), wrap_entity(c.position.y + c.velocity.y)};
        // A cross past the margin is switched off but still tested below in this frame.
        if (c.position.x < -255 || c.position.x > 6399 || c.position.y < -255 || c.position.y > 6143) c.state = 0;
        // The touch box spans -192..+191 on each axis (384 subpixels). player_hit is only ever set
        // here, never cleared.
        if (player.x >= c.position.x - 192 && player.x <= c.position.x + 191 && player.y >= c.position.y - 192 &&
            player.y <= c.position.y + 191) {
            player_hit = 1;
        }
        // Ages 0..55 give 56 frames of homing. The turn is applied after this frame's move, so it
        // steers the next frame.
        if (c.age <= 55) {
            const std::uint8_t a = motion::angle_to(c.position, player);
            // The 8-bit difference read as signed picks the shorter way round: target 10 with
            // angle 250 gives 16, so the angle steps up to 251. A difference of 0..127 steps up
            // and 128..255 steps down.
            const auto turn = static_cast<std::int8_t>(static_cast<std::uint8_t>(a - c.angle));
            c.angle = static_cast<std::uint8_t>(turn >= 0 ? c.angle + 1 : c.angle - 1);
        }
        hit_centre = c.position;
        caddel::send(emit, caddel::Event{caddel::kHitBox, hit_centre, static_cast<std::uint16_t>(kCrossBox.x),
                                         static_cast<std::uint16_t>(kCrossBox.y)});
        // An empty damage_full callback means no damage.
        c.damage = static_cast<std::int16_t>(context.damage_full ? context.damage_full(hit_centre, hit_size) : 0);
        if (c.damage != 0) caddel::sound(emit, 4);
        c.hp = wrap_entity(c.hp - c.damage);
        // State 16 takes the cross out of this loop, which only handles state 1. The ++age below
        // leaves the burst's age at 1.
        if (c.hp <= 0) {
            caddel::sound(emit, 3);
            score += 3000;
            c.age = 0;
            c.state = 16;
            sparks.add_random(c.position, 64, 8, ring);
            caddel::send(emit, caddel::Event{caddel::kItem, c.position, 3, 0});
        }
        ++c.age;
    }

    SafetyCircle& s = circle;
    // The opening returns before the frame count, so frame stays 0 until the circle is active. The
    // radius grows from 8 to 136 in 16 frames, and the next frame switches to state 2.
    if (s.state == 1) {
        if (s.radius > 128) {
            s.state = 2;
        } else {
            s.radius = wrap_entity(s.radius + 8);
        }
        return;
    }
    if (s.state != 2) return;
    const int f = s.frame;
    // Frames 0..7 shrink the ring from 80 to 16.
    if (f <= 7) {
        s.ring = wrap_entity(s.ring - 8);
    } else if (f == 8) {
        s.colour = 9;
    } else if (f <= 15) {
        // Frames 9..15 take it on down to 2.
        s.ring = wrap_entity(s.ring - 2);
    } else if (f <= 159) {
        // The ring falls by 1 through frames 16..31 (2 to -14) and rises through 32..47,
        // alternating every 16 frames.
        s.ring = wrap_entity(s.ring + ((f & 16) == 0 ? 1 : -1));
        s.colour = context.bullets.frame_parity != 0 ? 15 : 9;
        // Frames 16..104 shrink the radius by 89, from 136 to 47.
        if (f <= 104) s.radius = wrap_entity(s.radius - 1);
        // Volleys fall on frames 16, 32, ... 144, nine in all. The boss ring comes only on
        // multiples of 32.
        if (f % 16 == 0) {
            enemy::BulletTemplate& t = bullets.bullet_template;
            // A refused bullet on the player is ours to report.
            const auto add = [&] {
                if (add_bullets(bullets, context.bullets, ring, false, false)) player_hit = 1;
            };
            // Set to 64 on frames with a boss ring, so the rim bullets leave along the tangent the
            // other way.
            std::uint8_t tangent = 192;  // -64
            if (f % 32 == 0) {
                t.origin = {context.boss.x, wrap_entity(context.boss.y + 512)};
                t.pattern = 44;
                t.angle = 0;
                t.speed = 16;
                t.count = 32;
                t.spawn_mode = 2;
                t.sprite = 60;
                bullet::tune(t, context.bullets.difficulty, context.bullets.play_rank);
                add();
                tangent = 64;
            }
            // Template fields not set below (sprite, for example) keep whatever the template last
            // held.
            t.spawn_mode = 1;
            t.spread = 12;
            // Dividing by 5 turns the eight rim points slowly with the game frame. They lie 32
            // angle units apart, which covers the full 256-unit circle.
            auto b = static_cast<std::uint8_t>(context.frame / 5);
            const auto r = wrap_entity(s.radius + 4);
            for (int i = 0; i < 8; ++i) {
                t.angle = static_cast<std::uint8_t>(tangent + b);
                const motion::Point p = motion::polar(b, r);
                // This undoes the centre mapping of add_safety_circle. Centre x 224 with p.x 0
                // gives (224 - 32) * 16 = 3072 subpixels.
                t.origin = {wrap_entity(wrap_entity(s.centre.x - 32 + p.x) * 16),
                            wrap_entity(wrap_entity(s.centre.y - 16 + p.y) * 16)};
                t.pattern = 47;
                t.speed = 16;
                t.count = 8;
                add();
                t.pattern = 45;
                t.speed = 48;
                t.count = 4;
                add();
                b = static_cast<std::uint8_t>(b + 32);
            }
            caddel::sound(emit, 3);
        }
    } else if (f <= 175) {
        // Frames 160..175 grow the ring by 16 and shrink the radius by 32 in all (47 to 15). Frame
        // 176 turns the circle off, and frame is not reset here.
        s.ring = wrap_entity(s.ring + 16);
        s.radius = wrap_entity(s.radius - 2);
    } else {
        s.state = 0;
    }
    s.frame = static_cast<std::uint16_t>(s.frame + 1);
}

void Entities::prepare_render() {
    draws.clear();
    // The burst advances here, not in update, so its 32 steps count calls of this method.
    for (Cross& c : crosses) {
        if (c.state == 0) continue;
        const auto sx = wrap_entity(c.position.x / 16 + 16);
        const auto sy = wrap_entity(c.position.y / 16);
        if (c.state == 1) {
            // Cels 186..189 cycle, each held for two frames of age.
            draws.push_back(EntityDraw{static_cast<std::uint8_t>(c.damage != 0 ? 1 : 0), sx, sy,
                                       static_cast<std::uint16_t>(186 + ((c.age >> 1) & 3))});
        } else if (c.state >= 16 && c.state <= 47) {
            // States 16..47 give cels 4..11, each for four calls. At 48 the slot becomes free
            // again.
            draws.push_back(EntityDraw{0, sx, sy, static_cast<std::uint16_t>(c.state / 4)});
            ++c.state;
            if (c.state == 48) c.state = 0;
        }
    }
    if (circle.state == 0) return;
    // The disc is drawn in colour 2 in both states. The outline in the circle's colour, at radius
    // + ring, is drawn only while the circle is active.
    draws.push_back(EntityDraw{2, 0, 0, 192});
    draws.push_back(EntityDraw{3, 0, 0, 2});
    draws.push_back(EntityDraw{4, circle.centre.x, circle.centre.y, static_cast<std::uint16_t>(circle.radius)});
    if (circle.state != 2) return;
    draws.push_back(EntityDraw{3, 0, 0, circle.colour});
    draws.push_back(EntityDraw{5, circle.centre.x, circle.centre.y,
                               static_cast<std::uint16_t>(wrap_entity(circle.radius + circle.ring))});
    draws.push_back(EntityDraw{6, 0, 0, 0});
}

}  // namespace vesk::portable::ilvane6
