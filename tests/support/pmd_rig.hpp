#pragma once
// Test rig for the music driver's sequencer: an assembled song, loaded and started, whose events
// are collected; and readable events and register writes for test messages.

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "sound/pmd_fm_effects.hpp"
#include "sound/pmd_musical_fm.hpp"
#include "sound/pmd_profile.hpp"
#include "sound/pmd_sequence.hpp"
#include "support/song_assembler.hpp"

namespace vesk::portable::pmd {

// "part 0 note 0x40 at 29 [48]".
std::string describe(const Event& e);

// gtest prints events and writes with these.
void PrintTo(const Event& e, std::ostream* os);
void PrintTo(const FmWrite& w, std::ostream* os);
void PrintTo(const SsgWrite& w, std::ostream* os);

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

// The music and effect players joined as the FM player joins them: the musical FM player with its
// sequence, SSG and rhythm players, and the FM effect player writing into the same streams (its
// bank-0 registers below 14 mirrored into the SSG player), its `released` restoring the music's
// voice, its playing flag answering both players, and the song's 0xD3 starting effects. Every
// write is recorded in order.
struct PlayerRig {
    // Assembles and loads the song, loads the EFC file when one is given, and starts the song.
    explicit PlayerRig(std::string_view source, vesk::portable::pmd::Board board = vesk::portable::pmd::Board::opna_b2,
                       const Bytes& efc = {});
    PlayerRig(const PlayerRig&) = delete;
    PlayerRig& operator=(const PlayerRig&) = delete;

    // One interrupt as the FM player runs it: the music, then (timer A) the effect with the fade.
    void interrupt(std::uint8_t flags);
    // n timer-B interrupts; the FM writes they made (both write records start afresh).
    std::vector<vesk::portable::pmd::FmWrite> ticks(int n = 1);
    // n timer-A interrupts; the FM writes they made.
    std::vector<vesk::portable::pmd::FmWrite> timer_a(int n = 1);
    // Driver service 12: the effect starts and the music yields its channel.
    void start_effect(std::uint32_t number);
    std::uint16_t at(std::string_view label) const;
    vesk::portable::pmd::PartState& part(std::uint32_t index);

    AssembledSong assembled;
    std::vector<vesk::portable::pmd::FmWrite> fm_writes;
    std::vector<vesk::portable::pmd::SsgWrite> ssg_writes;
    std::vector<vesk::portable::pmd::Event> events;
    vesk::portable::pmd::MusicalFm fm;
    vesk::portable::pmd::FmEffects effects;
    int released = 0;  // effect ends seen
};

// The values written to (bank, reg), in order.
std::vector<std::uint8_t> written(const std::vector<vesk::portable::pmd::FmWrite>& writes, std::uint8_t bank, std::uint8_t reg);
std::vector<std::uint8_t> written(const std::vector<vesk::portable::pmd::SsgWrite>& writes, std::uint8_t reg);

}  // namespace vesk::test
