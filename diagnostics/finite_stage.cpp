/*
 * Builds the byte images of the finite stage scripts in memory and writes one of them into a check
 * directory. build_script lays down the fixed header, the enemy scripts, the waves and the end
 * marker, then back-fills the 16-bit extent once the full length is known. The named builders only
 * pick the script count and the wave list, and every spawn uses the same centre x.
 */
#include "diagnostics/finite_stage.hpp"

#include "diagnostics/check_harness.hpp"

#include <cstdint>
#include <initializer_list>

namespace vesk::portable::finite_stage {

namespace {

// One wave: its game frame, the enemy script it spawns and the spawn's y. x is always the centre.
struct FiniteWave {
    std::uint16_t frame;
    std::uint8_t script;
    std::uint16_t y;
};

constexpr std::uint16_t kFiniteCentreX = 3072;
constexpr std::uint16_t kFiniteLowerY = 5120;   // where the player starts
constexpr std::uint16_t kFiniteRaisedY = 4864;  // 16 pixels above it
constexpr std::uint16_t kFiniteUpperY = 2048;

// Script 0 holds still; script 1 differs in the last operand of its motion set-up (50000).
constexpr std::uint8_t kFiniteScript0[] = {0x10, 0x80, 0x01, 0x00, 0x00, 0x00, 0x06, 0x64, 0x00};
constexpr std::uint8_t kFiniteScript1[] = {0x10, 0x80, 0x01, 0x00, 0x50, 0xC3, 0x06, 0x64, 0x00};

// Little-endian: low byte first.
void put_finite16(Bytes& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Script 0 takes kFiniteScript0 and every later script kFiniteScript1; the builders pass counts of
// 1 or 2.
Bytes build_script(unsigned script_count, std::initializer_list<FiniteWave> waves) {
    Bytes bytes = {0x00, 0x00, 0x08};  // extent placeholder, map-order count
    bytes.insert(bytes.end(), 8, 0x00);
    bytes.push_back(0x09);
    bytes.insert(bytes.end(), 8, 0x10);
    bytes.push_back(0x00);
    bytes.push_back(static_cast<std::uint8_t>(script_count));
    for (unsigned n = 0; n < script_count; ++n) {
        const std::uint8_t* script = n == 0 ? kFiniteScript0 : kFiniteScript1;
        // The length byte comes from kFiniteScript0, which is valid because both arrays have the
        // same size.
        bytes.push_back(sizeof kFiniteScript0);
        bytes.insert(bytes.end(), script, script + sizeof kFiniteScript0);
    }
    bytes.push_back(0x00);  // wave marker
    for (const FiniteWave& wave : waves) {
        put_finite16(bytes, wave.frame);
        bytes.push_back(0x01);
        bytes.push_back(wave.script);
        put_finite16(bytes, kFiniteCentreX);
        put_finite16(bytes, wave.y);
        bytes.insert(bytes.end(), {0xFF, 0x00, 0x00});
    }
    // Frame 0 ends the list, so no wave may use frame 0.
    put_finite16(bytes, 0);  // end of the waves
    // The extent excludes its own two bytes. The bomb script is 57 bytes, so it stores 55 as 0x37,
    // 0x00.
    const std::size_t extent = bytes.size() - 2;
    bytes[0] = static_cast<std::uint8_t>(extent);
    bytes[1] = static_cast<std::uint8_t>(extent >> 8);
    return bytes;
}

}  // namespace

Bytes bomb_script() { return build_script(1, {{64, 0, kFiniteLowerY}, {2000, 0, kFiniteLowerY}}); }

Bytes startup_script() { return build_script(1, {{64, 0, kFiniteLowerY}, {2000, 0, kFiniteRaisedY}}); }

Bytes gameover_script() {
    return build_script(1, {{64, 0, kFiniteLowerY},
                            {300, 0, kFiniteRaisedY},
                            {500, 0, kFiniteRaisedY},
                            {700, 0, kFiniteRaisedY},
                            {2000, 0, kFiniteRaisedY}});
}

// The early wave goes first so the waves stay in rising frame order.
Bytes score_route_script(bool early_wave) {
    if (!early_wave) return build_script(2, {{64, 0, kFiniteLowerY}, {2000, 0, kFiniteRaisedY}});
    return build_script(2, {{8, 1, kFiniteUpperY}, {64, 0, kFiniteLowerY}, {2000, 0, kFiniteRaisedY}});
}

void write_finite_script(const std::filesystem::path& dir, const Bytes& script) {
    constexpr const char* message = "cannot write check output finite.std";
    harness::write_check_file(dir / "finite.std", script, message, message);
}

}  // namespace vesk::portable::finite_stage
