#pragma once
// The first-run setup: asks once which sound source the game uses for music (BGM) and which for
// sound effects (SE). The front end builds it with its renderer (setup_render) when the
// configuration store reports setup pending, advances it once per displayed refresh and, once
// `phase` is done, hands `bgm` and `se` (the music and effect options, 0..2) to
// configuration::HostStore::complete_setup. The scene touches no configuration and plays no sound.
//
// Over the picture "ms.pi" it shows three windows made of the cels of "mswin.bft": a prompt line
// at the top, the three choices on the left and nine lines of explanation on the right. The BGM
// question comes first, then the SE question; each is confirmed with 0x20 or 0x2000, there is no
// cancel.
//
// The PC-98 program's sequential code runs as a queue of continuations (op/continuation.hpp).
// There is one wait counter, always armed with one refresh and counted down by every advance;
// waiting for keys is a phase of the scene rather than a queued step. Every drawing, palette,
// input and timing call becomes one Event handed to the sink; without a sink nothing is emitted
// and the scene runs the same.
//
// Timing, the constructor counting as refresh 0: the fade-in ends at refresh 18 and the BGM
// question's windows are complete, phase 1 entered, at refresh 38. A confirmation rolls the two
// windows up in 17 + 5 refreshes.

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "app/main.hpp"
#include "op/continuation.hpp"
#include "op/scene_event.hpp"

namespace vesk::portable::op_setup {

// Arguments as the scene emits them.
enum class Kind : std::uint32_t {
    tone = 0,         // a = palette tone 0..100
    super_load = 1,   // payload = "mswin.bft"
    access = 2,       // a = drawing page (1)
    load = 3,         // payload = "ms.pi"
    palette = 4,      // take the loaded picture's palette
    picture = 5,      // draw the loaded picture at (0, 0)
    free = 6,         // release the loaded picture
    copy = 7,         // a = 0: copy the other page onto page 0
    vsync = 8,        // wait for one display refresh
    sprite = 9,       // a = x, b = y, c = window cel
    rectangle = 10,   // a = x, b = y, c = width, d = height: restore it on page 0 from page 1
    text = 11,        // a = x, b = y, c = colour, d = text effect; payload = Shift-JIS text
    reset = 12,       // a = the refresh's input word read by a resetting sense
    delay = 13,       // a = 1
    sense = 14,       // a = the refresh's input word read by an accumulating sense
    option = 15,      // a = question (0 BGM, 1 SE), b = chosen value 0..2
    super_free = 16,  // release the window sheet
};

inline constexpr std::uint32_t kind_count = 17;

// The lower-case name traces print; defined for the 17 kinds only.
std::string_view kind_name(Kind kind);

using Event = op_scene::SceneEvent<Kind>;

using Sink = std::function<void(const Event&)>;

// The screen texts, Shift-JIS, filled out with blanks to their fixed lengths and drawn whole.
struct Texts {
    std::array<std::string_view, 2> prompts;                      // [question], 42 bytes
    std::array<std::array<std::string_view, 3>, 2> labels;        // [question][value], 16 bytes
    std::array<std::array<std::string_view, 9>, 2> explanations;  // [question][line], 46 bytes
};

const Texts& texts();

// Choice values: BGM 0 no music, 1 standard FM (26K-compatible), 2 stereo FM (86-compatible);
// SE 0 no effects, 1 FM, 2 beep. The highlight moves by rows; the value of each row differs by
// question.
std::int32_t choice_row(std::uint32_t question, std::uint32_t value);

inline constexpr std::uint16_t keys_confirm = 0x0020 | 0x2000;
inline constexpr std::uint16_t key_up = 0x0001;
inline constexpr std::uint16_t key_down = 0x0002;

class Scene {
public:
    enum class Phase : std::uint32_t {
        running = 0,   // running queued steps
        release = 1,   // waiting until no key is held
        press = 2,     // waiting for a key press
        controls = 3,  // handling the pressed keys
        done = 4,
    };

    // std::invalid_argument "setup text effect" for an effect above 7 (nothing is emitted).
    // Draws the background, queues the fade-in and the BGM question and runs up to the first
    // wait. The front end uses effect 2.
    Scene(Sink sink, std::uint32_t effect);
    // The queued continuations refer to the scene.
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // One displayed refresh with the input word read two ways (the front end passes the same word
    // twice). Nothing once done; std::logic_error "setup has no refresh wait" when no wait is
    // armed (the refresh is counted first).
    void advance(std::uint16_t reset_input, std::uint16_t sense_input);

    Sink sink;
    continuation::Queue steps;
    Phase phase = Phase::running;
    std::int32_t frame = 0;
    std::int32_t pending_wait = 0;
    std::uint32_t submenu = 0;  // 0 BGM, 1 SE
    std::uint32_t cursor = 2;   // the highlighted value
    std::uint32_t bgm = 2;
    std::uint32_t se = 1;
    std::uint32_t effect = 2;
    std::uint16_t reset_input = 0;
    std::uint16_t sense_input = 0;
    std::uint16_t keys = 0;  // accumulated over the current key wait
    std::int32_t tone = 0;   // the last tone emitted; frames are rendered at it

private:
    void queue(continuation::Step step);
    void drain();
    void emit(Kind kind, std::int32_t a = 0, std::int32_t b = 0, std::int32_t c = 0, std::int32_t d = 0,
              std::string_view payload = {});
    void wait(Kind kind);
    void queue_delay();
    void fade(bool in);
    void cel_row(std::int32_t x, std::int32_t y, std::int32_t width, const std::array<std::int32_t, 3>& cels);
    void singleline(std::int32_t x, std::int32_t y, std::int32_t width);
    void dropdown(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t rows);
    void rollup(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t rows);
    void begin_submenu(std::uint32_t question);
    void choice(std::uint32_t value, std::int32_t colour);
    void input_wait(Phase next);
    void controls();
    void move(std::uint32_t step);
};

}  // namespace vesk::portable::op_setup
