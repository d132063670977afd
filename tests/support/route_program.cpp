/*
 * Helpers for tests that run the program on the synthetic image and read its output: they split
 * stdout into lines, pick lines by prefix, parse key=value words, and check a capture's BMP header
 * and the two lines that open a route.
 */
#include "support/route_program.hpp"

#include "app/main.hpp"
#include "support/synthetic_program.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>

namespace vesk::test {

ProgramRun run_on_synthetic_image(const std::string& exe, const TempDir& dir, const std::string& args) {
    const CommandResult r = run_on_synthetic_image(exe, dir.path(), args);
    ProgramRun run;
    run.status = r.status;
    run.err = r.err;
    std::istringstream in(r.out);
    // Stdout is split on newlines; stderr is kept whole.
    for (std::string line; std::getline(in, line);) run.lines.push_back(line);
    return run;
}

std::vector<std::string> lines_tagged(const std::string& text, const std::string& tag) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // `rfind(tag, 0)` matches only at the start of the line.
        if (line.rfind(tag, 0) == 0) lines.push_back(line);
    }
    return lines;
}

std::map<std::string, std::string> line_pairs(const std::string& line) {
    std::map<std::string, std::string> values;
    std::istringstream in(line);
    // Words are separated by whitespace, and words without '=' are skipped. The value is
    // everything after the first '=', and a repeated key keeps its last value: "b=x=y" gives b →
    // "x=y".
    for (std::string word; in >> word;) {
        const std::size_t eq = word.find('=');
        if (eq != std::string::npos) values[word.substr(0, eq)] = word.substr(eq + 1);
    }
    return values;
}

std::uint64_t line_number(const std::string& line, const std::string& key) {
    const std::map<std::string, std::string> values = line_pairs(line);
    const auto found = values.find(key);
    // Only a non-empty run of digits is accepted; anything else records a non-fatal failure and
    // returns 0, so the test goes on.
    if (found == values.end() || found->second.empty() ||
        found->second.find_first_not_of("0123456789") != std::string::npos) {
        ADD_FAILURE() << "no decimal " << key << " in: " << line;
        return 0;
    }
    return std::stoull(found->second);
}

void expect_capture(const std::string& path) {
    const portable::Bytes bmp = read_bytes(path);
    // 768054 = a 54-byte header + 640×400×3 pixel bytes; rows of 1920 bytes need no padding.
    ASSERT_EQ(bmp.size(), 768054u) << path;
    EXPECT_EQ(bmp[0], 'B') << path;
    EXPECT_EQ(bmp[1], 'M') << path;
    EXPECT_EQ(bmp[18] | bmp[19] << 8, 640) << path;  // width
    EXPECT_EQ(bmp[22] | bmp[23] << 8, 400) << path;  // height, bottom-up
    EXPECT_EQ(bmp[28], 24) << path;                  // bits per pixel
}

void expect_route_start(const std::vector<std::string>& lines, std::size_t& at, std::uint8_t playchar) {
    // Two lines are needed from `at`, and `at` ends up two lines further on; the generation may be
    // any decimal number.
    ASSERT_LT(at + 1, lines.size());
    EXPECT_EQ(lines[at++], "MAIN fixture mode=actor-control (hit consumption disabled)");
    EXPECT_TRUE(std::regex_match(lines[at++], std::regex("MAIN handoff playchar=" + std::to_string(playchar) +
                                                         " shot=0 generation=[0-9]+")))
        << lines[at - 1];
}

}  // namespace vesk::test
