#pragma once
// The midboss framework every midboss shares, and the stage-1 midboss.
//
// A midboss is a stronger enemy that starts at a fixed frame of its stage's program, fights for a
// while and leaves or explodes, before the stage boss. Each stage's midboss record begins with a
// `midboss::Snapshot`. Each frame of the stage the game state calls the midboss's `activate` with
// the stage frame, while it is active its `update`, and its `prepare_render`, whose `Draw` list the
// MAIN picture draws. Everything else a midboss does is reported as `Event` records; an empty
// callback drops them and changes nothing else.
//
// Units: positions in subpixels (1/16 pixel) of the playfield, 16-bit with wrap-around; angles
// 8-bit; draws in pixels of the 640x400 frame, with the matching row of the 400-line background
// page for the pictures drawn into it.

#include <cstdint>
#include <functional>
#include <vector>

#include "bosses/caddel.hpp"
#include "main/enemy_bullets.hpp"
#include "pc98/motion.hpp"
#include "pc98/random_ring.hpp"

namespace vesk::portable::midboss {

// The head of every midboss record, in this order.
struct Snapshot {
    motion::Motion motion;
    std::uint16_t start_frame = 0;  // stage frame of its start; 60000 never
    std::int16_t hp = 0;
    std::uint8_t sprite = 0;        // 136..151 the stage's bank, 4..11 explosion cels
    std::uint8_t phase = 0;         // 254 explosion, 255 done
    std::int16_t phase_frame = 0;
    std::uint8_t hit = 0;           // damaged this frame: drawn flashing; cleared by prepare_render
    std::uint8_t angle = 0;
    std::uint8_t active = 0;        // 1 while it runs
    std::int16_t hp_bar = 0;        // the HUD enemy bar, 0..128
    std::int16_t page_y = 0;        // its row on the background page
    std::uint8_t work = 0;          // attack scratch (stage 1: the fan angle)
    std::uint8_t explosion_angle = 0;

    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

enum EventKind : std::int32_t {
    kTile = 0,          // point: (x, y); value: tile under it
    kSound = 1,         // value: sound effect
    kSparks = 2,        // point; value: speed; value2: count
    kHomingTarget = 3,  // point
    kHitBox = 4,        // point: position; value, value2: half-size (recorded only)
    kBar = 5,           // value: the enemy bar, 0..128
    kPointNumber = 6,   // point; value: points
    kBackgroundMode = 7,  // value: the background's mode byte
    kShake = 8,           // value: frames of playfield shake
    kDestroyed = 9,       // value 1 (recorded only)
    kVolley = 10,         // point: origin; value: angle; value2: speed (recorded only)
    kItem = 11,           // point; value: item type
    kGather = 12,         // point: centre; value: colour; value2: dots (recorded only)
};

struct Event {
    std::int32_t kind = 0;
    motion::Point point;
    std::uint16_t value = 0;
    std::uint16_t value2 = 0;

    friend bool operator==(const Event&, const Event&) = default;
};

using EventCallback = std::function<void(const Event&)>;

// A cel at its top-left corner on the frame and on the background page. Sprites 128..255 come
// from the stage's bank, 4..27 from the explosion cels.
struct Draw {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t page_y = 0;
    std::uint16_t sprite = 0;
    std::uint8_t flash = 0;

