#include "main/dialog_script.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/dialog_writer.hpp"
#include "support/text_dump.hpp"
#include "support/timeline_harness.hpp"
#include "support/expect_throw.hpp"

namespace {

namespace vp = vesk::portable;
namespace dialog = vp::dialog;
using dialog::Event;
using dialog::Script;
using vesk::test::DialogWriter;
using vesk::test::sample_text;
using vesk::test::sample_words;

const char* kind_name(std::int32_t kind) {
    static const char* const names[] = {"box",   "text",  "gaiji",      "portrait-clear", "portrait",
                                        "sprite", "clean", "load",       "release",        "delay",
                                        "key",   "tone",  "fade",       "music-load",     "music",
                                        "sound", "shake", "stop"};
    return kind >= 0 && kind <= 17 ? names[kind] : "?";
}

std::string describe(const Event& e) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, e.kind == dialog::event_text ? "%s %d %d 0x%04X %d" : "%s %d %d %d %d",
                  kind_name(e.kind), e.a, e.b, e.c, e.d);
    std::string out = buffer;
    if (!e.text.empty()) {
        out += " '" + e.text + "'";
    }
    return out;
}

using vesk::test::message_of;

// A script with its events and the frame each arrived in.
struct Player {
    explicit Player(const vp::Bytes& text) : script(text) { script.begin(); }

    void frame(std::uint16_t word) {
        script.advance(word, [&](const Event& e) { events.push_back({frames, e}); });
        frames += 1;
    }
    void frames_of(int count, std::uint16_t word = 0) {
        for (int i = 0; i < count; ++i) {
            frame(word);
        }
    }
    // Frames until the state is `state` (at most `limit`).
    int until(std::uint32_t state, std::uint16_t word = 0, int limit = 1000) {
        int n = 0;
        while (script.state != state && n < limit) {
            frame(word);
            ++n;
        }
        return n;
    }
    std::vector<Event> of_kind(std::int32_t kind) const {
        std::vector<Event> out;
        for (const auto& [at, e] : events) {
            if (e.kind == kind) out.push_back(e);
        }
        return out;
    }
    std::vector<int> frames_of_kind(std::int32_t kind) const {
        std::vector<int> out;
        for (const auto& [at, e] : events) {
            if (e.kind == kind) out.push_back(at);
        }
        return out;
    }

    Script script;
    int frames = 0;
    std::vector<std::pair<int, Event>> events;
};

vp::Bytes bytes_of(std::string_view text) { return vp::Bytes(text.begin(), text.end()); }

// The synthetic game's boxes read as English words: full-width letters and spaces, whole words,
// exactly the asked number of two-byte characters.
TEST(DialogScript, SampleWordsAreWholeFullWidthWords) {
    const auto ascii = [](const std::string& sjis) {
        std::string out;
        for (std::size_t i = 0; i + 1 < sjis.size(); i += 2) {
            const auto lead = static_cast<std::uint8_t>(sjis[i]);
            const auto trail = static_cast<std::uint8_t>(sjis[i + 1]);
            if (lead == 0x81 && trail == 0x40) out += ' ';
            else if (lead == 0x82 && trail >= 0x60 && trail <= 0x79) out += static_cast<char>('A' + trail - 0x60);
            else if (lead == 0x82 && trail >= 0x81 && trail <= 0x9A) out += static_cast<char>('a' + trail - 0x81);
            else out += '#';
        }
        return out;
    };
    EXPECT_EQ(ascii(sample_words(20)), "The night wind      ");
    EXPECT_EQ(ascii(sample_words(12, 1)), "carries an  ");  // word 3: boxes in a row say different things
    EXPECT_EQ(ascii(sample_words(5, 1)), "an   ");          // "carries" is too long for the box: skipped
    EXPECT_EQ(ascii(sample_words(6, 3)), "shrine");         // a word that fills the box exactly
    for (int count : {1, 6, 12, 40})
        for (int first = 0; first < 60; first += 7) {
            const std::string text = sample_words(count, first);
            EXPECT_EQ(text.size(), 2u * static_cast<std::size_t>(count));
            EXPECT_EQ(ascii(text).find('#'), std::string::npos) << ascii(text);
        }
}

