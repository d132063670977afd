/*
 * Runs the title's registered check modes and the Sorlane fixtures in process, catching their
 * standard output in a string, and reads back what they leave behind. Each SorlaneRun owns a
 * temporary directory whose save subdirectory exists from construction, and runs write into its
 * check subdirectory. The free helpers split text into lines or blank-separated fields, keep the
 * rows with a prefix and count files by name.
 */
#include "support/sorlane_runs.hpp"

#include "diagnostics/check_harness.hpp"

#include <sstream>
#include <stdexcept>

namespace vesk::test {

// dir is declared before title, so it is built first and its save path can be handed to title.
SorlaneRun::SorlaneRun() : title(dir / "save") { std::filesystem::create_directories(save()); }

std::string SorlaneRun::mode(const std::string& option) {
    const portable::TitleModes modes = portable::built_title_modes();
    std::ostringstream out;
    {
        // The redirect lives only in this block, so it has ended before out.str() is read.
        const portable::harness::StdoutRedirect redirect(out.rdbuf());
        modes.at(option)(title.run(), check().string());
    }
    return out.str();
}

std::string SorlaneRun::fixtures(bool clear, bool maine, const std::vector<portable::sorlane_checks::Fixture>& list,
                                 const portable::sorlane_checks::JournalPath& journal) {
    std::ostringstream out;
    {
        const portable::harness::StdoutRedirect redirect(out.rdbuf());
        portable::sorlane_checks::run_sorlane_fixtures(title.run(), check(), clear, maine, list, journal);
    }
    return out.str();
}

void shorten_extra_dialogue(portable::MainAssets& assets, std::size_t end) {
    for (portable::Bytes& text : assets.stage6.dialogs) {
        // The dialogue ends "  \#": padding blanks, then the two-byte stop.
        if (text.size() < end || end < 3 || text[end - 2] != '\\' || text[end - 3] != ' ') {
            throw std::logic_error("Extra text has no padded stop at the offset");
        }
        text.erase(text.begin() + static_cast<std::ptrdiff_t>(end - 3));
    }
}

std::vector<std::string> text_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline drops each newline, and a trailing newline adds no empty last line; a '\r' stays in
    // the line.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> line_fields(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    // Extraction splits at any whitespace, tabs included, and skips runs of it, so no field is
    // empty.
    for (std::string field; in >> field;) fields.push_back(field);
    return fields;
}

std::vector<std::string> journal_rows(const std::filesystem::path& path) {
    const std::vector<std::uint8_t> bytes = read_bytes(path);
    return text_lines(std::string(bytes.begin(), bytes.end()));
}

std::vector<std::string> rows_with(const std::vector<std::string>& rows, const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& row : rows) {
        // rfind from position 0 only matches at the start, making this a starts-with test; an
        // empty prefix keeps every row.
        if (row.rfind(prefix, 0) == 0) found.push_back(row);
    }
    return found;
}

std::size_t count_files(const std::filesystem::path& dir, const std::string& prefix, const std::string& suffix) {
    std::size_t count = 0;
    for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        // The length test keeps prefix and suffix from overlapping: prefix "a" and suffix "ab" do
        // not count the name "ab". Every entry is tested, subdirectories too, but the walk does
        // not recurse.
        if (name.size() >= prefix.size() + suffix.size() && name.rfind(prefix, 0) == 0 &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            ++count;
        }
    }
    return count;
}

}  // namespace vesk::test
