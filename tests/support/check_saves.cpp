/*
 * Builds the byte images of the restart checks' save directory and writes them out: a score file
 * with clear marks in only two sections, a completed configuration, a 9-byte cut of it, and two
 * copies of the setup-pending record.
 */
#include "support/check_saves.hpp"

#include "save/configuration.hpp"
#include "support/score_file_builder.hpp"
#include "support/temp_dir.hpp"

namespace vesk::test {

namespace cfg = portable::configuration;

portable::Bytes check_saves_scores() {
    std::array<ScoreSectionSpec, 10> sections = default_sections();
    // Every clear is zeroed first, so only the two sections picked by section_index carry 3.
    for (ScoreSectionSpec& section : sections) section.clear = 0;
    sections[section_index(0, 1)].clear = 3;
    sections[section_index(1, 1)].clear = 3;
    return score_file_image(sections);
}

portable::Bytes check_saves_completed_config() { return cfg::save({}, {1, 3, 2, 2, 1, 1}, true); }

portable::Bytes check_saves_pending_config() {
    return cfg::save({}, {cfg::setup_pending_rank, 5, 0, 2, 1, 0}, true);
}

void write_check_saves(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    const portable::Bytes completed = check_saves_completed_config();
    write_bytes(dir / "scores.SCR", check_saves_scores());
    write_bytes(dir / "r0-k0.cfg", completed);
    write_bytes(dir / "b1-s2.cfg", portable::Bytes(completed.begin(), completed.begin() + 9));
    write_bytes(dir / "b2-s0.cfg", check_saves_pending_config());
    write_bytes(dir / "r2-k1.cfg", check_saves_pending_config());
}

}  // namespace vesk::test
