#pragma once
// --score-route-checks: the whole road of a run that ends without continuing. A real MAIN game on
// the score-route variant of the finite stage, a real contact that empties the only life, Game
// Over, Quit, the score-only MAINE route (the 100-refresh delay, name entry, the verdict), the
// save by the real writer, a fresh OP, an independent reread of the saved file and a second game
// from that OP. Also the third part of --sound-scene-checks, which runs it on DIR/"score" with the
// sound-scene flag of its asset copy set.
//
// Fixtures c<c>-r<r>-p<p>, character c outermost, then rank r, then variant p; ranks 0, 2 and 3
// run variants 0..2, rank 1 variants 0..4 (28 fixtures):
//   0 no shot, no place; one press of shot saves
//   1 shot held for the first 50 refreshes downs the frame-8 enemy (a place); one letter, Esc
//   2 as 1; eight letters ("full-name" capture), a ninth press saves
//   3 as 1, but the score file is replaced by a directory before the save: the save fails, the
//     committed file survives as "committed-before" and the route stops
//   4 the save directory is a regular file: enabling registration fails and OP stays
//
// Fixture directory DIR/<name>: "finite.std", "save", "sound.txt" (only with the sound-scene
// flag), "flow.txt" (kind and route clock of every kept boundary; variants 0..3), the captures
// "delay", "registration-start", "registration-edit", "full-name" (variant 2), "verdict" and
// "fresh-op" (variants 0..2) as BMP, and "failure.txt" for variants 3 and 4. One "SCORE_ROUTE "
// line per full route, one "SCORE_ROUTE_FAILED " line per blocked writer.
//
// Every output the mode writes itself goes through a checked writer: "finite.std" and
// "failure.txt" fail with "score-route capture failed", the trace with "sound scene trace write".
// The blocked writers are expected to throw std::runtime_error (file-system errors included);
// any other exception ends the run.

#include "diagnostics/run_title.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace vesk::portable::score_route_checks {

struct ScoreRouteFixture {
    std::uint32_t c = 0;
    std::uint32_t r = 0;
    std::uint32_t p = 0;
};

inline constexpr std::size_t kFixtureCount = 28;

// Fixture 0..27 in run order ("score route fixture" out of range).
ScoreRouteFixture score_route_fixture(std::size_t n);
// "c1-r1-p3".
std::string fixture_name(const ScoreRouteFixture& fixture);

inline constexpr const char* kCaptureFailed = "score-route capture failed";

// The mode: "use fresh muted score-route controls" unless DIR is absent and the run muted; DIR is
// created with its parents, then the 28 fixtures run in order.
void run_score_route_checks(const TitleRun& run, const std::filesystem::path& dir);

// One fixture into DIR, which must exist; creates DIR/<name>.
void run_score_route_fixture(const TitleRun& run, const std::filesystem::path& dir, const ScoreRouteFixture& fixture);

// Registers the mode under "--score-route-checks" (also the sound-scene group's third part).
void register_score_route_checks(TitleModes& modes);

}  // namespace vesk::portable::score_route_checks