TEST(DialogScript, GoldenTimelineOfCharactersHeldKeysKeyWaitsAndShakes) {
    const vp::Bytes text = DialogWriter()
                               .box(0)
                               .portrait()
                               .text(sample_text(3))
                               .key_wait()
                               .new_line()
                               .text(sample_text(4, 3))
                               .close_after_key()
                               .line_break()
                               .box(1)
                               .text(sample_text(2, 7))
                               .key_wait(3)
                               .stop()
                               .shake(2)
                               .tone(60)
                               .stop()
                               .bytes();
    vesk::test::Timeline timeline;
    // No key until the first wait; a key at 12..13 ends it and fills the rest of the box in one
    // frame; the \$ wait needs the release at 14 and the new press at 16, which is still held when
    // the second box fills at once and must be released before its wait counts.
    // The last wait times out after three key-free frames.
    timeline.hold(12, 0x0020).hold(14, 0).hold(16, 0x0020).hold(31, 0);
    Script script(text);
    script.begin();
    timeline.run_frames(
        [&] {
            const std::uint32_t before = script.state;
            script.advance(timeline.word(), [&](const Event& e) { timeline.note(describe(e)); });
            if (script.state != before) {
                timeline.note("state " + std::to_string(before) + " -> " + std::to_string(script.state) +
                              " tone " + std::to_string(script.tone));
            }
        },
        [&] { return script.state == Script::state_stopped; }, 200);
    ASSERT_EQ(script.state, Script::state_stopped);
    const std::string message = vesk::test::compare_golden("main/golden/dialog_timeline.txt", timeline.transcript());
    EXPECT_TRUE(message.empty()) << message;
}

TEST(DialogScript, ByteZeroCharactersKeyCloseAndStop) {
    Player run(DialogWriter().raw(std::string_view("\0", 1)).box(0).text(sample_text(3)).close_after_key().stop().bytes());
    run.frames_of(7);
    ASSERT_EQ(run.of_kind(dialog::event_box).size(), 1u);
    EXPECT_EQ(run.of_kind(dialog::event_box)[0], (Event{0, 160, 320, 0, 0, {}}));
    EXPECT_EQ(run.frames_of_kind(dialog::event_text), (std::vector<int>{0, 2, 4}));
    const auto texts = run.of_kind(dialog::event_text);
    EXPECT_EQ(texts[0], (Event{1, 160, 320, 0x829F, 0xE1, {}}));
    EXPECT_EQ(texts[2].a, 192);
    EXPECT_EQ(run.frames_of_kind(dialog::event_key_wait), (std::vector<int>{6}));
    EXPECT_EQ(run.script.state, Script::state_key_release);
    run.frame(0);
    EXPECT_EQ(run.script.state, Script::state_key_press);
    run.frames_of(20);
    EXPECT_EQ(run.script.state, Script::state_key_press);
    run.frame(0x0020);  // the press closes the box; the text goes on a frame later
    EXPECT_EQ(run.script.state, Script::state_running);
    EXPECT_FALSE(run.script.in_box);
    EXPECT_TRUE(run.of_kind(dialog::event_stop).empty());
    run.frame(0);
    EXPECT_EQ(run.script.state, Script::state_stopped);
    EXPECT_EQ(run.of_kind(dialog::event_stop).size(), 1u);
    // A stopped script does nothing further.
    const std::size_t count = run.events.size();
    run.frames_of(3, 0x20);
    EXPECT_EQ(run.events.size(), count);
}

