#pragma once
// The Game Over screen and the continue menu. The scene covers the playfield cell by cell, opens
// it again, sweeps a letter across the middle row that leaves GAME OVER, waits for a key and then
// offers to continue. It draws nothing: every effect goes out as an event, which the game state
// acts on and the Game Over renderer draws. It runs once per frame (no clock) or on host time
// against the VSYNC clock, sampling input only at VSYNC events.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "main/item_system.hpp"
#include "main/score.hpp"
#include "pc98/maine_animation.hpp"
#include "pc98/pc98_input.hpp"
#include "pc98/vsync_clock.hpp"
#include "pc98/vsync_wait.hpp"

namespace vesk::portable::gameover {

enum class Kind : std::uint32_t {
    write = 0,            // glyphs at (x, y): the text, or the single glyph `value`
    write_cells = 1,      // the text's bytes one cell at a time from (x, y)
    uncover = 2,          // open the playfield cells
    cover = 3,            // black out the playfield cells
    tone = 4,             // palette tone `value`
    wait = 5,             // one frame of waiting has begun
    words_complete = 6,   // GAME OVER is on the plane
    continue_chosen = 7,
    power_changed = 8,
    lives_changed = 9,
    bombs_changed = 10,
    score_changed = 11,
    music_fade = 12,      // fade the music out at speed `value`
    music_second = 13,    // the quit's second music command
    score_route = 14,     // go to the score-only route
    ending = 15,          // go to the Bad ending
    score_end = 16,       // the run ends by score
};

struct Event {
    Kind kind = Kind::write;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t value = 0;
    std::int32_t attribute = 0;
    std::string text;

    friend bool operator==(const Event&, const Event&) = default;
};

using Sink = std::function<void(const Event&)>;
using InputFunction = std::function<unsigned short()>;
using Sampler = std::function<pc98_input::Snapshot(pc98_input::Operation)>;
using SpentCallback = std::function<void(unsigned long long)>;

struct Context {
    item::ScoreState* score_state = nullptr;  // power, lives and bombs
    score::Snapshot* score = nullptr;         // digit 0 counts the continues used
    std::uint8_t stage = 0;                   // 0 to 5, 6 the Extra stage
    std::uint8_t start_lives = 0;
    std::uint8_t start_bombs = 0;
    Sink sink;
    std::function<void()> persist_score;      // records the score before a continue resets it
};

// Text attributes and positions of the screen.
inline constexpr std::int32_t text_attribute = 225;
inline constexpr std::int32_t selected_attribute = 133;
inline constexpr std::int32_t credit_attribute = 129;
inline constexpr std::int32_t cell_fade_attribute = 1;
inline constexpr std::uint8_t letter_glyph = 0xB0;
inline constexpr std::int32_t max_continues = 3;

// The cells of fade level `level`: none unless it is a non-zero multiple of 4.
void fade_pattern(std::uint8_t level, const Sink& sink);
// One step of the cell fades; true (after sending cover or uncover) once complete.
bool fade_out(std::uint8_t& level, const Sink& sink);
bool fade_in(std::uint8_t& level, const Sink& sink);

class Menu {
public:
    static constexpr std::int32_t outcome_choosing = 0;
    static constexpr std::int32_t outcome_continue = 1;
    static constexpr std::int32_t outcome_quit = 2;

    // With the held word given; or taking it with one sample (a sampler with operation 0).
    Menu(Context& context, std::uint16_t held);
    Menu(Context& context, const InputFunction& input);
    Menu(Context& context, const Sampler& sampler);

    // A key counts only after a sense without keys.
    void sense(std::uint16_t input);
    // One frame; frame-driven.
    void advance(std::uint16_t input);
    // One refresh of the time-driven scene: senses the held word and one sample, then samples
    // the next held word.
    void advance_sampled(const InputFunction& input);
    void advance_sampled(const Sampler& sampler);

    Context* context = nullptr;
    std::int32_t outcome = outcome_choosing;
    std::int32_t selection = 0;  // 0 YES, 1 NO
    std::uint16_t last_sensed = 1;
    std::uint16_t held = 0;
    std::uint32_t count = 0;

private:
    // Draws the menu unless no continue is offered (then decided at once); true when drawn.
    bool open();
    void draw_choices() const;
    void emit(const Event& event) const;
    void resume_run();
    void counted_frame();
};

class Scene {
public:
    static constexpr std::int32_t step_continued = 10;
    static constexpr std::int32_t step_quit = 11;
    static constexpr std::int32_t step_ending = 12;

    // Runs the first step at once. A null clock makes the scene frame-driven.
    Scene(Context& context, std::uint16_t held, vsync::RasterClock* clock);

    // Frame-driven: one call per frame. With a clock: std::logic_error
    // "timed Game Over requires elapsed admission" unless the scene is finished.
    void advance(std::uint16_t input);
    // Time-driven: spend up to budget_ns; returns the part not spent. Without clock or input:
    // std::logic_error "elapsed Game Over requires clock and keys".
    std::uint64_t advance_elapsed(std::uint64_t budget_ns, const InputFunction& input, const SpentCallback& on_spent);
    std::uint64_t advance_elapsed_sampled(std::uint64_t budget_ns, const Sampler& sampler,
                                          const SpentCallback& on_spent);

    // Sends a wait event and waits one refresh.
    void delay_one();
    // Runs the steps that do not wait for keys (0 to 3 and 6 to 8) until one waits.
    void pump(std::uint16_t input);

    bool finished() const { return step >= step_continued; }

    vsync::RasterClock* clock = nullptr;
    vsync::CountedWait refresh_wait;  // one refresh: the counter, zeroed, reaching 1
    std::optional<maine::Animation> key_wait;
    std::optional<maine::Animation> quit_fade;
    std::uint8_t pair_toggle = 1;
    Context* context = nullptr;
    std::int32_t step = 0;
    std::uint8_t level = 32;
    std::uint16_t last_input = 0;
    std::int32_t wait = 0;
    std::int32_t letter_x = 50;
    std::int32_t tone = 100;
    std::int32_t tone_timer = 0;
    std::uint32_t frames = 0;
    std::uint8_t letter_shown = 0;
    std::uint8_t continue_chosen = 0;
    std::uint8_t fade_started = 0;
    std::unique_ptr<Menu> menu;

private:
    std::uint64_t advance_impl(std::uint64_t budget_ns, const InputFunction* input, const Sampler* sampler,
                               const SpentCallback& on_spent);
    void emit(const Event& event) const;
    void emit(Kind kind, std::int32_t value = 0) const;
    void key_wait_frame(std::uint16_t input);
    void quit_fade_frame();
};

}  // namespace vesk::portable::gameover
