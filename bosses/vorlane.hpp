#pragma once
// The first boss of the Extra stage, on the shared boss framework (caddel.hpp), and the playfield
// backdrop of both Extra fights.
//
// The game state builds the live boss after the first Extra dialogue from the Extra record
// (stagex::prepare) with the dialogue's colour in `background` and every own field 0, then calls
// `update` once per game frame and `prepare_render` once per game frame while the boss is active.
// Once the boss is in phase 255 the game state hands the stage to the second Extra dialogue and
// never calls `update` again (it throws there); the second Extra boss inherits this record's head
// and its `guard`. The MAIN picture asks `background` for the backdrop, in this fight and in the
// second one alike, with the phase and phase frame of whichever Extra boss is active.
//
// The boss never flies: it changes place only by teleporting to one of five columns. Phases:
//   0 entrance (129 frames), 1 pause (64)
//   2 attacks: up to 36 choices from a cycle of eight slots, each opened by a pose or a teleport
//     with gathering circles, until HP 3700; the phase's end always drops five items
//   3 pause (64), 4 a teleport to the centre and a scatter attack (192), 5 pause (128)
//   6 spiral, denser from frame 3000, until HP 0 or frame 4000; a win in time is the quick kill
//   7 rings (32 frames), then 254 (explosion) and 255 (the game state's hand-over)
// Full HP 9400; a phase-2 win pays 62,464 points (100 popups, a 16-bit amount) and the quick kill
// 59,392 (200 popups).
//
// The bomb guard: while the player's bomb runs `guard` is 31, then it counts down by one a frame;
// while it is not 0 the boss takes no damage (a hit only sounds) and its guard sprites blink.
//
// Units: subpixels (1/16 pixel) of the playfield with 16-bit wrap-around, 8-bit angles, game
// frames. The draw list holds pixels of the 640x400 frame. The order of random draws is behaviour
// (demos replay on it): every draw is made whether or not the event callback is empty.

#include <cstdint>
#include <vector>

#include "bosses/caddel.hpp"
#include "main/effects.hpp"
#include "main/enemy_bullets.hpp"
#include "pc98/motion.hpp"
#include "pc98/random_ring.hpp"

namespace vesk::portable::vorlane {

// What the game state hands the boss for one frame: the framework's context and the running-bomb
// flag. The framework code (caddel::update_defeat) gets `base`.
struct Context {
    caddel::Context base;
    std::uint8_t bombing = 0;  // non-zero while the player's bomb runs
};

// The attacks of `pattern`. 0 to 4 open with `transition`; 5 and 6 fire on their own.
enum class Attack : std::uint8_t {
    turning_rings = 0,   // rings of 8 every 4 frames, faster and turning each time
    special_stream = 1,  // two special rings, then an aimed stream of pairs
    burst = 2,           // one ring of 40
    side_sprays = 3,     // special bullets left and right from random points, odd frames
    rain = 4,            // rings from random points every 8 frames
    spiral = 5,          // a turning ring of 16 and a counter-turning ring of 4 every 8 frames
    volley = 6,          // a fast ring of 32 every 8 frames
};

// Kinds of `transition`.
inline constexpr std::uint8_t kPoseOnly = 0;
inline constexpr std::uint8_t kTeleport = 1;
inline constexpr std::uint8_t kLateTeleport = 2;  // the phase-4 teleport, circles 80 frames late

// Steps `transition` returns.
inline constexpr std::uint8_t kBefore = 0;
inline constexpr std::uint8_t kStart = 1;
inline constexpr std::uint8_t kRunning = 2;
inline constexpr std::uint8_t kOver = 3;

inline constexpr std::uint8_t kBetweenAttacks = 255;  // `pattern` in phase 2 between attacks

struct System {
    static constexpr std::int16_t kFullHp = 9400;
    static constexpr std::uint8_t kGuardFrames = 31;

    caddel::Snapshot snapshot;
    motion::Point target;            // where the next teleport lands
    std::int16_t gather_offset = 0;  // 16, 0 or -80 by transition kind; written by every transition
    std::uint8_t transition_kind = 0;
    std::uint8_t attack_count = 0;   // attacks chosen so far in phase 2
    std::uint8_t flash_toggle = 0;   // frames drawn with damage; bit 0 picks the flashing sprite
    std::uint8_t guard = 0;          // the bomb guard: 31 while bombing, then down to 0
    std::vector<caddel::Draw> draws;

    System() = default;
    // From a copy of the Extra record's boss head (the dialogue's colour in it); own fields 0.
    explicit System(const caddel::Snapshot& head) : snapshot(head) {}

    // One game frame: the guard, the bullet template's origin (160 subpixels above the centre,
    // spawn 1), then the phase (254: caddel::update_defeat only), the homing target and the HP bar
    // event {5, hp, 9400}. std::logic_error "Vorlane phase requires the Extra dialog owner" in
    // phases 8 to 253 and 255, after the guard and the template.
    void update(const Context& ctx, bullet::System& bullets, gather::System& gathers, randring::SharedRandomRing& ring,
                const caddel::EventCallback& emit);

    // One frame of the pose, teleport and gathering sequence that opens attacks 0 to 4, by
    // `phase_frame`: kBefore, then kStart on the attack's first frame, kRunning, and kOver once
    // its time is out. A teleport jumps to `target` at phase frame 34 (`previous` unchanged).
    std::uint8_t transition(const Context& ctx, bullet::System& bullets, gather::System& gathers,
                            const caddel::EventCallback& emit);

    // One frame of an attack; attacks 0 to 4 run `transition` first and end themselves (`pattern`
    // 255, `phase_frame` 0). Any other value fires nothing.
    void pattern(Attack attack, const Context& ctx, bullet::System& bullets, gather::System& gathers,
                 randring::SharedRandomRing& ring, const caddel::EventCallback& emit);

    // Refills `draws`: the boss cel centred on its position (flashing on alternate damaged frames,
    // which clears `damage`), the guard sprites 136 and 137 beside it while `guard` is odd or above
    // 31, then the explosions.
    void prepare_render();

    friend bool operator==(const System&, const System&) = default;
};

// One backdrop request of the Extra fights, as the MAIN picture draws it:
//   0, 1  the scrolling tile background
//   2     the boss backdrop picture with its top-left at (x, y); value 16
//   3     the white blocks of cel x of the stage's BB file
//   4     the lower playfield (x 32, y 208, 384x176) filled with palette index 1
//   5     nothing
struct BackgroundDraw {
    std::int32_t kind = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t value = 0;  // 16 in the backdrop records, else 0; the picture does not read it

    friend bool operator==(const BackgroundDraw&, const BackgroundDraw&) = default;
};

// The backdrop requests, in drawing order, for a moment of an Extra fight. Pure.
//   phase 0     up to frame 2: [5, 0]; then [1]
//   phase 1     q = frame / 4 as a byte: up to 7 [0, 3 q]; then [4, 2, 3 q]
//   2 to 253    [2, 4]
//   254         [0]
//   255         up to frame 2: [0]; then [1]
std::vector<BackgroundDraw> background(std::uint8_t phase, std::int16_t phase_frame);

}  // namespace vesk::portable::vorlane
