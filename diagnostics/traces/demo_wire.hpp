#pragma once
// The pools record: one fixed-size little-endian snapshot of the MAIN actor pools, 24,956 bytes,
// so that records taken at different moments or in different runs compare byte for byte. The
// ordinary trace writes one per update; captures write two into memory around a repaint and
// compare them to prove that the repaint left the game untouched.
//
// Record layout (offsets of the record):
//       0  word  the caller's frame argument (low 16 bits)
//       2  word  the game state's update counter (low 16 bits)
//       4  player shots        68 x 18
//   1,228  enemies             32 x 64   (slot offset 22: the script's STD byte offset, 0 for none)
//   3,276  sparks              96 x 16
//   4,812  enemy bullets      440 x 26
//  16,252  custom entities     32 x 26   (the stage-6 boss's 31 crosses and its safety circle; the
//                                         first 156 bytes are the stage-2 boss's six rays while it
//                                         is active)
//  17,084  circles             16 x 10
//  17,244  items               32 x 20   (reordered: state, slot byte 16, motion, type, slot byte
//                                         17, sprite word, slot byte 15, a zero byte)
//  17,884  point numbers      400 x 16
//  24,284  gather circles      16 x 42
// Every slot is written, live or free, each field in slot order, words low byte first.

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

#include "pc98/motion.hpp"

namespace vesk::portable::gameplay {
class State;
}
namespace vesk::portable::stage {
struct Program;
}

namespace vesk::portable::demo_wire {

inline constexpr std::size_t kPoolsRecordBytes = 24'956;
// Record offsets of the pools.
inline constexpr std::size_t kShotsOffset = 4;
inline constexpr std::size_t kEnemiesOffset = 1'228;
inline constexpr std::size_t kSparksOffset = 3'276;
inline constexpr std::size_t kBulletsOffset = 4'812;
inline constexpr std::size_t kCustomOffset = 16'252;
inline constexpr std::size_t kCirclesOffset = 17'084;
inline constexpr std::size_t kItemsOffset = 17'244;
inline constexpr std::size_t kPointNumbersOffset = 17'884;
inline constexpr std::size_t kGathersOffset = 24'284;
// The stage-2 boss's six rays of 26 bytes over the start of the custom-entity block.
inline constexpr std::size_t kSevrinOverlayBytes = 156;

// A growing little-endian byte record.
class Writer {
public:
    Writer() = default;
    explicit Writer(std::size_t capacity) { bytes_.reserve(capacity); }

    void byte(std::uint8_t value) { bytes_.push_back(value); }
    void word(std::int16_t value) {
        const auto bits = static_cast<std::uint16_t>(value);
        bytes_.push_back(static_cast<std::uint8_t>(bits & 0xFF));
        bytes_.push_back(static_cast<std::uint8_t>(bits >> 8));
    }
    void word(std::uint16_t value) { word(static_cast<std::int16_t>(value)); }
    // Current x, current y, previous x, previous y, velocity x, velocity y: twelve bytes.
    void movement(const motion::Motion& m);

    void append(const std::uint8_t* data, std::size_t size) { bytes_.insert(bytes_.end(), data, data + size); }

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::vector<std::uint8_t>& bytes() { return bytes_; }
    std::size_t size() const { return bytes_.size(); }

private:
    std::vector<std::uint8_t> bytes_;
};

// The record of `game` with `frame` in its header, the enemy script offsets taken from `program`
// (the program of the stage being played). std::out_of_range "STD script ID" for a script index
// the program does not hold; std::logic_error "active Sevrin has no custom-entity owner" for an
// active stage-2 boss without its record, and "demo pool wire stride", "demo pool frame extent",
// "Sevrin custom-entity view extent" for a broken layout.
std::vector<std::uint8_t> pools_record(std::uint32_t frame, const gameplay::State& game,
                                       const stage::Program& program);

// Writes the record to `out` in one write; std::runtime_error "demo pool write failed" when the
// stream refuses it.
void pools(std::ostream& out, std::uint32_t frame, const gameplay::State& game, const stage::Program& program);

}  // namespace vesk::portable::demo_wire

namespace vesk::portable::caddel {
struct Snapshot;
}

namespace vesk::portable::demo_wire {

inline constexpr std::size_t kBossOwnerBytes = 45;

// The boss head record as the traces show it (45 bytes): motion, HP, sprite, phase, phase frame,
// damage, pattern, angle, counter, next HP, the sixteen state bytes (two parameters, twelve work
// bytes, last pattern, pattern count), the hit box's two radii and the reward flag (cleared when a
// phase timed out).
std::vector<std::uint8_t> boss_owner_record(const caddel::Snapshot& boss);

}  // namespace vesk::portable::demo_wire
