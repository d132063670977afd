#pragma once
// A synthetic stand-in for the game's MAIN program file: the right size, the header words and the
// marker word the point-number font checks, and twelve 8x8 glyphs stored with their seven
// pre-shifted copies where the font reads them. Everything else is zero. The glyph shapes are this
// project's own.

#include <array>
#include <cstdint>
#include <vector>

namespace vesk::test {

using PointGlyphs = std::array<std::array<std::uint8_t, 8>, 12>;

// Simple block digits 0..9 and two suffix halves, drawn for the tests.
const PointGlyphs& sample_point_glyphs();

// The file with `glyphs` at the glyph table (each stored as copy 0 plus copies rotated right by 1..7).
std::vector<std::uint8_t> main_program_bytes(const PointGlyphs& glyphs = sample_point_glyphs());

inline constexpr std::size_t kMainProgramSize = 156258;
inline constexpr std::size_t kPointGlyphOffset = 144586;

}  // namespace vesk::test
