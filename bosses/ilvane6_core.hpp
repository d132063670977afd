#pragma once
// The stage-6 boss: eighteen phases on the shared boss framework (caddel.hpp), with flights,
// teleports, an invisible sweep, a mirror image that takes damage, and a last spell.
//
// The game state builds the live boss from the stage-6 record (stage6::prepare) after the boss
// dialogue: the record's head with the dialogue's colour in `background`, every field after the
// snapshot 0. It calls `update` once per game frame while the boss is active and not departing; the
// backdrop and the foreground beside it (ilvane6_background.hpp, ilvane6_foreground.hpp) draw it.
//
// Phases, with the HP each starts with and ends at (a phase ended by time also sets `hp` to its
// end, so every phase starts with exactly its budget):
//   0   entrance, 129 frames, unhurt             1   pause, 64 frames, unhurt
//   2   attacks 0, 1, 2 between ten flight legs (the sixth a teleport to the centre)  13300 -> 10600
//   3   teleport to the centre                   4   attack 3 between ten teleports  10600 -> 7600
//   5   vanish (36 frames)                       6   invisible sweep with attack 4, 321 frames
//   7   return to the centre (hurt, no HP check) 8   attacks 5, 6, 11 beside the mirror, ten
//                                                    teleports                        7600 -> 5400
//   9 to 12 the same again                                                            5400 -> 3400
//   13  return to the centre, unhurt            14  attacks 7, 8, 9, eighteen of them 3400 -> 1200
//   15  pause, 128 frames, hurt                  16  the last spell (attack 10) until HP 0 or phase
//                                                    frame 2500, counted from phase 15's start
//   17  32 frames of rings, then 254 (explosion) and 255 (departure)
// A phase won by damage pays 25,600 points in 20 popups and drops five items; killing the last
// spell in time pays 24,064 points in 70 popups (70 x 1280 taken modulo 65,536) and turns the
// bullets into points.
//
// The mirror: armed at the end of phases 7, 11 and 13, it shows at phase frame 64 of the next
// teleport, at the horizontally mirrored point (6144 - x), and follows every later teleport of the
// phase; while shown it takes damage (the bomb at full strength) from the boss's HP.
//
// The number and order of random draws is behaviour (demos replay on them).

#include <array>
#include <cstdint>
#include <span>

#include "bosses/caddel.hpp"
#include "bosses/ilvane6_attacks.hpp"
#include "bosses/ilvane6_entities.hpp"
#include "bosses/thick_lasers.hpp"
#include "main/effects.hpp"
#include "main/enemy_bullets.hpp"
#include "pc98/motion.hpp"
#include "pc98/random_ring.hpp"

namespace vesk::portable::ilvane6 {

// The boss context with a second damage callback: the boss's own box takes `base.damage`, the
// mirror and the crosses `damage_full` (the bomb at full strength).
struct Context {
    caddel::Context base;
    caddel::Damage damage_full;
};

// 0 close, 1 open, 2 forward, 3 left, 4 spin, 5 vanish, 6 appear, 7 shield; any other value is
// refused by `System::animate`.
enum class Animation : std::uint8_t {
    close = 0,
    open = 1,
    forward = 2,
    left = 3,
    spin = 4,
    vanish = 5,
    appear = 6,
    shield = 7,
};

// One keyframe: at this animation frame the boss shows this cel (0 invisible).
struct Keyframe {
    std::uint8_t frame = 0;
    std::uint8_t cel = 0;
};

inline constexpr std::array<Keyframe, 4> close_cels = {{{1, 128}, {7, 130}, {13, 132}, {19, 134}}};
inline constexpr std::array<Keyframe, 4> open_cels = {{{1, 134}, {7, 132}, {13, 130}, {19, 128}}};
inline constexpr std::array<Keyframe, 4> forward_cels = {{{1, 134}, {7, 136}, {13, 152}, {19, 138}}};
inline constexpr std::array<Keyframe, 3> left_cels = {{{1, 134}, {7, 136}, {13, 150}}};
inline constexpr std::array<Keyframe, 13> spin_cels = {{{1, 150},
                                                        {4, 152},
                                                        {7, 154},
                                                        {10, 156},
                                                        {13, 158},
                                                        {16, 160},
                                                        {19, 162},
                                                        {22, 164},
                                                        {25, 166},
                                                        {28, 168},
                                                        {31, 170},
                                                        {34, 172},
                                                        {37, 134}}};
inline constexpr std::array<Keyframe, 5> vanish_cels = {{{1, 174}, {8, 176}, {15, 178}, {22, 180}, {29, 0}}};
inline constexpr std::array<Keyframe, 5> appear_cels = {{{1, 180}, {8, 178}, {15, 176}, {22, 174}, {29, 128}}};
inline constexpr std::array<Keyframe, 3> shield_cels = {{{1, 128}, {7, 142}, {13, 144}}};

// An animation: its keyframes, the frame it ends on and the pose it leaves.
struct AnimationSpec {
    std::span<const Keyframe> keyframes;
    std::uint8_t end = 0;
    std::uint8_t pose = 0;
};

// In the order of `Animation`.
inline constexpr std::array<AnimationSpec, 8> animations = {{
    {close_cels, 25, 2},
    {open_cels, 25, 1},
    {forward_cels, 25, 3},
    {left_cels, 19, 4},
    {spin_cels, 40, 2},
    {vanish_cels, 36, 0},
    {appear_cels, 36, 1},
    {shield_cels, 19, 8},
}};

// The headings of the five legs of the two flight paths of phase 2.
inline constexpr std::array<std::array<std::uint8_t, 5>, 2> fly_angles = {{{96, 0, 112, 224, 128},
                                                                           {32, 112, 144, 240, 16}}};

inline constexpr std::uint8_t kMoving = 255;  // `pattern` between attacks

struct System {
    static constexpr std::int16_t kFullHp = 13300;
    static constexpr std::uint8_t kLastPhase = 17;

