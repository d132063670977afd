// The stage-2 boss's frame: entrance, pause, the hand patterns and their rays, the spiral, the
// storm and the defeat prelude.
//
// The order of the steps inside a frame is behaviour: it fixes the draws from the shared random
// ring and the template fields each volley finds.

#include "bosses/sevrin.hpp"

#include <algorithm>
#include <stdexcept>

namespace vesk::portable::sevrin {

namespace {

// The period of phase 5's stacked spread, by rank.
constexpr std::array<std::uint8_t, 4> kStackPeriod = {255, 128, 32, 8};

// HP at which phases 2 to 5 end.
constexpr std::int16_t kPhase2EndHp = 3300;
constexpr std::int16_t kPhase3EndHp = 2050;
constexpr std::int16_t kPhase4EndHp = 550;

constexpr std::size_t kVolleyStep = 11;  // phase 5's volley step lives in work[11]

std::int16_t w16(int value) { return motion::wrap(value); }

bool inside_playfield(motion::Point p) { return p.x >= 1 && p.x <= 6143 && p.y >= 1 && p.y <= 5887; }

// One frame of the fight: the systems, the context and the callback the steps share.
struct Frame {
    System& boss;
    caddel::Snapshot& s;
    const caddel::Context& ctx;
    bullet::System& bullets;
    gather::System& gathers;
    spark::System& sparks;
    randring::SharedRandomRing& ring;
    const caddel::EventCallback& emit;

    enemy::BulletTemplate& t() { return bullets.bullet_template; }
    gather::Template& g() { return gathers.gather_template; }
    motion::Point position() const { return s.motion.current; }
    // The hands: 192 subpixels to each side, 160 above the centre.
    motion::Point left_hand() const { return {w16(s.motion.current.x - 192), w16(s.motion.current.y - 160)}; }
    motion::Point right_hand() const { return {w16(s.motion.current.x + 192), w16(s.motion.current.y - 160)}; }

    // Every volley of this boss forwards the gather requests its bullets make.
    void add(bool special, bool keep_speed) {
        bullets.add(bullets.bullet_template, ctx.bullets, ring, special, keep_speed, [this](const bullet::Event& e) {
            if (e.kind == bullet::EventKind::gather_request) gathers.request(e);
        });
    }
    void tune() { bullet::tune(bullets.bullet_template, ctx.bullets.difficulty, ctx.bullets.play_rank); }
    void circle_at(motion::Point at, bool grow) {
        caddel::send(emit, caddel::Event{caddel::kCircle, at, 0, static_cast<std::uint16_t>(grow ? 1 : 0)});
    }
    // The circling of phases 2 to 4: an ellipse 1024 wide and 320 high around (3072, 1456).
    void circle_position() {
        s.motion.current.x = w16(3072 + motion::polar(s.angle, 1024).x);
        s.motion.current.y = w16(1456 + motion::polar(s.angle, 320).y);
    }

    void launch(motion::Point from, std::uint8_t angle);
    void burst(Ray& ray);
    bool advance_rays();

