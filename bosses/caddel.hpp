#pragma once
// The boss framework every stage boss shares, and the stage-1 boss that first uses it.
//
// Every boss is a plain value record inside the game state that begins with a `caddel::Snapshot`,
// followed by its own fields and its `draws`. Each game frame the game state calls the boss's
// `update` with a freshly built `Context`, the shared bullet, gather and spark systems, the random
// ring and an event callback; the boss fires bullets through the systems and reports everything
// else (sounds, circles, popups, items, HP bar, departure steps) as `Event` records. Its
// `prepare_render` clears and refills `draws`, ending with `prepare_explosions`, and the MAIN
// picture turns the draws into pixels. From phase 255 on the game state runs the stage departure
// itself and copies it in with `apply_departure` after each update.
//
// Units: positions and velocities in subpixels (1/16 pixel) of the 384x368 playfield, 16-bit with
// wrap-around; angles 8-bit (256 a turn); times in game frames. Draw records hold pixels of the
// 640x400 frame (the playfield is x 32..415, y 16..383).
//
// The number and order of random draws is behaviour (demos replay on them): every draw is made
// whether or not the callback is empty, and an empty callback changes nothing but the events.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "main/effects.hpp"
#include "main/enemy_bullets.hpp"
#include "main/stage_transition.hpp"
#include "pc98/motion.hpp"
#include "pc98/random_ring.hpp"

namespace vesk::portable::caddel {

// One explosion ring: an ellipse of dots (the small rings) or of large explosions (the big ring)
// that grows for 32 frames.
struct ExplosionRing {
    std::uint8_t active = 0;
    std::uint8_t age = 0;        // frames drawn
    motion::Point centre;
    motion::Point radius;        // x radius, y radius
    motion::Point growth;        // added to the radii each frame
    std::uint8_t angle_offset = 0;  // added to the angle of the y component: skews the ellipse

    friend bool operator==(const ExplosionRing&, const ExplosionRing&) = default;
};

// The head of every boss record, in this order.
struct Snapshot {
    motion::Motion motion;           // the boss centre
    std::int16_t hp = 0;             // a phase ends when it falls to `next_hp` or below
    std::uint8_t sprite = 128;       // pose; in phase 254 the explosion cel
    std::uint8_t phase = 0;          // 0 entrance ... 253; 254 explosion; 255 departure
    std::int16_t phase_frame = 0;    // in phase 255 the departure's frame
    std::uint8_t damage = 0;         // taken this frame (low byte); non-zero draws the boss flashing
    std::uint8_t pattern = 0;        // the attack inside a phase; 0 none chosen yet
    std::uint8_t angle = 0;
    std::uint8_t counter = 0;        // after the last attack phase: 1 when it was beaten in time
    std::int16_t next_hp = 0;
    std::array<std::uint8_t, 2> params{};  // per-rank bytes of the stage preparation
    std::array<std::uint8_t, 12> work{};   // boss-specific scratch
    std::uint8_t last_pattern = 0;
    std::uint8_t pattern_count = 0;
    motion::Point hit_box{384, 256};       // half-size of the damage box
    motion::Point homing_target;           // (-15984, -15984): none
    std::uint8_t reward_flag = 1;          // 1 while the phase is unbeaten
    std::array<std::uint8_t, 3> background{};  // R, G, B of palette colour 0 (high nibbles)
    std::uint8_t palette_dirty = 0;        // 1 once `background` or `tone` changed
    std::uint8_t circle_colour = 0;        // palette index of the circle effects
    std::uint8_t entrance_mark = 0;
    std::uint8_t bullet_mode = 0;          // exchanged with the game state around the update
    std::array<ExplosionRing, 3> rings{};  // [0], [1] small rings, [2] the big ring
    std::uint8_t shake_mode = 0;
    motion::Point shake;                   // +-4 offsets in the first frames of the explosion
    std::uint16_t slowdown = 1;            // display refreshes per game frame
    std::uint8_t exploded = 0;             // 1 once the explosion sequence is over
    std::uint8_t bonus_mark = 0;
    std::uint32_t score = 0;               // its growth is added to the player's score
    std::int16_t flash_frame = 0;          // frames since the big ring started
    std::int16_t tone = 100;               // palette tone in percent

    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

enum EventKind : std::int32_t {
    kSound = 0,            // value: sound effect
    kHitBox = 1,           // point: position; value, value2: the box (recorded only)
    kCircle = 2,           // point: centre; value2 non-zero grows, 0 closes in
    kPointNumber = 3,      // point; value: points shown
    kItem = 4,             // point; value: item type
    kHpBar = 5,            // value: HP; value2: full HP
    kDepartureGraze = 6,
    kDepartureBonus = 7,
    kDriverCommand = 8,    // value 10 at departure frame 416
    kDepartureNextStage = 9,
    kDepartureFollowUp = 10,  // value 1
    kDepartureTone = 11,      // value 60, every departure frame
};

struct Event {
    std::int32_t kind = 0;
    motion::Point point;
    std::uint16_t value = 0;
    std::uint16_t value2 = 0;

