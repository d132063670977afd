#pragma once
// The files the check modes read beside the synthetic game, written by `vesk-synthetic`:
//
//   `--checkpoints DIR`     "_ED<c><s><f>.TXT-checkpoints.txt" for the eight ending scripts
//   `--fixtures DIR`        one save directory per check mode that reads one (see
//                           `write_fixture_tree`); its "ending" folders hold the same lists
//
// Everything here is derived from the synthetic game itself, deterministically: the same build
// writes the same bytes.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/main.hpp"

namespace vesk::test {

// The applied cutscene events of ending script `name` ("_ED000.TXT" ...) as the ending plays it
// frame by frame with no key pressed: event kinds in applied order (index 0 is the first).
std::vector<std::uint32_t> ending_event_kinds(const std::string& name);

// Twelve distinct 0-based indices of page-complete events of the script, ascending: events after
// which the page stands finished while the script waits (a delay, a key wait, a fade step or a
// song-measure wait), the first, the last and ten spread evenly between. std::runtime_error
// "ending script <name> has fewer than 12 page-complete events" when it cannot give twelve.
std::vector<std::uint64_t> ending_page_checkpoints(const std::string& name);

// The eight ending scripts' names in file order, "_ED000.TXT" to "_ED111.TXT".
std::vector<std::string> ending_script_names();

// Writes "<script>-checkpoints.txt" for each of the eight scripts into `dir`: the twelve indices
// separated by blanks, then a line feed.
void write_ending_checkpoints(const std::filesystem::path& dir);

// The natural route plan "route-plan.txt": rank 0, character 0, 200,000 ticks, render cost 1,
// 3 continues and the Extra flag.
std::string route_plan(bool extra);

// A score file whose sections hold no clear bits ("zero.SCR").
portable::Bytes zero_scores();
// A score file whose every row holds 90,000,000 points: a table no run of the synthetic game enters.
portable::Bytes unreachable_scores();

// One fixture of the OP score checks' plan: its name and the score file it starts from (none:
// the front end creates its own).
struct OpScoreCase {
    std::string name;
    std::optional<portable::Bytes> scores;
};
// The plan in order: no file, no clears, Easy clears only, character 0 shot 1 on Normal,
// character 1 shot 1 on Lunatic, Extra clears only, a clear byte of 4 (read as none), a damaged
// section after a Normal clear, every clear.
std::vector<OpScoreCase> op_score_cases();

// The fixture tree's own files, relative path -> bytes; every save directory holds what its
// check mode reads:
//   ending/          the eight page checkpoint lists (the ending screenshots' directory)
//   natural-normal/  "route-plan.txt" of a normal run
//   natural-extra/   "route-plan.txt" of an Extra run and a "ZEPHRA.SCR" that unlocks Extra
//   op-scores/       "zero.SCR", "cases.txt" and the plan's "<name>.SCR" files
//   ending-route/    the ending route's "ending/" checkpoint lists and "registration/", where one
//                    route's save folder holds a table it cannot enter
std::map<std::string, portable::Bytes> fixture_tree();

// Writes `fixture_tree()` under `dir` (created with its parents), the restart checks' save
// directory "restart/" (`write_check_saves`: scores.SCR unlocking Extra, r0-k0.cfg ...) and the
// demo, demo-picture, Music Room and ranking checks' "op-visits/" (`write_op_visit_fixtures`:
// scores.SCR, ZEPHRA.SCR, PAVO.CFG, cases.txt with its key scripts).
void write_fixture_tree(const std::filesystem::path& dir);

}  // namespace vesk::test
