// Reads random bytes as an EFS beeper effect file (twice, so that the second read appends), then
// plays every loaded effect in turn and renders one second of sound in all. The first byte picks
// the PIT clock and the tempo. Nothing may throw: the reader answers with codes, and every state
// it leaves must play. Samples are 0 or +-8192, positions stay inside the table.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "sound/beeper.hpp"

namespace {

namespace sound = vesk::portable::sound;

constexpr std::uint64_t kSecond = 48000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::uint8_t mode = data[0];
    const vesk::portable::Bytes file(data + 1, data + size);
    sound::Beeper beeper((mode & 1) != 0);
    sound::BeepPcm pcm(beeper, 48000);
    if (beeper.set_tempo(static_cast<std::int16_t>(30 + (mode >> 1) % 211)) != 0) __builtin_trap();

    for (int pass = 0; pass < 2; ++pass) {
        const std::int16_t answer = beeper.read(std::optional<vesk::portable::Bytes>(file));
        if (answer != 0 && answer != -11 && answer != -13) __builtin_trap();
        if (beeper.loaded > 16) __builtin_trap();
    }

    const std::uint64_t effects = beeper.loaded == 0 ? 1 : beeper.loaded;
    const std::uint64_t share = kSecond / effects;
    std::uint64_t rendered = 0;
    for (std::uint64_t e = 1; e <= effects; ++e) {
        const std::int16_t answer = beeper.play(static_cast<std::int16_t>(e));
        if (answer != (beeper.loaded == 0 ? -13 : 0)) __builtin_trap();
        const std::uint64_t n = e == effects ? kSecond - rendered : share;
        for (const std::int16_t s : pcm.render(n)) {
            if (s != 0 && s != 8192 && s != -8192) __builtin_trap();
        }
        rendered += n;
        for (const auto& effect : beeper.effects) {
            if (effect.position > 512) __builtin_trap();
        }
    }
    if (pcm.produced != kSecond) __builtin_trap();
    return 0;
}