TEST(DialogScript, DialogueScriptsThatEndWithoutTheirStopFail) {
    const std::string stop_missing = "dialog ended without an outer stop command";
    struct Case {
        const char* name;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"empty text", ""},
        {"only blanks", " \r\n\t"},
        {"box and characters", "0" + sample_text(2)},
        {"box closed but no outer stop", "0" + sample_text(1) + "\\#"},
        {"ends after a backslash", "0\\"},
        {"second byte of a character missing", "0\x82"},
        {"file name at the end", "\\L,"},
        {"music file name cut short", "\\M,ABC"},
        {"key wait then nothing", "\\K1"},
    };
    for (const Case& c : cases) {
        Player run(bytes_of(c.text));
        EXPECT_EQ(message_of([&] { run.frames_of(40); }), stop_missing) << c.name;
    }
    // The error is std::invalid_argument.
    Player run(bytes_of("0"));
    EXPECT_THROW(run.frame(0), std::invalid_argument);

    // The second dialogue of a text lacks its outer stop.
    Script script(bytes_of("0" + sample_text(1) + "\\#\\#1" + sample_text(1) + "\\#"));
    script.begin();
    for (int i = 0; i < 10 && script.state != Script::state_stopped; ++i) script.advance(0x20, {});
    ASSERT_EQ(script.state, Script::state_stopped);
    script.begin();
    EXPECT_EQ(message_of([&] {
                  for (int i = 0; i < 10; ++i) script.advance(0x20, {});
              }),
              stop_missing);
}

TEST(DialogScript, KeyWaitTimeouts) {
    struct Case {
        const char* text;
        int key_free_frames;  // frames in state 4 until the wait ends; -1 never
    };
    const std::vector<Case> cases = {{"\\k", -1}, {"\\K30", 30}, {"\\k0", -1}, {"\\k1", 1},
                                     // Three digits at most: 999 frames, and the last 9 stays in the text.
                                     {"\\k9999", 999}};
    for (const Case& c : cases) {
        Player run(bytes_of(std::string(c.text) + "\\#"));
        run.frame(0);
        ASSERT_EQ(run.script.state, Script::state_key_release) << c.text;
        run.frame(0);
        ASSERT_EQ(run.script.state, Script::state_key_press) << c.text;
        const int frames = run.until(Script::state_running, 0, 12000);
        if (c.key_free_frames < 0) {
            EXPECT_EQ(run.script.state, Script::state_key_press) << c.text;
        } else {
            EXPECT_EQ(frames, c.key_free_frames) << c.text;
            run.frame(0);
            EXPECT_EQ(run.script.state, Script::state_stopped) << c.text;
        }
    }
    // A timeout of 9999 (set by a caller, as no three-digit number reaches it) never ends.
    Player run(bytes_of("\\k5\\#"));
    run.frames_of(2);
    run.script.timeout = 9999;
    run.frames_of(12000);
    EXPECT_EQ(run.script.state, Script::state_key_press);
    EXPECT_EQ(run.script.waited, 0);
}

TEST(DialogScript, AKeyHeldWhenTheWaitStartsMustBeReleasedFirst) {
    Player run(bytes_of("\\k\\#"));
    run.frame(0x20);
    run.frames_of(5, 0x20);
    EXPECT_EQ(run.script.state, Script::state_key_release);
    run.frame(0);
    EXPECT_EQ(run.script.state, Script::state_key_press);
    run.frame(0x10);
    EXPECT_EQ(run.script.state, Script::state_running);
    run.frame(0x10);
    EXPECT_EQ(run.script.state, Script::state_stopped);
}

