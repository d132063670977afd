/*
 * Runs the Game Over sequence as a step machine that draws nothing itself and only sends events to
 * the context's sink. Scene::pump runs steps 0 to 3 (cell fade out, fade in, letter sweep, words)
 * and 6 to 8 (menu, closing fade, reopening fade), and returns whenever a step has to wait one
 * refresh. Steps 4 and 5 wait for a key release and then a press. Step 9 fades the tone out before
 * the quit route, and steps 10 to 12 are final. Frame-driven callers call advance once per frame;
 * clocked callers use the elapsed variants, which hand the key wait and the tone fade to maine
 * animations and gate each pump behind a refresh wait. Menu checks the continue count, draws the
 * two choices, senses key edges and, on a continue, resets the run's score state.
 */
#include "main/gameover.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vesk::portable::gameover {

namespace {

constexpr std::int32_t kMiddleRow = 12;
constexpr std::int32_t kLetterLeftmost = 8;
constexpr std::int32_t kLetterStart = 50;
constexpr std::int32_t kWordsColumn = 20;
// fade_in keeps drawing while the level is at most 35 and finishes at 36, so the last pattern it
// draws is level 32.
constexpr std::uint8_t kOpenLevel = 35;
constexpr std::int32_t kQuitFadeRefreshes = 4;
// The quit fade drops the tone from 100 by 6 every kQuitFadeRefreshes refreshes: 94, 88 ... 4, and
// the seventeenth step clamps it to 0.
constexpr std::int32_t kToneStep = 6;
constexpr std::int32_t kMusicFadeSpeed = 4;

const std::string kWords("\xB0\xAA\xB6\xAE\xB8\xBF\xAE\xBB");
const std::string kTitle("\xAC\xB8\xB7\xBD\xB2\xB7\xBE\xAE\x08");
const std::string kYes("\xC2\xAE\xBC");
const std::string kNo("\xB7\xB8");
const std::string kCredit("\xAC\xBB\xAE\xAD\xB2\xBD");

// Text writes carry value 0; Renderer::apply uses the text whenever it is non-empty.
Event text_event(std::int32_t x, std::int32_t y, std::int32_t attribute, std::string text) {
    return Event{Kind::write, x, y, 0, attribute, std::move(text)};
}

// A single-glyph write leaves the text empty, which is how the renderer tells it apart from a text
// write.
Event glyph_event(std::int32_t x, std::int32_t y, std::uint8_t glyph, std::int32_t attribute) {
    return Event{Kind::write, x, y, glyph, attribute, {}};
}

Event simple(Kind kind, std::int32_t value = 0) { return Event{kind, 0, 0, value, 0, {}}; }

void send(const Sink& sink, const Event& event) {
    if (sink) {
        sink(event);
    }
}

}  // namespace

// Only every fourth non-zero level draws. The glyph is 64 minus level/4, so level 32 writes glyph
// 56 and level 4 writes glyph 63, into each even column from 4 to 50 of rows 1 to 23, which is 24
// by 23 = 552 events.
void fade_pattern(std::uint8_t level, const Sink& sink) {
    if (level == 0 || level % 4 != 0 || !sink) {
        return;
    }
    const std::uint8_t glyph = static_cast<std::uint8_t>(64 - level / 4);
    for (std::int32_t row = 1; row <= 23; ++row) {
        for (std::int32_t column = 4; column <= 50; column += 2) {
            sink(glyph_event(column, row, glyph, cell_fade_attribute));
        }
    }
}

// Decrements before drawing. From 32, the calls draw levels 28, 24 ... 4, the 32nd call reaches 0
// without drawing, and only the 33rd sends cover and returns true.
bool fade_out(std::uint8_t& level, const Sink& sink) {
    if (level > 0) {
        level -= 1;
        fade_pattern(level, sink);
        return false;
    }
    send(sink, simple(Kind::cover));
    return true;
}

