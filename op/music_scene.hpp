#pragma once
// The Music Room: pick one of the game's 22 pieces, hear it, and read a page of comment text
// for it, over the picture "music.pi" with the falling polygons (music_polygons) behind. The
// front end builds it with its renderer (music_render) when the title menu's Music Room item is
// chosen, advances it once per displayed refresh with the PC-98 input word, renders each refresh
// at `tone` and destroys both once `finished`, returning to the title menu.
//
// The scene draws and plays nothing: every drawing, palette, input, file, sound and timing call
// of the PC-98 program becomes one Event handed to the sink (the renderer, then the sound
// timeline, which turns "sound" and "song" into driver actions, then any observer). Without a
// sink nothing is emitted and the scene runs the same.
//
// The PC-98 code runs as a queue of continuations (op/continuation.hpp). The only wait is the
// one-refresh `waiting` flag, set by every animation frame and cleared by every advance; an
// empty queue does not end a drain but hands over to the mode: 0 waiting until no key is held,
// 1 reading the controls, 2 leave requested (the polygons move on while keys are held), 3 the
// 18-refresh fade out, 4 done. Every key acts once per press.
//
// Choosing a piece sends driver service 0x220 at once; the comment page then dissolves (counting
// the confirming refresh as 0: the old page is wiped in refreshes 0 and 1, the new one drawn with
// effects 4 to 7 in refreshes 1 to 8 and with effect 2 in 9 and 10) and the piece is loaded and
// started in refresh 10. Leaving sends 0x210 at the first refresh without keys and, after the
// fade, loads and starts the title song "op". Entering starts no music: the piece playing stays.

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "app/main.hpp"
#include "op/continuation.hpp"
#include "op/scene_event.hpp"
#include "op/music_assets.hpp"
#include "op/music_polygons.hpp"
#include "op/music_state.hpp"

namespace vesk::portable::op_music {

// Arguments as the scene emits them.
enum class Kind : std::uint32_t {
    cdg_free = 0,
    text_clear = 1,
    tone = 2,              // a = palette tone 0..100
    show = 3,              // a = shown page
    access = 4,            // a = drawing page
    clear = 5,             // clear the drawing page
    load = 6,              // payload = "music.pi"
    palette = 7,           // take the loaded picture's palette
    picture = 8,           // draw the loaded picture at (0, 0)
    free = 9,              // release the loaded picture
    copy = 10,             // a = 0: the other page is copied onto page 0
    background_snap = 11,  // keep a copy of the drawing page
    background_rect = 12,  // a = x, b = y, c = width, d = height: restore it from the copy
    background_free = 13,
    blue_snap = 14,     // keep bit 0 of every pixel of the drawing page
    blue_restore = 15,  // put the kept bit 0 back
    blue_free = 16,
    grcg = 17,     // a = 206, b = 15 before the polygons; a = 0, b = 0 after them
    text = 18,     // a = x, b = y, c = colour, d = text effect; payload = Shift-JIS text
    polygon = 19,  // a = corner count; payload = the closed point list, x and y as LE int16
    delay = 20,    // a = 1
    poll = 21,     // a = the input word
    sound = 22,    // a = driver service: 0x220 a piece chosen, 0x210 leaving, 0 start
    song = 23,     // a = 0x600; payload = song file stem
    file = 24,     // a = 0 open ("_MUSIC.TXT"), 1 seek (b offset), 2 read (b 800, bytes), 3 close
    fade = 25,     // a = 1, b = 1
    vsync = 26,
};

inline constexpr std::uint32_t kind_count = 27;

// The lower-case name traces print; defined for the 27 kinds only.
std::string_view kind_name(Kind kind);

using Event = op_scene::SceneEvent<Kind>;

using Sink = std::function<void(const Event&)>;

inline constexpr std::size_t piece_count = 22;
inline constexpr std::size_t row_count = 24;   // the pieces, an empty row, the exit entry
inline constexpr std::uint8_t blank_row = 22;  // the cursor never stops here
inline constexpr std::uint8_t exit_row = 23;
inline constexpr std::size_t comment_file_bytes = piece_count * comment_bytes;  // 17,600
inline constexpr std::size_t title_bytes = 34;

// The song file stem of each piece, by row.
const std::array<std::string_view, piece_count>& songs();
// The text of each row, Shift-JIS, 34 bytes: the pieces' titles, blanks, the exit label.
const std::array<std::string_view, row_count>& titles();

inline constexpr std::uint16_t key_up = 0x0001;
inline constexpr std::uint16_t key_down = 0x0002;
inline constexpr std::uint16_t keys_confirm = 0x0020 | 0x2000;
inline constexpr std::uint16_t key_cancel = 0x1000;

class Scene {
public:
    // std::invalid_argument "Music Room track/comments" when `selected` is above 21 or
    // "_MUSIC.TXT" holds fewer than 17,600 bytes (nothing is emitted). Draws the titles and the
    // comment page of `selected` and runs up to the first animation frame's wait. The state and
    // the assets must outlive the scene.
    Scene(State& state, const Assets& assets, Random random, Sink sink);
    // The queued continuations refer to the scene.
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // One displayed refresh; nothing once finished. std::logic_error "Music Room queued phase"
    // should the queue run empty while leaving.
    void advance(std::uint16_t input);

    State& state;
    const Assets& assets;
    Random random;
    Sink sink;
    continuation::Queue steps;
    std::int32_t mode = 0;
    std::int32_t frame = 0;
    std::int32_t fade_step = 0;
    std::int32_t tone = 0;  // every refresh is rendered at this tone
    bool waiting = false;
    bool finished = false;
    std::uint16_t last_input = 0;

private:
    void queue(continuation::Step step);
    void emit(Kind kind, std::int32_t a = 0, std::int32_t b = 0, std::int32_t c = 0, std::int32_t d = 0,
              std::span<const std::uint8_t> payload = {});
    void emit_text(Kind kind, std::int32_t a, std::int32_t b, std::string_view payload);
    void access(std::int32_t page);
    void track(std::size_t row, std::int32_t colour);
    void comment_load(std::size_t piece);
    void comment();
    void transition(std::size_t piece);
    void animate();
    void controls(std::uint16_t input);
    void finish_controls();
    void drain(std::uint16_t input);
    void fade();
};

}  // namespace vesk::portable::op_music