TEST(DialogScript, NumbersDefaultsAndLeftoverDigits) {
    // \k1000 reads 100 and leaves the 0, which outside a box opens a box for side 0.
    Player run(bytes_of("\\k1000\\#\\#"));
    run.frame(0);
    EXPECT_EQ(run.script.timeout, 100);
    run.frame(0);
    run.frame(0x20);
    run.frame(0);
    ASSERT_EQ(run.of_kind(dialog::event_box).size(), 1u);
    EXPECT_EQ(run.of_kind(dialog::event_box)[0].c, 0);

    // \e repeats the default of the last command that set one (0 at first).
    Player sounds(bytes_of("\\e\\E7\\t\\e\\b5\\e\\#"));
    sounds.frames_of(6);
    const auto effects = sounds.of_kind(dialog::event_sound);
    ASSERT_EQ(effects.size(), 4u);
    EXPECT_EQ(effects[0].a, 0);
    EXPECT_EQ(effects[1].a, 7);
    EXPECT_EQ(effects[2].a, 100);  // \t made 100 the default
    EXPECT_EQ(effects[3].a, 0);    // \b made it 0 again
    EXPECT_EQ(sounds.script.state, Script::state_stopped);
    EXPECT_EQ(sounds.script.default_number, 0);
    EXPECT_EQ(sounds.script.tone, 100);

    Script reader(bytes_of("12x,5"));
    EXPECT_EQ(reader.number(9), 12);
    EXPECT_EQ(reader.number(), 9);
    EXPECT_EQ(reader.peek(0), 'x');
    EXPECT_EQ(reader.take(), 'x');
    EXPECT_EQ(reader.second(), 5);
    EXPECT_EQ(reader.second(), 9);
    EXPECT_EQ(reader.peek(0), 0);
    EXPECT_EQ(reader.peek(~0ull), 0);
}

TEST(DialogScript, PortraitsSpritesAndOneFrameDelays) {
    // Side 0 and side 1 portraits, the default number, the clear-only 255.
    Player run(DialogWriter().box(0).portrait().stop().box(1).portrait(4).portrait(255).stop()
                .sprite(10, 20, 130).command('b', "7").stop().bytes());
    run.until(Script::state_stopped);
    const std::vector<Event> expected_portraits = {{4, 32, 240, 3, 0, {}}, {4, 288, 112, 12, 0, {}}};
    EXPECT_EQ(run.of_kind(dialog::event_portrait), expected_portraits);
    const std::vector<Event> expected_clears = {{3, 32, 240, 0, 0, {}}, {3, 288, 112, 0, 0, {}},
                                                {3, 288, 112, 0, 0, {}}};
    EXPECT_EQ(run.of_kind(dialog::event_portrait_clear), expected_clears);
    const std::vector<Event> expected_sprites = {{5, 10, 20, 130, 0, {}}, {5, 7, 0, 0, 0, {}}};
    EXPECT_EQ(run.of_kind(dialog::event_sprite), expected_sprites);
    // Each carried event arrives one frame after its delay event.
    const auto delays = run.frames_of_kind(dialog::event_delay);
    const auto portraits = run.frames_of_kind(dialog::event_portrait_clear);
    ASSERT_EQ(delays.size(), 5u);
    EXPECT_EQ(portraits[0], delays[0] + 1);
    EXPECT_EQ(portraits[1], delays[1] + 1);
    EXPECT_EQ(portraits[2], delays[2] + 1);
    for (const Event& e : run.of_kind(dialog::event_delay)) EXPECT_EQ(e.a, 1);
}

TEST(DialogScript, ShakeAlternatesOffsetsOneFrameEach) {
    Player run(bytes_of("\\g\\#"));
    run.until(Script::state_stopped);
    std::vector<int> offsets;
    for (const Event& e : run.of_kind(dialog::event_shake)) offsets.push_back(e.a);
    EXPECT_EQ(offsets, (std::vector<int>{396, 4, 396, 4, 396, 4, 396, 4, 396, 0}));
    const auto frames = run.frames_of_kind(dialog::event_shake);
    for (std::size_t i = 1; i < frames.size(); ++i) EXPECT_EQ(frames[i], frames[i - 1] + 1);
    // A count of 0 is one step and the final 0.
    Player once(bytes_of("\\G0\\#"));
    once.until(Script::state_stopped);
    EXPECT_EQ(once.of_kind(dialog::event_shake).size(), 2u);
}

