/*
 * Drives the Game Over scene through a Game harness. The harness builds a Context over its own
 * score and item state, records each emitted Event with the call number it arrived on, and keeps a
 * copy of the score digits each time they are persisted. Frame-driven tests create the scene with
 * start, which counts as call 1, then step it with advance and check timings by call number, tone
 * sequences, menu text and the reset on continue. Timed tests attach a Timeline clock, run
 * advance_elapsed or advance_elapsed_sampled against refresh budgets, and compare the noted
 * transcript with a golden file. The remaining tests exercise Menu sensing, the cell fades and the
 * refusals directly.
 */
#include "main/gameover.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/text_dump.hpp"
#include "support/timeline_harness.hpp"
#include "support/expect_throw.hpp"

namespace {

namespace vp = vesk::portable;
namespace gameover = vp::gameover;
using gameover::Event;
using gameover::Kind;
using vesk::test::Timeline;

using vesk::test::message_of;

// Cell writes are recognised by their attribute alone; every query helper below skips them, so the
// 552 writes of each fade pattern never crowd the call lists.
bool is_cell(const Event& e) { return e.kind == Kind::write && e.attribute == gameover::cell_fade_attribute; }

// One line per event; the 552 cells of a fade pattern collapse into one line.
std::string describe(const Event& e) {
    char buffer[96];
    if (is_cell(e)) {
        // Only the glyph is printed, because the sink notes just one cell per pattern, the one at
        // column 4 of row 1.
        std::snprintf(buffer, sizeof buffer, "cells %02X", static_cast<unsigned>(e.value));
        return buffer;
    }
    // The kind is printed as its number, so transcripts and timeline.first match on strings such
    // as "k3".
    std::snprintf(buffer, sizeof buffer, "k%u x%d y%d v%d a%d", static_cast<unsigned>(e.kind), e.x, e.y, e.value,
                  e.attribute);
    std::string out = buffer;
    if (!e.text.empty()) {
        out += " ";
        for (const char c : e.text) {
            // The cast to unsigned char keeps bytes at 0x80 and above to two hex digits instead of
            // sign-extending them.
            std::snprintf(buffer, sizeof buffer, "%02X", static_cast<unsigned char>(c));
            out += buffer;
        }
    }
    return out;
}

// A Game Over with its own score and item state; events are kept with the call they came in.
struct Game {
    // The continues used go into score_digits[0], which the continue and quit tests read back as
    // the count. Every other field starts non-zero, while lives and bombs start at 0, so a reset
    // to zero, to start_lives 3 and to start_bombs 2 shows up.
    explicit Game(std::uint8_t stage = 0, std::uint8_t continues_used = 0) {
        score.score_digits = {continues_used, 5, 4, 3, 2, 1, 0, 0};
        score.score_delta = 77;
        score.score_delta_frame = 3;
        score.hiscore_reached = 1;
        score.render_flag = 1;
        score.extends = 2;
        items.power = 90;
        items.overflow_index = 12;
        items.item_score = 4000;
        items.lives = 0;
        items.bombs = 0;
        context.score_state = &items;
        context.score = &score;
        context.stage = stage;
        context.start_lives = 3;
        context.start_bombs = 2;
        // Both context callbacks capture this, so a Game must stay at its address once it is
        // built.
        context.sink = [this](const Event& e) {
            events.push_back({call, e});
            // Besides non-cell events, only the top-left cell (4, 1) reaches the timeline, which
            // gives one transcript line per fade pattern.
            if (timeline != nullptr && (!is_cell(e) || (e.x == 4 && e.y == 1))) {
                timeline->note(describe(e));
            }
        };
        // The digits are copied at the moment of the call. ContinueResetsScoreLivesBombsAndPower
        // uses this to see that persistence happens before the reset.
        context.persist_score = [this] { persisted.push_back(score.score_digits); };
    }

