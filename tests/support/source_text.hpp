#pragma once
// The text side shared by the test assemblers: statements, words and numbers of a source.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::test {

// The statements of a source: its text split at newlines and ';', each without its '#' comment
// (empty statements included, so that callers may count lines if they wish).
std::vector<std::string_view> source_statements(std::string_view source);

// The words of a statement, separated by blanks, tabs, commas or carriage returns.
std::vector<std::string_view> split_words(std::string_view statement);

// The labels ("name:") that open a statement's words, taken off the front of `words`.
std::vector<std::string> take_labels(std::vector<std::string_view>& words);

// A decimal or 0x hexadecimal integer with an optional sign; nothing for any other text.
std::optional<long> parse_number(std::string_view text);

// A note name of the music assemblers, "c4", "c+4" ... "b7" (no e+ or b+): octave x 16 + semitone.
std::optional<std::uint8_t> parse_note(std::string_view text);

}  // namespace vesk::test
