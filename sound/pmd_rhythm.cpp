/*
 * Plays the driver's rhythm steps and rhythm commands as bank-0 register writes on the YM2608
 * rhythm source. `event` sends drum steps to `step`, applies the 0xEF raw writes and the 0xC0
 * master attenuation on any board, and passes other commands to `source_command` only when the
 * source is present. The level and pan commands reach their bytes through `indexed`, and every
 * total-level write goes through `faded`, which applies the current fade. `start` resets the state
 * that a song carries.
 */
#include "sound/pmd_rhythm.hpp"

#include <utility>

namespace vesk::portable::pmd {

namespace {

constexpr std::uint8_t key_register = 0x10;
constexpr std::uint8_t total_register = 0x11;
constexpr std::uint8_t level_register = 0x18;  // + instrument
constexpr std::uint8_t indexed_register = 0x17;  // + the byte index of 0xEA, 0xE9 and 0xE5
constexpr std::uint8_t default_level = 0xCF;     // both sides, level 15
constexpr std::uint8_t default_total = 48;

// Fields are instrument, pan, level and hi-hat damping. For example, sound 2 writes 0x40 | 31 =
// 0x5F to register 0x18 + 4 = 0x1C and then keys bit 0x10.
constexpr std::array<DrumSound, drum_sound_count> drum_sounds = {{
    {0, 3, 31, false},  // 0 bass drum
    {1, 3, 31, false},  // 1 snare drum
    {4, 1, 31, false},  // 2 tom, right
    {4, 3, 31, false},  // 3 tom
    {4, 2, 31, false},  // 4 tom, left
    {5, 3, 19, false},  // 5 rim shot
    {1, 3, 31, false},  // 6 snare drum
    {3, 2, 28, true},   // 7 hi-hat, after damping the top cymbal
    {2, 2, 29, false},  // 8 top cymbal
    {2, 3, 31, false},  // 9 top cymbal
    {2, 1, 30, false},  // 10 top cymbal
}};

// The arithmetic is unsigned, so it cannot overflow: scaled(48, 64) = 48 x 192 / 256 = 36, and a
// `by` of 0 returns the value unchanged.
std::uint8_t scaled(std::uint8_t value, std::uint8_t by) {
    return static_cast<std::uint8_t>(value * (256u - by) / 256u);
}

}  // namespace

// Only the OPNA boards get a default total and default instrument levels; on the OPN board they
// stay 0.
Rhythm::Rhythm(Board board_, std::function<void(FmWrite)> write_)
    : board(board_), write(std::move(write_)), present(board_ != Board::opn) {
    if (present) {
        total = default_total;
        instrument_levels.fill(default_level);
    }
}

const std::array<DrumSound, drum_sound_count>& Rhythm::instruments() { return drum_sounds; }

void Rhythm::write_register(std::uint8_t reg, std::uint8_t value) {
    if (write) write(FmWrite{0, reg, value});
}

std::uint8_t& Rhythm::indexed(std::uint32_t k) {
    std::array<std::uint8_t*, 8> bytes = {&keyed,
                                          &instrument_levels[0],
                                          &instrument_levels[1],
                                          &instrument_levels[2],
                                          &instrument_levels[3],
                                          &instrument_levels[4],
                                          &instrument_levels[5],
                                          &total};
    // `at` throws std::out_of_range for any k above 7.
    return *bytes.at(k);
}

std::uint8_t Rhythm::faded(std::uint8_t fade) const { return fade != 0 ? scaled(total, fade) : total; }

void Rhythm::total_level(std::uint8_t fade) {
    if (present) write_register(total_register, faded(fade));
}

void Rhythm::start() {
    volume_down = volume_down_default;
    keyed = 0;
    pattern = 0;
    if (!present) return;
    instrument_levels.fill(default_level);
    total = scaled(default_total, volume_down_default);
    // All instruments are damped before the new total goes out, and `total` keeps the scaled value
    // that later fades start from.
    write_register(key_register, 0xFF);
    write_register(total_register, total);
}

void Rhythm::event(const Event& e, const State& state) {
    if (e.kind == Kind::rhythm) {
        step(e, state);
        return;
    }
    if (e.kind != Kind::command) return;
    // Raw writes from the rhythm part bypass `present`, so they reach `write` on the OPN board
    // too.
    if (e.byte == 0xEF && e.part == rhythm_part) {
        write_register(e.payload.at(0), e.payload.at(1));
        return;
    }
    if (e.byte == 0xC0) {
        const std::uint8_t x = e.payload.at(0);
        if (x == 0xF9) {
            volume_down = e.payload.at(1);
        } else if (x == 0xF8) {
            // The payload is a signed step, clamped to 0..255. From 250, a step of +10 gives 255;
            // a step of 0 restores the default instead of adding.
            const auto d = static_cast<std::int8_t>(e.payload.at(1));
            if (d == 0) {
                volume_down = volume_down_default;
            } else {
                const int v = volume_down + d;
                volume_down = static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
        return;
    }
    if (present) source_command(e, state.fade_level);
}

void Rhythm::step(const Event& e, const State& state) {
    // A byte below 0x80 or a masked rhythm part clears the pattern without writing. Otherwise byte
    // 0x81 with payload 0x01 gives pattern 0x0101, which selects sounds 0 and 8.
    if (e.byte < 0x80 || state.parts[rhythm_part].mask != 0) {
        pattern = 0;
        return;
    }
    pattern = static_cast<std::uint16_t>((e.byte & 0x3F) << 8 | e.payload.at(0));
    if (!present) return;
    for (std::uint32_t sound = 0; sound < drum_sound_count; ++sound) {
        if ((pattern >> sound & 1) == 0) continue;
        const DrumSound& drum = drum_sounds[sound];
        const auto bit = static_cast<std::uint8_t>(1u << drum.instrument);
        write_register(static_cast<std::uint8_t>(level_register + drum.instrument),
                       static_cast<std::uint8_t>(drum.pan << 6 | drum.level));
        if (drum.damp_top_cymbal) {
            // The hi-hat first damps the top cymbal (0x84 is bit 7 plus instrument 2's bit) when
            // the hi-hat bit or bit 7 is enabled, and keys the hi-hat only when bit 0x08 is
            // enabled.
            if ((enabled & (bit | 0x80)) != 0) write_register(key_register, 0x84);
            if ((enabled & 0x08) != 0) write_register(key_register, 0x08);
        } else if ((enabled & bit) != 0) {
            write_register(key_register, bit);
        }
    }
    // With no fade, the total register is left as it was.
    if (state.fade_level != 0) write_register(total_register, faded(state.fade_level));
}

void Rhythm::source_command(const Event& e, std::uint8_t fade) {
    switch (e.byte) {
    case 0xEB: {
        // Bits not in `enabled` are dropped, and a command with nothing left writes nothing. Below
        // 0x80 the levels go out before the key-on; otherwise the same value damps the instruments
        // and clears them from `keyed`.
        const auto c = static_cast<std::uint8_t>(e.payload.at(0) & enabled);
        if (c == 0) return;
        if (fade != 0) write_register(total_register, faded(fade));
        if (c < 0x80) {
            for (std::uint32_t i = 0; i < instrument_count; ++i) {
                if ((c >> i & 1) != 0)
                    write_register(static_cast<std::uint8_t>(level_register + i), instrument_levels[i]);
            }
            write_register(key_register, c);
            for (std::uint32_t i = 0; i < instrument_count; ++i) key_ons[i] += c >> i & 1;
            keyed |= c;
        } else {
            write_register(key_register, c);
            for (std::uint32_t i = 0; i < instrument_count; ++i) dumps[i] += c >> i & 1;
            keyed = static_cast<std::uint8_t>(keyed & ~c);
        }
        return;
    }
    case 0xEA: {
        const std::uint8_t c = e.payload.at(0);
        std::uint8_t& b = indexed(c / 32u);
        // The top three bits choose the byte and the low five set its level, keeping the pan bits.
        // For example, c = 0x45 sets instrument_levels[1] to pan | 5 and writes register 0x19.
        b = static_cast<std::uint8_t>((b & 0xC0) + (c & 0x1F));
        write_register(static_cast<std::uint8_t>(indexed_register + c / 32u), b);
        return;
    }
    case 0xE9: {
        const std::uint8_t c = e.payload.at(0);
        std::uint8_t& b = indexed(c / 32u);
        // The low two bits of c become the pan bits 7..6. For example, c = 0x62 selects
        // instrument_levels[2], sets pan 2 (0x80) and writes register 0x1A.
        b = static_cast<std::uint8_t>((b & 0x1F) + ((c << 6) & 0xFF));
        write_register(static_cast<std::uint8_t>(indexed_register + c / 32u), b);
        return;
    }
    case 0xE5: {
        const std::uint8_t k = e.payload.at(0);
        std::uint8_t& b = indexed(k);
        // The addition wraps in 8 bits, so a result of 32 or more with bit 7 set came from a
        // negative step and clamps to 0. Level 3 with 0xFA gives 0xFD and so 0; level 3 with 40
        // gives 43 and so 31.
        auto l = static_cast<std::uint8_t>((b & 0x1F) + e.payload.at(1));
        if (l >= 32) l = (l & 0x80) != 0 ? 0 : 31;
        b = static_cast<std::uint8_t>((b & 0xE0) + l);
        write_register(static_cast<std::uint8_t>(indexed_register + k), b);
        return;
    }
    case 0xE8: {
        const std::uint8_t v = e.payload.at(0);
        // With volume_down 64, a value of 48 becomes 36; the fade is applied only on output, so
        // `total` stays unfaded.
        total = volume_down != 0 ? scaled(v, volume_down) : v;
        write_register(total_register, faded(fade));
        return;
    }
    case 0xE6: {
        auto t = static_cast<std::uint8_t>(total + e.payload.at(0));
        // As with 0xE5, a result with bit 7 set clamps to 0 and any other result above 63 clamps
        // to 63.
        if (t > 63) t = (t & 0x80) != 0 ? 0 : 63;
        total = t;
        write_register(total_register, faded(fade));
        return;
    }
    default:
        return;
    }
}

}  // namespace vesk::portable::pmd
