#pragma once
// The high-score ranking that the title menu's ranking item opens: the title fades out to
// "hi01.pi" with the song "name", the ten best results of both characters for one difficulty
// are shown, left and right browse the five difficulties, and a leaving key fades back to the
// title picture "op1.pi" and restarts the song "op".
//
// The scene draws and plays nothing: every graphics, palette, sound, input, file and timing call
// of the PC-98 program becomes one Event handed to the sink, and the renderer (ranking_render)
// and the sound timeline consume them. It is a small state machine over Phase stepped once per
// displayed refresh with the PC-98 input word; the front end renders every refresh at `tone` and
// closes the scene when `phase` is done.
//
// Timeline: 18 refreshes of title fade-out, then the ranking is drawn and fades in over 18; each
// browse step draws the new difficulty at tone 0 and fades it in over 18; leaving takes 18 out
// and 18 in over the title picture, then as many refreshes as keys stay held, then one refresh
// that restarts the title song and ends the scene.
//
// The score data comes from op_score::State, which reads the two sections of the browsed
// difficulty through the score file mirror at every browse; each file operation a reading
// appends goes to `on_operation` (the native store) and is reported as a "file" event.

#include <cstdint>
#include <functional>
#include <string_view>

#include "app/main.hpp"
#include "op/op_score.hpp"
#include "op/scene_event.hpp"
#include "save/score_file.hpp"

namespace vesk::portable::op_ranking {

// Arguments as the scene emits them.
enum class Kind : std::uint32_t {
    sound = 0,     // a = music driver command word (high byte the function): 256, 0, 640 or 513
    song = 1,      // a = 0x600; payload = "name" or "op"
    fade = 2,      // a = 1 to black, 0 from black; b = 1
    vsync = 3,     // wait one display refresh
    tone = 4,      // a = palette tone 0..100
    poll = 5,      // a = the input word read
    delay = 6,     // a = 1: wait one refresh
    file = 7,      // one score_file::Operation: a = kind, b = first, c = second; payload = bytes
    load = 8,      // payload = "hi01.pi" or "op1.pi"
    palette = 9,   // take the loaded picture's palette
    picture = 10,  // draw the loaded picture at (0, 0)
    free = 11,     // release the loaded picture
    access = 12,   // a = drawing page
    copy = 13,     // a = 0: copy the other page onto page 0
    name = 14,     // a = x, b = y, c = 16 (pixels per character), d = colour; payload = gaiji codes
    gaiji = 15,    // a = x, b = y, c = gaiji code, d = colour
    sprite = 16,   // a = x, b = y, c = pattern 0..19 (digits 0..9, label halves 10..19)
};

inline constexpr std::uint32_t kind_count = 17;

// The lower-case name traces print; defined for the 17 kinds only.
std::string_view kind_name(Kind kind);

using Event = op_scene::SceneEvent<Kind>;

enum class Phase : std::uint32_t {
    title_out = 0,  // fading the title out
    fade_in = 1,    // fading the ranking in
    browsing = 2,
    left_in = 3,   // fading in after a step to the left
    right_in = 4,  // fading in after a step to the right
    fade_out = 5,  // fading the ranking out
    title_in = 6,  // fading the title in
    release = 7,   // waiting until no key is held
    done = 8,
};

using Sink = std::function<void(const Event&)>;
using OperationSink = std::function<void(const score_file::Operation&)>;

// Input bits the ranking reads.
inline constexpr std::uint16_t key_left = 0x0004;
inline constexpr std::uint16_t key_right = 0x0008;
inline constexpr std::uint16_t keys_leave = 0x0020 | 0x1000 | 0x2000;

inline constexpr std::int32_t fade_refreshes = 18;

class Scene {
public:
    // `rank` is the difficulty shown first (the front end passes the configured one, 0..3);
    // above 4 std::invalid_argument "OP configured ranking". Emits the song change and the first
    // fade. `scores`, `file` and the callables are used for the scene's life; `on_operation` and
    // `sink` may be empty.
    Scene(op_score::State& scores, score_file::File& file, std::uint8_t rank, score_file::RandomSource random_word,
          OperationSink on_operation, Sink sink);

    // One refresh with the input word of that refresh; nothing once done.
    void advance(std::uint16_t input);

    // The end of a fade, by phase; advance calls it after the 18th fade refresh. Other phases
    // than the fading ones are a std::logic_error "OP ranking fade phase".
    void after_fade(std::uint16_t input);

    op_score::State& scores;
    score_file::File& file;
    score_file::RandomSource random_word;
    OperationSink on_operation;
    Sink sink;
    std::uint8_t rank = 0;
    Phase phase = Phase::title_out;
    std::int32_t frame = 0;
    std::int32_t fade_step = 0;  // 0..18
    std::int32_t tone = 100;     // every frame of the scene is rendered at this tone
    std::uint16_t polled = 0;    // the word of the last poll

private:
    void emit(Kind kind, std::int32_t a = 0, std::int32_t b = 0, std::int32_t c = 0, std::int32_t d = 0,
              Bytes payload = {});
    void fade(Phase next);
    void poll(std::uint16_t input, Phase next);
    void load();
    void render();
    void browse(std::uint8_t difficulty, Phase next);
    void right(std::uint16_t input);
};

}  // namespace vesk::portable::op_ranking