// Draws before incrementing. From 0, it passes levels 4 to 32 on the way, returns false 36 times,
// and on the 37th call (level 36) sends uncover.
bool fade_in(std::uint8_t& level, const Sink& sink) {
    if (level <= kOpenLevel) {
        fade_pattern(level, sink);
        level += 1;
        return false;
    }
    send(sink, simple(Kind::uncover));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Menu

Menu::Menu(Context& game, std::uint16_t held_word) : context(&game), held(held_word) { open(); }

// The held word is sampled only when the menu was drawn; a menu that open decides at once keeps
// held at 0.
Menu::Menu(Context& game, const InputFunction& input) : context(&game) {
    if (open()) {
        held = static_cast<std::uint16_t>(input());
    }
}

Menu::Menu(Context& game, const Sampler& sampler) : context(&game) {
    if (open()) {
        held = sampler(0).word;
    }
}

void Menu::emit(const Event& event) const { send(context->sink, event); }

bool Menu::open() {
    // The Extra stage offers no continue, so the menu is decided before anything is drawn.
    if (context->stage == 6) {
        outcome = outcome_quit;
        return false;
    }
    // score is checked only after the stage test, so an Extra-stage context may leave it null.
    if (context->score == nullptr) {
        throw std::logic_error("Game Over context lacks score");
    }
    // Digit 0 of the score counts the continues used; anything from three on ends the run.
    const std::int32_t used = context->score->score_digits[0];
    if (used >= max_continues) {
        outcome = outcome_quit;
        return false;
    }
    emit(text_event(19, 10, text_attribute, kTitle));
    draw_choices();
    emit(text_event(19, 22, credit_attribute, kCredit));
    // The credit glyph is 0xA0 plus the continues left: with one used, it is 0xA2.
    emit(glyph_event(33, 22, static_cast<std::uint8_t>(0xA0 + (max_continues - used)), credit_attribute));
    return true;
}

void Menu::draw_choices() const {
    emit(text_event(24, 13, selection == 0 ? selected_attribute : text_attribute, kYes));
    emit(text_event(25, 15, selection == 1 ? selected_attribute : text_attribute, kNo));
}

// last_sensed starts at 1, so the first sense of a menu is always ignored and only records its
// word. After that, a key counts only once a sense has recorded 0.
void Menu::sense(std::uint16_t input) {
    const std::uint16_t previous = last_sensed;
    last_sensed = input;
    if (previous != 0) {
        return;
    }
    // The toggle runs before the confirm test, so a single word holding 0x0001 and 0x2000 while
    // YES is selected first flips to NO and then quits.
    if ((input & 0x0003) != 0) {
        selection = 1 - selection;
        draw_choices();
    }
    // 0x1000 quits whatever is selected and also sets selection to NO without redrawing the
    // choices.
    if ((input & 0x1000) != 0) {
        selection = 1;
        outcome = outcome_quit;
    } else if ((input & 0x2020) != 0) {
        if (selection != 0) {
            outcome = outcome_quit;
        } else {
            resume_run();
            outcome = outcome_continue;
        }
    }
}

// Counts and announces a waiting frame only while the sense left the menu undecided, so the
// deciding frame sends no wait.
void Menu::counted_frame() {
    if (outcome == outcome_choosing) {
        emit(simple(Kind::wait, 1));
        count += 1;
    }
}

void Menu::advance(std::uint16_t input) {
    if (outcome != outcome_choosing) {
        return;
    }
    // OR-ing in last frame's word means a key that was down on either frame counts. A release has
    // to last two frames before last_sensed can become 0.
    sense(static_cast<std::uint16_t>(input | held));
    held = input;
    counted_frame();
}

void Menu::advance_sampled(const InputFunction& input) {
    if (outcome != outcome_choosing) {
        return;
    }
    // input is called twice: the first read joins the sense, and the second becomes the held word
    // for the next refresh.
    sense(static_cast<std::uint16_t>(held | input()));
    held = static_cast<std::uint16_t>(input());
    counted_frame();
}

void Menu::advance_sampled(const Sampler& sampler) {
    if (outcome != outcome_choosing) {
        return;
    }
    // Operation 1 feeds the sense and operation 0 takes the held word, the same pairing key_sample
    // uses in advance_impl.
    sense(static_cast<std::uint16_t>(held | sampler(1).word));
    held = sampler(0).word;
    counted_frame();
}

void Menu::resume_run() {
    // continue_chosen is sent before the checks below, so it reaches the sink even when one of
    // them throws.
    emit(simple(Kind::continue_chosen));
    if (!context->persist_score) {
        throw std::logic_error("Continue requires score persistence consumer");
    }
    if (context->score_state == nullptr) {
        throw std::logic_error("Game Over context lacks score");
    }
    // persist_score runs before any reset, so it records the score as the run ended.
    context->persist_score();
    item::ScoreState& state = *context->score_state;
    state.power = 1;
    state.overflow_index = 0;
    state.bombs = context->start_bombs;
    state.lives = context->start_lives;
    emit(simple(Kind::power_changed));
    emit(simple(Kind::lives_changed));
    emit(simple(Kind::bombs_changed));
    score::Snapshot& score = *context->score;
    // Digit 0 keeps counting continues while every other digit restarts at zero. For example, 1
    // becomes 2, which leaves the next Game Over one continue.
    score.score_digits[0] = static_cast<std::uint8_t>(score.score_digits[0] + 1);
    std::fill(score.score_digits.begin() + 1, score.score_digits.end(), std::uint8_t{0});
    score.score_delta = 0;
    score.score_delta_frame = 0;
    state.item_score = 0;
    score.hiscore_reached = 0;
    score.render_flag = 0;
    score.extends = 0;
    emit(simple(Kind::score_changed));
}

// ---------------------------------------------------------------------------------------------
// Scene

Scene::Scene(Context& game, std::uint16_t held, vsync::RasterClock* raster_clock)
    : clock(raster_clock), context(&game), last_input(held) {
    // Stage 5 skips the whole screen: the scene is finished as soon as it is built, and only the
    // ending event is sent.
    if (context->stage == 5) {
        emit(simple(Kind::ending));
        step = step_ending;
        return;
    }
    // Runs step 0 at once, so the first fade step, 32 to 31, happens during construction.
    pump(held);
}

void Scene::emit(const Event& event) const { send(context->sink, event); }

void Scene::emit(Kind kind, std::int32_t value) const { send(context->sink, simple(kind, value)); }

// Both counters are set on every call: advance reads only wait, and advance_impl reads only
// refresh_wait.
void Scene::delay_one() {
    emit(Kind::wait, 1);
    wait = 1;
    if (clock != nullptr) {
        clock->vsync_count = 0;
        refresh_wait.arm(*clock, 1);
    }
}

void Scene::pump(std::uint16_t input) {
    for (;;) {
        switch (step) {
            case 0:
                if (!fade_out(level, context->sink)) {
                    delay_one();
                    return;
                }
                tone = 50;
                emit(Kind::tone, 50);
                // The break re-enters the loop, so step 1 starts in the same call that finished
                // the fade out.
                step = 1;
                break;
            case 1:
                if (!fade_in(level, context->sink)) {
                    delay_one();
                    return;
                }
                letter_x = kLetterStart;
                step = 2;
                break;
            case 2:
                // The first frame of the sweep only draws at column 50. Each later frame blanks
                // the old cell and moves two columns left, so the letter takes 22 frames to go
                // from 50 to 8.
                if (letter_shown != 0) {
                    emit(Event{Kind::write_cells, letter_x, kMiddleRow, 0, text_attribute, "  "});
                    letter_x -= 2;
                }
                // Reaching column 8 switches to step 3 in the same frame the letter is drawn
                // there.
                if (letter_x <= kLetterLeftmost) {
                    letter_x = kLetterLeftmost;
                    step = 3;
                }
                emit(glyph_event(letter_x, kMiddleRow, letter_glyph, text_attribute));
                letter_shown = 1;
                delay_one();
                return;
            case 3:
                // Moving back right, the letter is drawn at 10 to 18 over five frames. At 20 it is
                // no longer drawn, and the words are written from kWordsColumn, which is also 20.
                emit(Event{Kind::write_cells, letter_x, kMiddleRow, 0, text_attribute, "  "});
                letter_x += 2;
                if (letter_x <= 19) {
                    emit(glyph_event(letter_x, kMiddleRow, letter_glyph, text_attribute));
                    delay_one();
                    return;
                }
                letter_shown = 0;
                emit(text_event(kWordsColumn, kMiddleRow, text_attribute, kWords));
                emit(Kind::words_complete);
                // With a clock, the key wait's first fresh read sends the wait event, so only the
                // frame-driven path sends one here.
                if (clock == nullptr) {
                    emit(Kind::wait, 1);
                }
                // This frame's input becomes the key wait's previous word, so a key still down
                // when the words appear has to be released first.
                last_input = input;
                step = 4;
                return;
            case 6:
                // Only the frame-driven path advances the menu here, because advance_impl calls
                // advance_sampled itself before pump(0).
                if (menu == nullptr) {
                    return;
                }
                if (menu->outcome == Menu::outcome_choosing && clock == nullptr) {
                    menu->advance(input);
                }
                if (menu->outcome == Menu::outcome_choosing) {
                    delay_one();
                    return;
                }
                // fade_in left level at 36, so it is set back to 32 for the closing fade_out.
                level = 32;
                continue_chosen = menu->outcome == Menu::outcome_continue ? 1 : 0;
                step = 7;
                break;
            case 7:
                if (!fade_out(level, context->sink)) {
                    delay_one();
                    return;
                }
                // A continue reopens the playfield with fade_in at tone 100. A quit sends the
                // score and music events and leaves tone_timer at 1, so step 9 acts on its first
                // frame.
                if (continue_chosen != 0) {
                    tone = 100;
                    emit(Kind::tone, 100);
                    step = 8;
                    break;
                }
                emit(Kind::score_end);
                emit(Kind::music_fade, kMusicFadeSpeed);
                emit(Kind::music_second, kMusicFadeSpeed);
                tone = 100;
                tone_timer = 1;
                step = 9;
                return;
            case 8:
                if (!fade_in(level, context->sink)) {
                    delay_one();
                    return;
                }
                emit(Kind::uncover);
                step = step_continued;
                return;
            default:
                // Steps 4, 5 and 9 wait for keys or run the quit fade outside; 10 to 12 are final.
                return;
        }
    }
}

// Step 4 waits for a frame where both this word and the previous one are 0; step 5 waits for a
// frame where either is non-zero. The step-5 frame builds the menu with this word held and pumps
// step 6 in the same call.
void Scene::key_wait_frame(std::uint16_t input) {
    const std::uint16_t previous = last_input;
    last_input = input;
    const bool any = (input | previous) != 0;
    if (step == 5 && any) {
        emit(Kind::uncover);
        menu = std::make_unique<Menu>(*context, input);
        step = 6;
        pump(input);
        return;
    }
    if (step == 4 && !any) {
        step = 5;
    }
    emit(Kind::wait, 1);
}

void Scene::quit_fade_frame() {
    // On the first expiry only the current tone, 100, is sent. Later expiries subtract 6, so 100
    // falls to 4 on the 16th subtraction, and the 17th clamps to 0 and ends on call 69.
    tone_timer -= 1;
    if (tone_timer > 0) {
        return;
    }
    if (fade_started == 0) {
        fade_started = 1;
        emit(Kind::tone, tone);
        tone_timer = kQuitFadeRefreshes;
        return;
    }
    tone -= kToneStep;
    if (tone <= 0) {
        tone = 0;
        emit(Kind::tone, 0);
        emit(Kind::score_route);
        step = step_quit;
        return;
    }
    emit(Kind::tone, tone);
    tone_timer = kQuitFadeRefreshes;
}

void Scene::advance(std::uint16_t input) {
    if (finished()) {
        return;
    }
    if (clock != nullptr) {
        throw std::logic_error("timed Game Over requires elapsed admission");
    }
    // frames counts every call, including the calls that only wait.
    frames += 1;
    if (step == 4 || step == 5) {
        key_wait_frame(input);
        return;
    }
    if (step == 9) {
        quit_fade_frame();
        return;
    }
    // delay_one sets wait to 1, so the next call counts it down to 0 and pumps at once; a wait of
    // 0 pumps directly.
    if (wait != 0) {
        wait -= 1;
        if (wait != 0) {
            return;
        }
    }
    pump(input);
}

std::uint64_t Scene::advance_elapsed(std::uint64_t budget_ns, const InputFunction& input,
                                     const SpentCallback& on_spent) {
    // An empty function is passed on as null, so advance_impl rejects it.
    return advance_impl(budget_ns, input ? &input : nullptr, nullptr, on_spent);
}

std::uint64_t Scene::advance_elapsed_sampled(std::uint64_t budget_ns, const Sampler& sampler,
                                             const SpentCallback& on_spent) {
    return advance_impl(budget_ns, nullptr, sampler ? &sampler : nullptr, on_spent);
}

std::uint64_t Scene::advance_impl(std::uint64_t budget_ns, const InputFunction* input, const Sampler* sampler,
                                  const SpentCallback& on_spent) {
    if (clock == nullptr || (input == nullptr && sampler == nullptr)) {
        throw std::logic_error("elapsed Game Over requires clock and keys");
    }
    // The key wait's reads: fresh and OR-ing reads alternate; each fresh one marks a frame.
    const maine::InputSource key_sample = [this, input, sampler]() -> unsigned short {
        // pair_toggle starts at 1, so the first read is fresh. A fresh read uses sampler operation
        // 0, and its partner read uses operation 1.
        const bool fresh = pair_toggle != 0;
        const std::uint16_t word = sampler != nullptr ? (*sampler)(fresh ? 0 : 1).word
                                                      : static_cast<std::uint16_t>((*input)());
        if (fresh) {
            emit(Kind::wait, 1);
        }
        pair_toggle = fresh ? 0 : 1;
        return word;
    };
    // The quit fade never reads keys.
    const maine::InputSource no_keys = []() -> unsigned short { return 0; };
    // Tones reported by the quit fade animation update the same fields that quit_fade_frame
    // updates.
    const maine::ToneCallback on_tone = [this](int value) {
        tone = value;
        fade_started = 1;
        emit(Kind::tone, value);
    };

    vsync::Budget budget(*clock, budget_ns, on_spent);
    while (step <= 9) {
        // A pending refresh wait is served first. While it is unmet, budget is spent up to the
        // wait's deadline, and once the budget is used up, 0 is returned with the wait still armed
        // for the next call.
        if (refresh_wait.armed) {
            if (!refresh_wait.met()) {
                if (budget.spent()) {
                    return 0;
                }
                budget.spend(refresh_wait.until());
                continue;
            }
            // Each met refresh counts one frame before the step logic runs.
            frames += 1;
            refresh_wait.armed = false;
        }
        if (step == 4 || step == 5) {
            // The key wait animation persists across calls until it finishes, so a budget that
            // runs out mid-wait resumes it next time.
            if (!key_wait) {
                key_wait.emplace(std::vector<maine::Request>{maine::Request{maine::RequestKind::wait, {}, {}}}, clock);
            }
            const std::uint32_t before = key_wait->frames;
            budget.lend([&](std::uint64_t ns) {
                return key_wait->advance_elapsed(ns, key_sample, nullptr, nullptr, on_spent);
            });
            frames += key_wait->frames - before;
            if (!key_wait->finished()) {
                // While the animation is unfinished, the step mirrors it: 4 while it is in its
                // release state, 5 otherwise.
                step = key_wait->state == maine::Animation::state_release ? 4 : 5;
                return 0;
            }
            key_wait.reset();
            emit(Kind::uncover);
            if (sampler != nullptr) {
                menu = std::make_unique<Menu>(*context, *sampler);
            } else {
                menu = std::make_unique<Menu>(*context, *input);
            }
            step = 6;
            continue;
        }
        if (step == 9) {
            if (!quit_fade) {
                // The fade request is built with kQuitFadeRefreshes, and it runs with keys fixed
                // at 0.
                quit_fade.emplace(
                    std::vector<maine::Request>{maine::Request{maine::RequestKind::fade, {0, 0, kQuitFadeRefreshes}, {}}},
                    clock);
            }
            const std::uint32_t before = quit_fade->frames;
            budget.lend([&](std::uint64_t ns) {
                return quit_fade->advance_elapsed(ns, no_keys, nullptr, on_tone, on_spent);
            });
            frames += quit_fade->frames - before;
            if (!quit_fade->finished()) {
                return 0;
            }
            quit_fade.reset();
            emit(Kind::score_route);
            step = step_quit;
            continue;
        }
        // The menu senses here, and pump(0) then sees its outcome; pump skips its own menu call
        // because the clock is set.
        if (step == 6 && menu != nullptr && menu->outcome == Menu::outcome_choosing) {
            if (sampler != nullptr) {
                menu->advance_sampled(*sampler);
            } else {
                menu->advance_sampled(*input);
            }
        }
        pump(0);
    }
    // Reached only once step passes 9, returning what remains of the budget.
    return budget.left();
}

}  // namespace vesk::portable::gameover
