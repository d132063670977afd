// Random song and EFC bytes through the resident driver on the emulated chip. Byte 0 picks the
// board, byte 1 seeds a generator, bytes 2..3 (little-endian) give the song's length; the song's
// bytes follow and the rest is the EFC file. Both files are read through the driver's file
// requests as the sound control emits them and the song is started; then 75 ms (past the first
// timer-B tick at 73.85 ms) and 40 steps of 1 to 3 ms run the chip, each step now and then after a
// driver service the generator picks. Every failure must be one the driver, the chip bridge or
// the players name, and the driver must stay usable after it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "sound/pmd_resident.hpp"

#include "pmd_failures.hpp"

namespace {

namespace pmd = vesk::portable::pmd;
namespace snd = vesk::portable::sound;

bool known_resident_failure(const std::exception& e) {
    const std::string_view m = e.what();
    if (vesk::fuzz::known_player_failure(e)) return true;
    // Raw register writes of a song (0xEF) may name the prescaler, and ADPCM-B memory is absent;
    // a start finds no song when the load was refused.
    return m == "PCM prescaler not default" || m == "external ADPCM memory not installed" ||
           m == "unrecovered resident PMD service" || m == "FM music requires a resource";
}

bool known_load_failure(std::string_view m) {
    return m == "PMD requires bounded PC-98 M26/M86 data" || m == "PMD part header" ||
           m == "PMD directory outside music" || m == "bounded PMD EFC required" || m == "PMD EFC directory";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const auto board = static_cast<pmd::Board>(data[0] % 3);
    std::uint32_t seed = data[1];
    const std::size_t song_size = std::min<std::size_t>(data[2] | data[3] << 8, size - 4);
    const std::vector<std::uint8_t> song(data + 4, data + 4 + song_size);
    const std::vector<std::uint8_t> efc(data + 4 + song_size, data + size);

    snd::ResidentPmd driver(board == pmd::Board::opn
                                ? snd::PmdProfile{board, 3'993'600, {}}
                                : snd::PmdProfile{board, 7'987'200, std::vector<std::uint8_t>(8192, 0x08)});
    const snd::FileReader reader = [&](const std::string& name) -> std::optional<std::vector<std::uint8_t>> {
        return name == "f.efc" ? efc : song;
    };
    for (const auto& [name, word] : {std::pair{std::string("f.m86"), 0x0600}, std::pair{std::string("f.efc"), 0x0B00}}) {
        driver.consume({snd::Kind::open, 0, 0, name}, reader);
        driver.consume({snd::Kind::interrupt, 0x60, static_cast<std::uint16_t>(word), {}}, reader);
        try {
            driver.consume({snd::Kind::read, 0x5000, 0, {}}, reader);
            driver.consume({snd::Kind::close, 0, 0, {}}, reader);
        } catch (const std::exception& e) {
            if (!known_load_failure(e.what()) || driver.open) __builtin_trap();
        }
    }
    try {
        driver.command(0x0000);
    } catch (const std::exception& e) {
        if (!known_resident_failure(e)) __builtin_trap();
    }
    std::uint64_t frames = 0;
    for (int i = 0; i < 41; ++i) {
        seed = seed * 1103515245u + 12345u;
        try {
            if (((seed >> 8) & 15) == 0) {
                static constexpr std::uint16_t services[] = {0x0000, 0x0100, 0x0204, 0x02FC, 0x0500,
                                                             0x0800, 0x0900, 0x0A00, 0x0C00, 0x0C05};
                driver.command(services[(seed >> 12) % 10]);
            }
            frames += driver.advance(i == 0 ? 75'000'000 : 1'000'000 * (1 + (seed >> 20) % 3)).size();
        } catch (const std::exception& e) {
            if (!known_resident_failure(e)) __builtin_trap();
            driver.block.clear();
        }
    }
    if (frames > 9'361) __builtin_trap();
    return 0;
}