    caddel::Snapshot snapshot;
    std::uint8_t pose = 0;          // 0 vanished, 1 upright, 2 folded, 3 forward, 4 sideways, 8 shield
    std::uint8_t flight_path = 0;   // 0 or 1, drawn when phase 2 begins
    std::uint8_t aura = 0;          // non-zero: the foreground draws the aura beside the boss
    std::int16_t anim_frame = 0;    // frame of the running animation or appearance
    motion::Point mirror;           // the mirror image's position
    std::uint8_t mirror_state = 0;  // 0 none, 1 armed (shows at the next teleport), 2 shown and hurt
    std::uint8_t mirror_damage = 0; // taken by the mirror this frame; the foreground clears it
    std::uint8_t last_attack = 0;   // phases 8 and 12: a new draw never repeats it
    std::int16_t std_callback_frame = 0;  // 0 and 1 from the entrance's first frame on
    std::uint8_t entrance_started = 0;
    motion::Point hit_centre;       // the box of the last hit test (boss, mirror or cross)
    motion::Point hit_size;

    System() = default;
    // From the stage-6 record's head (the dialogue's colour in it); every other field 0.
    explicit System(const caddel::Snapshot& head) : snapshot(head) {}

    // One game frame: the phase (phases above 17: caddel::update_defeat only, nothing else), the
    // homing target, the lasers, the side objects, then the HP bar event {5, hp, 13300}.
    void update(const Context& ctx, bullet::System& bullets, gather::System& gathers, spark::System& sparks,
                laser::System& lasers, Entities& entities, randring::SharedRandomRing& ring,
                const caddel::EventCallback& emit);

    // One frame of an animation; true on the frame it ends (its pose then set). close sets pose 1
    // and open pose 2 while they run. std::invalid_argument "unknown Ilvane6 animation" above 7.
    bool animate(Animation animation);

    // One frame of a 128-frame teleport driven by `phase_frame` (advanced by the caller): the vanish
    // cels up to frame 63, the jump at 64 (an armed or shown mirror to (6144 - x, y)), the appear
    // cels after; true at frame 128, `counter` + 1 and `phase_frame` 0.
    bool move_towards(motion::Point target);

    // One frame of the phase-2 flight: legs of 111 half-pixel steps along `fly_angles`, every sixth
    // step a teleport to (3072, 1280); true when a leg ends (`counter` + 1). std::invalid_argument
    // "invalid Ilvane6 flight path" for a `flight_path` above 1.
    bool phase2_fly();

    // One frame of the invisible sweep: x by 32 a frame, turning back once outside 769..5375; y on a
    // wave of 768 around 1280.
    void horizontal_wave();

    // One frame of the return to the centre: appear when vanished, then x by 16 toward 3072..3087;
    // true once there.
    bool move_to_center();

    // The common phase end: bullets cleared, a small ring by `ring_kind` (0 plain, 1 and 2 skewed,
    // 3 and 4 stretched), sound 15, the next phase with `hp` = the old `next_hp` and `next_hp`
    // = `new_next_hp`.
    void phase_next(unsigned ring_kind, std::int16_t new_next_hp, bullet::System& bullets,
                    const caddel::EventCallback& emit);

    // The mirror's hit test with `damage_full`; true when `hp` became negative.
    bool mirror_hittest(const Context& ctx, const caddel::EventCallback& emit);

    // One frame of an attack (ilvane6_attacks.hpp). std::invalid_argument "unknown Ilvane6 attack"
    // above 11.
    void attack(Attack which, const caddel::Context& ctx, bullet::System& bullets, gather::System& gathers,
                laser::System& lasers, Entities& entities, randring::SharedRandomRing& ring,
                const caddel::EventCallback& emit);

    // One frame of a gathering effect around the boss (and its mirror). std::invalid_argument
    // "unknown Ilvane6 gathering" above 4.
    void gathering(Gathering which, gather::System& gathers, const enemy::BulletTemplate& volley,
                   const caddel::EventCallback& emit);

    friend bool operator==(const System&, const System&) = default;
};

}  // namespace vesk::portable::ilvane6
