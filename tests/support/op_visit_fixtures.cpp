#include "support/op_visit_fixtures.hpp"

#include "save/configuration.hpp"
#include "support/score_file_builder.hpp"
#include "support/temp_dir.hpp"

#include <initializer_list>
#include <utility>

namespace vesk::test {

namespace {

// Game input layout.
constexpr std::uint16_t kKeyUp = 0x0001;
constexpr std::uint16_t kKeyDown = 0x0002;
constexpr std::uint16_t kKeyLeft = 0x0004;
constexpr std::uint16_t kKeyRight = 0x0008;
constexpr std::uint16_t kKeyBomb = 0x0010;
constexpr std::uint16_t kKeyShot = 0x0020;
constexpr std::uint16_t kKeyEsc = 0x1000;

// Words 0..length-1, all 0 but the given (tick, word) presses.
std::vector<std::uint16_t> script(std::size_t length, std::initializer_list<std::pair<std::size_t, std::uint16_t>> keys) {
    std::vector<std::uint16_t> words(length, 0);
    for (const auto& [tick, word] : keys) words.at(tick) |= word;
    return words;
}

}  // namespace

portable::Bytes key_script(const std::vector<std::uint16_t>& words) {
    portable::Bytes bytes;
    for (const std::uint16_t word : words) {
        bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(word >> 8));
    }
    return bytes;
}

std::vector<OpVisitCase> op_visit_cases() {
    std::vector<OpVisitCase> cases;
    // An early Esc leaves the Music Room at once; the ranking, still fading in, needs the later one.
    cases.push_back({"early-esc", 0, script(72, {{3, kKeyEsc}, {70, kKeyEsc}})});
    // Tracks: down, choose, down twice, choose; then Esc held across the exit. The ranking is still
    // fading in during the choices and leaves on the Esc.
    std::vector<std::uint16_t> tracks =
        script(100, {{4, kKeyDown}, {8, kKeyShot}, {24, kKeyDown}, {28, kKeyDown}, {32, kKeyShot}, {36, kKeyUp}});
    for (std::size_t t = 60; t < 80; ++t) tracks[t] |= kKeyEsc;
    cases.push_back({"tracks-held-exit", 1, tracks});
    // The ranking browsed right and left, with the bomb bit on some presses, each press after the
    // fade of the one before; the Music Room ignores bomb and leaves on the Esc.
    cases.push_back({"browse-bomb", 2,
                     script(140, {{40, kKeyRight},
                                  {62, kKeyRight | kKeyBomb},
                                  {84, kKeyLeft},
                                  {106, kKeyBomb},
                                  {128, kKeyEsc}})});
    cases.push_back({"browse-left", 3,
                     script(120, {{45, kKeyLeft | kKeyBomb}, {67, kKeyLeft}, {89, kKeyRight}, {111, kKeyEsc}})});
    return cases;
}

portable::Bytes op_visit_scores() {
    std::array<ScoreSectionSpec, 10> sections = default_sections();
    for (std::size_t character = 0; character < 2; ++character) {
        for (std::size_t difficulty = 0; difficulty < 5; ++difficulty) {
            sections[section_index(character, difficulty)].clear = difficulty == 1 ? 3 : 0;
        }
    }
    return score_file_image(sections);
}

portable::Bytes op_visit_configuration() {
    const portable::menu::Options options{1, 3, 2, 2, 1, 1};
    return portable::configuration::save(portable::Bytes(portable::configuration::record_size, 0),
                                         portable::configuration::encode(options), true);
}

void write_op_visit_fixtures(const std::filesystem::path& dir) {
    const portable::Bytes scores = op_visit_scores();
    write_bytes(dir / "scores.SCR", scores);
    write_bytes(dir / "ZEPHRA.SCR", scores);
    write_bytes(dir / "PAVO.CFG", op_visit_configuration());
    std::string index;
    for (const OpVisitCase& c : op_visit_cases()) {
        index += c.name + ' ' + std::to_string(c.rank) + '\n';
        write_bytes(dir / (c.name + ".keys"), key_script(c.words));
    }
    write_bytes(dir / "cases.txt", portable::Bytes(index.begin(), index.end()));
}

}  // namespace vesk::test
