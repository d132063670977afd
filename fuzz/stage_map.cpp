// Fuzzes the stage background: MAP and STD parsing, scrolling, tile writes and drawing. The first
// two input bytes give the length of the MAP part; the rest is the STD part. Only the
// background's own faults may escape.

#include "main/stage_background.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>

namespace {

// Messages are compared with strcmp, so only an exact, complete match is accepted.
bool is(const char* message, std::initializer_list<const char*> known) {
    for (const char* k : known)
        if (std::strcmp(message, k) == 0) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using vesk::portable::stage::Background;
    if (size < 2) return 0;
    // The split is a little-endian 16-bit length clamped to the bytes after the header; with size
    // 10 and bytes FF FF, 65535 is clamped to 8, which leaves the STD part empty.
    const std::size_t split = std::min<std::size_t>(data[0] | (data[1] << 8), size - 2);
    const std::span<const std::uint8_t> map(data + 2, split);
    const std::span<const std::uint8_t> std_bytes(data + 2 + split, size - 2 - split);
    try {
        Background bg(map, std_bytes);
        unsigned sum = 0;
        for (int frame = 0; frame < 600; ++frame) {
            bg.begin_frame();
            try {
                // With speed zero the background is not advanced; the argument runs two frames
                // true and then one frame false.
                if (bg.speed != 0) bg.update(frame % 3 != 0);
            } catch (const std::out_of_range& e) {
                if (!is(e.what(), {"STD speed cursor", "STD map cursor"})) __builtin_trap();
                // A cursor fault ends the frame loop, but the speed-zero check below still runs.
                break;
            }
            // Both lines must stay inside the 400-line range 0..399.
            if (bg.scroll_line > 399 || bg.display_line > 399) __builtin_trap();
            // x sweeps from -300 and y from -2000 upward by fixed steps, so both cover negative
            // and far out-of-range coordinates.
            const auto x = static_cast<std::int16_t>(frame * 37 - 300);
            const auto y = static_cast<std::int16_t>(frame * 53 - 2000);
            try {
                bg.set_tile(x, y, static_cast<std::uint32_t>(frame % 100));
                // set_tile_vram takes y before x, and its tile number grows from 60 by two each
                // frame.
                bg.set_tile_vram(y, x, static_cast<std::uint32_t>(frame * 2 + 60));
            } catch (const std::out_of_range& e) {
                if (!is(e.what(), {"stage tile write"})) __builtin_trap();
            } catch (const std::invalid_argument& e) {
                if (!is(e.what(), {"invalid MAP tile address"})) __builtin_trap();
            }
            // Every 23rd line is drawn and read each frame; sum only keeps the results in use.
            for (unsigned line = 0; line < 400; line += 23)
                sum += bg.draw_image_at(static_cast<unsigned>(frame) % 384, line) + bg.image_at(line % 384, line);
        }
        if (bg.speed == 0) {
            bg.release_finished_streams();
            try {
                // After the streams are released, update must throw; returning normally traps.
                bg.update(true);
                __builtin_trap();
            } catch (const std::logic_error& e) {
                if (!is(e.what(), {"released MAP/STD streams updated"})) __builtin_trap();
            }
        }
        (void)sum;
    } catch (const std::invalid_argument& e) {
        // These are the construction faults from MAP/STD parsing.
        if (!is(e.what(), {"truncated stage word", "invalid MAP section extent", "invalid MAP tile address",
                           "truncated STD extent", "invalid STD map order", "invalid STD speed stream",
                           "STD scroll terminator missing", "STD map section missing"}))
            __builtin_trap();
    }
    return 0;
}
