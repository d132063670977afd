#pragma once
// The stage dialogues: an interpreter for the dialogue TXT files that plays one dialogue frame by
// frame and reports what the scene should show (boxes, characters, portraits, sprites, music,
// sounds, shakes) as event records. It draws nothing and keeps only the palette tone itself.
//
// The text is untrusted: every read is bounds-checked, and a text that ends where a byte is still
// needed fails with "dialog ended without an outer stop command".

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/main.hpp"
#include "pc98/pc98_input.hpp"

namespace vesk::portable::dialog {

// Event kinds.
inline constexpr std::int32_t event_box = 0;             // a x, b y, c side
inline constexpr std::int32_t event_text = 1;            // a x, b y, c Shift-JIS code, d attribute
inline constexpr std::int32_t event_gaiji = 2;           // a x, b y, c gaiji, d attribute
inline constexpr std::int32_t event_portrait_clear = 3;  // a x, b y
inline constexpr std::int32_t event_portrait = 4;        // a x, b y, c portrait code
inline constexpr std::int32_t event_sprite = 5;          // a x, b y, c sprite number
inline constexpr std::int32_t event_clean_sprites = 6;   // a 128, b 256
inline constexpr std::int32_t event_load_sprites = 7;    // text file name
inline constexpr std::int32_t event_release_slot = 8;    // a slot
inline constexpr std::int32_t event_delay = 9;           // a frames
inline constexpr std::int32_t event_key_wait = 10;       // a timeout
inline constexpr std::int32_t event_tone = 11;           // a tone
inline constexpr std::int32_t event_fade = 12;           // a white, b in, c frames per step
inline constexpr std::int32_t event_music_load = 13;     // a 1536, text file name
inline constexpr std::int32_t event_music = 14;          // a song control code
inline constexpr std::int32_t event_sound = 15;          // a effect number
inline constexpr std::int32_t event_shake = 16;          // a line offset
inline constexpr std::int32_t event_stop = 17;

inline constexpr std::int32_t text_attribute = 0xE1;

struct Event {
    std::int32_t kind = 0;
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::int32_t c = 0;
    std::int32_t d = 0;
    std::string text;

    friend bool operator==(const Event&, const Event&) = default;
};

using EventSink = std::function<void(const Event&)>;
using Sampler = std::function<pc98_input::Snapshot(pc98_input::Operation)>;

class Script {
public:
    static constexpr std::uint32_t state_idle = 0;
    static constexpr std::uint32_t state_running = 1;
    static constexpr std::uint32_t state_timed = 2;
    static constexpr std::uint32_t state_key_release = 3;
    static constexpr std::uint32_t state_key_press = 4;
    static constexpr std::uint32_t state_stopped = 5;

    static constexpr std::uint8_t owner_none = 0;
    static constexpr std::uint8_t owner_key_word = 1;
    static constexpr std::uint8_t owner_sampled = 2;

    // Copies the text.
    explicit Script(const Bytes& text);

    // Starts the next dialogue of the text (state 0 or 5 only: std::logic_error
    // "dialog scene already running").
    void begin();

    // One frame with that frame's input word (0 = no key).
    void advance(std::uint16_t input, const EventSink& sink);
    // One frame whose input comes from reads of the emulated ports (std::invalid_argument
    // "dialog sampler missing" without a sampler).
    void advance_sampled(const Sampler& sampler, const EventSink& sink);

    // In a box it closes the box; otherwise the dialogue stops.
    void stop_command(const EventSink& sink);
    // A timed wait of `frames` that releases `events` when it ends.
    void delay(std::int32_t frames, const EventSink& sink, std::vector<Event> events);

    // Reading the text.
    std::int32_t number();
    std::int32_t number(std::int32_t default_value);
    std::string filename();
    std::uint8_t peek(std::uint64_t offset) const;
    std::uint8_t take();
    std::int32_t second();

    std::uint8_t input_owner = owner_none;
    Bytes bytes;
    std::uint64_t position = 0;
    std::int16_t text_x = 0;
    std::int16_t text_y = 0;
    std::uint16_t side = 0;
    std::int16_t default_number = 0;
    std::uint32_t state = state_idle;
    bool in_box = false;
    bool stop_after_wait = false;
    std::int32_t delay_frames = 0;  // frames left in a timed wait
    std::int32_t timeout = 0;       // key-wait timeout; 0 and 9999 mean none
    std::int32_t waited = 0;
    std::int32_t tone = 100;        // 0 black, 100 normal, 200 white
    std::int32_t tone_target = 100;
    std::int32_t tone_step = 0;
    std::int32_t step_frames = 0;
    std::deque<Event> pending;

private:
    void advance_impl(bool sampled, std::uint16_t input, const Sampler* sampler, const EventSink& sink);
    // Reads and carries out one byte of the text while running.
    void read_byte(bool sampled, std::uint16_t input, const Sampler* sampler, const EventSink& sink);
    void command(std::uint8_t letter, bool sampled, const Sampler* sampler, const EventSink& sink);
    void start_key_wait(std::int32_t frames, bool then_stop, const EventSink& sink);
    void fade(bool white, bool fade_in, std::int32_t frames_per_step, const EventSink& sink);
};

}  // namespace vesk::portable::dialog
