/*
 * Tests the setup scene, a refresh-by-refresh state machine that asks for the BGM choice and then
 * the SE choice, emitting draw and option events to a sink. A `Recorder` keeps every event so
 * tests can check kinds, frames and arguments in order. Each `advance` call is one refresh and
 * takes two key words; `step` passes the same word for both. Tests check the phases (running,
 * press, controls, release, done), the timing of the fade and window animations, how keys move the
 * cursor, and how a held key must be released before the next answer.
 */
#include "op/setup_scene.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/expect_throw.hpp"

namespace vesk::portable::op_setup {
namespace {

using Phase = Scene::Phase;
using vesk::test::expect_throw_message;

// Keeps every emitted event in order. `of` returns the events of one kind, keeping that order.
struct Recorder {
    std::vector<Event> events;
    Sink sink() {
        return [this](const Event& e) { events.push_back(e); };
    }
    std::vector<Event> of(Kind kind) const {
        std::vector<Event> found;
        for (const Event& e : events)
            if (e.kind == kind) found.push_back(e);
        return found;
    }
};

// Both words get the same value, so a key counts as held in both of them.
void step(Scene& scene, std::uint16_t input = 0) { scene.advance(input, input); }

// Advances with no key until the scene waits for a key press.
void until_press(Scene& scene) {
    // The cap of 200 refreshes makes a scene that never waits fail instead of hanging.
    for (int i = 0; i < 200 && scene.phase != Phase::press; ++i) step(scene);
    ASSERT_EQ(scene.phase, Phase::press);
}

// Presses `keys` for one refresh and lets the scene handle them in the next.
void press(Scene& scene, std::uint16_t keys) {
    until_press(scene);
    step(scene, keys);
    ASSERT_EQ(scene.phase, Phase::controls);
    step(scene);
}

std::string text_of(const Event& e) { return std::string(e.payload.begin(), e.payload.end()); }

TEST(SetupScene, KindNamesAndTexts) {
    const char* names[] = {"tone",  "super_load", "access", "load",   "palette",   "picture",
                           "free",  "copy",       "vsync",  "sprite", "rectangle", "text",
                           "reset", "delay",      "sense",  "option", "super_free"};
    // Names are checked in `Kind` value order, from 0 to `kind_count` - 1.
    for (std::uint32_t k = 0; k < kind_count; ++k) EXPECT_EQ(kind_name(static_cast<Kind>(k)), names[k]);

    const Texts& t = texts();
    // Checks the bytes as Shift JIS. A lead byte of 0x81–0x9F or 0xE0 and above needs a following
    // trail byte of 0x40–0xFC other than 0x7F. NUL bytes are rejected anywhere.
    const auto well_formed = [](std::string_view s) {
        for (std::size_t i = 0; i < s.size(); ++i) {
            const auto b = static_cast<std::uint8_t>(s[i]);
            if (b == 0) return false;
            if ((b >= 0x81 && b <= 0x9F) || b >= 0xE0) {
                if (++i == s.size()) return false;
                const auto trail = static_cast<std::uint8_t>(s[i]);
                if (trail < 0x40 || trail == 0x7F || trail > 0xFC) return false;
            }
        }
        return true;
    };
    for (std::size_t q = 0; q < 2; ++q) {
        EXPECT_EQ(t.prompts[q].size(), 42u);
        EXPECT_TRUE(well_formed(t.prompts[q]));
        EXPECT_EQ(t.prompts[q].substr(40), "\x81\x9A");  // ends with a full-width star
        for (const std::string_view label : t.labels[q]) {
            EXPECT_EQ(label.size(), 16u);
            EXPECT_TRUE(well_formed(label));
        }
        for (const std::string_view line : t.explanations[q]) {
            EXPECT_EQ(line.size(), 46u);
            EXPECT_TRUE(well_formed(line));
        }
    }
    // Five full-width blanks before the BGM request, four before the SE one.
    EXPECT_EQ(t.prompts[0].substr(0, 12), "\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x8E\x67");
    EXPECT_EQ(t.prompts[1].substr(0, 10), "\x81\x40\x81\x40\x81\x40\x81\x40\x8C\xF8");
    EXPECT_EQ(t.labels[0][2], "\x83\x58\x83\x65\x83\x8C\x83\x49\x82\x65\x82\x6C\x89\xB9\x8C\xB9");  // ステレオＦＭ音源
    EXPECT_EQ(t.labels[1][0], "\x81\x40\x20\x8C\xF8\x89\xCA\x89\xB9\x96\xB3\x82\xB5\x20\x81\x40");  // 　 効果音無し 　
    std::string blank;
    for (int i = 0; i < 23; ++i) blank += "\x81\x40";
    EXPECT_EQ(t.explanations[0][7], blank);
    EXPECT_EQ(t.explanations[0][8], t.explanations[1][8]);  // the same Option note
}

TEST(SetupScene, ConstructionDrawsTheBackgroundAndArmsTheFade) {
    Recorder rec;
    // The third argument is the text effect that later appears in every text event's `d`.
    const Scene scene(rec.sink(), 2);
    std::vector<std::string> seen;
    for (const Event& e : rec.events) {
        EXPECT_EQ(e.frame, 0);
        // Each entry is the kind's name followed by the payload text, or by argument `a` when
        // there is no payload.
        seen.push_back(std::string(kind_name(e.kind)) + (e.payload.empty() ? std::to_string(e.a) : text_of(e)));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"tone0", "super_loadmswin.bft", "access1", "loadms.pi", "palette0",
                                              "picture0", "free0", "copy0", "vsync0"}));
    EXPECT_EQ(scene.phase, Phase::running);
    // After construction the scene waits one refresh before the fade starts. The cursor and the
    // BGM choice both default to 2, and the SE choice defaults to 1.
    EXPECT_EQ(scene.pending_wait, 1);
    EXPECT_EQ(scene.cursor, 2u);
    EXPECT_EQ(scene.bgm, 2u);
    EXPECT_EQ(scene.se, 1u);

