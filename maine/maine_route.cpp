/*
 * Shared helpers of the MAINE routes. They reduce the host input word to the verdict's word, copy
 * the verdict's input from the resident state, and record the music fade and send it to the
 * timeline. They also count the MAIN picture's fade by frames or by a time-driven animation,
 * cross-check the verdict's random draw, and set up the name entry and the clock at the hand-over.
 * Only `MainFade` and `VerdictCheck` keep state between calls, and the owning route holds them.
 */
#include "maine/maine_route.hpp"

#include <stdexcept>
#include <vector>

#include "sound/sound_scenes.hpp"

namespace vesk::portable::maine {

namespace {

constexpr std::uint16_t route_quit_key = 0x2000;
constexpr std::int32_t verdict_gaiji_x = 192;
constexpr std::int32_t completion_line = 168;
constexpr std::int32_t random_line = 264;

}  // namespace

// Worked values: 0x2000 gives 0x10, 0x0001 gives 0x20, 0x2001 gives 0x30 and 0 gives 0.
std::uint16_t verdict_word(std::uint16_t host_input) {
    std::uint16_t word = 0;
    if ((host_input & ~route_quit_key) != 0) word |= 0x20;
    if ((host_input & route_quit_key) != 0) word |= 0x10;
    return word;
}

verdict::Input verdict_input(const application::State& state) {
    verdict::Input input;
    input.options = state.options;
    input.lives_left = state.lives_left;
    input.start_lives = state.start_lives;
    input.bombs_left = state.bombs_left;
    input.start_bombs = state.start_bombs;
    input.stage = state.stage;
    input.stage_digit = state.stage_digit;
    input.graze = state.stage_graze;
    input.state_misses = state.misses;
    input.state_bombs_used = state.bombs_used;
    input.stage_reached = state.resource_stage;
    input.character = state.playchar;
    input.shot = state.shot_type;
    input.seed = state.op_frames;
    input.score = state.score;
    input.end_sequence = state.end_sequence;
    input.end_digit = state.ending_digit;
    input.statistics = state.statistics;
    input.tail = state.demo_stage;  // the resident field after the run record
    input.misses = state.misses;
    input.bombs_used = state.bombs_used;
    input.start_points = 0;
    input.subtract = false;
    return input;
}

// The event is recorded even without a timeline, so the lists show the fade in either driving
// mode.
void fade_music(std::vector<cutscene::Event>& events, sound::Timeline* timeline) {
    events.push_back(cutscene::event(cutscene::Kind::bgm_control, music_fade_word));
    if (timeline != nullptr) timeline->handle(sound::Action{sound::Action::command, music_fade_word, {}});
}

// Only a clocked fade gets an animation, and `advance_elapsed` dereferences it, so time-driven use
// needs a clock.
MainFade::MainFade(vsync::RasterClock* clock) {
    if (clock != nullptr) animation.emplace(std::vector<Request>{Request{RequestKind::fade, {0, 0, 16}, {}}}, clock);
}

// Worked count: the first drop comes at frame 17 (100 to 94), then one every 16 frames. After 16
// drops the tone is 4 at frame 257, and the 17th drop at frame 273 clamps -2 to 0. Once done,
// further calls neither count frames nor change the tone.
bool MainFade::advance() {
    if (done) return true;
    frames += 1;
    if (--countdown == 0) {
        tone -= 6;
        if (tone <= 0) {
            tone = 0;
            done = true;
        } else {
            countdown = 16;
        }
    }
    return done;
}

// The tone is taken from the animation's callback, and `frames` grows by the animation's own frame
// delta. The animation is released when it finishes, and `done` keeps later calls from touching
// it.
std::uint64_t MainFade::advance_elapsed(std::uint64_t ns, const InputSource& keys, const ToneCallback& on_tone,
                                        const SpentCallback& spent) {
    if (done) return ns;
    const std::uint32_t before = animation->frames;
    const std::uint64_t left = animation->advance_elapsed(
        ns, keys, nullptr,
        [this, &on_tone](int value) {
            tone = value;
            if (on_tone) on_tone(value);
        },
        spent);
    frames += animation->frames - before;
    if (animation->finished()) {
        animation.reset();
        done = true;
    }
    return left;
}

void VerdictCheck::check(const Request& request, application::State& state, const verdict::Result& result,
                         const char* mismatch) {
    // Requests of other kinds or at any other x pass without effect. Each of the two lines acts
    // only on its first arrival, so drawing the same line again neither republishes nor redraws.
    if (request.kind != RequestKind::gaiji || request.values[0] != verdict_gaiji_x) return;
    if (request.values[1] == completion_line && !published) {
        published = true;
        state.publish_maine_verdict_completion(result.completion);
    } else if (request.values[1] == random_line && !compared) {
        compared = true;
        // The order is reseed, then one draw only when the verdict drew, then compare; a mismatch
        // throws with the route's own message.
        state.seed_maine_verdict_random();
        if (result.drew) state.next_process_random();
        if (state.random.state != result.random_state) throw std::logic_error(mismatch);
    }
}

SpentCallback timeline_spender(sound::Timeline* timeline) {
    // The pointer is captured by value and tested on each call, so with a null timeline the
    // spender does nothing.
    return [timeline](unsigned long long span) {
        if (timeline != nullptr) timeline->advance_elapsed(span);
    };
}

std::unique_ptr<registration::Scene> start_name_entry(application::State& state,
                                                      const registration::GraphicsAssets& graphics,
                                                      score_file::HostStore& store, sound::Timeline* timeline,
                                                      vsync::RasterClock* clock, std::uint16_t host_input) {
    registration::Run run;
    run.stage = state.stage;
    run.rank = state.options.rank;
    // The character is stored as an ASCII digit, so playchar 1 gives '1'.
    run.character = static_cast<std::uint8_t>('0' + static_cast<std::uint8_t>(state.playchar));
    run.shot_type = static_cast<std::uint8_t>(state.shot_type);
    run.turbo = state.options.turbo;
    run.end_sequence = static_cast<std::uint8_t>(state.end_sequence);
    run.score = state.score;
    // The random source and the score-file operations capture `state` and `store` by reference, so
    // both must outlive the returned scene.
    return std::make_unique<registration::Scene>(
        graphics, run, store.file, [&state] { return state.next_process_random(); },
        registration::input_from_main_actions(host_input),
        [&store](const score_file::Operation& operation) { store.apply(operation); },
        [timeline](const registration::Event& event) {
            if (timeline != nullptr) timeline->registration(event);
        },
        clock);
}

void take_over_clock(vsync::RasterClock* clock) {
    if (clock != nullptr) clock->install_irq();
}

bool spend_until_count(vsync::Budget& budget, vsync::RasterClock& clock, std::uint16_t target) {
    for (;;) {
        // The count is checked before the budget, so a reached target returns true even when no
        // time is left. Without interrupt ownership the whole remainder goes in one spend, and the
        // next pass returns false unless the counter already stood at the target.
        if (clock.vsync_count >= target) return true;
        if (budget.spent()) return false;
        budget.spend(clock.irq_owned != 0 ? clock.until_count(target) : budget.left());
    }
}

}  // namespace vesk::portable::maine
