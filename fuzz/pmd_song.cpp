// Reads random bytes as an M26/M86 song on the board the first byte picks, starts it and runs
// 2,000 timer interrupts whose flags come from a generator seeded by the second byte; the events
// reach a rhythm source as the musical FM player hands them on. Every failure must be one the
// sequencer or the rhythm source names (and the run goes on after it, as the work area stays
// usable); every event must name a part 0..13, a position inside the song and a payload of its
// kind's size; a part's address never passes the song's end.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "sound/pmd_rhythm.hpp"
#include "sound/pmd_sequence.hpp"

namespace {

namespace pmd = vesk::portable::pmd;

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool known_failure(const std::exception& e) {
    const std::string_view m = e.what();
    if (dynamic_cast<const std::out_of_range*>(&e) != nullptr) {
        return starts_with(m, "PMD music read at ") || m == "PMD built-in SSG effect" || starts_with(m, "array::at");
    }
    if (dynamic_cast<const std::invalid_argument*>(&e) != nullptr) {
        return starts_with(m, "unrecovered PMD command ") || m == "PMD26 has no random gate command" ||
               m == "unrecovered PMD extended command";
    }
    if (dynamic_cast<const std::runtime_error*>(&e) != nullptr) {
        return m == "PMD command loop exhausted" || m == "PMD rhythm command loop exhausted";
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const auto board = static_cast<pmd::Board>(data[0] % 3);
    std::uint32_t seed = data[1];
    pmd::Sequence sequence(board);
    try {
        sequence.load(std::span<const std::uint8_t>(data + 2, size - 2));
    } catch (const std::invalid_argument& e) {
        const std::string_view m = e.what();
        if (m != "PMD requires bounded PC-98 M26/M86 data" && m != "PMD part header") __builtin_trap();
        return 0;
    } catch (const std::out_of_range& e) {
        if (std::string_view(e.what()) != "PMD directory outside music") __builtin_trap();
        return 0;
    }
    const std::size_t song_size = sequence.song().size();

    pmd::Rhythm rhythm(board, [](pmd::FmWrite w) {
        if (w.bank != 0) __builtin_trap();
    });
    sequence.sink = [&](const pmd::Event& e) {
        if (e.part >= pmd::part_count || e.position >= song_size) __builtin_trap();
        const std::size_t n = e.payload.size();
        switch (e.kind) {
        case pmd::Kind::command:
            if (e.byte <= 0x80 || n > 16) __builtin_trap();
            break;
        case pmd::Kind::note:
            if (e.byte >= 0x80 || n != 1) __builtin_trap();
            break;
        case pmd::Kind::portamento:
            if (e.byte != 0xDA || n != 3) __builtin_trap();
            break;
        case pmd::Kind::rhythm:
            if (e.part != pmd::rhythm_part || e.byte >= 0xC0 || n != (e.byte >= 0x80 ? 2u : 1u)) __builtin_trap();
            break;
        case pmd::Kind::end:
            if (e.byte != 0x80 || n != 0) __builtin_trap();
            break;
        default:
            __builtin_trap();
        }
        rhythm.event(e, sequence.state);
    };
    sequence.start_effect = [](std::uint32_t) {};
    sequence.effect_playing = [&] { return (seed & 0x100) != 0; };

    sequence.start();
    rhythm.start();
    for (int i = 0; i < 2000; ++i) {
        seed = seed * 1103515245u + 12345u;
        try {
            sequence.interrupt(static_cast<std::uint8_t>((seed >> 16) & 3));
        } catch (const std::exception& e) {
            if (!known_failure(e)) __builtin_trap();
        }
        for (const pmd::PartState& part : sequence.state.parts) {
            if (part.address > song_size) __builtin_trap();  // at the end: the next read refuses
        }
        if (sequence.song().size() != song_size) __builtin_trap();
    }
    return 0;
}