TEST(DialogScript, CharacterBytesInsideABox) {
    // Two ASCII bytes make one character; digits inside a box are text, not a new box.
    Player run(bytes_of("0AB01\\#\\#"));
    run.until(Script::state_stopped, 0x20);
    const std::vector<Event> expected = {{1, 160, 320, 0x4142, 0xE1, {}}, {1, 176, 320, 0x3031, 0xE1, {}}};
    EXPECT_EQ(run.of_kind(dialog::event_text), expected);
    EXPECT_EQ(run.of_kind(dialog::event_box).size(), 1u);
    // Outside a box everything but '0', '1' and commands is skipped.
    Player skipped(bytes_of("xyz\x82\xA0\\#"));
    skipped.frame(0);
    EXPECT_EQ(skipped.script.state, Script::state_stopped);
    EXPECT_EQ(skipped.events.size(), 1u);
}

TEST(DialogScript, OperandLettersAndBytesLeftInTheText) {
    // Inside a box a byte that a command leaves behind becomes the lead byte of a character, so the
    // character codes show exactly what each command consumed. Operand letters are lower case only.
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::int32_t> characters;
        std::size_t fades;
        std::size_t gaiji;
        std::size_t shakes;
        std::vector<std::int32_t> key_waits;
    };
    const std::vector<Case> cases = {
        {"fade with an upper-case operand", "0\\FIa\\#\\#", {0x4961}, 0, 0, 0, {}},
        {"white fade with an upper-case operand", "0\\wOa\\#\\#", {0x4F61}, 0, 0, 0, {}},
        {"fade with another byte", "0\\Fxy\\#\\#", {0x7879}, 0, 0, 0, {}},
        {"fade in lower case", "0\\fi0\\#\\#", {}, 1, 0, 0, {}},
        {"music with another byte", "0\\Mqa\\#\\#", {0x7161}, 0, 0, 0, {}},
        {"gaiji needs a lower-case a", "0\\GAa\\#\\#", {0x4161}, 0, 0, 10, {}},
        {"gaiji", "0\\ga7\\#\\#", {}, 0, 1, 0, {}},
        {"a fourth digit stays", "0\\k9999X\\#\\#", {0x3958}, 0, 0, 0, {999}},
        {"sprite operands stop at a byte that is no comma", "0\\B1,2;Z\\#\\#", {0x3B5A}, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        Player run(bytes_of(c.text));
        // Alternating key and no key gets through every key wait.
        for (int i = 0; i < 400 && run.script.state != Script::state_stopped; ++i) run.frame(i % 2 == 0 ? 0 : 0x20);
        ASSERT_EQ(run.script.state, Script::state_stopped) << c.name;
        std::vector<std::int32_t> characters;
        for (const Event& e : run.of_kind(dialog::event_text)) characters.push_back(e.c);
        EXPECT_EQ(characters, c.characters) << c.name;
        EXPECT_EQ(run.of_kind(dialog::event_fade).size(), c.fades) << c.name;
        EXPECT_EQ(run.of_kind(dialog::event_gaiji).size(), c.gaiji) << c.name;
        EXPECT_EQ(run.of_kind(dialog::event_shake).size(), c.shakes) << c.name;
        std::vector<std::int32_t> key_waits;
        for (const Event& e : run.of_kind(dialog::event_key_wait)) key_waits.push_back(e.a);
        EXPECT_EQ(key_waits, c.key_waits) << c.name;
    }
}

TEST(DialogScript, AHeldKeyFillsTheBoxInOneFrame) {
    Player run(DialogWriter().box(1).text(sample_text(5)).new_line().text(sample_text(3)).key_wait().bytes());
    run.frame(0x20);
    EXPECT_EQ(run.of_kind(dialog::event_text).size(), 8u);
    EXPECT_TRUE(run.of_kind(dialog::event_delay).empty());
    EXPECT_EQ(run.script.state, Script::state_key_release);
    const auto texts = run.of_kind(dialog::event_text);
    EXPECT_EQ(texts[4].a, 48 + 64);
    EXPECT_EQ(texts[5].a, 48);
    EXPECT_EQ(texts[5].b, 192 + 16);
}

