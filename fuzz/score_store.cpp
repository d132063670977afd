// Fuzzes the score store on arbitrary file bytes: the title program's reading, the name entry's
// load, insert and save, and MAIN's high score and continue, every operation replayed by the
// store onto a disk kept in memory. The routines repair any file, so nothing may fail, the
// mirror and the store must agree, and a saved section must load back good.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/memory_disk.hpp"
#include "op/op_score.hpp"
#include "pc98/random_lcg.hpp"
#include "save/host_score.hpp"

namespace {

using namespace vesk::portable;
using vesk::fuzz::check;
using vesk::fuzz::committed;

const std::filesystem::path& directory() { return vesk::fuzz::scratch_directory("vesk-fuzz-score"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vesk::fuzz::write_input(directory() / "ZEPHRA.SCR", data, size);
    const std::uint8_t pick = size > 0 ? data[size / 2] : 0;
    const auto character = static_cast<std::uint8_t>(pick & 1);
    const auto difficulty = static_cast<std::uint8_t>((pick >> 1) % 5);
    score_file::Digits score{};
    for (std::size_t i = 0; i < 8; ++i) score[i] = static_cast<std::uint8_t>((size > i ? data[i] : 0) % 10);
    score[7] = static_cast<std::uint8_t>(pick >> 4);

    committed.clear();
    score_file::HostStore store(directory(), vesk::fuzz::memory_api());
    rng::Lcg32 generator{static_cast<std::uint32_t>(size), 0};
    const score_file::RandomSource random = [&generator] { return generator.next15(); };

    op_score::State scores{};
    std::size_t first = store.file.operations.size();
    scores.read(store.file, difficulty, random);
    store.apply_since(first);
    check(store.image() == store.file.image);
    check(scores.load_both(store.file, random) == 0);  // the reading left a good file

    first = store.file.operations.size();
    score_file::Section section{};
    score_file::load_for(section, store.file, character, difficulty, random);
    check(score_file::well_formed(section));
    const std::uint8_t row = score_file::insert(section, score, pick & 7, pick);
    const score_file::Section saved = section;
    score_file::save(section, store.file, character, difficulty, random);
    store.apply_since(first);
    check(store.image() == store.file.image && committed == store.image());
    check(store.file.image.size() >= score_file::file_size);
    check(score_file::load_for(section, store.file, character, difficulty, random) == 0);
    check(row == 255 || std::equal(section.begin() + 4, section.end(), saved.begin() + 4));

    store.read_main_highscore(character, difficulty, random);
    store.save_continue(character, difficulty, pick & 7, true, score, random);
    check(store.image() == store.file.image && !store.open());
    return 0;
}
