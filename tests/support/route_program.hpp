#pragma once
// The executable run on the synthetic image for the natural-route screenshot fixtures, and the
// reading of what it leaves: summary lines split into key=value pairs, and the pictures.
//
//     vesk::test::TempDir dir;
//     const vesk::test::ProgramRun r = vesk::test::run_on_synthetic_image(VESK_EXE, dir, "--stage2-screenshots ...");
//
// The front end writes its own lines ("MAIN fixture mode=...", "MAIN handoff ...") through the C
// stream, so only the real process shows them in order with the fixtures' lines.

#include "support/temp_dir.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vesk::test {

struct ProgramRun {
    int status = -1;
    std::vector<std::string> lines;  // standard output, line by line
    std::string err;
};

// `run_on_synthetic_image` of synthetic_program.hpp, its standard output split into lines.
ProgramRun run_on_synthetic_image(const std::string& exe, const TempDir& dir, const std::string& args);

// The lines of `text` that begin with `tag` (a captured in-process run: the front end adds its own).
std::vector<std::string> lines_tagged(const std::string& text, const std::string& tag);

// The key=value pairs of a summary line.
std::map<std::string, std::string> line_pairs(const std::string& line);
// The decimal value of a pair ("" and non-numbers fail the calling test through gtest).
std::uint64_t line_number(const std::string& line, const std::string& key);

// A capture as the fixtures write it: a 640x400 24-bit BMP of 768,054 bytes.
void expect_capture(const std::string& path);

// The front end's two lines as a run's game starts, from `at` on: the fixture mode, then the
// hand-over of the character with shot 0. Advances `at`.
void expect_route_start(const std::vector<std::string>& lines, std::size_t& at, std::uint8_t playchar);

}  // namespace vesk::test