TEST(DialogScript, FadesRunTheToneToTheTarget) {
    struct Case {
        const char* text;
        int start;
        int target;
        int step;
        int frames_per_step;
    };
    const std::vector<Case> cases = {
        {"\\Fi", 0, 100, 6, 1}, {"\\fo2", 100, 0, -6, 2}, {"\\Wi", 200, 100, -6, 1}, {"\\wo3", 100, 200, 6, 3}};
    for (const Case& c : cases) {
        Player run(bytes_of(std::string(c.text) + "\\#"));
        run.frame(0);
        ASSERT_EQ(run.of_kind(dialog::event_fade).size(), 1u) << c.text;
        EXPECT_EQ(run.script.tone, c.start) << c.text;
        EXPECT_EQ(run.script.state, Script::state_timed);
        std::vector<int> tones;
        int last = run.script.tone;
        for (int i = 0; i < 200 && run.script.state != Script::state_stopped; ++i) {
            run.frame(0);
            if (run.script.tone != last) {
                tones.push_back(run.frames - 1);
                last = run.script.tone;
            }
        }
        EXPECT_EQ(run.script.tone, c.target) << c.text;
        EXPECT_EQ(run.script.tone_step, 0) << c.text;
        // 17 steps: 16 of six and one that stops on the target, `frames_per_step` apart, the first
        // after the extra frame of the fade's own delay.
        ASSERT_EQ(tones.size(), 17u) << c.text;
        EXPECT_EQ(tones[0], c.frames_per_step + 1) << c.text;
        for (std::size_t i = 1; i < tones.size(); ++i) EXPECT_EQ(tones[i] - tones[i - 1], c.frames_per_step);
    }
    // Zero frames per step: the target at once, in the frame after the fade.
    Player instant(bytes_of("\\Fi0\\#"));
    instant.frame(0);
    EXPECT_EQ(instant.script.tone, 0);
    instant.frame(0);
    EXPECT_EQ(instant.script.tone, 100);
    EXPECT_EQ(instant.script.state, Script::state_stopped);
    // Another byte after F or W makes the command do nothing.
    Player nothing(bytes_of("\\Fx\\#"));
    nothing.frame(0);
    EXPECT_TRUE(nothing.of_kind(dialog::event_fade).empty());
    EXPECT_EQ(nothing.script.state, Script::state_stopped);
}

TEST(DialogScript, SoundMusicSpritesAndTextCommands) {
    const vp::Bytes text = DialogWriter()
                               .load_sprites("ABCDEFGHIJKLMNO")
                               .load_sprites("BOSS.BFT")
                               .command('L', "X")
                               .music_load("ST01.M")
                               .music_play()
                               .music_stop()
                               .command('M', "q")
                               .clean_sprites()
                               .release_slots()
                               .box(0)
                               .gaiji(65)
                               .new_line()
                               .command('z')
                               .tone(40)
                               .stop()
                               .stop()
                               .bytes();
    Player run(text);
    run.until(Script::state_stopped, 0x20);
    const auto loads = run.of_kind(dialog::event_load_sprites);
    ASSERT_EQ(loads.size(), 2u);
    // Twelve bytes at most; the thirteenth is left in the text and skipped there.
    EXPECT_EQ(loads[0].text, "ABCDEFGHIJKL");
    EXPECT_EQ(loads[1].text, "BOSS.BFT");
    const std::vector<Event> music = {{13, 1536, 0, 0, 0, "ST01.M"}};
    EXPECT_EQ(run.of_kind(dialog::event_music_load), music);
    std::vector<int> controls;
    for (const Event& e : run.of_kind(dialog::event_music)) controls.push_back(e.a);
    EXPECT_EQ(controls, (std::vector<int>{0, 256, 0}));
    EXPECT_EQ(run.of_kind(dialog::event_clean_sprites), (std::vector<Event>{{6, 128, 256, 0, 0, {}}}));
    const auto slots = run.of_kind(dialog::event_release_slot);
    ASSERT_EQ(slots.size(), 31u);
    EXPECT_EQ(slots.front().a, 1);
    EXPECT_EQ(slots.back().a, 31);
    EXPECT_EQ(run.of_kind(dialog::event_gaiji), (std::vector<Event>{{2, 160, 320, 65, 0xE1, {}}}));
    EXPECT_EQ(run.script.text_x, 160);
    EXPECT_EQ(run.script.text_y, 336);
    EXPECT_EQ(run.of_kind(dialog::event_tone), (std::vector<Event>{{11, 40, 0, 0, 0, {}}}));
    EXPECT_EQ(run.script.tone, 40);
    // The 'q' after \M stays in the text; outside a box it is skipped. \L without ',' does nothing.
    EXPECT_EQ(run.script.state, Script::state_stopped);
}

