#pragma once
// The resident music driver's chip profile, as the command line chooses it, and the register
// write records its players hand to the chip.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vesk::portable::pmd {

// The sound board the driver runs on: an OPN (YM2203) or one of the two OPNA (YM2608) boards.
enum class Board : std::int32_t {
    opn = 0,
    opna_b2 = 1,
    opna_86 = 2,
};

// The OPNA rhythm ROM is exactly this long.
inline constexpr std::size_t rhythm_rom_size = 8192;

// One register write of the driver: FM registers on bank 0 or 1, SSG registers 0..15.
struct FmWrite {
    std::uint8_t bank = 0;
    std::uint8_t reg = 0;
    std::uint8_t value = 0;

    friend bool operator==(const FmWrite&, const FmWrite&) = default;
};

struct SsgWrite {
    std::uint8_t reg = 0;
    std::uint8_t value = 0;

    friend bool operator==(const SsgWrite&, const SsgWrite&) = default;
};

}  // namespace vesk::portable::pmd

namespace vesk::portable::sound {

struct PmdProfile {
    pmd::Board board = pmd::Board::opn;
    std::uint32_t clock = 0;                 // the chip's master clock in Hz
    std::vector<std::uint8_t> rhythm_rom;    // the OPNA rhythm ROM; empty on the OPN board

    bool operator==(const PmdProfile&) const = default;
};

}  // namespace vesk::portable::sound
