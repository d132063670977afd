/*
 * Emulates the beeper effect driver: `read` parses effect files into the 16 slots, `play` arms
 * one, and each `tick` reloads the tempo counter. On four of every twenty ticks, `tick` calls
 * `step`, which applies the next frequency or ends the effect in silence. `frequency` and
 * `silence` bump `changes` and report their port writes to the observer. `BeepPcm` drives `tick`
 * itself at the moments implied by `interval`, and compares `changes` with its own `seen` to find
 * where a tone changed and restart the square wave there.
 */
#include "sound/beeper.hpp"

#include <stdexcept>
#include <utility>

namespace vesk::portable::sound {

namespace {

constexpr std::uint16_t system_port = 0x37;
constexpr std::uint16_t tone_counter = 0x3FDB;
constexpr std::uint16_t tempo_counter = 0x71;
constexpr std::uint16_t interrupt_controller = 0x00;

constexpr std::int16_t no_file = -2;
constexpr std::int16_t no_effect = -11;
constexpr std::int16_t refused = -13;

constexpr std::size_t largest_file = 65534;
constexpr std::uint16_t steps_per_effect = 256;
constexpr std::uint16_t last_position = 513;  // byte offset of the last value's second byte

std::uint8_t low(std::uint16_t v) { return static_cast<std::uint8_t>(v & 0xFF); }
std::uint8_t high(std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); }
bool is_digit(std::uint8_t b) { return b >= '0' && b <= '9'; }

constexpr std::uint64_t max_render = 11'520'000;
constexpr std::int16_t level = 8192;

}  // namespace

Beeper::Beeper(bool clock8_, PortObserver port_observer)
    : clock8(clock8_),
      interval(static_cast<std::uint16_t>(clock8_ ? 1996 : 2458)),
      divisor(static_cast<std::uint16_t>(clock8_ ? 998 : 1229)),
      observer(std::move(port_observer)) {}

void Beeper::out(std::uint16_t port, std::uint8_t value) const {
    if (observer) observer(BeepPort{port, value});
}

void Beeper::silence() {
    tone_on = false;
    divisor = silent_divisor();
    ++changes;
    out(tone_counter, low(divisor));
    out(tone_counter, high(divisor));
    out(system_port, 7);
}

void Beeper::frequency(std::uint16_t hz) {
    if (hz == 0) throw std::logic_error("zero beeper frequency");
    const std::uint16_t floor = clock8 ? 30 : 37;
    // Above the floor the quotient fits 16 bits: 2,457,600 / 38 = 64,673, while / 37 would be
    // 66,421. At 440 Hz the divisor is 5585.
    divisor = hz > floor ? static_cast<std::uint16_t>(pit_clock() / hz) : 0xFFFF;
    tone_on = true;
    ++changes;
    out(system_port, 6);
    out(tone_counter, low(divisor));
    out(tone_counter, high(divisor));
}

std::int16_t Beeper::read(const std::optional<Bytes>& file) {
    if (!file) return no_file;
    const Bytes& data = *file;
    // A full table or an oversized file is refused before anything is written.
    if (data.size() > largest_file || loaded >= beep_effect_slots) return refused;

    std::size_t slot = loaded;
    std::size_t index = 0;       // next value of the slot being filled
    std::uint16_t nonzero = 0;   // its non-zero values so far
    bool completed = false;
    std::size_t i = 0;
    const std::size_t n = data.size();
    for (;;) {
        // To the next digit; a comment runs to its line feed, 0xFF ends the file anywhere.
        while (i < n && data[i] != 0xFF && !is_digit(data[i])) {
            if (data[i] == ';') {
                while (i < n && data[i] != 0x0A && data[i] != 0xFF) ++i;
            } else {
                ++i;
            }
        }
        if (i >= n || data[i] == 0xFF) break;

        std::uint16_t value = 0;
        while (i < n && is_digit(data[i])) {
            // Longer digit runs wrap modulo 65536.
            value = static_cast<std::uint16_t>(value * 10 + (data[i] - '0'));
            ++i;
        }
        // A number counts only when a byte other than 0xFF ends it.
        if (i >= n || data[i] == 0xFF) break;

        // A number at the very end of the data is never stored. So "440,0" yields -11 when no
        // earlier effect completed, while "440,0\n" completes an effect holding 440, 0, 0.
        BeepEffect& effect = effects[slot];
        effect.values[index++] = value;
        // A zero closes the effect at once. A 256th non-zero value also closes it, with the
        // terminator written at index 256, the last of the 257 values.
        if (value != 0 && ++nonzero < steps_per_effect) continue;

        effect.values[index] = 0;  // after a 0 this repeats it; after 256 steps it closes them
        loaded = static_cast<std::uint16_t>(slot + 1);
        completed = true;
        // A full table ends the read with success and ignores the rest of the file.
        if (loaded == beep_effect_slots) return 0;
        ++slot;
        index = 0;
        nonzero = 0;
    }
    // Values of an unfinished last effect stay in the slot past `loaded`, and the next file
    // overwrites them.
    return completed ? 0 : no_effect;
}

