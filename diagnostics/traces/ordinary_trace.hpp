#pragma once
// --ordinary-trace-checks DIR: replays a recorded ordinary game of the first stage through a
// private headless front end and writes, update by update, the observable state of the game:
// state, display-clock, homing, owner and consumed rows, pools records ("pools.bin"), the popup
// and title text rows, Game Over and dialogue tick rows, pictures at chosen updates, and
// "result.txt". With "stage-epoch-plan.txt" in the save directory the same run goes on into the
// stage-epoch fixture (stage_epoch.hpp). Prints nothing.
//
// Plans are read from the run's save directory (trace_plans.hpp). The front end's own stores work
// in DIR/"save", seeded with copies of "PAVO.CFG" and "ZEPHRA.SCR", so a Continue or a new score
// never writes the run's save directory. Every output goes through a checked writer whose failure
// (open, write, or the flushes before "result.txt" and at the end) stops the run with the message
// of that file's opening.
//
// The update counter is the game state's frame counter: raised at the end of every completed
// update, just before the per-update observer (`gameplay::State::frame_hook`) runs.

#include "diagnostics/run_title.hpp"
#include "frontend/view_state.hpp"

#include <cstdint>
#include <filesystem>
#include <string>

namespace vesk::portable::ordinary_trace {

// A plan input as a host word: bits 0x2F stay, bomb 0x10 becomes 0x800, 0x1000 and 0x2000 swap.
std::uint16_t host_word(std::uint16_t input);

// The host word of tick `tick` of an update whose plan gives `translated`: during a Game Over at
// step 5 or 6 the dialog key on ticks whose tick mod 20 is below 10, else nothing; during another
// Game Over step nothing; while a dialog scene exists the dialog key when its script runs in state
// 1 or 4, else nothing; otherwise the translated word.
std::uint16_t tick_word(const FrontEnd& front, std::uint16_t translated, std::uint32_t tick);

// 0 without a dialog scene; the script's state while the scene plays its script; else 2.
int dialog_state(const FrontEnd& front);

// The read offset of the stage dialog script, 0 without one.
std::uint64_t dialog_offset(const FrontEnd& front);

// The front end's progression gates as the stage-epoch plans present ask: with the plan, the
// second stage's installation; with the waits too, its boss after the dialogue; with the clear
// plan, the third stage's installation and its boss. All others closed.
void set_progression_gates(FrontEnd& front, bool plan, bool waits, bool clear);

// Opens the stores, then starts a game from the title menu as a player would: `wait` idle
// refreshes, Confirm, Right for the second character, Confirm, Down for the second shot type,
// Confirm. The gates are set after the stores are open. "ordinary FrontEnd MAIN start/seed" unless
// MAIN then runs in the ordinary mode with the title's frame counter equal to `wait`.
void start_recorded_game(FrontEnd& front, std::uint32_t wait, bool character, bool shot, bool plan, bool waits,
                         bool clear);

void run_ordinary_front_trace(const TitleRun& run, const std::filesystem::path& dir);

}  // namespace vesk::portable::ordinary_trace
