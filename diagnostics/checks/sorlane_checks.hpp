#pragma once
// --sorlane-checks, --extra-clear-checks and --extra-maine-checks DIR: one routine with two flags
// that plays the Extra stage from the title menu in actor-control mode (hits on the player are not
// taken) through both Extra dialogues and both Extra battles.
//
//   option                 clear  maine  where each fixture stops
//   --sorlane-checks       no     no     the final Extra dialogue is due (its gate holds MAIN)
//   --extra-clear-checks   yes    no     the final dialogue ran and the Extra departure raised
//                                        the end-extra request after its 416 frames
//   --extra-maine-checks   yes    yes    as above, then the Extra MAINE tail
//                                        (extra_maine_checks.hpp) to a second game
//
// Fixtures are named "c-s-a-r": character, shot type, attack flag (the player steers under the
// boss, shoots and sends one bomb per battle), repaint flag (passed to every refresh). Without
// `clear` sixteen run (a 0 and 1), with it eight (a always 1), r changing fastest, then a, s, c.
//
// Every expectation is a hard stop with a fixed message. Per fixture the mode writes its journal
// DIR/"c-s-a-r.txt" (rows of decimal fields: "state", "dialog", "resource", "pending", and with
// `clear` "dialog2 ", "resource3 ", "extra_clear ", with `maine` the tail's lines) and BMP captures
// DIR/"c-s-a-r-LABEL.bmp"; a journal that cannot be opened, written or closed stops the run with
// "Sorlane journal output failed". With `maine` the fixture's score store lives in
// DIR/"c-s-a-r"/"save"; no other save directory is touched. Standard output: one
// "Sorlane actor-control ..." line per fixture, after the front end's own lines.

#include "diagnostics/run_title.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vesk::portable::sorlane_checks {

struct Fixture {
    std::uint8_t playchar = 0;
    std::uint8_t shot = 0;
    std::uint8_t attack = 0;
    std::uint8_t repaint = 0;

    // "c-s-a-r".
    std::string name() const;

    friend bool operator==(const Fixture&, const Fixture&) = default;
};

// The fixtures of a mode in their run order.
std::vector<Fixture> fixtures(bool clear);

// Where the journal of a fixture goes, by fixture name; empty: DIR / (name + ".txt").
using JournalPath = std::function<std::filesystem::path(const std::string& fixture)>;

// The mode on a chosen list of fixtures (the options run `fixtures(clear)`; the sanitizer build's
// tests run one). "Sorlane checks require muted/fresh output" unless the run is muted and nothing
// exists at `dir`; `dir` is then created with its parents.
void run_sorlane_fixtures(const TitleRun& run, const std::filesystem::path& dir, bool clear, bool maine,
                          const std::vector<Fixture>& list, const JournalPath& journal = {});

// The mode as the options run it.
void run_sorlane_checks(const TitleRun& run, const std::filesystem::path& dir, bool clear, bool maine);

// Registers --sorlane-checks, --extra-clear-checks and --extra-maine-checks.
void register_sorlane_checks(TitleModes& modes);

}  // namespace vesk::portable::sorlane_checks
