/*
 * Splits assembler source into statements and words and parses labels, numbers and note names for
 * the test assemblers. A caller takes the statements, splits each into words, takes the leading
 * labels off and parses what remains as numbers or notes. Statements and words are views into the
 * source, so it must outlive them.
 */
#include "support/source_text.hpp"

#include <charconv>

namespace vesk::test {

std::vector<std::string_view> source_statements(std::string_view source) {
    std::vector<std::string_view> statements;
    std::size_t start = 0;
    // The <= test yields a last statement after a trailing separator: "a;" gives "a" and "", and
    // empty source gives one empty statement.
    while (start <= source.size()) {
        std::size_t stop = source.find_first_of("\n;", start);
        if (stop == std::string_view::npos) stop = source.size();
        std::string_view statement = source.substr(start, stop - start);
        // The cut stays inside the statement, so a ';' within a comment still starts a new
        // statement.
        if (const auto hash = statement.find('#'); hash != std::string_view::npos) statement = statement.substr(0, hash);
        statements.push_back(statement);
        start = stop + 1;
    }
    return statements;
}

std::vector<std::string_view> split_words(std::string_view statement) {
    // '\r' counts as a blank so sources with CRLF line ends split cleanly.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r'; };
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < statement.size()) {
        while (i < statement.size() && blank(statement[i])) ++i;
        std::size_t j = i;
        while (j < statement.size() && !blank(statement[j])) ++j;
        // Empty words are never added, so ",," or trailing blanks add nothing.
        if (j > i) words.push_back(statement.substr(i, j - i));
        i = j;
    }
    return words;
}

std::vector<std::string> take_labels(std::vector<std::string_view>& words) {
    std::vector<std::string> names;
    // back() needs non-empty words, as split_words gives; several labels may open one statement,
    // and a lone ":" gives an empty name.
    while (!words.empty() && words.front().back() == ':') {
        names.emplace_back(words.front().substr(0, words.front().size() - 1));
        words.erase(words.begin());
    }
    return names;
}

std::optional<long> parse_number(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // The size > 2 test leaves "0x" as decimal text, which the parse then rejects at the 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return std::nullopt;
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // Trailing characters fail the whole parse: "12a" gives nothing, and so does a value beyond
    // the range of long.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return negative ? -value : value;
}

std::optional<std::uint8_t> parse_note(std::string_view text) {
    constexpr std::string_view letters = "cdefgab";
    constexpr int semitones[] = {0, 2, 4, 5, 7, 9, 11};
    // A letter and an octave digit, with an optional '+' between them.
    if (text.size() < 2 || text.size() > 3) return std::nullopt;
    const std::size_t letter = letters.find(text[0]);
    if (letter == std::string_view::npos) return std::nullopt;
    int semitone = semitones[letter];
    std::size_t i = 1;
    if (text[i] == '+') {
        if (semitone == 4 || semitone == 11) return std::nullopt;  // no e# or b#
        ++semitone;
        ++i;
    }
    // Exactly one octave digit must follow: "c8" and "c44" fail.
    if (i + 1 != text.size() || text[i] < '0' || text[i] > '7') return std::nullopt;
    // "f+3" is semitone 6 in octave 3: 3 * 16 + 6 = 54 (0x36); "c4" gives 0x40.
    return static_cast<std::uint8_t>((text[i] - '0') * 16 + semitone);
}

}  // namespace vesk::test
