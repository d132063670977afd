#pragma once
// --extra-checks DIR: the opening of the Extra stage, from the title menu up to the moment its
// first boss dialogue is due, for every character, shot type and repaint setting.
//
// Eight actor-control fixtures, named "c-s-r" (character, shot type, repaint flag; r changes
// fastest), each on a new front end whose Extra dialogue gate (`extra_halts[0]`) holds MAIN where
// that dialogue would open. Each plays with host word 0 until the frontier, recording every game
// frame: the Extra midboss's record, its draws and item drops, the resource state, the full-power
// frames. It proves the waves, the midboss's six phase changes and nine drops and its exit come
// on schedule, that a capture (a render) changes nothing, and that twenty Up refreshes at the
// frontier simulate nothing. Then two ordinary-mode fixtures start the Extra stage for character
// 0 and 1 and picture it after 120 frames.
//
// Outputs in DIR: per fixture "c-s-r.txt" (17-field rows and a final "pending" line),
// "c-s-r-<frame>.bmp" at frames 1 and 5401 and at every midboss phase change,
// "c-s-r-pending.bmp" at the frontier; "ordinary-<c>.bmp". One "Extra actor-control" line per
// fixture on standard output. A text file that cannot be opened, written or closed ends the run
// with "Extra fixture output failed". Nothing here opens a save store.

#include "diagnostics/run_title.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vesk::portable::extra_checks {

struct ExtraFixture {
    std::uint8_t playchar = 0;
    std::uint8_t shot = 0;
    bool repaint = false;

    // "c-s-r".
    std::string name() const;
};

// The eight actor-control fixtures in their order: 0-0-0, 0-0-1, 0-1-0, ... 1-1-1.
std::vector<ExtraFixture> extra_fixtures();

// One actor-control fixture into the existing directory `dir`.
void run_extra_fixture(const TitleRun& run, const std::filesystem::path& dir, const ExtraFixture& fixture);
// The ordinary-mode fixture of character `playchar` into the existing directory `dir`.
void run_ordinary_extra_fixture(const TitleRun& run, const std::filesystem::path& dir, std::uint8_t playchar);

// The guard ("Extra checks need muted/fresh output": a muted run and a DIR that does not exist),
// DIR created, then the listed actor-control fixtures in order and, with `ordinary`, both
// ordinary fixtures.
void run_extra_fixtures(const TitleRun& run, const std::filesystem::path& dir, const std::vector<ExtraFixture>& fixtures,
                        bool ordinary);

// The whole mode: every fixture.
void run_extra_checks(const TitleRun& run, const std::filesystem::path& dir);

void register_extra_checks(TitleModes& modes);

}  // namespace vesk::portable::extra_checks
