#include "support/source_text.hpp"

#include <charconv>

namespace vesk::test {

std::vector<std::string_view> source_statements(std::string_view source) {
    std::vector<std::string_view> statements;
    std::size_t start = 0;
    while (start <= source.size()) {
        std::size_t stop = source.find_first_of("\n;", start);
        if (stop == std::string_view::npos) stop = source.size();
        std::string_view statement = source.substr(start, stop - start);
        if (const auto hash = statement.find('#'); hash != std::string_view::npos) statement = statement.substr(0, hash);
        statements.push_back(statement);
        start = stop + 1;
    }
    return statements;
}

std::vector<std::string_view> split_words(std::string_view statement) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r'; };
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < statement.size()) {
        while (i < statement.size() && blank(statement[i])) ++i;
        std::size_t j = i;
        while (j < statement.size() && !blank(statement[j])) ++j;
        if (j > i) words.push_back(statement.substr(i, j - i));
        i = j;
    }
    return words;
}

std::optional<long> parse_number(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return std::nullopt;
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return negative ? -value : value;
}

}  // namespace vesk::test
