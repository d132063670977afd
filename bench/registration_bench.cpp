// The name entry redraws both score tables (twenty rows of eight or nine numerals, each drawn
// through the emulated GRCG in five passes) when it starts, and the front end composes page 0
// with the text plane every refresh: together they must stay well inside one refresh.

#include <benchmark/benchmark.h>

#include "maine/registration.hpp"
#include "maine/registration_render.hpp"
#include "support/registration_fixture.hpp"
#include "support/score_file_builder.hpp"

namespace {

using namespace vesk::portable;

// Both tables of a start-up that placed a run of 123,456,780 (a two-numeral top digit) on row 0,
// with every stored row of the other table at 99,999,990.
struct TableStart {
    std::vector<registration::Event> setup;   // background, numerals and the grid
    std::vector<registration::Event> tables;  // the two table events
    std::uint8_t character = 0;
    std::uint8_t place = 0;
};

TableStart table_start() {
    auto sections = vesk::test::default_sections();
    for (auto& row : sections[vesk::test::section_index(1, 1)].rows) row.score = vesk::test::score_digits(99'999'990);
    score_file::File file = vesk::test::score_file_mirror(sections);
    vesk::test::CountingRandom random;
    registration::Run run;
    run.rank = 1;
    run.score = vesk::test::score_digits(123'456'780);
    registration::Menu menu(run, file, random.source(), 0, false);
    TableStart start;
    start.character = menu.character;
    start.place = menu.place;
    for (const registration::Event& e : menu.events)
        (e.kind == registration::Kind::table ? start.tables : start.setup).push_back(e);
    return start;
}

void BM_NameEntryTablesAndPicture(benchmark::State& state) {
    const TableStart start = table_start();
    registration::Renderer renderer(vesk::test::synthetic_registration_assets(), start.character, start.place, {}, 0);
    for (const registration::Event& e : start.setup) renderer.apply(e);
    for (auto _ : state) {
        for (const registration::Event& e : start.tables) renderer.apply(e);
        const Bytes frame = renderer.rgb(0, 100);
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_NameEntryTablesAndPicture)->Unit(benchmark::kMicrosecond);

void BM_NameEntryTables(benchmark::State& state) {
    const TableStart start = table_start();
    registration::Renderer renderer(vesk::test::synthetic_registration_assets(), start.character, start.place, {}, 0);
    for (const registration::Event& e : start.setup) renderer.apply(e);
    for (auto _ : state) {
        for (const registration::Event& e : start.tables) renderer.apply(e);
        benchmark::DoNotOptimize(renderer.canvas.pages[0].data());
    }
}
BENCHMARK(BM_NameEntryTables)->Unit(benchmark::kMicrosecond);

}  // namespace
