#pragma once
// The pause menu of MAIN. It runs on host time against the VSYNC clock, sampling input only at
// VSYNC events as the PC-98 program's polling loop did, and reports the text it shows or clears
// as events; the game state writes them into its text plane.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "pc98/maine_animation.hpp"
#include "pc98/pc98_input.hpp"
#include "pc98/vsync_clock.hpp"
#include "pc98/vsync_wait.hpp"

namespace vesk::portable::pause {

// Event kinds.
inline constexpr std::int32_t event_string = 0;      // one gaiji string from column 26
inline constexpr std::int32_t event_characters = 1;  // single characters from column 26
inline constexpr std::int32_t event_key_wait = 2;    // a key wait has begun; writes nothing

// Pause input word bits.
inline constexpr std::uint16_t input_up = 0x0001;
inline constexpr std::uint16_t input_down = 0x0002;
inline constexpr std::uint16_t input_left = 0x0004;
inline constexpr std::uint16_t input_right = 0x0008;
inline constexpr std::uint16_t input_bomb = 0x0010;
inline constexpr std::uint16_t input_shot = 0x0020;
inline constexpr std::uint16_t input_cancel = 0x1000;
inline constexpr std::uint16_t input_confirm = 0x2000;
inline constexpr std::uint16_t input_quit = 0x4000;

struct Event {
    std::int32_t kind = 0;
    std::int32_t row = 0;
    std::int32_t attribute = 0;
    std::string text;

    friend bool operator==(const Event&, const Event&) = default;
};

using Sink = std::function<void(const Event&)>;
using InputFunction = std::function<unsigned short()>;
using Sampler = std::function<pc98_input::Snapshot(pc98_input::Operation)>;
using SpentCallback = std::function<void(unsigned long long)>;

class Scene {
public:
    static constexpr std::int32_t phase_opening = 0;
    static constexpr std::int32_t phase_menu = 1;
    static constexpr std::int32_t phase_closing = 2;
    static constexpr std::int32_t result_running = 0;
    static constexpr std::int32_t result_resume = 1;
    static constexpr std::int32_t result_quit = 2;

    // `held` is the input word held when the player paused; it must be released first.
    Scene(vsync::RasterClock& clock, std::uint16_t held, Sink sink);

    // Spend up to budget_ns of host time; both return the part not spent. Without an input
    // source: std::invalid_argument "pause keyboard provider missing".
    std::uint64_t advance_elapsed(std::uint64_t budget_ns, const InputFunction& input, const SpentCallback& on_spent);
    std::uint64_t advance_elapsed_sampled(std::uint64_t budget_ns, const Sampler& sampler,
                                          const SpentCallback& on_spent);

    // Sends the two choices with the current selection.
    void labels();

    vsync::RasterClock& clock;
    Sink sink;
    std::int32_t phase = phase_opening;
    std::int32_t result = result_running;
    std::int32_t selection = 0;
    std::uint32_t frames = 0;
    std::uint16_t held = 0;
    std::uint16_t last_sample = 0;
    std::uint16_t recent = 0;
    std::uint8_t pair_toggle = 1;
    vsync::RefreshWait refresh_wait;  // a VSYNC event between key samples
    std::optional<maine::Animation> animation;

private:
    std::uint64_t advance_impl(std::uint64_t budget_ns, const InputFunction* input, const Sampler* sampler,
                               const SpentCallback& on_spent);
    void send(std::int32_t kind, std::int32_t row, std::int32_t attribute, std::string text) const;
};

// The pause input word of a host action word: the player's mapping, with Q (0x4000) kept.
std::uint16_t input_from_host(std::uint16_t host);
// The host action word of a pause input word.
std::uint16_t input_to_host(std::uint16_t word);

}  // namespace vesk::portable::pause