    // Frame-driven: the constructor is call 1, each advance the next call.
    void start(std::uint16_t held = 0, vp::vsync::RasterClock* clock = nullptr) {
        // The counter is set before the Scene is built because the constructor already emits
        // events, as the ending test shows.
        call = 1;
        scene = std::make_unique<gameover::Scene>(context, held, clock);
    }
    void advance(std::uint16_t input) {
        call += 1;
        scene->advance(input);
    }
    // The loop stops when done holds or after limit advances and returns how many advances it
    // made. The limit keeps a scene that never reaches the condition from hanging the test.
    int advance_until(const std::function<bool()>& done, std::uint16_t input = 0, int limit = 2000) {
        int n = 0;
        while (!done() && n < limit) {
            advance(input);
            ++n;
        }
        return n;
    }
    std::vector<int> calls_of(Kind kind) const {
        std::vector<int> out;
        for (const auto& [at, e] : events) {
            if (e.kind == kind && !is_cell(e)) out.push_back(at);
        }
        return out;
    }
    std::vector<Event> of(Kind kind) const {
        std::vector<Event> out;
        for (const auto& [at, e] : events) {
            if (e.kind == kind && !is_cell(e)) out.push_back(e);
        }
        return out;
    }
    // Unlike calls_of, this search includes cell writes. It returns -1 when nothing matches.
    int first_call(const std::function<bool(const Event&)>& match) const {
        for (const auto& [at, e] : events) {
            if (match(e)) return at;
        }
        return -1;
    }
    std::vector<int> tones() const {
        std::vector<int> out;
        for (const Event& e : of(Kind::tone)) out.push_back(e.value);
        return out;
    }

