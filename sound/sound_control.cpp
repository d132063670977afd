/*
 * `determine` sets the modes that every other call checks. `load` builds an 8.3 name in
 * `file_name` and emits its open, interrupt, read and close requests. `play`, `update` and `reset`
 * run the one-slot queue against the two tables. Every request goes through `emit`, which drops it
 * when no sink is installed.
 */
#include "sound/sound_control.hpp"

#include <stdexcept>
#include <utility>

namespace vesk::portable::sound {

namespace {

// Indexed by effect 0..16; a newcomer displaces the current effect when its entry is greater or
// equal, e.g. effect 7 (64) displaces effect 2 (32) but not the reverse.
constexpr std::array<std::uint8_t, effect_count> priority_table = {0,  0,  32, 16, 2,  18, 18, 64, 16,
                                                                   17, 2,  18, 32, 32, 32, 32, 0};
// An effect holds the slot for its entry + 1 updates: effect 4 (entry 4) is reset on its fifth
// update, and effects with entry 0 on their first.
constexpr std::array<std::uint8_t, effect_count> duration_table = {0,  0, 36, 16, 4,  16, 8,  48, 80,
                                                                   17, 4, 11, 80, 80, 80, 32, 0};

}  // namespace

const char* kind_name(Kind kind) {
    switch (kind) {
    case Kind::interrupt: return "int";
    case Kind::open: return "open";
    case Kind::read: return "read";
    case Kind::close: return "close";
    case Kind::beep_file: return "beep_file";
    case Kind::beep: return "beep";
    }
    throw std::logic_error("sound request kind");
}

Control::Control(RequestSink request_sink) : sink(std::move(request_sink)) {}

const std::array<std::uint8_t, effect_count>& Control::priorities() { return priority_table; }
const std::array<std::uint8_t, effect_count>& Control::durations() { return duration_table; }

void Control::emit(Kind kind, std::uint16_t arg, std::uint16_t ax, std::string name) const {
    if (sink) sink(Request{kind, arg, ax, std::move(name)});
}

std::uint8_t Control::determine(std::uint16_t music, std::uint16_t effect, Drivers drivers) {
    midi = 0;
    vector = fm_vector;
    // AL is the low byte of the drivers word, e.g. fm_driver(1) gives 0x0901.
    std::uint16_t query = static_cast<std::uint16_t>(0x0900 | (drivers & 0xFF));
    if (music == 3) {
        query = 0x0900;
        // MIDI music queries with AL 0 unless a MIDI driver is reported; then AL is 1 and later
        // music services use the MIDI vector, though this query still goes to 0x60.
        if (((drivers >> 8) & 0xFF) != 0) {
            query = 0x0901;
            midi = 1;
            vector = midi_vector;
        }
    }
    emit(Kind::interrupt, fm_vector, query);

    const std::uint32_t board = (drivers >> 16) & 0xFF;
    const bool fm = board != 0xFF;
    // Board 0xFF means no FM driver, giving 0; OPN board 0 gives 1 (m26); any other board gives 2
    // (m86).
    const std::uint8_t automatic = !fm ? 0 : board == 0 ? 1 : 2;
    effect_mode = effect == 1 && fm ? 1 : effect == 2 ? 2 : 0;
    // Music 2 always takes the automatic mode, as do music 1 without FM and music 3 without MIDI,
    // e.g. music 3 with fm_driver(2) and no MIDI gives 2.
    if (music == 0) {
        music_mode = 0;
    } else if (music == 3 && midi == 1) {
        music_mode = 3;
    } else if (music == 1 && fm) {
        music_mode = 1;
    } else {
        music_mode = automatic;
    }
    return music_mode;
}

void Control::load(const std::array<char, 13>& base, std::uint16_t word) {
    std::size_t length = 0;
    while (length < base.size() && base[length] != 0) ++length;
    if (length == 0 || length > 8) throw std::invalid_argument("sound resource base must fit 8.3");

    // The name is built in place over a copy of the base, as the library did: whatever the base
    // held after its zero byte stays where no extension letter is written.
    file_name = base;
    file_name[length] = '.';
    // The terminator goes after the dot and three letters; with an 8-letter base it lands in index
    // 12, the last of the 13 bytes.
    file_name[length + 4] = 0;
    const auto name = [&] { return std::string(file_name.data(), length + 4); };

    if (word == effect_file_word) {
        file_name[length + 1] = 'e';
        file_name[length + 2] = 'f';
        // With effects off, the call ends after writing "ef" and emits nothing.
        if (effect_mode == 0) return;
        file_name[length + 3] = effect_mode == 2 ? 's' : 'c';
        if (effect_mode == 2) {
            emit(Kind::beep_file, 0, 0, name());
        } else if (effect_mode == 1) {
            emit(Kind::open, 0, 0, name());
            emit(Kind::interrupt, fm_vector, effect_file_word);
            emit(Kind::read, file_read_size, 0);
            emit(Kind::close, 0, 0);
        }
        return;
    }

    if (music_mode == 0) return;
    if (music_mode > 3) throw std::out_of_range("sound music mode");
    const char* extension = music_mode == 3 ? "mmd" : music_mode == 2 ? "m86" : "m26";
    for (std::size_t i = 0; i < 3; ++i) file_name[length + 1 + i] = extension[i];
    emit(Kind::interrupt, music_vector(), 0x0100);
    emit(Kind::open, 0, 0, name());
    // Buffer service 6 in MIDI mode goes to the MIDI driver; every other word, and every other
    // mode, goes to 0x60.
    emit(Kind::interrupt, music_mode == 3 && (word >> 8) == 6 ? midi_vector : fm_vector, word);
    emit(Kind::read, file_read_size, 0);
    emit(Kind::close, 0, 0);
}

void Control::play(std::uint16_t effect) {
    if (effect_mode == 0) return;
    if (effect >= effect_count || (current >= effect_count && current != idle)) {
        throw std::out_of_range("sound effect index");
    }
    if (current == idle) {
        current = static_cast<std::uint8_t>(effect);
    } else if (priority_table[effect] >= priority_table[current]) {
        current = static_cast<std::uint8_t>(effect);
        // Restarting count makes the next update emit the newcomer and gives it its full duration;
        // replaying the running effect restarts it the same way.
        count = 0;
    }
}

void Control::update() {
    if (effect_mode == 0 || current == idle) return;
    if (current >= effect_count) throw std::out_of_range("sound effect duration index");
    // Only an effect's first update emits, e.g. effect 12 sends AX 0x0C0C.
    if (count == 0) {
        if (effect_mode == 2) {
            emit(Kind::beep, current, 0);
        } else {
            emit(Kind::interrupt, fm_vector, static_cast<std::uint16_t>(0x0C00 + current));
        }
    }
    ++count;
    if (count > duration_table[current]) reset();
}

void Control::reset() {
    current = idle;
    count = 0;
}

void Control::command(std::uint16_t ax) {
    if (music_mode == 0) return;
    emit(Kind::interrupt, music_vector(), ax);
}

}  // namespace vesk::portable::sound
