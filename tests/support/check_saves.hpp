#pragma once
// The save-directory fixture of the restart checks (startup, setup and configuration), written
// by `vesk-fixture check-saves DIR`:
//   "scores.SCR"  a well-formed score file whose Normal sections mark both shot types of both
//                 characters cleared, so the title offers the Extra stage
//   "r0-k0.cfg"   a completed configuration (rank 1, lives 3, bombs 2, music 2, effects 1, turbo on)
//   "b1-s2.cfg"   the first 9 bytes of that record: damaged, so setup is asked
//   "b2-s0.cfg"   setup pending (rank byte 0xFF) with lives 5, bombs 0, turbo off, which the
//   "r2-k1.cfg"   setup keeps; music 2, effects 1

#include "app/main.hpp"

#include <filesystem>

namespace vesk::test {

// The score file of the fixture (1960 bytes).
portable::Bytes check_saves_scores();
// The completed and the setup-pending records (10 bytes each).
portable::Bytes check_saves_completed_config();
portable::Bytes check_saves_pending_config();

// Writes the five files into DIR, which is created when missing.
void write_check_saves(const std::filesystem::path& dir);

}  // namespace vesk::test
