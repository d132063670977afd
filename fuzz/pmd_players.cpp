// Random song and EFC bytes through the music and effect players. Byte 0 picks the board, byte 1
// seeds a generator, bytes 2..3 (little-endian) give the song's length; the song's bytes follow and
// the rest is the EFC file. The players are joined as the FM player joins them; the run is 2,000
// interrupts whose flags come from the generator, and now and then an effect starts. Every
// failure must be one the players name (the run goes on after it), every write goes into a null
// sink that checks its bank (0 or 1) and SSG register (0..13).

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>

#include "sound/pmd_fm_effects.hpp"
#include "sound/pmd_musical_fm.hpp"

#include "pmd_failures.hpp"

namespace {

namespace pmd = vesk::portable::pmd;
using vesk::fuzz::known_player_failure;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const auto board = static_cast<pmd::Board>(data[0] % 3);
    std::uint32_t seed = data[1];
    const std::size_t song_size = std::min<std::size_t>(data[2] | data[3] << 8, size - 4);
    const std::span<const std::uint8_t> song(data + 4, song_size);
    const std::span<const std::uint8_t> efc(data + 4 + song_size, size - 4 - song_size);

    const auto fm_sink = [](pmd::FmWrite w) {
        if (w.bank > 1) __builtin_trap();
    };
    const auto ssg_sink = [](pmd::SsgWrite w) {
        if (w.reg > 13) __builtin_trap();
    };
    pmd::MusicalFm music(board, fm_sink, ssg_sink);
    pmd::FmEffects effects(board);
    effects.chip = [&](pmd::FmWrite w) {
        if (w.bank > 1) __builtin_trap();
        if (w.bank == 0 && w.reg < 14) music.ssg.mirror(w.reg, w.value);
    };
    effects.released = [&] { music.restore_effect_voice(); };
    music.effect_playing = [&] { return effects.playing != 0; };
    music.sequence.effect_playing = music.effect_playing;
    const auto start_effect = [&](std::uint32_t number) {
        effects.start(number);
        music.borrow_effect();
    };
    music.sequence.start_effect = [&](std::uint32_t number) {
        if (number == 0) {
            effects.stop();
        } else {
            start_effect(number);
        }
    };

    try {
        music.sequence.load(song);
    } catch (const std::exception& e) {
        const std::string_view m = e.what();
        if (m != "PMD requires bounded PC-98 M26/M86 data" && m != "PMD part header" && m != "PMD directory outside music")
            __builtin_trap();
        return 0;
    }
    try {
        effects.load(efc);
    } catch (const std::exception& e) {
        const std::string_view m = e.what();
        if (m != "bounded PMD EFC required" && m != "PMD EFC directory") __builtin_trap();
    }
    music.start();
    for (int i = 0; i < 2000; ++i) {
        seed = seed * 1103515245u + 12345u;
        try {
            if (((seed >> 8) & 63) == 0) start_effect((seed >> 14) % 128);
            const auto flags = static_cast<std::uint8_t>((seed >> 16) & 3);
            music.interrupt(flags);
            if ((flags & 1) != 0) effects.timer_a(music.sequence.state.fade_speed);
        } catch (const std::exception& e) {
            if (!known_player_failure(e)) __builtin_trap();
        }
        if (music.sequence.song().size() != song_size) __builtin_trap();
    }
    return 0;
}
