#pragma once
// What the three restart checks (startup, setup, configuration) share. Each is run twice by an
// outside driver (scripts/restart-checks) over one save directory: "phase.txt" there holds 0 for
// the first start and 1 for the restart, and the case folders live beside it.
//
// The save directory is the one given with --save-dir, never the per-user folder: a run without
// it has no phase, and is refused before anything is created, so that a check can never leave
// case folders (or a half-written configuration) among a player's own save files.

#include "app/assets.hpp"
#include "diagnostics/run_title.hpp"
#include "frontend/view_state.hpp"

#include <filesystem>
#include <memory>
#include <string>

namespace vesk::portable::restart_checks {

// "phase.txt" of the --save-dir directory read by stream extraction (leading white space
// skipped): 0 or 1. Without --save-dir, without the file, without a number or with any other
// value: std::runtime_error with `message`. Reads nothing else and creates nothing.
unsigned read_phase(const MainAssets& assets, const char* message);

// The whole file; `message` when it cannot be opened or read.
Bytes read_whole(const std::filesystem::path& path, const char* message);
// Creates or truncates the file with the bytes; `message` when it cannot be written.
void write_whole(const std::filesystem::path& path, const Bytes& bytes, const char* message);
void write_text(const std::filesystem::path& path, const std::string& text, const char* message);
// A byte copy made by reading and writing (the target is replaced).
void copy_whole(const std::filesystem::path& from, const std::filesystem::path& to, const char* read_message,
                const char* write_message);

// Whether the folder holds an entry whose name begins with ".config-pending-" (the temporary
// folder of an unfinished configuration commit).
bool pending_commit_left(const std::filesystem::path& folder);

// The check folder DIR/name and save folder SAVE/name of one setup or configuration case, made.
// In phase 0 the save folder is seeded from SAVE: the score file "scores.SCR" as "ZEPHRA.SCR"
// and, when the fixture has one, the case's configuration "<name>.cfg" as "PAVO.CFG"; phase 1
// finds what phase 0 left there.
struct CaseFolders {
    std::filesystem::path check;
    std::filesystem::path save;
};
CaseFolders make_case_folders(const std::filesystem::path& dir, const std::filesystem::path& save,
                              const std::string& name, unsigned phase);

// A front end of the run's title inputs over `assets`.
std::unique_ptr<FrontEnd> build_front_end(const TitleRun& run, const MainAssets& assets);
// The front end after its configuration store and its registration (score store, MAINE gates).
std::unique_ptr<FrontEnd> open_front_end(const TitleRun& run, const MainAssets& assets);

// In MAIN with a running game.
bool in_main(const FrontEnd& front);

// Repaints and writes the current frame as a BMP.
void write_view(FrontEnd& front, const std::filesystem::path& path);

// The payload of an event line: lower-case hexadecimal, two digits a byte, "-" when empty.
std::string hex_payload(const Bytes& payload);

}  // namespace vesk::portable::restart_checks