    Recorder none;
    // Effect 8 throws before anything is emitted, so the sink receives nothing.
    expect_throw_message<std::invalid_argument>([&] { Scene bad(none.sink(), 8); }, "setup text effect");
    EXPECT_TRUE(none.events.empty());
}

TEST(SetupScene, FadeInThenTheBgmQuestionUntilRefresh38) {
    Recorder rec;
    Scene scene(rec.sink(), 5);
    std::vector<int> tones;
    int entered = -1;
    for (int refresh = 1; refresh <= 40; ++refresh) {
        step(scene);
        // Refresh n gives tone 6 * (n - 1) for refreshes 1 to 17, that is 0 up to 96, and refresh
        // 18 jumps to 100.
        if (refresh <= 18) tones.push_back(scene.tone);
        if (entered < 0 && scene.phase != Phase::running) entered = refresh;
    }
    std::vector<int> expected;
    for (int i = 0; i < 17; ++i) expected.push_back(6 * i);
    expected.push_back(100);
    EXPECT_EQ(tones, expected);
    EXPECT_EQ(entered, 38);

    // The prompt window at (96, 80), then the choice window growing half a cel a refresh.
    const auto rects = rec.of(Kind::rectangle);
    // There is one prompt rectangle, 4 rectangles at `c` = 160 on refreshes 18 to 21, and 16 at x
    // 192 with `c` = 400 on refreshes 22 to 37. In both runs `b` rises by 8 each refresh, starting
    // at 144.
    ASSERT_EQ(rects.size(), 1u + 4 + 16);
    EXPECT_EQ(rects[0].frame, 18);
    EXPECT_EQ((std::vector<int>{rects[0].a, rects[0].b, rects[0].c, rects[0].d}), (std::vector<int>{96, 80, 448, 32}));
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(rects[i].frame, 17 + i);
        EXPECT_EQ(rects[i].b, 128 + 8 * i + 8);
        EXPECT_EQ(rects[i].c, 160);
    }
    for (int i = 1; i <= 16; ++i) {
        EXPECT_EQ(rects[4 + i].frame, 21 + i);
        EXPECT_EQ(rects[4 + i].a, 192);
        EXPECT_EQ(rects[4 + i].b, 128 + 8 * i + 8);
        EXPECT_EQ(rects[4 + i].c, 400);
    }
    // The prompt line's cels, column by column, and the choice window's top edge.
    std::vector<int> cels;
    for (const Event& e : rec.of(Kind::sprite))
        if (e.frame == 18 && e.b < 128) cels.push_back(e.c);
    ASSERT_EQ(cels.size(), 56u);
    EXPECT_EQ((std::vector<int>(cels.begin(), cels.begin() + 4)), (std::vector<int>{5, 6, 1, 3}));
    EXPECT_EQ((std::vector<int>(cels.end() - 2, cels.end())), (std::vector<int>{8, 7}));

    // The texts: the prompt, the labels (the default highlighted), the nine explanation lines,
    // all with the scene's effect.
    const auto texts_drawn = rec.of(Kind::text);
    // The texts are the prompt, three labels and nine explanation lines.
    ASSERT_EQ(texts_drawn.size(), 1u + 3 + 9);
    EXPECT_EQ(text_of(texts_drawn[0]), texts().prompts[0]);
    EXPECT_EQ((std::vector<int>{texts_drawn[0].a, texts_drawn[0].b, texts_drawn[0].c}),
              (std::vector<int>{112, 88, 15}));
    // Label v is drawn at y 168 - 16 * v, so the default cursor 2 is the top one and is the only
    // label drawn in colour 15.
    const int label_y[] = {168, 152, 136};  // no music at the bottom, stereo FM at the top
    for (int v = 0; v < 3; ++v) {
        EXPECT_EQ(texts_drawn[1 + v].a, 48);
        EXPECT_EQ(texts_drawn[1 + v].b, label_y[v]);
        EXPECT_EQ(texts_drawn[1 + v].c, v == 2 ? 15 : 0);
        EXPECT_EQ(text_of(texts_drawn[1 + v]), texts().labels[0][v]);
    }
    for (int i = 0; i < 9; ++i) {
        // The explanation lines are 16 pixels apart from y 136 and are all drawn on refresh 38,
        // the refresh the scene starts waiting.
        EXPECT_EQ(texts_drawn[4 + i].b, 136 + 16 * i);
        EXPECT_EQ(texts_drawn[4 + i].frame, 38);
        EXPECT_EQ(text_of(texts_drawn[4 + i]), texts().explanations[0][i]);
    }
    // Every text uses the effect of 5 given to the constructor.
    for (const Event& e : texts_drawn) EXPECT_EQ(e.d, 5);
}

