#pragma once
// Runs of the Sorlane, Extra clear and Extra MAINE checks on the synthetic game, in process, with
// their standard output caught, and what the tests read of their outputs:
//
//     vesk::test::SorlaneRun r;
//     const std::string out = r.fixtures(true, false, {{0, 0, 1, 0}});
//     const auto journal = vesk::test::journal_rows(r.check() / "0-0-1-0.txt");
//
// The run is muted, its save directory (`save()`) starts empty and the check directory
// (`check()`) does not exist before the run.

#include "diagnostics/checks/sorlane_checks.hpp"
#include "support/front_end_fixture.hpp"
#include "support/temp_dir.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vesk::test {

struct SorlaneRun {
    SorlaneRun();

    std::filesystem::path save() const { return dir / "save"; }
    std::filesystem::path check() const { return dir / "check"; }

    // The registered mode of `option` on the check directory; returns its standard output.
    std::string mode(const std::string& option);
    // The chosen fixtures; returns the standard output.
    std::string fixtures(bool clear, bool maine, const std::vector<portable::sorlane_checks::Fixture>& list,
                         const portable::sorlane_checks::JournalPath& journal = {});

    TempDir dir;
    MaineTitleRun title;
};

// The synthetic Extra text with one padding blank taken out before the stop that ends the
// dialogue at `end` (1736 or 1961), so that this dialogue ends one byte earlier; both characters'
// copies in `run`'s assets are replaced.
void shorten_extra_dialogue(portable::MainAssets& assets, std::size_t end);

std::vector<std::string> text_lines(const std::string& text);
// The blank-separated fields of a line.
std::vector<std::string> line_fields(const std::string& line);
// The journal's lines.
std::vector<std::string> journal_rows(const std::filesystem::path& path);
// The lines that begin with `prefix`.
std::vector<std::string> rows_with(const std::vector<std::string>& rows, const std::string& prefix);
// The files in `dir` whose names begin with `prefix` and end with `suffix`.
std::size_t count_files(const std::filesystem::path& dir, const std::string& prefix, const std::string& suffix);

}  // namespace vesk::test
