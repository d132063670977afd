/*
 * Holds the SSG effect bank as a flat table of frames and plays one effect at a time on channel C.
 * `bank` groups the rows by effect number on first use. `start` checks priority and loads frame 0
 * through `frame`; `timer_a` then counts ticks, sweeps tone and noise, and calls `frame` again
 * when a frame's ticks run out. Once the frames are used up, `frame` calls `stop`. Every register
 * change goes through `write`, which updates the `registers` mirror before the chip callback.
 */
#include "sound/pmd_ssg_effects.hpp"

#include <stdexcept>
#include <utility>

namespace vesk::portable::pmd {

namespace {

// One row of the bank: the effect it belongs to and one frame, appended in table order, so an
// effect's rows play in the order they appear.
struct Row {
    std::uint8_t effect;
    EffectFrame frame;
};

// The bank, one frame a row in effect order: ticks, tone period, noise period, tone on, noise on,
// level, envelope period, envelope shape, tone sweep, noise sweep, noise interval.
constexpr Row effects[] = {
    {0, {1, 1500, 31, true, true, 15, 0, 0, 127, 0, 0}},
    {0, {8, 1700, 0, true, false, 16, 1200, 0, 127, 0, 0}},
    {1, {14, 400, 7, true, true, 16, 3000, 0, 93, -1, 2}},
    {2, {2, 700, 0, true, true, 15, 0, 0, 100, 0, 0}},
    {2, {14, 900, 0, true, true, 16, 2500, 0, 100, 0, 0}},
    {3, {2, 500, 5, true, true, 15, 0, 0, 60, 0, 0}},
    {3, {14, 620, 0, true, true, 16, 2500, 0, 60, 0, 0}},
    {4, {2, 300, 0, true, true, 15, 0, 0, 50, 0, 0}},
    {4, {14, 400, 0, true, true, 16, 2500, 0, 50, 0, 0}},
    {5, {2, 55, 0, true, false, 16, 300, 0, 100, 0, 0}},
    {6, {16, 0, 15, false, true, 16, 3000, 0, 0, -1, 1}},
    {7, {6, 39, 0, true, true, 16, 500, 0, 0, 0, 0}},
    {8, {32, 39, 0, true, true, 16, 5000, 0, 0, 0, 0}},
    {9, {31, 40, 31, true, true, 16, 5000, 0, 0, -1, 1}},
    {10, {31, 30, 0, true, true, 16, 5000, 0, 0, 0, 0}},
    {11, {3, 477, 15, false, true, 16, 1000, 0, 0, 7, 1}},
    {11, {2, 477, 0, false, true, 16, 1000, 0, 0, 0, 0}},
    {12, {1, 300, 0, true, false, 16, 300, 13, 0, 0, 0}},
    {12, {6, 300, 0, true, false, 16, 10000, 0, 80, 0, 0}},
    {13, {4, 477, 0, false, true, 14, 10000, 0, 0, 5, 1}},
    {13, {4, 477, 10, false, true, 16, 2000, 0, 0, -1, 1}},
    {14, {3, 477, 0, false, true, 16, 500, 13, 0, 0, 0}},
    {14, {8, 477, 15, false, true, 16, 2000, 0, 0, 0, 0}},
    {15, {3, 477, 10, false, true, 16, 100, 13, 0, 0, 0}},
    {15, {16, 477, 5, false, true, 16, 10000, 0, 0, 0, 0}},
    {16, {2, 400, 0, true, false, 16, 500, 0, 0, 0, 0}},
    {17, {4, 477, 15, false, true, 16, 1000, 0, 0, 0, 0}},
    {18, {2, 477, 31, false, true, 15, 10000, 0, 0, 0, 0}},
    {18, {12, 477, 0, false, true, 16, 5000, 0, 0, 1, 1}},
    {19, {2, 400, 0, true, false, 16, 1000, 0, 0, 0, 0}},
    {19, {2, 200, 0, true, false, 16, 1000, 0, 0, 0, 0}},
    {20, {4, 400, 0, true, false, 16, 2000, 0, 0, 0, 0}},
    {20, {8, 200, 0, true, false, 16, 3000, 0, 0, 0, 0}},
    {21, {3, 400, 0, true, false, 16, 2000, 0, 0, 0, 0}},
    {21, {3, 100, 0, true, false, 16, 2000, 0, 0, 0, 0}},
    {21, {3, 200, 0, true, false, 16, 2000, 0, 0, 0, 0}},
    {21, {3, 400, 0, true, false, 16, 2000, 0, 0, 0, 0}},
    {21, {8, 100, 0, true, false, 16, 3000, 0, 0, 0, 0}},
    {22, {16, 2000, 0, true, false, 15, 10000, 0, 0, 0, 0}},
    {23, {4, 477, 31, false, true, 16, 5000, 0, 0, 0, 0}},
    {23, {8, 477, 31, true, true, 16, 3000, 0, 127, -1, 1}},
    {24, {4, 477, 25, false, true, 16, 2000, 0, 0, 0, 0}},
    {24, {32, 477, 20, false, true, 16, 6000, 0, 0, 1, 3}},
    {25, {6, 200, 0, true, true, 16, 5000, 0, 20, 0, 0}},
    {26, {4, 40, 20, true, true, 16, 10000, 0, 20, 0, 0}},
    {26, {16, 20, 5, true, true, 16, 5000, 0, 0, 0, 0}},
    {27, {6, 600, 0, true, false, 16, 1000, 0, 0, 0, 0}},
    {28, {4, 1000, 0, true, false, 16, 10000, 0, 127, 0, 0}},
    {28, {16, 477, 0, true, true, 16, 10000, 0, 64, 0, 0}},
    {29, {4, 1000, 31, true, true, 15, 10000, 0, 0, 0, 0}},
    {30, {4, 4095, 31, true, true, 15, 10000, 0, 0, 0, 0}},
    {31, {4, 477, 0, true, false, 16, 1000, 0, -50, 0, 0}},
    {31, {16, 242, 0, true, false, 16, 6000, 0, -8, 0, 0}},
    {32, {4, 100, 0, true, false, 16, 500, 0, 0, 0, 0}},
    {32, {4, 10, 0, true, true, 16, 1000, 0, 0, 0, 0}},
    {33, {8, 477, 5, false, true, 16, 500, 13, 0, 0, 0}},
    {33, {24, 30, 0, true, true, 16, 10000, 0, 0, 0, 0}},
    {34, {4, 300, 0, true, false, 16, 5000, 0, 0, 0, 0}},
    {34, {4, 180, 0, true, false, 16, 5000, 0, 0, 0, 0}},
    {34, {4, 200, 0, true, false, 16, 5000, 0, 0, 0, 0}},
    {34, {24, 150, 0, true, false, 16, 5000, 0, 0, 0, 0}},
    {35, {3, 238, 0, true, false, 14, 2000, 0, 0, 0, 0}},
    {36, {4, 200, 0, true, false, 16, 5000, 0, 0, 0, 0}},
    {36, {16, 100, 0, true, false, 16, 5000, 0, 0, 0, 0}},
    {37, {16, 0, 0, true, true, 16, 500, 13, 1, 1, 1}},
    {37, {16, 16, 16, true, true, 16, 5500, 0, 1, 1, 1}},
    {38, {1, 200, 0, true, false, 14, 1000, 0, 0, 0, 0}},
    {39, {2, 200, 0, true, false, 16, 800, 0, 0, 0, 0}},
    {39, {2, 100, 0, true, false, 16, 800, 0, 0, 0, 0}},
    {39, {2, 50, 0, true, false, 16, 800, 0, 0, 0, 0}},
    {39, {2, 25, 0, true, false, 16, 800, 0, 0, 0, 0}},
};

// `stop` ORs this in, so both channel-C sources go off while every other mixer bit keeps its
// mirrored value.
constexpr std::uint8_t mixer_c_bits = 0x24;  // register 7: tone C off (bit 2), noise C off (bit 5)

}  // namespace

const std::array<SsgEffect, ssg_effect_count>& SsgEffects::bank() {
    // A function-local static, built on the first call and returned by reference afterwards; C++
    // initializes it once even with concurrent callers.
    static const std::array<SsgEffect, ssg_effect_count> built = [] {
        std::array<SsgEffect, ssg_effect_count> b{};
        // Effects 0..10 get priority 1 and 11..39 get priority 2, e.g. n = 10 gives 1 and n = 11
        // gives 2.
        for (std::uint32_t n = 0; n < ssg_effect_count; ++n) b[n].priority = n <= 10 ? 1 : 2;
        for (const Row& row : effects) b[row.effect].frames.push_back(row.frame);
        return b;
    }();
    return built;
}

SsgEffects::SsgEffects(std::function<void(SsgWrite)> chip_) : chip(std::move(chip_)) {}

void SsgEffects::mirror(std::uint8_t reg, std::uint8_t value) {
    // Checked before anything is stored; since `write` goes through here, a register above 13
    // throws before the chip callback sees it.
    if (reg >= registers.size()) throw std::out_of_range("SSG mirror register");
    registers[reg] = value;
}

void SsgEffects::write(std::uint8_t reg, std::uint8_t value) {
    mirror(reg, value);
    // The mirror is updated first, so `registers` stays correct with no callback installed.
    if (chip) chip(SsgWrite{reg, value});
}

bool SsgEffects::start(std::uint32_t number) {
    if (number >= ssg_effect_count) throw std::out_of_range("PMD built-in SSG effect");
    // Recorded before the priority test, so a refused start still leaves its number here.
    requested = static_cast<std::uint8_t>(number);
    const SsgEffect& chosen = bank()[number];
    // Equal priority replaces: with effect 12 (priority 2) running, effect 30 starts and effect 5
    // (priority 1) is refused. When the player is idle, `priority` is 0 and every effect passes.
    if (chosen.priority < priority) return false;
    effect = number;
    frame_index = 0;
    frame();
    priority = chosen.priority;
    return true;
}

void SsgEffects::stop() {
    write(10, 0);
    write(7, static_cast<std::uint8_t>(registers[7] | mixer_c_bits));
    priority = 0;
    requested = 255;
}

void SsgEffects::frame() {
    const std::vector<EffectFrame>& frames = bank()[effect].frames;
    // Past the last frame the effect ends: effect 1 has one frame, so `start` leaves frame_index
    // at 1, and when its 14 ticks run out this test calls `stop`.
    if (frame_index >= frames.size()) {
        stop();
        return;
    }
    const EffectFrame& f = frames[frame_index++];
    ticks = f.ticks;
    tone = f.tone;
    tone_sweep = f.tone_sweep;
    noise = f.noise;
    noise_sweep = f.noise_sweep;
    noise_interval = f.noise_interval;
    // The noise counter restarts at the frame's interval; with interval and sweep both 0,
    // `timer_a` never steps it.
    noise_count = noise_interval;
    write(4, static_cast<std::uint8_t>(tone & 0xFF));
    write(5, static_cast<std::uint8_t>(tone >> 8));
    write(6, noise);
    // 0xDB clears bits 2 and 5, then each is set only if its source is off, e.g. a mirrored 0x38
    // with tone on and noise off gives 0x18 | 0x20 = 0x38.
    write(7, static_cast<std::uint8_t>((registers[7] & 0xDB) | (f.tone_on ? 0 : 0x04) | (f.noise_on ? 0 : 0x20)));
    write(10, f.level);
    write(11, static_cast<std::uint8_t>(f.envelope & 0xFF));
    write(12, static_cast<std::uint8_t>(f.envelope >> 8));
    write(13, f.shape);
}

void SsgEffects::timer_a() {
    if (priority == 0) return;
    // Decrement first: a frame of n ticks gets n - 1 swept ticks, and the nth tick loads the next
    // frame.
    if (--ticks == 0) {
        frame();
        return;
    }
    // Wraps in 16 bits; a negative sweep shortens the period, e.g. effect 31's first frame goes
    // 477, 427, 377, 327, then its fourth tick loads the next frame.
    tone = static_cast<std::uint16_t>(tone + tone_sweep);
    write(4, static_cast<std::uint8_t>(tone & 0xFF));
    write(5, static_cast<std::uint8_t>(tone >> 8));
    // Resent from the mirror as it stands, so mixer bits recorded by `mirror` since the frame was
    // loaded also reach the chip.
    write(7, registers[7]);
    if (noise_sweep != 0 || noise_interval != 0) {
        // noise_count counts down to the next noise step: effect 1 (noise 7, sweep -1, interval 2)
        // moves to 6 on its second tick, then steps every two ticks.
        if (--noise_count == 0) {
            noise = static_cast<std::uint8_t>(noise + noise_sweep);
            noise_count = noise_interval;
            write(6, noise);
        }
    }
}

}  // namespace vesk::portable::pmd
