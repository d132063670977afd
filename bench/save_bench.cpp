// The save data: a score section is scrambled and unscrambled at every load and save; the name
// entry's save re-keys the whole file and the store replays it; every commit waits for the disk.

#include <benchmark/benchmark.h>

#include "save/host_score.hpp"
#include "support/save_disk.hpp"
#include "support/score_file_builder.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace vesk::portable;

void BM_ScoreSectionEncodeDecode(benchmark::State& state) {
    score_file::Section section = vesk::test::plain_section(vesk::test::ScoreSectionSpec{});
    rng::Lcg32 generator;
    const score_file::RandomSource random = [&generator] { return generator.next15(); };
    for (auto _ : state) {
        score_file::encode(section, random);
        benchmark::DoNotOptimize(score_file::decode(section));
    }
}
BENCHMARK(BM_ScoreSectionEncodeDecode);

// The name entry's save of one section (22 draws, 45 operations) and the store's replay of it,
// committed to a disk kept in memory.
void BM_ScoreSaveWithReplay(benchmark::State& state) {
    vesk::test::TempDir dir;
    vesk::test::write_bytes(dir / "ZEPHRA.SCR", vesk::test::score_file_image(vesk::test::default_sections()));
    score_file::HostStore store(dir.path(), vesk::test::save_disk::memory_api());
    rng::Lcg32 generator;
    const score_file::RandomSource random = [&generator] { return generator.next15(); };
    const score_file::Section plain = vesk::test::plain_section(vesk::test::ScoreSectionSpec{});
    for (auto _ : state) {
        score_file::Section section = plain;
        store.file.operations.clear();
        score_file::save(section, store.file, 1, 2, random);
        store.apply_since(0);
    }
    benchmark::DoNotOptimize(store.commit_count());
}
BENCHMARK(BM_ScoreSaveWithReplay);

// One real commit of the score file: temporary directory, write, fsync, rename, directory fsync.
void BM_ScoreCommitToDisk(benchmark::State& state) {
    vesk::test::TempDir dir;
    vesk::test::write_bytes(dir / "ZEPHRA.SCR", vesk::test::score_file_image(vesk::test::default_sections()));
    score_file::HostStore store(dir.path());
    for (auto _ : state) store.commit();
}
BENCHMARK(BM_ScoreCommitToDisk)->Unit(benchmark::kMillisecond);

}  // namespace
