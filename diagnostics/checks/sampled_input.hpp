#pragma once
// --sampled-input-checks DIR: proves that MAIN takes its input only through the emulated PC-98
// ports, read in the order the PC-98 program reads them, exactly as the window feeds them, and that
// watching those reads changes nothing. Four private front ends each enter MAIN from the title
// (three confirms: first character, first shot type) and are fed through four kinds of source:
//   1. scripted samples answered per poll (run unobserved, then observed with the window trace
//      in DIR/"trace"): keypad, Shift, head and tail words, a pause opened and closed by keys;
//   2. the emulated keyboard on an elapsed-time clock: a typematic break and make inside one
//      poll, and a focus loss that releases every key;
//   3. a scripted byte source with a joystick that is unplugged after seven polls (unobserved,
//      then observed);
//   4. a scripted host controller read through host_joystick::Joystick, menus included
//      (unobserved, then observed).
// Each run that is made twice compares the game's pools, frame counter, input words, process
// random generator and shared random ring of both runs. Each passing fixture writes one result
// line; nothing is printed. Every front end's save directory is DIR/"save" (created empty).
//
// Refusals: "sampled frontend checks need fresh muted outputs" before anything is written (DIR
// exists or the run is not muted); "sampled frontend output unavailable" when a result or poll
// file cannot be opened or written; the fixtures' own messages otherwise.

#include "diagnostics/run_title.hpp"

#include <filesystem>

namespace vesk::portable::sampled_input {

void run_sampled_frontend_checks(const TitleInputs& inputs, const MainAssets& assets,
                                 const std::filesystem::path& dir);

// Registers --sampled-input-checks.
void register_sampled_input(TitleModes& modes);

}  // namespace vesk::portable::sampled_input
