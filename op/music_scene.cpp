/*
 * Runs the Music Room as a resumable sequence: the constructor draws the song list, and each
 * advance, one per frame, continues from where the last wait stopped. Work is split into queued
 * steps; a step that calls animate draws the polygons, flips pages and sets waiting, which stops
 * draining until the next advance. Between steps, mode picks the phase: 0 waits for keys to be
 * released, 1 reads controls, 2 waits for release then leaves, 3 fades and 4 is done. Nothing is
 * drawn here; every action goes to the sink as an Event stamped with the frame count.
 */
#include "op/music_scene.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace vesk::portable::op_music {

namespace {

using namespace std::string_view_literals;

// kind_name indexes this by a Kind's numeric value, so the order must follow Kind's; a value past
// the end makes .at throw std::out_of_range.
constexpr std::array<std::string_view, kind_count> kind_names{
    "cdg_free",        "text_clear", "tone",         "show",      "access", "clear",           "load",
    "palette",         "picture",    "free",         "copy",      "background_snap", "background_rect",
    "background_free", "blue_snap",  "blue_restore", "blue_free", "grcg",   "text",            "polygon",
    "delay",           "poll",       "sound",        "song",      "file",   "fade",            "vsync"};

// Indexed by piece: songs()[selected] is the stem sent in the song event, so entry r is the song
// listed on row r.
constexpr std::array<std::string_view, piece_count> song_stems{
    "op",   "st00",  "st10", "st00b", "st01", "st01b", "st02",  "st02b", "st03", "st03c", "st03b",
    "st04", "st04b", "st05", "st05b", "st06", "st06b", "st06c", "end1",  "end2", "staff", "name"};

// The row texts, written for this system: Shift-JIS bytes with the text they say beside them.
constexpr std::array<std::string_view, row_count> row_titles{
    // No.01 タイトル画面の曲
    "\x4E\x6F\x2E\x30\x31\x20\x83\x5E\x83\x43\x83\x67\x83\x8B\x89\xE6\x96\xCA\x82\xCC\x8B\xC8\x81\x40"
    "\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40"sv,
    // No.02 ステージ曲 00
    "\x4E\x6F\x2E\x30\x32\x20\x83\x58\x83\x65\x81\x5B\x83\x57\x8B\xC8\x20\x30\x30\x81\x40\x81\x40\x81"
    "\x40\x81\x40\x81\x40\x81\x40\x81\x40\x20"sv,
    // No.03 ステージ曲 10
    "\x4E\x6F\x2E\x30\x33\x20\x83\x58\x83\x65\x81\x5B\x83\x57\x8B\xC8\x20\x31\x30\x81\x40\x81\x40\x81"
    "\x40\x81\x40\x81\x40\x81\x40\x81\x40\x20"sv,
    // No.04 ステージ曲 00 その２
    "\x4E\x6F\x2E\x30\x34\x20\x83\x58\x83\x65\x81\x5B\x83\x57\x8B\xC8\x20\x30\x30\x20\x82\xBB\x82\xCC"
    "\x82\x51\x81\x40\x81\x40\x81\x40\x81\x40"sv,
    // No.05 ステージ曲 01
    "\x4E\x6F\x2E\x30\x35\x20\x83\x58\x83\x65\x81\x5B\x83\x57\x8B\xC8\x20\x30\x31\x81\x40\x81\x40\x81"
    "\x40\x81\x40\x81\x40\x81\x40\x81\x40\x20"sv,
    // No.06 ステージ曲 01 その２
    "\x4E\x6F\x2E\x30\x36\x20\x83\x58\x83\x65\x81\x5B\x83\x57\x8B\xC8\x20\x30\x31\x20\x82\xBB\x82\xCC"
    "\x82\x51\x81\x40\x81\x40\x81\x40\x81\x40"sv,
    // No.07 ステージ曲 02
    "\x4E\x6F\x2E\x30\x37\x20\x83\x58\x83\x65\x81\x5B\x83\x57\x8B\xC8\x20\x30\x32\x81\x40\x81\x40\x81"
    "\x40\x81\x40\x81\x40\x81\x40\x81\x40\x20"sv,
    // No.08 ステージ曲 02 その２
    "\x4E\x6F\x2E\x30\x38\x20\x83\x58\x83\x65\x81\x5B\x83\x57\x8B\xC8\x20\x30\x32\x20\x82\xBB\x82\xCC"
    "\x82\x51\x81\x40\x81\x40\x81\x40\x81\x40"sv,
    // No.09 ステージ曲 03
    "\x4E\x6F\x2E\x30\x39\x20\x83\x58\x83\x65\x81\x5B\x83\x57\x8B\xC8\x20\x30\x33\x81\x40\x81\x40\x81"
    "\x40\x81\x40\x81\x40\x81\x40\x81\x40\x20"sv,
    // No.10 ステージ曲 03 その３
    "\x4E\x6F\x2E\x31\x30\x20\x83\x58\x83\x65\x81\x5B\x83\x57\x8B\xC8\x20\x30\x33\x20\x82\xBB\x82\xCC"
    "\x82\x52\x81\x40\x81\x40\x81\x40\x81\x40"sv,
    // No.11 ステージ曲 03 その２
    "\x4E\x6F\x2E\x31\x31\x20\x83\x58\x83\x65\x81\x5B\x83\x57\x8B\xC8\x20\x30\x33\x20\x82\xBB\x82\xCC"
    "\x82\x51\x81\x40\x81\x40\x81\x40\x81\x40"sv,
    // No.12 ステージ曲 04
    "\x4E\x6F\x2E\x31\x32\x20\x83\x58\x83\x65\x81\x5B\x83\x57\x8B\xC8\x20\x30\x34\x81\x40\x81\x40\x81"
    "\x40\x81\x40\x81\x40\x81\x40\x81\x40\x20"sv,
    // No.13 ステージ曲 04 その２
    "\x4E\x6F\x2E\x31\x33\x20\x83\x58\x83\x65\x81\x5B\x83\x57\x8B\xC8\x20\x30\x34\x20\x82\xBB\x82\xCC"
    "\x82\x51\x81\x40\x81\x40\x81\x40\x81\x40"sv,
    // No.14 ステージ曲 05
    "\x4E\x6F\x2E\x31\x34\x20\x83\x58\x83\x65\x81\x5B\x83\x57\x8B\xC8\x20\x30\x35\x81\x40\x81\x40\x81"
    "\x40\x81\x40\x81\x40\x81\x40\x81\x40\x20"sv,
    // No.15 ステージ曲 05 その２
    "\x4E\x6F\x2E\x31\x35\x20\x83\x58\x83\x65\x81\x5B\x83\x57\x8B\xC8\x20\x30\x35\x20\x82\xBB\x82\xCC"
    "\x82\x51\x81\x40\x81\x40\x81\x40\x81\x40"sv,
    // No.16 ステージ曲 06
    "\x4E\x6F\x2E\x31\x36\x20\x83\x58\x83\x65\x81\x5B\x83\x57\x8B\xC8\x20\x30\x36\x81\x40\x81\x40\x81"
    "\x40\x81\x40\x81\x40\x81\x40\x81\x40\x20"sv,
    // No.17 ステージ曲 06 その２
    "\x4E\x6F\x2E\x31\x37\x20\x83\x58\x83\x65\x81\x5B\x83\x57\x8B\xC8\x20\x30\x36\x20\x82\xBB\x82\xCC"
    "\x82\x51\x81\x40\x81\x40\x81\x40\x81\x40"sv,
    // No.18 ステージ曲 06 その３
    "\x4E\x6F\x2E\x31\x38\x20\x83\x58\x83\x65\x81\x5B\x83\x57\x8B\xC8\x20\x30\x36\x20\x82\xBB\x82\xCC"
    "\x82\x52\x81\x40\x81\x40\x81\x40\x81\x40"sv,
    // No.19 エンディング曲 その１
    "\x4E\x6F\x2E\x31\x39\x20\x83\x47\x83\x93\x83\x66\x83\x42\x83\x93\x83\x4F\x8B\xC8\x20\x82\xBB\x82"
    "\xCC\x82\x50\x81\x40\x81\x40\x81\x40\x20"sv,
    // No.20 エンディング曲 その２
    "\x4E\x6F\x2E\x32\x30\x20\x83\x47\x83\x93\x83\x66\x83\x42\x83\x93\x83\x4F\x8B\xC8\x20\x82\xBB\x82"
    "\xCC\x82\x51\x81\x40\x81\x40\x81\x40\x20"sv,
    // No.21 スタッフロールの曲
    "\x4E\x6F\x2E\x32\x31\x20\x83\x58\x83\x5E\x83\x62\x83\x74\x83\x8D\x81\x5B\x83\x8B\x82\xCC\x8B\xC8"
    "\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40"sv,
    // No.22 ネーム登録の曲
    "\x4E\x6F\x2E\x32\x32\x20\x83\x6C\x81\x5B\x83\x80\x93\x6F\x98\x5E\x82\xCC\x8B\xC8\x81\x40\x81\x40"
    "\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40"sv,
    "                                  "sv,  // the empty row: 34 blanks
    // タイトル画面へ戻る
    "\x81\x40\x81\x40\x81\x40\x83\x5E\x83\x43\x83\x67\x83\x8B\x89\xE6\x96\xCA\x82\xD6\x96\xDF\x82\xE9"
    "\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40"sv,
};

// Values carried in song and sound events: the buffer for a song load, and the sound services for
// choosing a piece, leaving the room and starting playback.
constexpr std::int32_t song_buffer = 0x600;
constexpr std::int32_t service_choose = 0x220;
constexpr std::int32_t service_leave = 0x210;
constexpr std::int32_t service_start = 0;
constexpr std::int32_t grcg_polygons = 206;  // 0xCE: the polygons write only plane 0
// Fade steps 1 to 17 give tones 100, 94, and so on down to 4; step 18 gives 0.
constexpr std::int32_t fade_steps = 18;

// The comment area: the right half below the top, 20 lines of 16 pixels.
constexpr std::int32_t comment_x = 320;
// comment_size serves as both width and height, so the area covers x 320 to 639 and y 64 to 383.
constexpr std::int32_t comment_y = 64;
constexpr std::int32_t comment_size = 320;

constexpr std::int32_t colour_highlight = 3;
constexpr std::int32_t colour_title = 5;
constexpr std::int32_t colour_comment = 7;

// A view over the text's own bytes; emit copies them into the event, so the view only has to
// outlive the call.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::string_view kind_name(Kind kind) { return kind_names.at(static_cast<std::uint32_t>(kind)); }

const std::array<std::string_view, piece_count>& songs() { return song_stems; }

const std::array<std::string_view, row_count>& titles() { return row_titles; }

// Throws before anything is emitted when the selected piece is out of range or the comment file is
// too short. state.page is the page being drawn (1) while page 0 is shown, and animate keeps that
// meaning as it flips them.
Scene::Scene(State& music_state, const Assets& music_assets, Random random_source, Sink event_sink)
    : state(music_state), assets(music_assets), random(std::move(random_source)), sink(std::move(event_sink)) {
    if (state.selected >= piece_count || assets.song_text.size() < comment_file_bytes) {
        throw std::invalid_argument("Music Room track/comments");
    }
    state.page = 1;
    state.comment_shown = false;
    emit(Kind::cdg_free);
    emit(Kind::text_clear);
    emit(Kind::tone, 0);
    emit(Kind::show, 0);
    emit(Kind::access, 0);
    emit(Kind::clear);
    emit(Kind::access, 1);
    emit_text(Kind::load, 0, 0, "music.pi");
    emit(Kind::palette);
    emit(Kind::picture);
    emit(Kind::free);
    // The selected row is highlighted and every other row is drawn in the title colour, each on
    // both pages by track.
    state.cursor = state.selected;
    for (std::size_t row = 0; row < row_count; ++row) {
        track(row, row == state.cursor ? colour_highlight : colour_title);
    }
    // Page 1 with picture and titles goes to page 0, which the comment area is restored from; the
    // blue plane is kept from page 1.
    emit(Kind::copy, 0);
    emit(Kind::background_snap);
    emit(Kind::access, 1);
    emit(Kind::show, 0);
    emit(Kind::blue_snap);
    transition(state.selected);
    // No fade-in: the first refresh shows the room at full tone.
    queue([this] {
        tone = 100;
        emit(Kind::tone, 100);
        // Mode 0 acts on nothing until the input reads 0, so a key still held from the title menu
        // is ignored.
        mode = 0;
    });
    // Runs the queued steps until the first animate sets waiting. With no comment shown yet, that
    // happens after the comment is loaded and drawn once, so the constructor leaves one frame's
    // events behind.
    drain(0);
}

void Scene::queue(continuation::Step step) { steps.push(std::move(step)); }

void Scene::emit(Kind kind, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
                 std::span<const std::uint8_t> payload) {
    // With no sink the event is dropped, but the scene's state still changes.
    if (sink) {
        sink(Event{kind, frame, a, b, c, d, Bytes(payload.begin(), payload.end())});
    }
}

void Scene::emit_text(Kind kind, std::int32_t a, std::int32_t b, std::string_view payload) {
    emit(kind, a, b, 0, 0, bytes_of(payload));
}

void Scene::access(std::int32_t page) { emit(Kind::access, page); }

// Row r goes at (16, 8 + 16r), so row 3 is at y 56, in the current comment effect. The drawing
// page is left as the access page.
void Scene::track(std::size_t row, std::int32_t colour) {
    const std::string_view title = titles().at(row);
    // Both pages: the shown one first, then the one being drawn.
    for (const std::int32_t page : {1 - state.page, static_cast<int>(state.page)}) {
        access(page);
        emit(Kind::text, 16, static_cast<std::int32_t>(8 + 16 * row), colour, state.effect, bytes_of(title));
    }
}

// The file events only report the open, the seek to piece × comment_bytes, the read of
// comment_bytes and the close; the text itself is copied from the loaded assets.
void Scene::comment_load(std::size_t piece) {
    const std::size_t offset = piece * comment_bytes;
    emit_text(Kind::file, 0, 0, "_MUSIC.TXT");
    emit(Kind::file, 1, static_cast<std::int32_t>(offset));
    std::copy_n(assets.song_text.begin() + static_cast<std::ptrdiff_t>(offset), comment_bytes,
                state.comment_text.begin());
    emit(Kind::file, 2, static_cast<std::int32_t>(comment_bytes), 0, 0, state.comment_text);
    emit(Kind::file, 3);
    // A line shows at most its first 38 bytes.
    for (std::size_t line = 0; line < comment_lines; ++line) {
        state.comment_text[line * comment_line_bytes + 38] = 0;
    }
}

void Scene::comment() {
    for (std::size_t line = 0; line < comment_lines; ++line) {
        const std::uint8_t* text = state.comment_text.data() + line * comment_line_bytes;
        // ";" hides a line, except the first.
        if (line >= 1 && text[0] == ';') {
            continue;
        }
        const std::size_t length = std::find(text, text + comment_line_bytes, 0) - text;
        emit(Kind::text, comment_x, static_cast<std::int32_t>(comment_y + 16 * line), colour_comment, state.effect,
             std::span<const std::uint8_t>(text, length));
    }
}

// Queues the steps that swap the comment to piece without running them; each step that calls
// animate takes one frame. A comment already showing is first wiped on both pages. The new one
// then either dissolves in over nine frames or, the first time, appears in one. The last step
// writes it to the page the final animate left for drawing.
void Scene::transition(std::size_t piece) {
    const bool shown = state.comment_shown;
    const auto wipe = [this] { emit(Kind::background_rect, comment_x, comment_y, comment_size, comment_size); };
    if (shown) {
        queue([this, wipe] {
            state.effect = 2;
            wipe();
            animate();
        });
        // Runs after the flip, wiping the other page, and takes no frame of its own.
        queue(wipe);
    }
    queue([this, piece, wipe] {
        comment_load(piece);
        emit(Kind::blue_restore);
        wipe();
    });
    if (shown) {
        // Each effect once per page, so the new page dissolves in over both.
        for (const std::int32_t effect : {4, 4, 5, 5, 6, 6, 7, 7, 2}) {
            queue([this, effect] {
                state.effect = effect;
                comment();
                animate();
            });
        }
    } else {
        // The first comment appears in a single frame; setting comment_shown makes every later
        // transition wipe first.
        queue([this] {
            state.comment_shown = true;
            comment();
            animate();
        });
    }
    queue([this] {
        comment();  // the other page
        emit(Kind::blue_restore);
    });
}

// One frame: bit 0 is restored to drop the last frame's polygons, and the polygons are moved and
// drawn inside the grcg pair. The drawing page is then shown and the other becomes the drawing
// page, and a one-frame delay sets waiting.
void Scene::animate() {
    emit(Kind::blue_restore);
    emit(Kind::grcg, grcg_polygons, 15);
    update_polygons(state, random, [this](std::span<const motion::Point> points) {
        Bytes payload;
        payload.reserve(points.size() * 4);
        for (const motion::Point& p : points) {
            // Each point becomes four bytes, x then y, low byte first, as Renderer::polygon reads
            // them; a hexagon sends a = 6 with 28 bytes.
            for (const std::int16_t v : {p.x, p.y}) {
                payload.push_back(static_cast<std::uint8_t>(v & 0xFF));
                payload.push_back(static_cast<std::uint8_t>((static_cast<std::uint16_t>(v) >> 8) & 0xFF));
            }
        }
        emit(Kind::polygon, static_cast<std::int32_t>(points.size() - 1), 0, 0, 0, payload);
    });
    emit(Kind::grcg, 0, 0);
    emit(Kind::show, state.page);
    state.page = static_cast<std::uint8_t>(1 - state.page);
    access(state.page);
    emit(Kind::delay, 1);
    waiting = true;
}

// Up and down are both handled when set together, up first. Each move redraws the old row in the
// title colour and the new one highlighted. Up from row 0 wraps to the exit row, down from the
// exit row wraps to 0, and either direction steps over the blank row.
void Scene::controls(std::uint16_t input) {
    last_input = input;
    emit(Kind::poll, input);
    if ((input & key_up) != 0) {
        track(state.cursor, colour_title);
        state.cursor = state.cursor == 0 ? exit_row : static_cast<std::uint8_t>(state.cursor - 1);
        if (state.cursor == blank_row) {
            state.cursor = blank_row - 1;
        }
        track(state.cursor, colour_highlight);
    }
    if ((input & key_down) != 0) {
        track(state.cursor, colour_title);
        state.cursor = state.cursor == exit_row ? 0 : static_cast<std::uint8_t>(state.cursor + 1);
        if (state.cursor == blank_row) {
            state.cursor = exit_row;
        }
        track(state.cursor, colour_highlight);
    }
    // Without confirm, finish_controls settles the mode from this same input.
    if ((input & keys_confirm) == 0) {
        finish_controls();
        return;
    }
    if (state.cursor == exit_row) {
        // The exit row leaves through mode 2, which waits for the keys to be released before the
        // fade starts.
        mode = 2;
        return;
    }
    // The piece already playing is loaded and started again as well.
    emit(Kind::sound, service_choose);
    state.selected = state.cursor;
    transition(state.cursor);
    // The song load and start wait until the comment transition has run its frames.
    queue([this] {
        emit_text(Kind::song, song_buffer, 0, songs()[state.selected]);
        emit(Kind::sound, service_start);
        finish_controls();
    });
}

// Cancel leaves. No input keeps polling and spends one frame animating. Any other key waits for
// release in mode 0, so a held key acts only once.
void Scene::finish_controls() {
    if ((last_input & key_cancel) != 0) {
        mode = 2;
    } else if (last_input == 0) {
        mode = 1;
        animate();
    } else {
        mode = 0;
    }
}

// Returns at once while a frame's wait is pending. Otherwise it runs queued steps, then acts on
// mode, until something waits or the scene finishes. Mode 3 moves on only through the queued fade,
// so reaching the switch in it throws.
void Scene::drain(std::uint16_t input) {
    if (waiting) {
        return;
    }
    for (;;) {
        steps.drain([this] { return !waiting && !finished; });
        if (waiting || finished) {
            return;
        }
        switch (mode) {
            case 1:
                controls(input);
                continue;
            case 0:
            case 2:
                // Input still held: spend a frame animating and look again on the next advance.
                if (input != 0) {
                    emit(Kind::poll, input);
                    animate();
                    return;
                }
                emit(Kind::poll, 0);
                if (mode == 0) {
                    mode = 1;
                    continue;
                }
                // Input released in mode 2: stop the room's music, drop the blue snapshot, show
                // and draw page 0, and start the fade, one step per vsync.
                emit(Kind::sound, service_leave);
                emit(Kind::blue_free);
                emit(Kind::show, 0);
                emit(Kind::access, 0);
                mode = 3;
                fade_step = 0;
                emit(Kind::fade, 1, 1);
                emit(Kind::vsync);
                queue([this] { fade(); });
                waiting = true;
                return;
            default:
                throw std::logic_error("Music Room queued phase");
        }
    }
}

// Step 18 sets tone 0, frees the background, restarts the title song "op" and finishes the scene.
void Scene::fade() {
    ++fade_step;
    if (fade_step < fade_steps) {
        tone = 106 - 6 * fade_step;
        emit(Kind::tone, tone);
        emit(Kind::vsync);
        queue([this] { fade(); });
        waiting = true;
        return;
    }
    tone = 0;
    emit(Kind::tone, 0);
    emit(Kind::background_free);
    emit_text(Kind::song, song_buffer, 0, "op");
    emit(Kind::sound, service_start);
    finished = true;
    mode = 4;
}

// Each call is one frame. It is ignored once finished; otherwise it bumps the frame stamped on
// events, clears the wait and passes the input to drain.
void Scene::advance(std::uint16_t input) {
    if (finished) {
        return;
    }
    ++frame;
    waiting = false;
    drain(input);
}

}  // namespace vesk::portable::op_music
