#pragma once
// The synthetic game's music, FM effects and OPNA rhythm ROM, written with the project's own
// assemblers: nothing here comes from the real game.
//
// Songs: an M26 (OPN board: three FM parts) and an M86 (OPNA boards: six FM parts with panning)
// under every stem the game loads, the 22 Music Room stems and "logo". Each is short and loops,
// with 48-tick measures (under 0.9 s at the tempos used; 1.6 s for "staff", which the staff
// roll's waits need), and differs from every other in tempo, key and the features it shows:
// between them the songs use the FM voices, volume, detune, transpose, the two software LFOs,
// the chip's LFO and the random gate (OPNA), portamento, gate, tie and legato, loops, FM channel
// 3's special mode, tempo changes, SSG envelopes (normal and extended), noise, mixer and SSG
// effects, the rhythm part with SSG drums (and the rhythm source on OPNA), and a song-started
// FM effect.
//
// Effects: "PAVO.EFC" holds effects 0 to 16, each a few notes of its own voice, some with glides,
// the LFO, detune and loops.
//
// Rhythm ROM: 8192 bytes of ADPCM-A, the six drums as decaying sine bursts (the bass drum at
// 100 Hz, the others from 400 Hz up), at the chip's fixed ROM ranges.

#include <string>
#include <vector>

#include "app/main.hpp"

namespace vesk::test {

using vesk::portable::Bytes;

// "logo", then the 22 Music Room stems in their order.
const std::vector<std::string>& synthetic_song_stems();

// The source and the assembled song of `stem` (lower case) for the OPN board (`opna` false, the
// M26 file) or the OPNA boards (M86). std::out_of_range for an unknown stem.
std::string synthetic_song_source(const std::string& stem, bool opna);
Bytes synthetic_song(const std::string& stem, bool opna);

std::string synthetic_efc_source();
Bytes synthetic_efc();

// Tone of the synthetic ROM's bass drum, in Hz.
inline constexpr double synthetic_bass_drum_hz = 100.0;
std::vector<std::uint8_t> synthetic_rhythm_rom();

}  // namespace vesk::test
