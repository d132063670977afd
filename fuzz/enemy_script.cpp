// Fuzzes the enemy script interpreter: the input is one enemy script (up to 255 bytes) run by
// four enemies for up to 300 frames against a stream of player shots. Only the interpreter's
// own faults may escape.

#include "main/enemy_script.hpp"
#include "main/enemy_system.hpp"
#include "main/player_shots.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace {

// Returns true when the message equals one of the known strings by strcmp, false for an empty
// list.
bool is(const char* message, std::initializer_list<const char*> known) {
    for (const char* k : known)
        if (std::strcmp(message, k) == 0) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace enemy = vesk::portable::enemy;
    namespace stage = vesk::portable::stage;
    namespace shot = vesk::portable::shot;
    // Data[0] and data[size - 1] are read below, so empty input must stop here.
    if (size == 0) return 0;
    // The length must fit the single byte at file[5].
    const std::size_t length = std::min<std::size_t>(size, 255);

    // STD: no map order, no speeds, one script, the wave marker, no waves.
    vesk::portable::Bytes file{0, 0, 0, 0, 1, static_cast<std::uint8_t>(length)};
    file.insert(file.end(), data, data + length);
    file.insert(file.end(), {0xFF, 0, 0});
    // The first two bytes hold, little-endian, the count of bytes after them: a 10-byte script
    // gives 6 + 10 + 3 = 19 bytes, so 17.
    file[0] = static_cast<std::uint8_t>((file.size() - 2) & 0xFF);
    file[1] = static_cast<std::uint8_t>((file.size() - 2) >> 8);
    const stage::Program program(file);

    // The seed is the input size alone, so inputs of equal length share one ring.
    vesk::portable::rng::Lcg32 generator{static_cast<std::uint32_t>(size), 0};
    vesk::portable::randring::SharedRandomRing ring;
    ring.fill(generator);
    enemy::System system;
    shot::System shots;
    enemy::Context context;
    context.player = {3072, 5000};
    context.difficulty = static_cast<std::uint8_t>(data[0] % 5);
    // The last byte minus 100 gives ranks from -100 to 155.
    context.rank = static_cast<std::int16_t>(data[size - 1]) - 100;
    unsigned events = 0;
    const enemy::EventCallback callback = [&](const enemy::Event& e) {
        if (static_cast<std::uint32_t>(e.kind) > 4) __builtin_trap();
        ++events;
    };
    // Four enemies, spread by index in their second and third values; the last takes 15984 instead
    // of 3000.
    for (std::int16_t i = 0; i < 4; ++i)
        system.add({0, static_cast<std::int16_t>(i == 3 ? 15984 : 1000 * i), static_cast<std::int16_t>(200 * i), 255},
                   context, ring);
    try {
        // Parity, frame_mod4 and a scroll of 0, 16 or 32 all follow the frame count.
        for (int frame = 0; frame < 300; ++frame) {
            context.frame_parity = frame & 1;
            context.frame_mod4 = frame & 3;
            context.scroll_displacement = static_cast<std::int16_t>(frame % 3 * 16);
            // A volley every sixth frame, 50 in all.
            if (frame % 6 == 0)
                shots.fire(vesk::portable::application::Playchar::tarin, {}, 9, context.player, ring, std::nullopt);
            // Shots move before the enemy update, so it sees this frame's shots.
            shots.update_entities(context.player);
            system.update(program, context, ring, shots, callback);
            system.prepare_render();
            for (const auto& e : system.entities)
                if (e.state != 0 && e.state != 1 && e.state != 2 && e.state != 3 && e.state < 128) __builtin_trap();
        }
    } catch (const std::out_of_range& e) {
        if (!is(e.what(), {"enemy bytecode operand exceeds script"})) __builtin_trap();
    } catch (const std::invalid_argument& e) {
        if (!is(e.what(), {"undefined enemy opcode", "enemy immediate instruction budget exceeded"})) __builtin_trap();
    } catch (const std::domain_error& e) {
        if (!is(e.what(), {"zero enemy animation divisor", "iatan2 divide error"})) __builtin_trap();
    }
    (void)events;
    return 0;
}