TEST(DialogScript, BeginAfterAStopContinuesAfterIt) {
    Player run(bytes_of("\\#\\E5\\#"));
    run.frame(0);
    EXPECT_EQ(run.script.state, Script::state_stopped);
    EXPECT_EQ(run.script.position, 2u);
    run.script.tone = 30;
    run.script.begin();
    EXPECT_EQ(run.script.tone, 100);
    run.frame(0);
    EXPECT_EQ(run.script.state, Script::state_stopped);
    ASSERT_EQ(run.of_kind(dialog::event_sound).size(), 1u);
    EXPECT_EQ(run.of_kind(dialog::event_sound)[0].a, 5);
}

TEST(DialogScript, RefusalsAndInputOwners) {
    Script script(bytes_of("0" + sample_text(4) + "\\#\\#0" + sample_text(1) + "\\#\\#"));
    EXPECT_EQ(message_of([&] { script.advance_sampled({}, {}); }), "dialog sampler missing");
    // Idle: advances do nothing, and fix no owner.
    script.advance(0, {});
    EXPECT_EQ(script.input_owner, Script::owner_none);
    script.begin();
    EXPECT_EQ(message_of([&] { script.begin(); }), "dialog scene already running");
    EXPECT_THROW(script.begin(), std::logic_error);
    script.advance(0, {});
    EXPECT_EQ(script.input_owner, Script::owner_key_word);
    const auto sampler = [](vp::pc98_input::Operation) { return vp::pc98_input::Snapshot{}; };
    EXPECT_EQ(message_of([&] { script.advance_sampled(sampler, {}); }), "dialog input owner changed during a scene");
    EXPECT_THROW(script.advance_sampled(sampler, {}), std::logic_error);
    // An empty sink still runs the script.
    for (int i = 0; i < 20 && script.state != Script::state_stopped; ++i) script.advance(0, {});
    EXPECT_EQ(script.state, Script::state_stopped);
    // The next dialogue may use the other kind of input.
    script.begin();
    EXPECT_EQ(script.input_owner, Script::owner_none);
    for (int i = 0; i < 20 && script.state != Script::state_stopped; ++i) script.advance_sampled(sampler, {});
    EXPECT_EQ(script.state, Script::state_stopped);
    EXPECT_EQ(script.input_owner, Script::owner_sampled);
}

