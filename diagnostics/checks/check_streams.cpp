/*
 * Helpers for the flow check modes. TraceRedirect opens a trace file, points std::cout at it
 * through a binary StdoutRedirect, and keeps a second stream on the original buffer so binary
 * captures bypass the trace. The rest are pure formatters: hexadecimal text, frame pixels as RGB
 * bytes, the life record as decimal fields, and a 15-bit key generator for independent score
 * reads.
 */
#include "diagnostics/checks/check_streams.hpp"

#include "pc98/random_lcg.hpp"

#include <iostream>
#include <memory>
#include <ostream>
#include <system_error>

namespace vesk::portable::check_streams {

bool path_absent(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::status(path, error).type() == std::filesystem::file_type::not_found;
}

TraceRedirect::TraceRedirect(const std::filesystem::path& trace, const char* cannot_open)
    : trace_(trace, std::ios::binary | std::ios::trunc) {
    require_view(trace_.is_open(), cannot_open);
    // The redirect starts only after the open check, so a failed open never touches std::cout.
    redirect_.emplace(trace_.rdbuf(), true);
    // real_ writes into the buffer std::cout had before, so captures reach the console while text
    // goes to the trace.
    real_.rdbuf(redirect_->original());
}

void TraceRedirect::finish(const char* cannot_write) {
    std::cout.flush();
    require_view(std::cout.good() && trace_.good(), cannot_write);
}

score_file::RandomSource independent_score_keys() {
    // The shared pointer lets every copy of the returned function advance one and the same
    // generator.
    auto generator = std::make_shared<rng::Lcg32>(rng::Lcg32{1, 0});
    return [generator] { return generator->next15(); };
}

std::string hex(const std::uint8_t* data, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    // An empty input gives an empty string.
    std::string text(2 * size, '0');
    for (std::size_t i = 0; i < size; ++i) {
        // High nibble first: 0x3c becomes "3c".
        text[2 * i] = kDigits[data[i] >> 4];
        text[2 * i + 1] = kDigits[data[i] & 15];
    }
    return text;
}

void write_capture(std::ostream& out, std::initializer_list<const Bytes*> parts, const char* message) {
    for (const Bytes* part : parts) {
        out.write(reinterpret_cast<const char*>(part->data()), static_cast<std::streamsize>(part->size()));
    }
    out.flush();
    require_view(out.good(), message);
}

Bytes frame_rgb(const Frame& frame) {
    Bytes rgb(3 * frame.pixels.size());
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
        const std::uint32_t p = frame.pixels[i];
        // Bits 16–23 are red, 8–15 green and 0–7 blue; 0x00FF8000 becomes FF 80 00, and the top
        // byte is dropped.
        rgb[3 * i] = static_cast<std::uint8_t>(p >> 16);
        rgb[3 * i + 1] = static_cast<std::uint8_t>(p >> 8);
        rgb[3 * i + 2] = static_cast<std::uint8_t>(p);
    }
    return rgb;
}

std::array<std::uint32_t, kLifeMembers> life_members(const player::LifeState& l) {
    return {l.invincibility, l.hit,         l.miss_timer,   l.respawn,      l.miss_radius,     l.miss_angle,
            l.misses,        l.bombs_used,  l.gameover_result, l.bombing,   l.bomb_frame,      l.bomb_locked,
            l.guard_timer,   l.bomb_opening, l.scrolling,   l.palette_mode, l.tone_colour,     l.tone,
            l.palette_changed, l.flash_rgb[0], l.flash_rgb[1], l.flash_rgb[2], l.saved_rgb[0], l.saved_rgb[1],
            l.saved_rgb[2]};
}

void put_life(std::ostream& out, const player::LifeState& life) {
    for (const std::uint32_t value : life_members(life)) out << ' ' << value;
}

}  // namespace vesk::portable::check_streams