    friend bool operator==(const Draw&, const Draw&) = default;
};

// What the game state hands a midboss for one frame.
struct Context {
    std::uint16_t frame = 0;
    std::int16_t scroll = 0;             // the background page's scroll row
    std::uint8_t background_mode = 2;    // the background's mode (speed) byte; 2 without one
    std::uint8_t scrolling = 0;          // 1 when the stage has a background
    bullet::Context bullets;
    caddel::Damage damage;               // the bomb's damage in full
    std::int16_t* hp_bar = nullptr;      // the HUD's enemy bar value; may be null
    std::uint8_t scroll_speed = 0;       // this frame's scroll, subpixels
};

// The row of the 400-line background page for y in subpixels: floor(y / 16), plus the scroll when
// the stage scrolls, taken modulo 400 into 0..399.
std::int32_t page_row(std::int32_t y, const Context& ctx);

// At the start frame (and only then): active 1, phase 0, phase frame 0.
void activate(Snapshot& s, std::uint16_t frame);
// Inactive at once: active 0, hp 0.
void reset(Snapshot& s);

inline void send(const EventCallback& emit, const Event& event) {
    if (emit) emit(event);
}
inline void sound(const EventCallback& emit, std::uint16_t effect) { send(emit, Event{kSound, {}, effect, 0}); }

// --- Steps the midbosses share ---

// The enemy bar: its target is 0 below 1 HP, 128 from `divisor` HP up, else hp x 128 / divisor + 1
// (in 32 bits). It rises by 1 a frame and falls at once, from the value behind the context's
// pointer (the snapshot's own without one); both are updated and the bar event is sent.
void hp_bar_step(Snapshot& s, const Context& ctx, std::int32_t divisor, const EventCallback& emit);

// The volley event, then `bullet::System::add` of the shared template with the two flags and no
// bullet callback.
void fire(bullet::System& bullets, const Context& ctx, randring::SharedRandomRing& ring, bool special,
          bool keep_speed, const EventCallback& emit);

// The box event for (384, 384) around the position and the damage inside it (0 without a callback).
std::uint16_t hit_step(const Snapshot& s, const Context& ctx, const EventCallback& emit);

// A destroyed midboss's rewards: bullets to bonus points, the destroyed event, `score` + 1280 x n
// and n popups of 1280 around it (x drawn first and clamped to 0..6144).
void defeat_rewards(const Snapshot& s, unsigned n, std::uint32_t& score, bullet::System& bullets,
                    randring::SharedRandomRing& ring, const EventCallback& emit);

// Whether a point lies on the playfield: x 1..6143, y 1..5887.
bool on_playfield(motion::Point p);

// The descent of the midbosses of stages 2 to 4, which cannot be hurt: it moves, counts its phase
// frame and sends its box, with sound 10 for any damage. Returns the new phase frame.
int descent_step(Snapshot& s, const Context& ctx, const EventCallback& emit);

// The start of an attack frame of the midbosses of stages 2 to 4: it moves and counts its phase
// frame, and the shared template fires single bullets from 256 above its centre. Returns the new
// phase frame.
int attack_frame(Snapshot& s, bullet::System& bullets);

// The body of the midbosses of stages 2 to 4: cel `cel` with its top 256 above the centre, flashing
// while `hit`, which it clears.
void body_draw(Snapshot& s, const Context& ctx, std::uint16_t cel, std::vector<Draw>& draws);

// A frame of the explosion of the stage-1 and stage-3 midbosses: a 12-frame playfield shake at its
// start, then the next explosion cel every 16 frames, and phase 255 after cel 11.
void explosion_step(Snapshot& s, const EventCallback& emit);

// The explosion circle of phase 254: sixteen explosion cels around the position on a circle that
// grows by 16 a frame to 768 and then turns.
void explosion_draws(Snapshot& s, const Context& ctx, std::vector<Draw>& draws);

// --- The stage-1 midboss ---
//
// It rises through the ground as background tiles (phase 0, 288 frames), takes shape (phases 1 and
// 2) and attacks (phase 3) until destroyed or until the background's mode exceeds 2, then explodes
// (phase 254, 128 frames). It cannot be hurt before phase 3.
struct System {
    static constexpr std::int32_t kBarDivisor = 620;

    Snapshot snapshot;
    std::vector<Draw> draws;
    std::uint32_t score = 0;  // its growth is added to the player's score

    // At (3072, 5888), velocity (0, 16), start frame 3100, 800 HP; everything else 0.
    System();
    void activate(std::uint16_t frame) { midboss::activate(snapshot, frame); }
    void reset() { midboss::reset(snapshot); }
    void update(const Context& ctx, bullet::System& bullets, randring::SharedRandomRing& ring,
                const EventCallback& emit);
    void prepare_render(const Context& ctx);

    friend bool operator==(const System&, const System&) = default;
};

}  // namespace vesk::portable::midboss
