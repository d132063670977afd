#pragma once
// The driver's FM player: the music player (`MusicalFm`, with its sequence, SSG and rhythm
// players) and the FM effect player (`FmEffects`) joined on one register path.
//
// Every FM register write of both leaves through `fm_write`, every SSG write of the music through
// `ssg_write`. The effect player's bank-0 writes to registers 0..13 (the SSG's) are mirrored into
// the SSG player first, so that the music's later mixer writes keep them. Both players and the
// sequence ask the effect player whether an effect holds its channel; the song's 0xD3 starts or
// stops effects here. When an effect ends, the music gets its voice back and then the optional
// `effect_end` hook runs (the timer player uses it to rewrite timer control on the OPN board).
//
// Use: `interrupt` with the timer flags (bit 1 timer B steps the song, bit 0 timer A runs the
// fade, the SSG effects and then the FM effect with the song's fade speed); `start_effect` is
// driver service 12. A register bank above 1 is refused (std::out_of_range). Not copyable: the
// players' callbacks hold this object.

#include <cstdint>
#include <functional>

#include "sound/pmd_fm_effects.hpp"
#include "sound/pmd_musical_fm.hpp"
#include "sound/pmd_profile.hpp"

namespace vesk::portable::pmd {

class FmPlayer {
public:
    FmPlayer(Board board, std::function<void(FmWrite)> fm_write, std::function<void(SsgWrite)> ssg_write);
    FmPlayer(const FmPlayer&) = delete;
    FmPlayer& operator=(const FmPlayer&) = delete;

    // Effect 0..126 starts (a running one stops first) and the music yields the channel.
    void start_effect(std::uint32_t number);
    // One timer interrupt: the music, then on timer A the FM effect.
    void interrupt(std::uint8_t status);

    std::function<void(FmWrite)> fm_write;
    std::function<void(SsgWrite)> ssg_write;
    MusicalFm music;
    FmEffects effects;
    std::function<void()> effect_end;  // optional, after the music restored its voice
};

}  // namespace vesk::portable::pmd
