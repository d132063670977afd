// Reading one 64 KB member of a PAR archive.

#include "app/par_archive.hpp"
#include "support/par_writer.hpp"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

// Fills exactly 65,535 bytes with runs of one repeated byte value, each run 1 to 48 bytes long;
// the generator's fixed seed of 7 gives the same data on every run, so timings can be compared.
vesk::portable::Bytes member_data() {
    std::mt19937 random(7);
    vesk::portable::Bytes data;
    while (data.size() < 65535) {
        const auto value = static_cast<std::uint8_t>(random());
        const std::size_t run = 1 + random() % 48;
        // The min clips the last run so the size stops at exactly 65,535: with 65,530 bytes
        // already present and a run of 30 drawn, only 5 bytes are inserted.
        data.insert(data.end(), std::min<std::size_t>(run, 65535 - data.size()), value);
    }
    return data;
}

void read_member(benchmark::State& state, std::uint16_t method) {
    const vesk::portable::Bytes data = member_data();
    std::vector<vesk::test::ParMember> members;
    // Forty small three-byte members, named 0.BIN to 39.BIN, are written ahead of BIG.BIN in the
    // archive.
    for (int i = 0; i < 40; ++i) {
        std::string name = std::to_string(i);
        name += ".BIN";
        members.push_back({.name = name, .data = {1, 2, 3}});
    }
    // Only BIG.BIN gets the method under test and the data key; the small members keep the
    // writer's defaults.
    members.push_back({.name = "BIG.BIN", .data = data, .method = method, .data_key = 0x5C});
    const vesk::portable::Bytes archive = vesk::test::write_par(members);
    for (auto _ : state) {
        const vesk::portable::Bytes bytes = vesk::portable::archive_member(archive, "BIG.BIN");
        benchmark::DoNotOptimize(bytes.data());
    }
    // Throughput counts only the member's unpacked size, the same 65,535 bytes for both methods.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(data.size()));
}

}  // namespace

BENCHMARK_CAPTURE(read_member, run_length_64k, vesk::test::kParRunLength)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(read_member, stored_64k, vesk::test::kParStored)->Unit(benchmark::kMicrosecond);
