// Fuzzes the ending-script reader and its frame-driven stepping on random scripts. Byte 0 seeds
// the key pattern (which also presses and releases the skip key); the rest is the script. The
// script is stepped for a bounded number of frames, measure waits completed at once. Only the
// reader's own failure may come out, and the read position must stay inside the script.

#include "maine/cutscene_script.hpp"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace {

namespace cutscene = vesk::portable::cutscene;

constexpr int kFrames = 20000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    std::uint32_t keys = data[0] * 0x01000193u + 1;
    const vesk::portable::Bytes text(data + 1, data + size);
    try {
        cutscene::Script script(text, nullptr);
        script.begin();
        std::uint64_t events = 0;
        for (int frame = 0; frame < kFrames && script.state != cutscene::Script::state_done; ++frame) {
            keys = keys * 1103515245u + 12345u;
            const auto input = static_cast<std::uint16_t>((keys >> 16) & 0x31);
            script.advance(input, [&](const cutscene::Event& event) {
                ++events;
                if (event.kind == cutscene::Kind::text && (event.a < 80 || event.a > 559 || event.b < 320 || event.b > 383)) {
                    __builtin_trap();  // text outside the box
                }
            });
            if (script.position > script.bytes.size()) __builtin_trap();
            if (script.state == cutscene::Script::state_measure) script.complete_measure_wait();
        }
        if (events == 0xFFFFFFFFFFFFFFFFull) __builtin_trap();
    } catch (const std::invalid_argument& error) {
        const std::string message = error.what();
        if (message != "MAINE script ended without its stop command" &&
            message != "MAINE script exceeds its 8192-byte buffer") {
            __builtin_trap();
        }
    }
    return 0;
}