TEST(DialogScript, SampledAdvanceReadsThePortsAndGoesOnInTheSameFrame) {
    Script script(DialogWriter().box(0).text(sample_text(2)).close_after_key().box(1).text(sample_text(1))
                      .stop().stop().bytes());
    script.begin();
    std::string operations;
    std::uint16_t word = 0;
    const dialog::Sampler sampler = [&](vp::pc98_input::Operation operation) {
        operations.push_back(operation == 0 ? 'R' : 'S');
        return vp::pc98_input::Snapshot{word, 0};
    };
    std::vector<Event> events;
    const dialog::EventSink sink = [&](const Event& e) { events.push_back(e); };
    script.advance_sampled(sampler, sink);  // box, one read before the character
    EXPECT_EQ(operations, "R");
    script.advance_sampled(sampler, sink);
    script.advance_sampled(sampler, sink);  // second character
    EXPECT_EQ(operations, "RR");
    script.advance_sampled(sampler, sink);
    script.advance_sampled(sampler, sink);  // \$: a read before the command, one after the wait begins
    EXPECT_EQ(operations, "RRRR");
    EXPECT_EQ(script.state, Script::state_key_release);
    script.advance_sampled(sampler, sink);  // no key: to state 4, then the unused fresh read
    EXPECT_EQ(operations, "RRRRSR");
    EXPECT_EQ(script.state, Script::state_key_press);
    word = 0x20;
    const std::size_t before = events.size();
    // The key ends the wait and closes the box; in the same frame the next box opens, its
    // character prints at once (the key is still held; one fresh read before each byte in a box)
    // and the dialogue stops.
    script.advance_sampled(sampler, sink);
    EXPECT_EQ(operations, "RRRRSRSRR");
    EXPECT_EQ(script.state, Script::state_stopped);
    const std::vector<Event> expected = {{0, 48, 192, 1, 0, {}}, {1, 48, 192, 0x829F, 0xE1, {}}, {17, 0, 0, 0, 0, {}}};
    EXPECT_EQ(std::vector<Event>(events.begin() + static_cast<std::ptrdiff_t>(before), events.end()), expected);
}

TEST(DialogScript, KeyWordWaitEndsAFrameBeforeTheTextGoesOn) {
    Script script(bytes_of("\\k\\E3\\#"));
    script.begin();
    std::vector<Event> events;
    const dialog::EventSink sink = [&](const Event& e) { events.push_back(e); };
    script.advance(0, sink);
    script.advance(0, sink);
    script.advance(0x20, sink);
    EXPECT_EQ(script.state, Script::state_running);
    EXPECT_EQ(events.back().kind, dialog::event_key_wait);
    script.advance(0, sink);
    EXPECT_EQ(events.back().kind, dialog::event_stop);
}

TEST(DialogWriterScripts, SyntheticStageScriptsPlayThreeDialoguesWithoutKeys) {
    for (int stage = 0; stage <= 6; ++stage) {
        for (int playchar = 0; playchar <= 1; ++playchar) {
            const vp::Bytes text = vesk::test::synthetic_dialog_script(stage, playchar);
            Script script(text);
            for (int dialogue = 0; dialogue < 3; ++dialogue) {
                script.begin();
                int boxes = 0;
                int frames = 0;
                std::string songs;
                while (script.state != Script::state_stopped && frames < 1000) {
                    script.advance(0, [&](const Event& e) {
                        boxes += e.kind == dialog::event_box;
                        if (e.kind == dialog::event_music_load) songs += std::to_string(e.a) + " " + e.text + ";";
                    });
                    ++frames;
                }
                EXPECT_EQ(script.state, Script::state_stopped) << stage << " " << playchar;
                EXPECT_EQ(boxes, 3);  // the player's box, then the boss's twice
                const std::string song = vesk::test::synthetic_boss_song(stage, playchar, dialogue);
                EXPECT_EQ(songs, song.empty() ? "" : "1536 " + song + ";") << stage << " " << playchar << " " << dialogue;
                EXPECT_LT(frames, 400);
            }
            // Nothing but blanks is left after the third dialogue.
            EXPECT_EQ(script.position + 2, text.size());
        }
    }
    EXPECT_NE(vesk::test::synthetic_dialog_script(1, 0), vesk::test::synthetic_dialog_script(1, 1));
    EXPECT_NE(vesk::test::synthetic_dialog_script(1, 0), vesk::test::synthetic_dialog_script(2, 0));
    EXPECT_EQ(vesk::test::synthetic_boss_song(2, 0, 0), "st02b");
    EXPECT_EQ(vesk::test::synthetic_boss_song(3, 1, 0), "st03c");
    EXPECT_EQ(vesk::test::synthetic_boss_song(6, 0, 1), "st06c");
    EXPECT_EQ(vesk::test::synthetic_boss_song(2, 0, 1), "");
}

}  // namespace
