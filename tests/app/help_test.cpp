// What the program tells of itself: the help and the version asked for alone, the help's width
// and its usage wrapped without splitting an option.

#include "app/help.hpp"

#include "app/loading.hpp"
#include "app/main.hpp"
#include "app/options.hpp"
#include "app/player_start.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace vp = vesk::portable;
namespace help = vesk::portable::help;

namespace {

struct Outcome {
    int status = -1;
    std::string out, err;
    int titles = 0;
};

Outcome run(const std::vector<std::string>& args) {
    Outcome r;
    std::ostringstream out, err;
    r.status = vp::run_main(
        args, out, err,
        [&](const vp::PiImage&, const vp::Bytes&, const vp::Bytes&, const vp::Bytes&, const vp::PiImage&,
            const vp::Bytes&, const vp::MainAssets&, const vp::TitlePaths&, bool) { ++r.titles; },
        vp::player::Places{});
    r.out = out.str();
    r.err = err.str();
    return r;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "the text does not end in a line break";
    return lines;
}

}  // namespace

TEST(Help, OnlyTheOptionAloneAsksForHelpOrTheVersion) {
    const struct {
        std::vector<std::string> args;
        help::Request request;
    } cases[] = {
        {{"--help"}, help::Request::help},     {{"-h"}, help::Request::help},
        {{"--version"}, help::Request::version}, {{}, help::Request::none},
        {{"-help"}, help::Request::none},      {{"--HELP"}, help::Request::none},
        {{"-v"}, help::Request::none},         {{"--help", "--version"}, help::Request::none},
        {{"--hdi", "--help"}, help::Request::none}, {{"game.hdi"}, help::Request::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(help::requested(c.args), c.request) << (c.args.empty() ? "(none)" : c.args[0]);
}

TEST(Help, HelpAndVersionGoToStandardOutputWithStatusZero) {
    for (const char* option : {"--help", "-h"}) {
        const Outcome r = run({option});
        EXPECT_EQ(r.status, 0) << option;
        EXPECT_EQ(r.out, help::text()) << option;
        EXPECT_EQ(r.err, "") << option;
        EXPECT_EQ(r.titles, 0);
    }
    const Outcome version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("vesk-rodu64 ") + help::version() + "\n");
    EXPECT_EQ(version.err, "");
    // The project's version, then the commit when the build came from a checkout.
    EXPECT_TRUE(std::regex_match(help::version(), std::regex(R"([0-9]+\.[0-9]+\.[0-9]+( \([^()]+\))?)")))
        << help::version();

    // Anywhere else they are the explicit command line's words, and no arguments the usage.
    EXPECT_EQ(run({"--hdi", "game.hdi", "--help"}).err, "vesk-rodu64: each option needs a value\n");
    EXPECT_EQ(run({"--help", "--title"}).err, "vesk-rodu64: unknown option: --help\n");
    const Outcome none = run({});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, std::string("vesk-rodu64: ") + vp::usage_text + "\n");
}

TEST(Help, IsPrintableAsciiOfEightyColumnsEndingWithTheWholeUsage) {
    const std::string text = help::text();
    const std::vector<std::string> lines = lines_of(text);
    for (const std::string& line : lines) {
        EXPECT_LE(line.size(), help::columns) << line;
        for (const char c : line) EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << line;
    }

    // The usage closes the help, after a blank line: "usage: ..." and indented lines, each after
    // the first opening an option, which together are the usage text.
    const std::string usage = help::wrap_usage(vp::usage_text, help::columns, 7);
    ASSERT_GT(text.size(), usage.size());
    EXPECT_EQ(text.substr(text.size() - usage.size()), usage);
    EXPECT_EQ(text.substr(text.size() - usage.size() - 2, 2), "\n\n");
    const std::vector<std::string> usage_lines = lines_of(usage);
    ASSERT_GT(usage_lines.size(), 10u);
    std::string joined = usage_lines[0];
    for (std::size_t n = 1; n < usage_lines.size(); ++n) {
        const std::string& line = usage_lines[n];
        EXPECT_EQ(line.substr(0, 7), "       ") << line;
        EXPECT_TRUE(line[7] == '[' || line[7] == '(') << line;
        joined += " " + line.substr(7);
    }
    EXPECT_EQ(joined, vp::usage_text);

    // What a player looks for: the two files beside the image, the window's own keys and
    // options, both save folders.
    for (const std::string& needed :
         {std::string(vp::default_font_path), std::string(vp::player::rhythm_rom_name), std::string("Alt+Enter"),
          std::string("F11"), std::string("button 1"), std::string("button 2"), std::string("--fullscreen"),
          std::string("--integer-scale"), std::string("--run-unfocused"), std::string("%LOCALAPPDATA%\\VESK"),
          std::string("~/.local/share/VESK"), std::string("--save-dir DIR")})
        EXPECT_NE(text.find(needed), std::string::npos) << needed;
}

TEST(Help, TheUsageBreaksOnlyOutsideBracketsOrBeforeAnOption) {
    const struct {
        const char* usage;
        std::size_t width, indent;
        const char* wrapped;
    } cases[] = {
        {"u (a | b) [c d] [e f]", 80, 2, "u (a | b) [c d] [e f]\n"},
        {"u (a | b) [c d] [e f]", 15, 2, "u (a | b) [c d]\n  [e f]\n"},
        // Inside a group a break comes only before a nested option.
        {"u [m n | t [x y] [z]]", 12, 1, "u [m n | t\n [x y] [z]]\n"},
        {"u [m n | t [x y] [z]]", 6, 1, "u\n [m n | t\n [x y]\n [z]]\n"},
        // An option longer than the width stands on a line of its own.
        {"usage: x [--a-very-long-option VALUE] [y]", 12, 2, "usage: x\n  [--a-very-long-option VALUE]\n  [y]\n"},
        {"word", 2, 0, "word\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(help::wrap_usage(c.usage, c.width, c.indent), c.wrapped) << c.usage;
}
