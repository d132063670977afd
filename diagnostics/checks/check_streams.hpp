#pragma once
// Small pieces the flow check modes (Game Over, bombs, pause, registration) share: the fresh
// directory test that comes before any other guard, lower-case hexadecimal fields, the RGB image
// of a frame as the binary captures carry it, and the player's life record as decimal fields.

#include "app/main.hpp"
#include "diagnostics/check_harness.hpp"
#include "frontend/view_frame.hpp"
#include "main/player_lifecycle.hpp"
#include "save/score_file.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>

namespace vesk::portable::check_streams {

// True when nothing at all stands at the path (an unreadable status counts as something).
bool path_absent(const std::filesystem::path& path);

// A mode's standard output sent into its trace file for the whole run, the process's real
// standard output switched to binary mode for the captures. Fails with `cannot_open` when the
// trace cannot be created. The redirect ends first on every exit, so std::cout is never left on
// the closed trace.
class TraceRedirect {
public:
    TraceRedirect(const std::filesystem::path& trace, const char* cannot_open);
    TraceRedirect(const TraceRedirect&) = delete;
    TraceRedirect& operator=(const TraceRedirect&) = delete;

    // The real standard output, for the binary captures.
    std::ostream& real() { return real_; }
    // Flushes what standard output still holds into the trace: `cannot_write` when it fails.
    void finish(const char* cannot_write);

private:
    std::ofstream trace_;
    std::optional<harness::StdoutRedirect> redirect_;
    std::ostream real_{nullptr};
};

// The key source of an independent read of a score file: next15 of a fresh generator with state 1.
score_file::RandomSource independent_score_keys();

// Two lower-case digits per byte, in memory order, no separator.
std::string hex(const std::uint8_t* data, std::size_t size);
inline std::string hex(const Bytes& bytes) { return hex(bytes.data(), bytes.size()); }

// One binary capture: the parts raw, one after another, then a flush; `message` when the stream
// is not good afterwards.
void write_capture(std::ostream& out, std::initializer_list<const Bytes*> parts, const char* message);

// 3 bytes per pixel, R, G, B, rows from the top: 768,000 bytes for a 640x400 frame.
Bytes frame_rgb(const Frame& frame);

// The 25 members of the life record in declared order (the two flash colours as three members
// each); members 4 (miss radius) and 17 (tone) are 16-bit.
inline constexpr std::size_t kLifeMembers = 25;
std::array<std::uint32_t, kLifeMembers> life_members(const player::LifeState& life);
// The members, each after one blank.
void put_life(std::ostream& out, const player::LifeState& life);

}  // namespace vesk::portable::check_streams