    vp::score::Snapshot score;
    vp::item::ScoreState items;
    gameover::Context context;
    std::unique_ptr<gameover::Scene> scene;
    // Each entry pairs the value of call at emission time with the event.
    std::vector<std::pair<int, Event>> events;
    std::vector<std::array<std::uint8_t, 8>> persisted;
    int call = 0;
    Timeline* timeline = nullptr;
};

bool letter_at(const Event& e, int x) {
    // The moving letter is a text-free write of letter_glyph on row 12. Its column is what changes
    // from one refresh to the next.
    return e.kind == Kind::write && e.text.empty() && e.value == gameover::letter_glyph && e.x == x && e.y == 12;
}

// Plays a frame-driven Game Over up to the key wait after GAME OVER.
void to_key_wait(Game& game, std::uint16_t input = 0) {
    // Step 4 is the key wait, and the advance_until limit of 2000 bounds the run.
    game.advance_until([&] { return game.scene->step >= 4; }, input);
}

TEST(GameOver, FrameDrivenTimings) {
    Game game;
    game.start();
    to_key_wait(game);
    // Cover at call 33 and uncover at call 69 are 36 calls apart, the same gap the continue test
    // checks after the second cover.
    EXPECT_EQ(game.calls_of(Kind::cover), std::vector<int>{33});
    EXPECT_EQ(game.calls_of(Kind::uncover), std::vector<int>{69});
    EXPECT_EQ(game.first_call([](const Event& e) { return letter_at(e, 50); }), 69);
    EXPECT_EQ(game.first_call([](const Event& e) { return letter_at(e, 8); }), 90);
    const auto words = game.of(Kind::write);
    EXPECT_EQ(words.back(), (Event{Kind::write, 20, 12, 0, 225, "\xB0\xAA\xB6\xAE\xB8\xBF\xAE\xBB"}));
    EXPECT_EQ(game.first_call([](const Event& e) { return e.kind == Kind::words_complete; }), 96);
    EXPECT_EQ(game.call, 96);
    EXPECT_EQ(game.scene->step, 4);
    EXPECT_EQ(game.tones(), std::vector<int>{50});
    EXPECT_EQ(game.calls_of(Kind::tone), std::vector<int>{33});
    // The letter stands at 50, 48, ..., 8, 10, ..., 18: 27 refreshes, each erased before it moves.
    std::vector<int> columns;
    for (const Event& e : game.of(Kind::write)) {
        if (e.text.empty()) columns.push_back(e.x);
    }
    // Column 50 down to 8 in steps of 2 is 22 positions, indices 0 to 21. The way back adds 10,
    // 12, 14, 16 and 18, giving 27 in total.
    ASSERT_EQ(columns.size(), 27u);
    EXPECT_EQ(columns.front(), 50);
    EXPECT_EQ(columns[21], 8);
    EXPECT_EQ(columns.back(), 18);
    EXPECT_EQ(game.of(Kind::write_cells).size(), 27u);
    // Each letter refresh also blanks two cells at the old position, so there are as many
    // write_cells events as letter writes.
    EXPECT_EQ(game.of(Kind::write_cells).front(), (Event{Kind::write_cells, 50, 12, 0, 225, "  "}));
    // Patterns: levels 28..4 going down, 4..32 going up; 23 rows of 24 cells each.
    std::vector<int> glyphs;
    std::size_t cells = 0;
    for (const auto& [at, e] : game.events) {
        if (!is_cell(e)) continue;
        ++cells;
        if (e.x == 4 && e.y == 1) glyphs.push_back(e.value);
        EXPECT_TRUE(e.x >= 4 && e.x <= 50 && e.x % 2 == 0 && e.y >= 1 && e.y <= 23);
    }
    // The list holds 15 patterns: seven glyphs rising, then eight falling.
    EXPECT_EQ(glyphs, (std::vector<int>{57, 58, 59, 60, 61, 62, 63, 63, 62, 61, 60, 59, 58, 57, 56}));
    // 15 patterns × 23 rows × 24 cells, which is 8280 cell writes.
    EXPECT_EQ(cells, glyphs.size() * 23 * 24);
    // Every call that waits sent one wait event.
    EXPECT_EQ(game.of(Kind::wait).size(), 96u);
}

TEST(GameOver, GoldenTimedContinue) {
    Timeline timeline;
    Game game;
    game.timeline = &timeline;
    // The shot key is held from the start and released at 97; a press at 100 ends the key wait;
    // Return at 106 confirms YES.
    timeline.hold(0, 0x20).hold(97, 0).hold(100, 0x20).hold(102, 0).hold(106, 0x2000).hold(108, 0);
    // Passing 0x20 as the held word means the shot key down at the start must be released before a
    // press counts.
    game.start(0x20, &timeline.clock);
    const auto input = timeline.input();
    const auto spent = timeline.spent();
    timeline.run(
        [&](std::uint64_t budget) {
            const std::int32_t step = game.scene->step;
            // The call spends up to budget nanoseconds and returns what is left. Keys come from
            // the timeline's input and time spent goes through its spent callback.
            const std::uint64_t left = game.scene->advance_elapsed(budget, input, spent);
            if (game.scene->step != step) timeline.note("step " + std::to_string(game.scene->step));
            return left;
        },
        [&] { return game.scene->finished(); }, 400);
    ASSERT_EQ(game.scene->step, gameover::Scene::step_continued);
    EXPECT_EQ(game.score.score_digits[0], 1);
    // These are the refreshes of the first notes for kind numbers 3 and 6.
    EXPECT_EQ(timeline.first("k3"), 31);
    EXPECT_EQ(timeline.first("k6"), 94);
    // The time spent plus the time handed back equals the refreshes run times refresh_ns, so no
    // time is lost or counted twice.
    EXPECT_EQ(timeline.spent_ns + timeline.returned_ns, timeline.refresh * vesk::test::refresh_ns);
    const std::string message = vesk::test::compare_golden("main/golden/gameover_continue.txt", timeline.transcript());
    EXPECT_TRUE(message.empty()) << message;
}

TEST(GameOver, GoldenTimedQuitWithSampler) {
    Timeline timeline;
    // Stage 2 with one continue already used.
    Game game(2, 1);
    game.timeline = &timeline;
    // A press at 96 after GAME OVER; Up at 100 selects NO; Return at 104 confirms it.
    timeline.hold(96, 0x1000).hold(97, 0).hold(100, 0x0001).hold(101, 0).hold(104, 0x2000).hold(105, 0);
    game.start(0, &timeline.clock);
    const auto sampler = timeline.sampler();
    const auto spent = timeline.spent();
    timeline.run(
        [&](std::uint64_t budget) {
            const std::int32_t step = game.scene->step;
            // Same loop as above, but the scene samples keys through the sampler itself instead of
            // reading a prepared input word.
            const std::uint64_t left = game.scene->advance_elapsed_sampled(budget, sampler, spent);
            if (game.scene->step != step) timeline.note("step " + std::to_string(game.scene->step));
            return left;
        },
        [&] { return game.scene->finished(); }, 400);
    ASSERT_EQ(game.scene->step, gameover::Scene::step_quit);
    // Quitting never calls persist_score, and the continue digit stays at 1.
    EXPECT_TRUE(game.persisted.empty());
    EXPECT_EQ(game.score.score_digits[0], 1);
    std::vector<int> expected_tones = {50};
    // From 100 down in steps of 6: 100, 94 and so on to 4, which makes 17 tones, then a final 0.
    for (int t = 100; t > 0; t -= 6) expected_tones.push_back(t);
    expected_tones.push_back(0);
    EXPECT_EQ(game.tones(), expected_tones);
    EXPECT_EQ(game.scene->tone, 0);
    const std::string message = vesk::test::compare_golden("main/golden/gameover_quit.txt", timeline.transcript());
    EXPECT_TRUE(message.empty()) << message;
}

TEST(GameOver, NoContinueMenuOnTheExtraStage) {
    // Stage 6 skips the menu. The scene builds it already at outcome_quit.
    Game game(6, 0);
    game.start();
    to_key_wait(game);
    game.advance(0);
    game.advance(0x20);
    EXPECT_GE(game.scene->step, 7);
    ASSERT_NE(game.scene->menu, nullptr);
    EXPECT_EQ(game.scene->menu->outcome, gameover::Menu::outcome_quit);
    game.advance_until([&] { return game.scene->finished(); });
    EXPECT_EQ(game.scene->step, gameover::Scene::step_quit);
    // Nothing of the menu was drawn: no title, no CREDIT, no choices.
    for (const Event& e : game.of(Kind::write)) {
        // Only the row-12 words and letter were written.
        EXPECT_TRUE(e.y == 12) << describe(e);
    }
    EXPECT_TRUE(game.of(Kind::continue_chosen).empty());
    // The quit path reports score_route exactly once.
    EXPECT_EQ(game.of(Kind::score_route).size(), 1u);
}

TEST(GameOver, ThreeContinuesStopTheMenu) {
    // Three and seven used continues both end in quit with nothing drawn, and the continue digit
    // is left unchanged.
    for (const std::uint8_t used : {std::uint8_t{3}, std::uint8_t{7}}) {
        Game game(1, used);
        game.start();
        to_key_wait(game);
        game.advance(0);
        game.advance(0x2000);
        ASSERT_NE(game.scene->menu, nullptr);
        EXPECT_EQ(game.scene->menu->outcome, gameover::Menu::outcome_quit);
        game.advance_until([&] { return game.scene->finished(); });
        EXPECT_EQ(game.scene->step, gameover::Scene::step_quit) << int{used};
        for (const Event& e : game.of(Kind::write)) EXPECT_EQ(e.y, 12) << describe(e);
        EXPECT_EQ(game.score.score_digits[0], used);
    }
    // Two used: the menu shows one left.
    Game game(1, 2);
    game.start();
    to_key_wait(game);
    game.advance(0);
    game.advance(0x2000);
    const std::vector<Event> writes = game.of(Kind::write);
    // The menu's five writes are the last five writes. Attribute 133 marks the selected choice,
    // here the line at (24, 13); UpThenReturnQuitsThroughTheToneFade shows it moving to (25, 15).
    const std::vector<Event> menu(writes.end() - 5, writes.end());
    const std::vector<Event> expected = {
        {Kind::write, 19, 10, 0, 225, "\xAC\xB8\xB7\xBD\xB2\xB7\xBE\xAE\x08"},
        {Kind::write, 24, 13, 0, 133, "\xC2\xAE\xBC"},
        {Kind::write, 25, 15, 0, 225, "\xB7\xB8"},
        {Kind::write, 19, 22, 0, 129, "\xAC\xBB\xAE\xAD\xB2\xBD"},
        {Kind::write, 33, 22, 0xA1, 129, ""},
    };
    EXPECT_EQ(menu, expected);
    EXPECT_EQ(game.scene->step, 6);
}

TEST(GameOver, SixthStageGoesStraightToTheEnding) {
    Game game(5);
    game.start(0x20);
    // The constructor emits only the ending event and goes straight to step_ending.
    ASSERT_EQ(game.events.size(), 1u);
    EXPECT_EQ(game.events[0].second, (Event{Kind::ending, 0, 0, 0, 0, {}}));
    EXPECT_EQ(game.scene->step, gameover::Scene::step_ending);
    EXPECT_TRUE(game.scene->finished());
    game.advance(0x20);
    EXPECT_EQ(game.events.size(), 1u);
    // A finished scene ignores advance: no events are added and frames stays 0.
    EXPECT_EQ(game.scene->frames, 0u);
    // With a clock the finished scene returns the whole budget.
    vp::vsync::RasterClock clock = vesk::test::front_end_clock();
    Game timed(5);
    timed.start(0, &clock);
    // A finished timed scene hands back the whole 5000 ns budget without moving the clock.
    EXPECT_EQ(timed.scene->advance_elapsed(5000, [] { return static_cast<unsigned short>(0); }, {}), 5000u);
    EXPECT_EQ(clock.now_ns, 0u);
    timed.advance(0);  // frame-driven calls on a finished timed scene are harmless
}

TEST(GameOver, ContinueResetsScoreLivesBombsAndPower) {
    Game game(2, 1);
    game.start();
    to_key_wait(game);
    game.advance(0);
    game.advance(0x20);  // ends the key wait; the menu ignores this key
    EXPECT_EQ(game.scene->step, 6);
    game.advance(0x20);
    // After the confirming key, the menu ignores its first sense, and since each advance ORs in
    // the previous frame's word, one key-free frame is not enough.
    game.advance(0);     // the menu senses the OR of two frames: two key-free frames are needed
    game.advance(0);
    EXPECT_TRUE(game.persisted.empty());
    const std::size_t before = game.events.size();
    game.advance(0x20);  // shot confirms YES
    ASSERT_EQ(game.persisted.size(), 1u);
    // The persisted copy is taken before the reset: continue digit 1 and the old score.
    EXPECT_EQ(game.persisted[0], (std::array<std::uint8_t, 8>{1, 5, 4, 3, 2, 1, 0, 0}));
    std::vector<Kind> kinds;
    for (std::size_t i = before; i < game.events.size(); ++i) kinds.push_back(game.events[i].second.kind);
    ASSERT_GE(kinds.size(), 5u);
    // Order matters: continue_chosen comes first, then power, lives, bombs and score.
    EXPECT_EQ(std::vector<Kind>(kinds.begin(), kinds.begin() + 5),
              (std::vector<Kind>{Kind::continue_chosen, Kind::power_changed, Kind::lives_changed, Kind::bombs_changed,
                                 Kind::score_changed}));
    // The continue digit goes from 1 to 2 and every score digit is cleared.
    EXPECT_EQ(game.score.score_digits, (std::array<std::uint8_t, 8>{2, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(game.score.score_delta, 0u);
    EXPECT_EQ(game.score.score_delta_frame, 0u);
    EXPECT_EQ(game.score.hiscore_reached, 0);
    EXPECT_EQ(game.score.render_flag, 0);
    EXPECT_EQ(game.score.extends, 0);
    EXPECT_EQ(game.items.power, 1);
    EXPECT_EQ(game.items.overflow_index, 0);
    EXPECT_EQ(game.items.item_score, 0u);
    EXPECT_EQ(game.items.lives, 3);
    EXPECT_EQ(game.items.bombs, 2);
    game.advance_until([&] { return game.scene->finished(); });
    EXPECT_EQ(game.scene->step, gameover::Scene::step_continued);
    EXPECT_EQ(game.scene->continue_chosen, 1);
    // Second blackout, tone 100, the reopening and two uncovers.
    EXPECT_EQ(game.tones(), (std::vector<int>{50, 100}));
    EXPECT_EQ(game.of(Kind::cover).size(), 2u);
    // One uncover at the first reopening, one that comes with the letter, and two at once after
    // the second blackout.
    EXPECT_EQ(game.of(Kind::uncover).size(), 1u + 1u + 2u);
    const auto covers = game.calls_of(Kind::cover);
    const auto uncovers = game.calls_of(Kind::uncover);
    EXPECT_EQ(uncovers[2], uncovers[3]);
    EXPECT_EQ(uncovers[2] - covers[1], 36);
    // A continue emits neither score_route nor score_end; those belong to the quit path.
    EXPECT_TRUE(game.of(Kind::score_route).empty());
    EXPECT_TRUE(game.of(Kind::score_end).empty());
}

TEST(GameOver, ContinueWithoutPersistenceRefuses) {
    Game game(0, 0);
    game.context.persist_score = nullptr;
    game.start();
    to_key_wait(game);
    game.advance(0);
    game.advance(0x20);
    game.advance(0);
    game.advance(0);
    const vp::score::Snapshot score = game.score;
    const vp::item::ScoreState items = game.items;
    // The refusal is thrown after continue_chosen is emitted but before score or items change, as
    // the equality checks below show.
    EXPECT_EQ(message_of([&] { game.advance(0x2000); }), "Continue requires score persistence consumer");
    EXPECT_EQ(game.events.back().second.kind, Kind::continue_chosen);
    EXPECT_EQ(game.score, score);
    EXPECT_EQ(game.items, items);
}

TEST(GameOver, KeysOfTheKeyWaitAndTheMenu) {
    // The key held when the Game Over began must be released before a press counts.
    Game game;
    game.start(0x20);
    to_key_wait(game, 0x20);
    // Holding the key for 30 more frames keeps the scene in the key wait.
    game.advance_until([&] { return false; }, 0x20, 30);
    EXPECT_EQ(game.scene->step, 4);
    game.advance(0);  // the previous frame still had the key
    EXPECT_EQ(game.scene->step, 4);
    // The second free frame is the first whose previous frame was also free, so only now does the
    // wait end.
    game.advance(0);
    EXPECT_EQ(game.scene->step, 5);
    game.advance(0x1000);  // Esc ends the wait; the menu does not take it
    ASSERT_EQ(game.scene->step, 6);
    // Esc is still held while the menu starts, so outcome stays 0 until the key has been off.
    EXPECT_EQ(game.scene->menu->outcome, 0);
    game.advance_until([&] { return false; }, 0x1000, 5);
    EXPECT_EQ(game.scene->menu->outcome, 0);
    game.advance(0);
    game.advance(0);
    // Esc quits even with YES selected.
    EXPECT_EQ(game.scene->menu->selection, 0);
    game.advance(0x1000);
    EXPECT_EQ(game.scene->menu->outcome, gameover::Menu::outcome_quit);
    // Esc forces the selection to NO (1) while quitting, and the scene moves on to step 7.
    EXPECT_EQ(game.scene->menu->selection, 1);
    EXPECT_EQ(game.scene->step, 7);
}

TEST(GameOver, UpThenReturnQuitsThroughTheToneFade) {
    Game game(3, 0);
    game.start();
    to_key_wait(game);
    game.advance(0);
    game.advance(0x20);
    game.advance(0);
    game.advance(0);
    // Up moves the highlight: the attribute-133 choice goes from (24, 13) to (25, 15).
    game.advance(0x0001);
    const auto choices = game.of(Kind::write);
    EXPECT_EQ(choices[choices.size() - 2], (Event{Kind::write, 24, 13, 0, 225, "\xC2\xAE\xBC"}));
    EXPECT_EQ(choices.back(), (Event{Kind::write, 25, 15, 0, 133, "\xB7\xB8"}));
    game.advance(0);
    game.advance(0);
    game.advance(0x2000);
    EXPECT_EQ(game.scene->menu->outcome, gameover::Menu::outcome_quit);
    game.advance_until([&] { return game.scene->finished(); });
    EXPECT_EQ(game.scene->step, gameover::Scene::step_quit);
    // 16, 12 and 13 right after the second cover; then the tones every 4 frames; then 14.
    const int cover = game.calls_of(Kind::cover).back();
    // score_end comes on the same call as the second cover.
    EXPECT_EQ(game.calls_of(Kind::score_end), std::vector<int>{cover});
    EXPECT_EQ(game.of(Kind::music_fade), (std::vector<Event>{{Kind::music_fade, 0, 0, 4, 0, {}}}));
    EXPECT_EQ(game.of(Kind::music_second), (std::vector<Event>{{Kind::music_second, 0, 0, 4, 0, {}}}));
    std::vector<int> expected = {50};
    for (int t = 100; t >= 4; t -= 6) expected.push_back(t);
    expected.push_back(0);
    EXPECT_EQ(game.tones(), expected);
    const auto tone_calls = game.calls_of(Kind::tone);
    EXPECT_EQ(tone_calls[1], cover + 1);
    // After the first fading tone, each later tone comes exactly 4 calls after the one before.
    for (std::size_t i = 2; i < tone_calls.size(); ++i) EXPECT_EQ(tone_calls[i] - tone_calls[i - 1], 4);
    // score_route comes with the last tone, the 0.
    EXPECT_EQ(game.calls_of(Kind::score_route), std::vector<int>{tone_calls.back()});
    EXPECT_TRUE(game.persisted.empty());
}

TEST(GameOver, Refusals) {
    vp::vsync::RasterClock clock = vesk::test::front_end_clock();
    Game timed;
    timed.start(0, &clock);
    // A scene given a clock refuses frame-driven advance. The same refusal is checked as
    // std::logic_error below.
    EXPECT_EQ(message_of([&] { timed.scene->advance(0); }), "timed Game Over requires elapsed admission");
    // An elapsed call needs a key source, so an empty function is refused.
    EXPECT_EQ(message_of([&] { timed.scene->advance_elapsed(100, {}, {}); }),
              "elapsed Game Over requires clock and keys");
    EXPECT_EQ(message_of([&] { timed.scene->advance_elapsed_sampled(100, {}, {}); }),
              "elapsed Game Over requires clock and keys");
    EXPECT_THROW(timed.scene->advance(0), std::logic_error);

    Game framed;
    framed.start();
    // A scene started without a clock refuses elapsed admission even when a key source is given.
    EXPECT_EQ(message_of([&] { framed.scene->advance_elapsed(100, [] { return static_cast<unsigned short>(0); }, {}); }),
              "elapsed Game Over requires clock and keys");

    // A time-driven Game Over needs the VSYNC interrupt for its one-refresh waits.
    vp::vsync::RasterClock no_irq = vesk::test::front_end_clock(false);
    Game unowned;
    unowned.start(0, &no_irq);
    EXPECT_EQ(message_of([&] {
                  unowned.scene->advance_elapsed(vesk::test::refresh_ns, [] { return static_cast<unsigned short>(0); },
                                                 {});
              }),
              "VSYNC wait has no IRQ owner");

    // A budget of 0 spends nothing and returns 0 while a wait is pending.
    EXPECT_EQ(timed.scene->advance_elapsed(0, [] { return static_cast<unsigned short>(0); }, {}), 0u);
    // With a zero budget the pending wait does not advance the clock.
    EXPECT_EQ(clock.now_ns, 0u);
}

TEST(GameOver, MenuSensing) {
    struct Case {
        const char* name;
        // The menu below is built with 0 as its carried word, and its first sense is always
        // ignored.
        std::vector<std::uint16_t> inputs;  // sensed in order after the ignored first one
        std::int32_t outcome;
        std::int32_t selection;
    };
    const std::vector<Case> cases = {
        {"the first sense is ignored", {0x2000}, 0, 0},
        {"return on YES", {0, 0x2000}, 1, 0},
        {"shot on YES", {0, 0x0020}, 1, 0},
        {"down then return", {0, 0x0002, 0, 0x2000}, 2, 1},
        {"down and up toggle back", {0, 0x0002, 0, 0x0001, 0, 0x2000}, 1, 0},
        {"up and return together", {0, 0x2001}, 2, 1},
        {"escape on YES", {0, 0x1000}, 2, 1},
        {"held key does not repeat", {0, 0x0002, 0x0002, 0x0003}, 0, 1},
        {"bomb, left and right do nothing", {0, 0x0010, 0, 0x0004, 0, 0x0008}, 0, 0},
    };
    for (const Case& c : cases) {
        Game game;
        gameover::Menu menu(game.context, std::uint16_t{0});
        for (const std::uint16_t input : c.inputs) menu.sense(input);
        EXPECT_EQ(menu.outcome, c.outcome) << c.name;
        EXPECT_EQ(menu.selection, c.selection) << c.name;
    }
    // advance ORs the carried word in, so a key must be off for a whole frame.
    Game game;
    gameover::Menu menu(game.context, std::uint16_t{0x2000});
    menu.advance(0);       // senses the carried 0x2000: the first sense is ignored
    menu.advance(0);       // senses 0, ignored after a sense with a key
    EXPECT_EQ(menu.outcome, 0);
    menu.advance(0x2000);  // the previous sense saw nothing: confirm
    EXPECT_EQ(menu.outcome, 1);
    // count records two presses, one from each of the two advances.
    EXPECT_EQ(menu.count, 2u);
    // The samplers take the held word themselves; the sampler reads fresh (0) and then OR-ing (1).
    std::string operations;
    const gameover::Sampler sampler = [&](vp::pc98_input::Operation op) {
        // Operation 0 is logged as R, a fresh read. Any other operation is logged as S.
        operations.push_back(op == 0 ? 'R' : 'S');
        return vp::pc98_input::Snapshot{0, 0};
    };
    gameover::Menu sampled(game.context, sampler);
    sampled.advance_sampled(sampler);
    // Across the constructor and one advance_sampled, the sampler was called three times: fresh,
    // OR-ing, fresh.
    EXPECT_EQ(operations, "RSR");
    Game extra(6);
    gameover::Menu skipped(extra.context, sampler);
    // A stage-6 menu calls the sampler no further times and starts at outcome_quit.
    EXPECT_EQ(operations, "RSR");
    EXPECT_EQ(skipped.outcome, gameover::Menu::outcome_quit);
}

TEST(GameOver, CellFades) {
    std::vector<Event> events;
    const gameover::Sink sink = [&](const Event& e) { events.push_back(e); };
    std::uint8_t level = 1;
    // fade_out steps the level down and emits nothing until it is called at level 0. That call
    // returns true and emits cover.
    EXPECT_FALSE(gameover::fade_out(level, sink));
    EXPECT_EQ(level, 0);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(gameover::fade_out(level, sink));
    EXPECT_EQ(events, (std::vector<Event>{{Kind::cover, 0, 0, 0, 0, {}}}));
    events.clear();
    level = 35;
    // fade_in climbs to 36. The call made at 36 returns true and emits uncover.
    EXPECT_FALSE(gameover::fade_in(level, sink));
    EXPECT_EQ(level, 36);
    EXPECT_TRUE(gameover::fade_in(level, sink));
    EXPECT_EQ(events.back(), (Event{Kind::uncover, 0, 0, 0, 0, {}}));
    events.clear();
    gameover::fade_pattern(8, sink);
    ASSERT_EQ(events.size(), 23u * 24u);
    // Level 8 writes glyph 62 with attribute 1 over the even columns 4 to 50 and rows 1 to 23.
    EXPECT_EQ(events.front(), (Event{Kind::write, 4, 1, 62, 1, {}}));
    EXPECT_EQ(events.back(), (Event{Kind::write, 50, 23, 62, 1, {}}));
    events.clear();
    gameover::fade_pattern(6, sink);
    gameover::fade_pattern(0, sink);
    // Levels 6 and 0 produce no pattern.
    EXPECT_TRUE(events.empty());
    gameover::fade_pattern(32, {});  // an empty sink is allowed
}

}  // namespace
