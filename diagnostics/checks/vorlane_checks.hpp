#pragma once
// --vorlane-checks DIR: the Extra stage from the title menu through its first boss dialogue and
// the whole battle against Vorlane, up to the moment the second Extra dialogue would begin.
//
// Sixteen actor-control fixtures, named "c-s-a-r" (character, shot type, attack flag, repaint
// flag; r changes fastest, then a, s, c), each on a new front end whose Sorlane dialogue gate
// (`extra_halts[1]`) holds MAIN once Vorlane stands in phase 255. The first Extra dialogue opens
// and runs: the dialog key rule answers its press waits, its first release wait is held ten
// refreshes with Up and its first press wait seven with nothing, and neither may move the game.
// Every battle refresh must run on Vorlane's own bank with no dialog, request or midboss left;
// with the attack flag the player aims at the boss, shoots and bombs once in phase 2. A capture
// repaints twice and must change nothing. At the frontier twenty refreshes of shot and bomb must
// move nothing either.
//
// Outputs in DIR: per fixture "c-s-a-r.txt" (14-field battle rows, after the first of them the
// kept "dialog" and applied "resource" lines, a final "pending" line) and the captures
// "c-s-a-r-release.bmp", "c-s-a-r-press.bmp" and "c-s-a-r-phase<n>.bmp" (ten). One
// "Vorlane actor-control" line per fixture on standard output. A text file that cannot be opened,
// written or closed ends the run with "Vorlane fixture output failed". Nothing here opens a save
// store.

#include "diagnostics/run_title.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vesk::portable::vorlane_checks {

struct VorlaneFixture {
    std::uint8_t playchar = 0;
    std::uint8_t shot = 0;
    bool attack = false;
    bool repaint = false;

    // "c-s-a-r".
    std::string name() const;
};

// The sixteen fixtures in their order: 0-0-0-0, 0-0-0-1, 0-0-1-0, ... 1-1-1-1.
std::vector<VorlaneFixture> vorlane_fixtures();

// The attack word toward a boss at `boss_x` from a player at `player_x` (sixteenths of a pixel):
// shot, with Left when the boss lies more than 32 to the left and Right when more than 32 to the
// right.
std::uint16_t vorlane_aim(std::int16_t boss_x, std::int16_t player_x);

// One fixture into the existing directory `dir`.
void run_vorlane_fixture(const TitleRun& run, const std::filesystem::path& dir, const VorlaneFixture& fixture);

// The guard ("Vorlane checks need muted/fresh output": a muted run and a DIR that does not
// exist), DIR created, then the listed fixtures in order.
void run_vorlane_fixtures(const TitleRun& run, const std::filesystem::path& dir, const std::vector<VorlaneFixture>& fixtures);

// The whole mode: all sixteen fixtures.
void run_vorlane_checks(const TitleRun& run, const std::filesystem::path& dir);

void register_vorlane_checks(TitleModes& modes);

}  // namespace vesk::portable::vorlane_checks
