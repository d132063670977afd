#pragma once
// The program run from its command line on the synthetic image, as the check ctests run it:
//
//     vesk::test::TempDir dir;
//     const vesk::test::CommandResult r =
//         vesk::test::run_on_synthetic_image(VESK_EXE, dir.path(), "--extra-checks '" + out + "'");
//
// Writes "game.hdi" and "font.bmp" into `dir` and makes the empty save directory "save" there,
// then runs `exe` --hdi, --font-bmp, --mute, --save-dir and --pmd-driver none with `args` (already
// quoted for the shell). Only the tests know the program's path (VESK_EXE).

#include "support/temp_dir.hpp"

#include <filesystem>
#include <string>

namespace vesk::test {

CommandResult run_on_synthetic_image(const std::string& exe, const std::filesystem::path& dir, const std::string& args);

// `text` in single quotes for the shell (no single quote inside).
std::string shell_quoted(const std::string& text);

}  // namespace vesk::test