    friend bool operator==(const Event&, const Event&) = default;
};

using EventCallback = std::function<void(const Event&)>;

enum class DrawKind : std::uint32_t {
    sprite = 0,             // opaque pixels of the cel
    flash_sprite = 1,       // the same, flashing
    defeat_sprite = 2,      // explosion cels 4..27 at double size; other numbers as `sprite`
    ring_dot = 3,           // a dot of a small ring (sprite 68)
    circle = 4,             // outline of radius `sprite` around (x, y) in `colour`
    line = 5,               // from (x, y) to `end` in `colour`
    overlay_sprite = 6,     // opaque pixels OR-ed with colour 9
    wrap_sprite = 7,        // rows below the frame wrap to the top
    flash_wrap_sprite = 8,  // `wrap_sprite` flashing
};

// One draw request: top-left corner on the 640x400 frame (the centre for a circle). Sprite numbers:
// 3 the large explosion, 4..27 explosion cels, 28..127 the shared effect sheet, 128..255 the stage's
// boss sheet.
struct Draw {
    DrawKind kind = DrawKind::sprite;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint16_t sprite = 0;   // the radius in pixels for a circle
    std::uint8_t colour = 0;    // palette index of a circle or line
    motion::Point end;          // second point of a line

    friend bool operator==(const Draw&, const Draw&) = default;
};

// The damage the player's shots and bomb deal this frame to a box (centre, half-size). An empty
// callback means no damage.
using Damage = std::function<std::uint16_t(motion::Point centre, motion::Point half_size)>;

// What the game state hands a boss for one frame.
struct Context {
    std::uint16_t frame = 0;  // low 16 bits of the game's frame counter
    std::uint8_t power = 0;   // the player's shot power, 0..128
    bullet::Context bullets;  // player position, rank, play rank: what every bullet add needs
    Damage damage;            // the bomb's share reduced
};

// --- The shared sequences ---

// Phases 254 (explosion: 64 frames from sprite 4, the playfield shaking in its first 12) and 255
// (the stage departure, sending departure events 6 to 11). A boss calls it instead of its own phase
// code whenever its phase is 254 or 255.
void update_defeat(Snapshot& s, const Context& ctx, const EventCallback& emit);

// Appends the dots of the small rings and the big ring's explosions, advances the rings and sets
// the palette flash of the big ring. Called last by every boss's render preparation.
void prepare_explosions(Snapshot& s, std::vector<Draw>& draws);

// The departure's frame, target, tone and tone flag into the record.
void apply_departure(Snapshot& s, const transition::Departure& departure);

// --- The conventions of every boss ---

inline void send(const EventCallback& emit, const Event& event) {
    if (emit) emit(event);
}
inline void sound(const EventCallback& emit, std::uint16_t effect) { send(emit, Event{kSound, {}, effect, 0}); }

// A small ring at the boss position, into ring [1] when ring [0] is alive (a third one restarts
// [1]), else into ring [0]; no sound.
void start_small_ring(Snapshot& s, motion::Point radius, motion::Point growth, std::uint8_t angle_offset);
// The big ring (ring [2]) at the boss position; no sound.
void start_big_ring(Snapshot& s, motion::Point radius, motion::Point growth, std::uint8_t angle_offset);

// A point within 1024 subpixels of `around`: x drawn first, then y; x kept within 0..6144 when
// `clamp_x`.
motion::Point random_point(motion::Point around, randring::SharedRandomRing& ring, bool clamp_x);

// n popups of 1280 points: `score` grows by n x 1280 as a 16-bit amount, `bonus_mark` 0, n point
// events at random points around the boss, `reward_flag` 0.
void award_popups(Snapshot& s, unsigned n, randring::SharedRandomRing& ring, const EventCallback& emit);

// The rewards of a phase beaten by damage (`reward_flag` 0): the bullets are cleared (`clear_timer`
// at least 20) and five items dropped around the boss: type 1 at power 128 or more, else 3 for the
// third item at power 123 or less, else 0. Nothing while `reward_flag` is set.
void drop_phase_items(Snapshot& s, const Context& ctx, bullet::System& bullets, randring::SharedRandomRing& ring,
                      const EventCallback& emit);

// The hit step of a phase in which the boss can be hurt: the box event, the damage of `hit_box`
// (sound 4 when any), `damage` its low byte, taken from `hp`.
void hit_step(Snapshot& s, const Context& ctx, const EventCallback& emit);
// The entrance's: the box event and, for any damage of `box`, sound 10; HP untouched.
void entrance_hit_step(Snapshot& s, const Context& ctx, motion::Point box, const EventCallback& emit);

// The end of a fighting frame: `homing_target` = position, HP bar event.
void end_frame(Snapshot& s, std::int16_t full_hp, const EventCallback& emit);

// The defeat prelude's frame, after a boss's last attack phase: the phase frame counts; at 16 a
// small ring (growth 112, 208), at 32 the big ring (growth `big_growth`) and the explosion: phase
// 254 from cel 4, the bullets turned into points (`bonus_timer`) by the quick-kill flag
// `counter`, which also pays `popups` popups, and `bullet_mode` 255. Each ring sends sound 15,
// the explosion sound 12. True in the frame the explosion starts, for the boss's own extras.
bool defeat_prelude(Snapshot& s, bullet::System& bullets, motion::Point big_growth, unsigned popups,
                    randring::SharedRandomRing& ring, const EventCallback& emit);

// One step toward the centre of the upper playfield (3072, 1280): the velocity becomes +-24 in x
// outside 3056..3088 and +-12 in y outside 1264..1296 (else it is kept), then the boss moves.
void steer_to_centre(Snapshot& s);

// --- The stage-1 boss ---
//
// Phases: 0 entrance (352 frames, cannot be hurt), 1 pause (32 frames), 2 four random patterns
// while roaming (until HP 1950 or the 16th pattern choice), 3 sweeping rain (until HP 450 or phase
// frame 1501), 4 rotating cross (until HP 0 or phase frame 601), 5 defeat prelude (32 frames), then
// 254 and 255. Full HP 3050; damage beyond a phase's threshold is lost.
struct System {
    static constexpr std::int16_t kFullHp = 3050;

    Snapshot snapshot;
    std::vector<Draw> draws;

    // A default head record at (3072, 640); every other value comes from phase 0's first frame.
    System();
    // One game frame. std::domain_error "boss pattern draw never differs" when 256 draws of phase 2
    // never give a pattern other than the last one (a constant ring).
    void update(const Context& ctx, bullet::System& bullets, gather::System& gathers, spark::System& sparks,
                randring::SharedRandomRing& ring, const EventCallback& emit);
    void apply_departure(const transition::Departure& departure) { caddel::apply_departure(snapshot, departure); }
    // Refills `draws` for the frame counter `frame`.
    void prepare_render(std::uint16_t frame);

    friend bool operator==(const System&, const System&) = default;
};

}  // namespace vesk::portable::caddel