TEST(SetupScene, ConfirmingRollsTheWindowsUpIn17And5Refreshes) {
    Recorder rec;
    Scene scene(rec.sink(), 2);
    until_press(scene);
    // 0x0020 confirms the choice.
    step(scene, 0x0020);
    const std::size_t from = rec.events.size();
    // The first closing rectangle comes on the refresh after the one that held the key.
    const int confirm = scene.frame + 1;
    step(scene);
    for (int i = 0; i < 23; ++i) step(scene);
    std::vector<Event> rects;
    for (std::size_t i = from; i < rec.events.size(); ++i)
        if (rec.events[i].kind == Kind::rectangle) rects.push_back(rec.events[i]);
    ASSERT_GE(rects.size(), 22u);
    for (int i = 0; i < 17; ++i) {
        EXPECT_EQ(rects[i].frame, confirm + i);
        EXPECT_EQ(rects[i].a, 192);
        // The explanation window closes first, with `b` falling by 8 from 280 over 17 refreshes.
        EXPECT_EQ(rects[i].b, 128 + 16 * 9 - 8 * i + 8);
    }
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(rects[17 + i].frame, confirm + 17 + i);
        EXPECT_EQ(rects[17 + i].a, 32);
        // Then the choice window at x 32 closes over 5 refreshes, with `b` falling from 184.
        EXPECT_EQ(rects[17 + i].b, 128 + 16 * 3 - 8 * i + 8);
    }
    const auto options = rec.of(Kind::option);
    ASSERT_EQ(options.size(), 1u);
    // The option event for question 0 carries choice 2 and comes right after the last rectangle.
    // One refresh later the copy event moves the scene on to the SE question, with the cursor on
    // that question's default of 1.
    EXPECT_EQ(options[0].frame, confirm + 22);
    EXPECT_EQ(options[0].a, 0);
    EXPECT_EQ(options[0].b, 2);
    EXPECT_EQ(rec.of(Kind::copy).back().frame, confirm + 23);
    EXPECT_EQ(scene.submenu, 1u);
    EXPECT_EQ(scene.cursor, 1u);
}