    void entrance();
    void pause();
    void hands(bool hard);
    void run_hand_pattern(int p, bool hard);
    void spiral();
    void storm();
    void prelude();
    void beaten_by_damage();
    void phase_end();
};

// A ray from the hand at `angle`, in the first free slot; none (and no sound) when all six fly.
void Frame::launch(motion::Point from, std::uint8_t angle) {
    for (Ray& ray : boss.rays) {
        if (ray.ray_state != 0) continue;
        ray = Ray{1, from, from, motion::polar(angle, 256)};
        caddel::sound(emit, 5);
        return;
    }
}

// The head has left the playfield: three turning bullets from its last point inside, fired with
// the template as it stands, and a growing circle there.
void Frame::burst(Ray& ray) {
    const motion::Point at{w16(ray.head.x - ray.velocity.x), w16(ray.head.y - ray.velocity.y)};
    t().origin = at;
    t().special = 130;
    bullets.special_count = 1;
    t().speed = 32;
    for (int i = 0; i < 3; ++i) {
        add(false, true);
        t().speed = static_cast<std::uint8_t>(t().speed + 6);
    }
    ray.ray_state = 2;
    caddel::sound(emit, 6);
    s.circle_colour = 9;
    circle_at(at, true);
}

// Moves every ray; true when no slot was in use this frame.
bool Frame::advance_rays() {
    bool all_free = true;
    for (Ray& ray : boss.rays) {
        if (ray.ray_state == 1) {
            all_free = false;
            if (inside_playfield(ray.head)) {
                ray.head = {w16(ray.head.x + ray.velocity.x), w16(ray.head.y + ray.velocity.y)};
            } else {
                burst(ray);
            }
        } else if (ray.ray_state == 2) {
            all_free = false;
            if (inside_playfield(ray.tail)) {
                ray.tail = {w16(ray.tail.x + ray.velocity.x), w16(ray.tail.y + ray.velocity.y)};
            } else {
                ray.ray_state = 0;
            }
        }
    }
    return all_free;
}

void Frame::entrance() {
    const int f = s.phase_frame;
    if (f == 0) {
        s.hp = System::kFullHp;
        s.next_hp = System::kFullHp;
        s.background = {96, 0, 0};
        s.palette_dirty = 1;
        boss.rays = {};
        g().centre = position();
        g().radius = 5120;
        g().dots = 32;
        g().colour = 15;
        g().turn = static_cast<std::uint8_t>(-3);
    }
    if (f == 128) caddel::sound(emit, 8);
    if (f >= 288) {
        if (f == 296) g().colour = 9;
        // Closing circles that release nothing, every 8 frames from 288 to 320.
        if (f % 8 == 0) gathers.add(g(), t(), true);
    }
    if (f >= 320) {
        s.phase = 1;
        caddel::sound(emit, 13);
        s.shake_mode = 1;
        s.entrance_mark = 0;
        s.phase_frame = 1;
    } else {
        s.phase_frame = w16(f + 1);
    }
}

void Frame::pause() {
    s.phase_frame = w16(s.phase_frame + 1);
    if (s.phase_frame > 31) {
        s.reward_flag = 1;
        s.phase = 2;
        s.pattern = 3;  // the fight opens with both hands
        s.angle = 192;
        s.counter = 0;
        s.hp = System::kFullHp;
        s.next_hp = kPhase2EndHp;
        s.phase_frame = 0;
        caddel::sound(emit, 6);
    }
}

// Phases 2 and 4: ring volleys while circling, between hand patterns.
void Frame::hands(bool hard) {
    if (s.pattern != 0) {
        run_hand_pattern(std::min<int>(s.pattern, 3), hard);
        s.phase_frame = w16(s.phase_frame + 1);
        return;
    }
    circle_position();
    ++s.angle;
    if (s.phase_frame < 96) {
        s.phase_frame = w16(s.phase_frame + 1);
        return;
    }
    s.phase_frame = 0;
    s.pattern = static_cast<std::uint8_t>(1 + (hard ? ring.next16_mod(3) : ring.next16_and(3)));
    ++s.counter;
    if (s.counter > 10) {
        phase_end();  // the eleventh pattern: time is up
        return;
    }
    // 1, 2, 3, 4, then 5 rings, each turned a little further and faster.
    t().spawn_mode = 1;
    t().sprite = 55;
    t().origin = position();
    t().pattern = 38;
    t().count = 22;
    t().angle = static_cast<std::uint8_t>(ring.next16());
    tune();
    t().speed = 16;
    for (int i = 0; i < std::min<int>(s.counter, 5); ++i) {
        add(false, true);
        t().angle = static_cast<std::uint8_t>(t().angle + (hard ? 3 : -3));
        t().speed = static_cast<std::uint8_t>(t().speed + 8);
    }
    s.phase_frame = w16(s.phase_frame + 1);
}

// p 1 the left hand, 2 the right hand, 3 both: a pose, a closing circle at each hand, the rays,
// and the bursts' template until every ray is gone.
void Frame::run_hand_pattern(int p, bool hard) {
    const int f = s.phase_frame;
    const bool left = p != 2;
    const bool right = p != 1;
    if (f == 16) s.sprite = static_cast<std::uint8_t>(7 + p);
    if (f == 48) {
        if (p == 3) {
            circle_at(hard ? left_hand() : right_hand(), false);
            circle_at(hard ? right_hand() : left_hand(), false);
        } else {
            circle_at(left ? left_hand() : right_hand(), false);
        }
        s.circle_colour = 15;
        caddel::sound(emit, 8);
    }
    if (f == 64) {
        s.sprite = 0;
        if (hard) {
            if (left) launch(left_hand(), 24);
            if (right) launch(right_hand(), 104);
        } else {
            const auto r = static_cast<std::uint8_t>(ring.next16_and(15));
            if (right) launch(right_hand(), static_cast<std::uint8_t>(104 + r));
            if (left) launch(left_hand(), static_cast<std::uint8_t>(24 - r));
        }
    }
    if (hard && (f == 80 || f == 96)) {
        if (left) launch(left_hand(), f == 80 ? 16 : 8);
        if (right) launch(right_hand(), f == 80 ? 112 : 120);
    }
    if (f > 64) {
        t().spawn_mode = 2;
        t().sprite = 55;
        t().pattern = 44;
        t().angle = 0;
        t().count = static_cast<std::uint8_t>(hard ? (p == 3 ? 6 : 12) : (p == 3 ? 8 : 16));
        tune();
        if (advance_rays()) {
            s.phase_frame = 0;
            s.pattern = 0;
        }
    }
}

// Phase 3: after 128 frames of waiting, the boss circles the other way firing pairs of turning
// rings every 57 frames, turning one way and then the other.
void Frame::spiral() {
    if (s.pattern == 0) {
        if (s.phase_frame < 128) {
            s.phase_frame = w16(s.phase_frame + 1);
        } else {
            s.pattern = 1;
            s.phase_frame = 1;
        }
        return;
    }
    --s.angle;
    circle_position();
    s.sprite = s.angle <= 128 ? 6 : 4;
    if (ctx.frame % 57 == 0) {
        t().spawn_mode = 2;
        t().sprite = 55;
        t().pattern = 44;
        t().special = 129;
        t().origin = position();
        t().speed = 48;
        t().count = 16;
        t().angle = static_cast<std::uint8_t>(ring.next16());
        bullets.special_count = 1;
        bullets.special_turn = (boss.volleys & 1) == 0 ? 192 : 64;
        tune();
        add(true, false);
        bullets.special_turn = static_cast<std::uint8_t>(bullets.special_turn - 128);
        t().speed = 32;
        t().angle = static_cast<std::uint8_t>(ring.next16());
        add(true, false);
        ++boss.volleys;
    }
    if (s.phase_frame > 2000) {
        phase_end();
        return;
    }
    s.phase_frame = w16(s.phase_frame + 1);
}

// Phase 5: to the centre, then both hands sweep streams of accelerating bullets, with a stacked
// spread from the left hand every `params[0]` frames; hit step and end inside.
void Frame::storm() {
    if (s.pattern == 0) {
        if (s.phase_frame > 64) {
            s.sprite = 12;
            s.phase_frame = 0;
            s.pattern = 1;
            s.angle = 128;
        } else {
            caddel::steer_to_centre(s);
        }
    } else if (s.phase_frame >= 16) {
        const int f = s.phase_frame;
        std::uint8_t& step = s.work[kVolleyStep];
        std::uint8_t& a = s.pattern_count;  // angle A, the right hand's
        std::uint8_t& b = s.last_pattern;   // angle B, the left hand's
        const auto draw_angles = [&] {
            a = static_cast<std::uint8_t>(224 - ring.next16_and(15));
            b = static_cast<std::uint8_t>(160 + ring.next16_and(15));
        };
        if (f == 16) {
            draw_angles();
            step = 0;
            t().sprite = 76;
        }
        if (f % 8 == 0) {
            t().speed = 16;
            ++step;
            a = static_cast<std::uint8_t>(a + 16);
            b = static_cast<std::uint8_t>(b - 16);
            if (step > 10) {
                draw_angles();
                step = 0;
            }
            caddel::sound(emit, 15);
        }
        t().spawn_mode = 4;
        t().pattern = 0;
        t().origin = right_hand();
        t().angle = a;
        add(false, true);
        t().origin.x = w16(t().origin.x - 384);
        t().angle = b;
        add(false, true);
        t().speed = static_cast<std::uint8_t>(t().speed + 10);

        const std::uint8_t period = s.params[0];
        if (period == 0) throw std::domain_error("Sevrin stack period would divide by zero in the original");
        if (f % period == 0) {
            // From the left hand, where the stream left the origin.
            t().count = 5;
            t().spread = 9;
            t().pattern = 46;
            t().angle = 0;
            t().spawn_mode = 1;
            t().speed = static_cast<std::uint8_t>(32 + ring.next16_and(15));
            t().special = 255;
            tune();
            add(true, false);
        }
    }
    s.phase_frame = w16(s.phase_frame + 1);
    caddel::hit_step(s, ctx, emit);
    if (s.hp <= s.next_hp || s.phase_frame >= 700) {
        s.phase = 6;
        sparks.add_circle(position(), 128, 48);
        caddel::start_small_ring(s, {8, 8}, {112, 208}, 0);
        caddel::sound(emit, 15);
        s.counter = s.phase_frame < 600 ? 1 : 0;  // the quick kill
        s.phase_frame = 0;
    }
}

void Frame::prelude() {
    caddel::steer_to_centre(s);
    if (caddel::defeat_prelude(s, bullets, {176, 176}, 20, ring, emit)) {
        s.background[0] = 0;
        s.palette_dirty = 1;
    }
}

void Frame::beaten_by_damage() {
    caddel::award_popups(s, 10, ring, emit);
    phase_end();
}

// The end of phases 2, 3 and 4, by damage or by time.
void Frame::phase_end() {
    switch (s.phase) {
    case 2:
        caddel::start_small_ring(s, {8, 8}, {176, 176}, 32);
        break;
    case 3:
        caddel::start_small_ring(s, {8, 8}, {176, 176}, 224);
        break;
    default:
        caddel::start_small_ring(s, {8, 8}, {208, 112}, 0);
        break;
    }
    caddel::sound(emit, 15);
    caddel::drop_phase_items(s, ctx, bullets, ring, emit);
    const std::uint8_t ended = s.phase;
    const std::int16_t threshold = s.next_hp;
    s.phase = static_cast<std::uint8_t>(ended + 1);
    s.phase_frame = 0;
    s.reward_flag = 1;
    s.pattern = 0;
    s.counter = 0;
    s.hp = threshold;
    s.next_hp = ended == 2 ? kPhase3EndHp : ended == 3 ? kPhase4EndHp : 0;
    if (ended == 2) bullets.special_turn = 64;
}

}  // namespace

System::System(unsigned rank) : System(prepare_stage2(caddel::Snapshot{}, rank)) {}

System prepare_stage2(caddel::Snapshot base, unsigned rank) {
    if (rank > 3) throw std::invalid_argument("Sevrin belongs to the ordinary four-rank route");
    System boss;
    caddel::Snapshot& s = boss.snapshot;
    s = base;
    s.counter = 0;
    s.phase = 0;
    s.phase_frame = 0;
    s.damage = 0;
    s.pattern = 0;
    s.rings[0].active = 0;
    s.rings[1].active = 0;
    s.reward_flag = 1;
    s.motion = {{3072, 1296}, {3072, 1296}, {0, 0}};
    s.sprite = 0;
    s.hit_box = {384, 384};
    s.params[0] = kStackPeriod[rank];
    return boss;
}

void System::update(const caddel::Context& ctx, bullet::System& bullets, gather::System& gathers,
                    spark::System& sparks, randring::SharedRandomRing& ring, const caddel::EventCallback& emit) {
    caddel::Snapshot& s = snapshot;
    if (s.phase > 6) {
        caddel::update_defeat(s, ctx, emit);
        return;
    }
    Frame frame{*this, s, ctx, bullets, gathers, sparks, ring, emit};
    const std::uint8_t phase = s.phase;
    if (phase == 3 || phase == 5 || phase == 6) frame.advance_rays();
    switch (phase) {
    case 0:
        frame.entrance();
        break;
    case 1:
        frame.pause();
        break;
    case 2:
    case 4:
        frame.hands(phase == 4);
        break;
    case 3:
        frame.spiral();
        break;
    case 5:
        frame.storm();  // with its own hit step
        break;
    default:
        frame.prelude();
        break;
    }
    if (phase <= 1) {
        caddel::entrance_hit_step(s, ctx, s.hit_box, emit);
    } else if (phase <= 4) {
        caddel::hit_step(s, ctx, emit);
        if (s.phase == phase && s.hp <= s.next_hp) frame.beaten_by_damage();
    }
    caddel::end_frame(s, kFullHp, emit);
}

}  // namespace vesk::portable::sevrin
