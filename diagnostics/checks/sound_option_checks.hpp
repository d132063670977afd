#pragma once
// The first part of --sound-scene-checks: which sound-scene events the OP option menu produces
// for one key, for every stored sound configuration. 216 cases, the product of music setup 0..2,
// effect setup 0..2, option row 3 (BGM), 4 (SE), 6 (reset), 7 (back) and host word 1, 2, 4, 8,
// 32, 8192 (up, down, left, right, confirm, confirm), enumerated with the first list outermost.
//
// Case n lives in DIR/n: "save/PAVO.CFG" as the seeded configuration store wrote it, "sound.txt"
// (the sound-scene trace of the one key) and "case.txt" (music setup, effect setup, row, host
// word, then the menu's BGM and SE options after the key). Nothing is judged here; the records
// are the result. No refresh is made: the front end only sees menu inputs.
//
// The part has no freshness test of its own: a DIR left by an earlier run holds valid
// configurations, so the first case fails with "invalid native setup completion".

#include "diagnostics/run_title.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

namespace vesk::portable::sound_option_checks {

inline constexpr std::array<std::uint8_t, 4> kOptionRows{3, 4, 6, 7};
inline constexpr std::array<std::uint16_t, 6> kKeyWords{1, 2, 4, 8, 32, 8192};
inline constexpr std::size_t kCaseCount = 3 * 3 * kOptionRows.size() * kKeyWords.size();

struct SoundOptionCase {
    std::uint8_t music = 0;
    std::uint8_t effect = 0;
    std::uint8_t row = 0;
    std::uint16_t word = 0;
};
// Case 0..215 in enumeration order.
SoundOptionCase sound_option_case(std::size_t n);

// The configuration a sound case starts from: a fresh store in `save_dir` (created with its
// parents) completes first-run setup with the two modes (rank 1) and saves the update form.
void seed_sound_configuration(const std::filesystem::path& save_dir, std::uint8_t music, std::uint8_t effect);

void run_sound_option_checks(const TitleRun& run, const std::filesystem::path& dir);

// Registers the part under the driver's name "--sound-scene-checks options".
void register_sound_option_checks(TitleModes& modes);

}  // namespace vesk::portable::sound_option_checks
