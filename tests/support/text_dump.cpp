/*
 * Renders a window of the 80-column text plane as token lines for golden-file tests, and checks
 * such text against a stored file. text_dump finds each row's first and last non-zero cell, marks
 * double-byte right halves by comparing each cell with the one before it, and hands every cell to
 * cell_token. compare_golden_file either rewrites the file or compares with it.
 */
#include "support/text_dump.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vesk::test {

namespace {

std::string hex(unsigned value, int width) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*X", width, value);
    return buffer;
}

std::string cell_token(std::uint16_t word, bool right_half) {
    if (right_half) return ">";
    const unsigned lo = word & 0xFF;
    const unsigned hi = word >> 8;
    // This case runs before the kanji case, whose low-byte range also holds 0x56 and 0x57.
    // Example: 0x2157 has lo 0x57 and hi 0x21, giving 1*128 + 33 = 161, so "gA1".
    if (word > 0xFF && (lo == 0x56 || lo == 0x57)) return "g" + hex((lo - 0x56) * 128 + (hi & 0x7F), 2);
    // Example: 0x2110 has lo 16 and hi 0x21, giving (0x30 << 8) | 0x21, so "k3021".
    if (word > 0xFF && lo >= 1 && lo <= 94 && (hi & 0x7F) >= 33) return "k" + hex(((lo + 0x20) << 8) | hi, 4);
    if (word == 0) return ".";
    if (word >= 0x20 && word < 0x7F) return std::string("'") + static_cast<char>(word) + "'";
    return "x" + hex(word, word > 0xFF ? 4 : 2);
}

}  // namespace

std::string text_dump(const portable::registration::TextPlane& plane, int column, int row, int columns, int rows) {
    std::ostringstream out;
    for (int y = row; y < row + rows; ++y) {
        int first = -1;
        for (int x = column; x < column + columns; ++x) {
            // Rows are 80 cells wide; the caller keeps the window inside the plane.
            const int i = y * 80 + x;
            if (plane.text[i] != 0 || plane.attributes[i] != 0) {
                first = x;
                break;
            }
        }
        if (first < 0) continue;
        int last = first;
        for (int x = first; x < column + columns; ++x) {
            const int i = y * 80 + x;
            if (plane.text[i] != 0 || plane.attributes[i] != 0) last = x;
        }
        out << 'r' << (y < 10 ? "0" : "") << y << " c" << (first < 10 ? "0" : "") << first << ':';
        // -1 equals no attribute byte, so the first token of each line always carries its "@AA".
        int previous_attribute = -1;
        bool pair_open = false;
        std::uint16_t previous_word = 0;
        for (int x = first; x <= last; ++x) {
            const int i = y * 80 + x;
            const std::uint16_t word = plane.text[i];
            // A right half needs an open left half in the same row and must match it with bit 7 of
            // each byte ignored: 0x2130 followed by 0x21B0 prints "k5021 >".
            const bool right = pair_open && x % 80 != 0 && (word & 0x7F7F) == (previous_word & 0x7F7F);
            out << ' ' << cell_token(word, right);
            if (plane.attributes[i] != previous_attribute) {
                out << '@' << hex(plane.attributes[i], 2);
                previous_attribute = plane.attributes[i];
            }
            // A right half closes the pair, so a third equal word starts a new left half.
            pair_open = !right && word > 0xFF;
            previous_word = word;
        }
        out << '\n';
    }
    return out.str();
}

std::string compare_golden_file(const std::string& path, const std::string& actual) {
    const char* update = std::getenv("VESK_UPDATE_GOLDEN");
    // Only the exact value "1" rewrites the file; any other value compares.
    if (update != nullptr && std::string(update) == "1") {
        std::ofstream file(path, std::ios::binary);
        file << actual;
        return file ? std::string() : "cannot write golden file " + path;
    }
    std::ifstream file(path, std::ios::binary);
    // The actual text is included so it can be copied into a new golden file.
    if (!file) return "missing golden file " + path + "; actual:\n" + actual;
    std::ostringstream expected;
    expected << file.rdbuf();
    if (expected.str() == actual) return {};
    return "golden mismatch for " + path + "\n--- expected\n" + expected.str() + "--- actual\n" + actual;
}

}  // namespace vesk::test