TEST(SetupScene, DefaultsAndMoves) {
    struct Case {
        const char* label;
        std::vector<std::uint16_t> bgm_keys, se_keys;
        std::uint32_t bgm, se;
    };
    // On the BGM question, down moves the cursor from 2 to 1 and up wraps it from 2 to 0. On the
    // SE question, down moves 1 to 2 and up moves 1 to 0.
    const Case cases[] = {
        {"defaults", {}, {}, 2, 1},
        {"up on BGM wraps to no music", {key_up}, {}, 0, 1},
        {"down on BGM: standard FM", {key_down}, {}, 1, 1},
        {"down on SE: beep", {}, {key_down}, 2, 2},
        {"up on SE wraps to none", {}, {key_up}, 2, 0},
        {"up and down in one word stay", {key_up | key_down}, {key_up | key_down}, 2, 1},
        {"two downs on BGM wrap to stereo", {key_down, key_down, key_down}, {}, 2, 1},
        {"other keys are ignored", {0x0004, 0x0008, 0x0010}, {0x1000}, 2, 1},
    };
    for (const Case& c : cases) {
        Recorder rec;
        Scene scene(rec.sink(), 2);
        for (const std::uint16_t keys : c.bgm_keys) press(scene, keys);
        // 0x2000 confirms the BGM answer here, and 0x0020 confirms the SE answer below.
        press(scene, 0x2000);
        for (const std::uint16_t keys : c.se_keys) press(scene, keys);
        press(scene, 0x0020);
        // The cap of 100 refreshes leaves room for the closing animation, and the check after the
        // loop reports a scene that never finishes.
        for (int i = 0; i < 100 && scene.phase != Phase::done; ++i) step(scene);
        EXPECT_EQ(scene.phase, Phase::done) << c.label;
        EXPECT_EQ(scene.bgm, c.bgm) << c.label;
        EXPECT_EQ(scene.se, c.se) << c.label;
        const auto options = rec.of(Kind::option);
        ASSERT_EQ(options.size(), 2u) << c.label;
        // The second option event names question 1 and the SE choice. The run ends with
        // `super_free` and the tone back at 0.
        EXPECT_EQ(options[1].a, 1);
        EXPECT_EQ(options[1].b, static_cast<int>(c.se));
        EXPECT_EQ(rec.events.back().kind, Kind::super_free) << c.label;
        EXPECT_EQ(scene.tone, 0) << c.label;
    }
}

TEST(SetupScene, UpAndDownInOneWordAreTwoMoves) {
    Recorder rec;
    Scene scene(rec.sink(), 2);
    until_press(scene);
    // One word carrying both keys is handled on the next refresh, and each move redraws the old
    // label in colour 0 and the new label in colour 15.
    step(scene, key_up | key_down);
    const std::size_t from = rec.events.size();
    step(scene);
    std::vector<std::string> moves;
    for (std::size_t i = from; i < rec.events.size(); ++i)
        if (rec.events[i].kind == Kind::text)
            moves.push_back(std::to_string(rec.events[i].b) + "/" + std::to_string(rec.events[i].c));
    // +1 (stereo to none) then +2 (none back to stereo).
    EXPECT_EQ(moves, (std::vector<std::string>{"136/0", "168/15", "168/0", "136/15"}));
    EXPECT_EQ(scene.cursor, 2u);
    // The two moves cancel out, and with the key still held in the previous word the scene waits
    // in `release`.
    EXPECT_EQ(scene.phase, Phase::release);
}

