#pragma once
// A small, readable dump of a rectangle of the text plane, for golden-file comparisons.
//
// One line per row that holds any non-zero cell: "rNN cCC:" then one token per cell from the
// first non-empty column, separated by spaces. Tokens: "." empty (word and attribute 0); "gXX"
// the left half of gaiji XX and ">" its right half; "kJJJJ" the left half of the kanji with
// JIS code JJJJ and ">" its right half; 'c' a printable single-byte cell as "'c'" and any other
// as "xNN". A token is followed by "@AA" (the attribute) whenever the attribute differs from
// the previous token of the row.

#include <cstdint>
#include <string>

#include "pc98/registration_render.hpp"

namespace vesk::test {

std::string text_dump(const portable::registration::TextPlane& plane, int column, int row, int columns, int rows);

// Compares `actual` with the golden file at `path`; when VESK_UPDATE_GOLDEN=1 it writes the
// file instead. Returns an empty string on a match, else a message with both texts.
std::string compare_golden_file(const std::string& path, const std::string& actual);

#ifdef VESK_SOURCE_DIR
// The same for a path below tests/ of the source tree.
inline std::string compare_golden(const std::string& relative, const std::string& actual) {
    return compare_golden_file(std::string(VESK_SOURCE_DIR) + "/tests/" + relative, actual);
}
#endif

}  // namespace vesk::test