std::int16_t Beeper::play(std::int16_t effect) {
    if (effect < 1 || effect > loaded) return refused;
    // The old tone stops at once; the first value sounds only at the next stepping tick.
    silence();
    current = static_cast<std::uint16_t>(effect);
    effects[current - 1].position = 0;
    playing = 1;
    return 0;
}

std::int16_t Beeper::set_tempo(std::int16_t value) {
    if (value < 30 || value > 240) return refused;
    tempo = static_cast<std::uint16_t>(value);
    // Tempo 120 gives 294,960 / 120 = 2458 cycles, the constructor's default, and tempo 240 gives
    // 1229.
    interval = static_cast<std::uint16_t>((clock8 ? 239520 : 294960) / value);
    return 0;
}

void Beeper::tick() {
    out(tempo_counter, low(interval));
    out(tempo_counter, high(interval));
    ++ticks;
    // The count runs 1..20, and tick 20 resets it without stepping, so only ticks 4, 8, 12 and 16
    // step.
    if (ticks == 20) {
        ticks = 0;
    } else if (ticks % 4 == 0 && playing == 1) {
        step();
    }
    // The end-of-interrupt command goes out after any port writes made by the step.
    out(interrupt_controller, 0x20);
}

void Beeper::step() {
    if (current == 0 || current > loaded || current > beep_effect_slots) {
        throw std::logic_error("beeper active index");
    }
    BeepEffect& effect = effects[current - 1];
    // Position 512 reads values[256], the last entry, so any later position would read past the
    // table.
    if (effect.position > last_position) throw std::logic_error("beeper unterminated effect");
    const std::uint16_t value = effect.values[effect.position / 2];
    if (value != 0) {
        effect.position = static_cast<std::uint16_t>(effect.position + 2);
        frequency(value);
    } else {
        effect.position = 0;
        playing = 0;
        silence();
    }
}

Answer Beeper::consume(const Request& request, const FileReader& reader) {
    switch (request.kind) {
    case Kind::beep_file:
        if (!reader) throw std::invalid_argument("beeper resource reader missing");
        return read(reader(request.name));
    case Kind::beep:
        return play(static_cast<std::int16_t>(request.arg));
    default:
        return std::nullopt;
    }
}

BeepPcm::BeepPcm(Beeper& beeper_, std::uint32_t rate_) : beeper(beeper_), rate(rate_) {
    if (rate < 8000 || rate > 192000) throw std::invalid_argument("beeper sample rate");
    // A tick lasts interval / PIT clock seconds, which is interval x rate time units. At 48 kHz
    // and 2458 this is 117,984,000, first reached on the 49th sample, since each sample adds
    // 2,457,600.
    next_tick = std::uint64_t{rate} * beeper.interval;
    seen = beeper.changes;
}

void BeepPcm::observe(std::uint64_t at) {
    // A change made outside a render, such as by `play` through `consume`, is timed at `at`, the
    // start of the next render.
    if (beeper.changes != seen) {
        edge = at;
        seen = beeper.changes;
    }
}

std::vector<std::int16_t> BeepPcm::render(std::uint64_t count) {
    if (count > max_render) throw std::invalid_argument("beeper render block");
    observe(position);
    std::vector<std::int16_t> out(count);
    const std::uint64_t clock = beeper.pit_clock();

    // The wave is high while (position - edge) mod period is below half a period (rounded up).
    // The phase is carried from sample to sample and taken afresh whenever a tick ran.
    std::uint64_t period = 1, half = 0, phase = 0;
    const auto take_wave = [&] {
        if (!beeper.tone_on) return;
        // A counter value of 0 divides by 65536. At 440 Hz on the 2,457,600 Hz clock, p = 5585, so
        // the wave is high for 2793 of every 5585 PIT cycles.
        const std::uint64_t p = beeper.divisor == 0 ? 65536 : beeper.divisor;
        period = p * rate;
        half = (p + 1) / 2 * rate;
        phase = (position - edge) % period;
    };
    take_wave();
    for (std::uint64_t i = 0; i < count; ++i) {
        position += clock;
        // Every tick falling within this sample runs in order. Each change is timed at its own
        // tick, before `next_tick` moves on by the interval read after that tick.
        if (position >= next_tick) {
            do {
                beeper.tick();
                if (beeper.changes != seen) {
                    edge = next_tick;
                    seen = beeper.changes;
                }
                next_tick += std::uint64_t{beeper.interval} * rate;
            } while (position >= next_tick);
            take_wave();
        } else if (beeper.tone_on) {
            phase += clock;
            if (phase >= period) {
                phase -= period;
                // A second reduction is needed when one sample spans more than a whole period. For
                // example, p = 37 at 8000 Hz gives a period of 296,000 against a step of
                // 2,457,600.
                if (phase >= period) phase %= period;
            }
        }
        out[i] = beeper.tone_on ? (phase < half ? level : static_cast<std::int16_t>(-level)) : 0;
        ++produced;
    }
    return out;
}

}  // namespace vesk::portable::sound