TEST(SetupScene, AKeyHeldFromTheBgmConfirmationDoesNotAnswerTheSeQuestion) {
    Recorder rec;
    Scene scene(rec.sink(), 2);
    until_press(scene);
    // Holding confirm answers the BGM question and rolls on to the SE one, but it never gets past
    // `release` there, so only one option event exists.
    for (int i = 0; i < 300; ++i) step(scene, 0x2000);
    EXPECT_EQ(scene.submenu, 1u);
    EXPECT_EQ(scene.phase, Phase::release);
    EXPECT_EQ(rec.of(Kind::option).size(), 1u);
    // One refresh without keys is not enough: the previous refresh's word still counts.
    step(scene);
    EXPECT_EQ(scene.phase, Phase::release);
    step(scene);
    EXPECT_EQ(scene.phase, Phase::press);
    // A fresh confirm after the release starts closing the SE windows; the option event only comes
    // after they close.
    step(scene, 0x0020);
    step(scene);
    EXPECT_EQ(rec.of(Kind::option).size(), 1u);
    EXPECT_EQ(scene.phase, Phase::running);  // rolling the SE windows up
}

TEST(SetupScene, ReleaseNeedsARefreshPairWithoutKeys) {
    Recorder rec;
    Scene scene(rec.sink(), 2);
    // The key is held from construction, so when the question is shown on refresh 38 the scene
    // goes straight to `release`.
    for (int i = 0; i < 38; ++i) step(scene, 0x0001);  // held since before the question
    EXPECT_EQ(scene.phase, Phase::release);
    step(scene, 0x0001);
    EXPECT_EQ(scene.phase, Phase::release);
    step(scene);  // the reset word of the refresh before still held the key
    EXPECT_EQ(scene.phase, Phase::release);
    step(scene);
    EXPECT_EQ(scene.phase, Phase::press);
    EXPECT_EQ(scene.cursor, 2u);
    const auto senses = rec.of(Kind::sense);
    // The last `sense` event has `a` = 0.
    EXPECT_EQ(senses.back().a, 0);
}

TEST(SetupScene, WithoutASinkItRunsTheSame) {
    Recorder rec;
    Scene with(rec.sink(), 2);
    // An empty sink only drops the events and must leave every state field evolving identically.
    Scene without({}, 2);
    const std::uint16_t script[] = {0, 0x0001, 0, 0, 0x0020, 0, 0x0002, 0x0002, 0, 0x2000};
    for (int i = 0; i < 400; ++i) {
        // The input word changes every 25 refreshes and cycles through the 10 entries. That is
        // enough to move, confirm both questions and reach `done` within 400 refreshes.
        const std::uint16_t input = script[(i / 25) % 10];
        step(with, input);
        step(without, input);
        ASSERT_EQ(with.phase, without.phase) << i;
        ASSERT_EQ(with.frame, without.frame) << i;
        ASSERT_EQ(with.cursor, without.cursor) << i;
        ASSERT_EQ(with.tone, without.tone) << i;
        ASSERT_EQ(with.bgm, without.bgm) << i;
        ASSERT_EQ(with.se, without.se) << i;
    }
    EXPECT_EQ(without.phase, Phase::done);
}

TEST(SetupScene, DoneIgnoresAdvanceAndAMissingWaitFails) {
    Recorder rec;
    Scene scene(rec.sink(), 2);
    press(scene, 0x20);
    press(scene, 0x20);
    for (int i = 0; i < 100 && scene.phase != Phase::done; ++i) step(scene);
    ASSERT_EQ(scene.phase, Phase::done);
    const auto count = rec.events.size();
    const auto frame = scene.frame;
    // Once `done`, `advance` emits nothing and does not advance the frame.
    step(scene, 0x20);
    EXPECT_EQ(rec.events.size(), count);
    EXPECT_EQ(scene.frame, frame);

    Scene waiting(rec.sink(), 2);
    waiting.pending_wait = 0;
    // The frame is already 1 when the missing wait throws, so the frame counter is advanced before
    // the wait is checked.
    expect_throw_message<std::logic_error>([&] { step(waiting); }, "setup has no refresh wait");
    EXPECT_EQ(waiting.frame, 1);
}

}  // namespace
}  // namespace vesk::portable::op_setup
