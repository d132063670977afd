#pragma once
// Test rig for the music driver's sequencer: an assembled song, loaded and started, whose events
// are collected; and readable events and register writes for test messages.

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "sound/pmd_profile.hpp"
#include "sound/pmd_sequence.hpp"
#include "support/song_assembler.hpp"

namespace vesk::portable::pmd {

// "part 0 note 0x40 at 29 [48]".
std::string describe(const Event& e);

// gtest prints events and writes with these.
void PrintTo(const Event& e, std::ostream* os);
void PrintTo(const FmWrite& w, std::ostream* os);

}  // namespace vesk::portable::pmd

namespace vesk::test {

struct SongRig {
    // Assembles, loads and starts the song. Every event is kept in `events` and then handed to
    // `forward` when set (a player under test).
    explicit SongRig(std::string_view source, vesk::portable::pmd::Board board = vesk::portable::pmd::Board::opna_b2);
    SongRig(const SongRig&) = delete;
    SongRig& operator=(const SongRig&) = delete;

    // The events of n timer-B interrupts.
    std::vector<vesk::portable::pmd::Event> ticks(int n = 1);
    // A label's file position.
    std::uint16_t at(std::string_view label) const;
    vesk::portable::pmd::PartState& part(std::uint32_t index);

    AssembledSong assembled;
    vesk::portable::pmd::Sequence sequence;
    std::vector<vesk::portable::pmd::Event> events;
    std::function<void(const vesk::portable::pmd::Event&)> forward;
};

}  // namespace vesk::test
