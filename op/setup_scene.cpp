#include "op/setup_scene.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace vesk::portable::op_setup {

namespace {

using namespace std::string_view_literals;

// Drives the first-run sound setup through a queue of continuation steps. The constructor emits
// the background load and the fade-in, queues the first question and drains until the first
// refresh wait. drain runs steps only while no wait is pending and the phase is running. advance,
// called once per refresh, uses up that wait and then resumes draining, samples keys, or acts on
// them. Each question draws a prompt bar and two dropdown windows and then waits for all keys to
// be released and a new press. Confirm rolls the windows up and records the option, then starts
// the effects question or fades out and ends.
constexpr std::array<std::string_view, kind_count> kind_names{
    "tone",   "super_load", "access", "load",  "palette", "picture", "free",   "copy",      "vsync",
    "sprite", "rectangle",  "text",   "reset", "delay",   "sense",   "option", "super_free"};

// The screen texts, written for this system: Shift-JIS bytes with the text they say beside them.
const Texts table{
    {
        // 使用する音源を選択してください★
        "\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x8E\x67\x97\x70\x82\xB7\x82\xE9\x89\xB9\x8C\xB9\x82\xF0"
        "\x91\x49\x91\xF0\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2\x81\x9A"sv,
        // 効果音に使う音源を選択して下さい★
        "\x81\x40\x81\x40\x81\x40\x81\x40\x8C\xF8\x89\xCA\x89\xB9\x82\xC9\x8E\x67\x82\xA4\x89\xB9\x8C\xB9"
        "\x82\xF0\x91\x49\x91\xF0\x82\xB5\x82\xC4\x89\xBA\x82\xB3\x82\xA2\x81\x9A"sv,
    },
    {{
        {
            "\x81\x40\x81\x40\x89\xB9\x8A\x79\x96\xB3\x82\xB5\x81\x40\x81\x40"sv,  // 音楽無し
            "\x81\x40\x95\x57\x8F\x80\x82\x65\x82\x6C\x89\xB9\x8C\xB9\x81\x40"sv,  // 標準ＦＭ音源
            "\x83\x58\x83\x65\x83\x8C\x83\x49\x82\x65\x82\x6C\x89\xB9\x8C\xB9"sv,  // ステレオＦＭ音源
        },
        {
            "\x81\x40\x20\x8C\xF8\x89\xCA\x89\xB9\x96\xB3\x82\xB5\x20\x81\x40"sv,  // 効果音無し
            "\x81\x40\x81\x40\x82\x65\x82\x6C\x89\xB9\x8C\xB9\x81\x40\x81\x40"sv,  // ＦＭ音源
            "\x81\x40\x82\x61\x82\x85\x82\x85\x82\x90\x89\xB9\x8C\xB9\x81\x40"sv,  // Ｂｅｅｐ音源
        },
    }},
    {{
        {
            // ステレオＦＭ音源：PC-9801-86 互換ボード
            "\x83\x58\x83\x65\x83\x8C\x83\x49\x82\x65\x82\x6C\x89\xB9\x8C\xB9\x81\x46\x50\x43\x2D\x39\x38\x30"
            "\x31\x2D\x38\x36\x20\x8C\xDD\x8A\xB7\x83\x7B\x81\x5B\x83\x68\x81\x40\x81\x40\x81\x40\x20"sv,
            // PC-98 CanBe などの内蔵音源もこちら
            "\x81\x40\x50\x43\x2D\x39\x38\x20\x43\x61\x6E\x42\x65\x20\x82\xC8\x82\xC7\x82\xCC\x93\xE0\x91\xA0"
            "\x89\xB9\x8C\xB9\x82\xE0\x82\xB1\x82\xBF\x82\xE7\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40"sv,
            // ＦＭ６音、ＳＳＧ３音、リズム音源
            "\x81\x40\x82\x65\x82\x6C\x82\x55\x89\xB9\x81\x41\x82\x72\x82\x72\x82\x66\x82\x52\x89\xB9\x81\x41"
            "\x83\x8A\x83\x59\x83\x80\x89\xB9\x8C\xB9\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40"sv,
            // 標準ＦＭ音源：PC-9801-26K 互換ボード
            "\x95\x57\x8F\x80\x82\x65\x82\x6C\x89\xB9\x8C\xB9\x81\x46\x50\x43\x2D\x39\x38\x30\x31\x2D\x32\x36"
            "\x4B\x20\x8C\xDD\x8A\xB7\x83\x7B\x81\x5B\x83\x68\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40"sv,
            // PC-9801DA などの内蔵音源もこちら
            "\x81\x40\x50\x43\x2D\x39\x38\x30\x31\x44\x41\x20\x82\xC8\x82\xC7\x82\xCC\x93\xE0\x91\xA0\x89\xB9"
            "\x8C\xB9\x82\xE0\x82\xB1\x82\xBF\x82\xE7\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40"sv,
            // ＦＭ３音、ＳＳＧ３音
            "\x81\x40\x82\x65\x82\x6C\x82\x52\x89\xB9\x81\x41\x82\x72\x82\x72\x82\x66\x82\x52\x89\xB9\x81\x40"
            "\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40"sv,
            // 音楽無し：ＦＭ音源の無い機種向け
            "\x89\xB9\x8A\x79\x96\xB3\x82\xB5\x81\x46\x82\x65\x82\x6C\x89\xB9\x8C\xB9\x82\xCC\x96\xB3\x82\xA2"
            "\x8B\x40\x8E\xED\x8C\xFC\x82\xAF\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40"sv,
            // (blank)
            "\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40"
            "\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40"sv,
            // ※これらの設定は後で Option から変更できます
            "\x81\xA6\x82\xB1\x82\xEA\x82\xE7\x82\xCC\x90\xDD\x92\xE8\x82\xCD\x8C\xE3\x82\xC5\x20\x4F\x70\x74"
            "\x69\x6F\x6E\x20\x82\xA9\x82\xE7\x95\xCF\x8D\x58\x82\xC5\x82\xAB\x82\xDC\x82\xB7\x81\x40"sv,
        },
        {
            // ＦＭ音源：効果音をＦＭ音源で鳴らします
            "\x82\x65\x82\x6C\x89\xB9\x8C\xB9\x81\x46\x8C\xF8\x89\xCA\x89\xB9\x82\xF0\x82\x65\x82\x6C\x89\xB9"
            "\x8C\xB9\x82\xC5\x96\xC2\x82\xE7\x82\xB5\x82\xDC\x82\xB7\x81\x40\x81\x40\x81\x40\x81\x40"sv,
            // ＢＧＭがステレオＦＭ音源の時にお勧め
            "\x81\x40\x82\x61\x82\x66\x82\x6C\x82\xAA\x83\x58\x83\x65\x83\x8C\x83\x49\x82\x65\x82\x6C\x89\xB9"
            "\x8C\xB9\x82\xCC\x8E\x9E\x82\xC9\x82\xA8\x8A\xA9\x82\xDF\x81\x40\x81\x40\x81\x40\x81\x40"sv,
            // （標準ＦＭ音源では効果音が３チャン
            "\x81\x40\x81\x69\x95\x57\x8F\x80\x82\x65\x82\x6C\x89\xB9\x8C\xB9\x82\xC5\x82\xCD\x8C\xF8\x89\xCA"
            "\x89\xB9\x82\xAA\x82\x52\x83\x60\x83\x83\x83\x93\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40"sv,
            // ネルを使うため、音楽が乱れます）
            "\x81\x40\x81\x40\x83\x6C\x83\x8B\x82\xF0\x8E\x67\x82\xA4\x82\xBD\x82\xDF\x81\x41\x89\xB9\x8A\x79"
            "\x82\xAA\x97\x90\x82\xEA\x82\xDC\x82\xB7\x81\x6A\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40"sv,
            // Ｂｅｅｐ音源：効果音をビープで鳴らします
            "\x82\x61\x82\x85\x82\x85\x82\x90\x89\xB9\x8C\xB9\x81\x46\x8C\xF8\x89\xCA\x89\xB9\x82\xF0\x83\x72"
            "\x81\x5B\x83\x76\x82\xC5\x96\xC2\x82\xE7\x82\xB5\x82\xDC\x82\xB7\x81\x40\x81\x40\x81\x40"sv,
            // ＦＭ音源が無い時はこちら
            "\x81\x40\x82\x65\x82\x6C\x89\xB9\x8C\xB9\x82\xAA\x96\xB3\x82\xA2\x8E\x9E\x82\xCD\x82\xB1\x82\xBF"
            "\x82\xE7\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40"sv,
            // 効果音無し：何かの理由で効果音を
            "\x8C\xF8\x89\xCA\x89\xB9\x96\xB3\x82\xB5\x81\x46\x89\xBD\x82\xA9\x82\xCC\x97\x9D\x97\x52\x82\xC5"
            "\x8C\xF8\x89\xCA\x89\xB9\x82\xF0\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40"sv,
            // 鳴らしたくない時に
            "\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x96\xC2\x82\xE7\x82\xB5\x82\xBD\x82\xAD\x82\xC8\x82\xA2"
            "\x8E\x9E\x82\xC9\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40"sv,
            // ※これらの設定は後で Option から変更できます
            "\x81\xA6\x82\xB1\x82\xEA\x82\xE7\x82\xCC\x90\xDD\x92\xE8\x82\xCD\x8C\xE3\x82\xC5\x20\x4F\x70\x74"
            "\x69\x6F\x6E\x20\x82\xA9\x82\xE7\x95\xCF\x8D\x58\x82\xC5\x82\xAB\x82\xDC\x82\xB7\x81\x40"sv,
        },
    }},
};

// Window cels of "mswin.bft" by row of the window: left column, inner columns, right column.
constexpr std::array<std::int32_t, 3> top_cels{5, 1, 8};
constexpr std::array<std::int32_t, 3> body_cels{2, 0, 4};
constexpr std::array<std::int32_t, 3> bottom_cels{6, 3, 7};

constexpr std::int32_t cell = 16;  // window widths count 16-pixel cells
constexpr std::int32_t fade_steps = 18;

}  // namespace

// The names must stay in Kind's value order; at() throws std::out_of_range for a value of
// kind_count or more.
std::string_view kind_name(Kind kind) { return kind_names.at(static_cast<std::uint32_t>(kind)); }

const Texts& texts() { return table; }

// Music, question 0: value 0 is row 2 and value 2 is row 0. Effects, question 1: value 0 is row 2,
// value 1 is row 0 and value 2 is row 1.
std::int32_t choice_row(std::uint32_t question, std::uint32_t value) {
    // BGM rows from the top: stereo FM, standard FM, none; SE rows: FM, beep, none.
    return static_cast<std::int32_t>(question == 0 ? 2 - value : (value + 2) % 3);
}

Scene::Scene(Sink event_sink, std::uint32_t text_effect) : sink(std::move(event_sink)), effect(text_effect) {
    // The effect is checked before anything is emitted, so a rejected scene sends no events.
    if (effect > 7) {
        throw std::invalid_argument("setup text effect");
    }
    // Starts at tone 0, so the background stays dark until the queued fade-in raises it.
    emit(Kind::tone, 0);
    emit(Kind::super_load, 0, 0, 0, 0, "mswin.bft");
    // The picture goes to page 1 and is copied to page 0, so page 1 keeps the clean background
    // that the windows are erased with; all drawing from here on is on page 0, the shown page.
    emit(Kind::access, 1);
    emit(Kind::load, 0, 0, 0, 0, "ms.pi");
    emit(Kind::palette);
    emit(Kind::picture);
    emit(Kind::free);
    emit(Kind::copy, 0);
    // Only queues the fade; nothing waits until drain runs.
    fade(true);
    queue([this] { begin_submenu(0); });
    // Runs until the first vsync wait of the fade, so construction emits the setup events at frame
    // 0 and leaves one refresh wait pending.
    drain();
}

void Scene::queue(continuation::Step step) { steps.push(std::move(step)); }

void Scene::drain() {
    steps.drain([this] { return pending_wait == 0 && phase == Phase::running; });
}

void Scene::emit(Kind kind, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, std::string_view payload) {
    if (kind == Kind::tone) {
        // The tone is recorded even when the sink is empty, so the front end's render tone follows
        // every tone event.
        tone = a;
    }
    if (sink) {
        sink(Event{kind, frame, a, b, c, d, Bytes(payload.begin(), payload.end())});
    }
}

// Any kind other than delay waits as a vsync. Setting pending_wait stops drain, and the next
// advance call uses the wait up.
void Scene::wait(Kind kind) {
    if (kind == Kind::delay) {
        emit(Kind::delay, 1);
    } else {
        emit(Kind::vsync);
    }
    pending_wait = 1;
}

void Scene::queue_delay() {
    queue([this] { wait(Kind::delay); });
}

void Scene::fade(bool in) {
    // Each step is one wait followed by one tone. Fading in gives tones 0, 6, … 96 and then 100,
    // because 6 × 17 = 102 is clamped. Fading out gives 100, 94, … 4 and then 0.
    for (std::int32_t i = 0; i < fade_steps; ++i) {
        queue([this] { wait(Kind::vsync); });
        queue([this, in, i] { emit(Kind::tone, in ? std::min(6 * i, 100) : std::max(100 - 6 * i, 0)); });
    }
}

// With width 1 only the left cel is drawn, and with width 2 the left and right cels; wider rows
// fill the inner cels between them.
void Scene::cel_row(std::int32_t x, std::int32_t y, std::int32_t width, const std::array<std::int32_t, 3>& cels) {
    for (std::int32_t j = 0; j < width; ++j) {
        emit(Kind::sprite, x + cell * j, y, j == 0 ? cels[0] : j == width - 1 ? cels[2] : cels[1]);
    }
}

// The whole bar is erased and redrawn in one step without a wait, so it appears in the same
// refresh as whatever follows it.
void Scene::singleline(std::int32_t x, std::int32_t y, std::int32_t width) {
    queue([this, x, y, width] {
        emit(Kind::rectangle, x, y, cell * width, 2 * cell);
        for (std::int32_t j = 0; j < width; ++j) {
            const std::int32_t column = j == 0 ? 0 : j == width - 1 ? 2 : 1;
            emit(Kind::sprite, x + cell * j, y, top_cels[column]);
            emit(Kind::sprite, x + cell * j, y + cell, bottom_cels[column]);
        }
    });
}

// Worked example with rows 4: steps i = 1 to 4 put the body row at y + 16, 24, 32 and 40. The last
// bottom row sits at y + 48 and ends at y + 64, which is 4 cels high. Each step first erases the
// cel-high strip it draws over.
void Scene::dropdown(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t rows) {
    queue([this, x, y, width] { cel_row(x, y, width, top_cels); });
    // Grows by half a cel a refresh until the window is `rows` cels high.
    for (std::int32_t i = 1; i <= 2 * rows - 4; ++i) {
        queue([this, x, y, width, i] {
            const std::int32_t row_y = y + 8 * i + 8;
            emit(Kind::rectangle, x, row_y, cell * width, cell);
            cel_row(x, row_y, width, body_cels);
            cel_row(x, row_y + 8, width, bottom_cels);
        });
        queue_delay();
    }
}

// Worked example with rows 10: 17 steps move the bottom row from y + 144 up to y + 16. Each step
// erases the cel-high strip below the new bottom row. The last position leaves only the top row
// and the bottom row.
void Scene::rollup(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t rows) {
    // Shrinks by half a cel a refresh down to its top two cel rows.
    for (std::int32_t i = 1; i <= 2 * rows - 3; ++i) {
        queue([this, x, y, width, rows, i] {
            const std::int32_t bottom = y + cell * (rows - 1) - 8 * (i - 1);
            emit(Kind::rectangle, x, bottom + 8, cell * width, cell);
            cel_row(x, bottom, width, bottom_cels);
        });
        queue_delay();
    }
}

void Scene::begin_submenu(std::uint32_t question) {
    submenu = question;
    // Both defaults land on the top row: choice_row(0, 2) and choice_row(1, 1) are both 0.
    cursor = question == 0 ? 2 : 1;  // stereo FM for music, FM for effects
    singleline(96, 80, 28);
    // The text reads submenu when the step runs, not when it is queued; this is the same value
    // here because begin_submenu sets it first.
    queue([this] { emit(Kind::text, 112, 88, 15, static_cast<std::int32_t>(effect), texts().prompts[submenu]); });
    dropdown(32, 128, 10, 4);
    for (std::uint32_t value = 0; value < 3; ++value) {
        // The three choices are separate steps with no wait between them, so they drain in the
        // same refresh after the left window finishes.
        queue([this, value] { choice(value, value == cursor ? 15 : 0); });
    }
    dropdown(192, 128, 25, 10);
    // Nine lines, each 16 pixels below the last, matching the nine explanation strings per
    // question.
    for (std::int32_t i = 0; i < 9; ++i) {
        queue([this, i] {
            emit(Kind::text, 208, 136 + cell * i, 15, static_cast<std::int32_t>(effect),
                 texts().explanations[submenu][static_cast<std::size_t>(i)]);
        });
    }
    // This is the last queued step, so the input wait starts only after all drawing and window
    // delays have run.
    queue([this] { input_wait(Phase::release); });
}

void Scene::choice(std::uint32_t value, std::int32_t colour) {
    // Worked example: music value 2 is on row 0, so it is drawn at y = 136; value 0 is at y = 168.
    emit(Kind::text, 48, 136 + cell * choice_row(submenu, value), colour, static_cast<std::int32_t>(effect),
         texts().labels[submenu][value]);
}

// Changing the phase away from running stops drain even before the delay wait is set. The key
// collection restarts from the reset word of the current refresh.
void Scene::input_wait(Phase next) {
    phase = next;
    keys = reset_input;
    emit(Kind::reset, reset_input);
    wait(Kind::delay);
}

// Frame is counted before any work, so events of the n-th refresh carry frame n. Every refresh
// must find exactly one pending wait; otherwise a logic_error is thrown.
void Scene::advance(std::uint16_t reset, std::uint16_t sense) {
    if (phase == Phase::done) {
        return;
    }
    ++frame;
    reset_input = reset;
    sense_input = sense;
    if (pending_wait == 0) {
        throw std::logic_error("setup has no refresh wait");
    }
    --pending_wait;
    switch (phase) {
        case Phase::running:
            drain();
            return;
        case Phase::release:
        case Phase::press:
            // Keys accumulate over the release or press wait: the reset word from input_wait
            // combined with each sensed word.
            keys = static_cast<std::uint16_t>(keys | sense_input);
            emit(Kind::sense, sense_input);
            if (phase == Phase::release) {
                // Pressing begins only after a refresh pair without keys.
                input_wait(keys != 0 ? Phase::release : Phase::press);
            } else if (keys == 0) {
                input_wait(Phase::press);
            } else {
                // The keys that ended the press are acted on at the next refresh, in controls.
                phase = Phase::controls;
                wait(Kind::delay);
            }
            return;
        case Phase::controls:
            controls();
            return;
        case Phase::done:
            return;
    }
}

// Worked example: cursor 2 plus 1 gives 0, and plus 2 gives 1. Plus 2 moves back by one. The old
// choice is redrawn in colour 0 before the new one is drawn in 15.
void Scene::move(std::uint32_t step) {
    choice(cursor, 0);
    cursor = (cursor + step) % 3;
    choice(cursor, 15);
}

void Scene::controls() {
    // Confirm takes priority: when it is set, no cursor move happens.
    if ((keys & keys_confirm) != 0) {
        // Running again lets the drain at the end run the queued rollups.
        phase = Phase::running;
        // The right window rolls up before the left; both use the sizes begin_submenu dropped them
        // down with.
        rollup(192, 128, 25, 10);
        rollup(32, 128, 10, 4);
        queue([this] {
            (submenu == 0 ? bgm : se) = cursor;
            // The option event carries the question in a and the chosen value in b.
            emit(Kind::option, static_cast<std::int32_t>(submenu), static_cast<std::int32_t>(cursor));
        });
        if (submenu == 0) {
            queue_delay();
            queue([this] {
                // As in the constructor, copy 0 rebuilds page 0 from the clean picture, so the
                // second question is drawn on a fresh background.
                emit(Kind::copy, 0);
                begin_submenu(1);
            });
        } else {
            fade(false);
            queue([this] {
                // The sheet is released and the phase set to done in the same step after the
                // fade-out, so later advance calls do nothing.
                emit(Kind::super_free);
                phase = Phase::done;
            });
        }
        drain();
        return;
    }
    // Both questions move the highlight up with 0x01 and down with 0x02; the values run the other
    // way round on the SE question. The +1 move goes first when both bits are set.
    const std::uint16_t plus_one = submenu == 0 ? key_up : key_down;
    const std::uint16_t plus_two = submenu == 0 ? key_down : key_up;
    if ((keys & plus_one) != 0) {
        move(1);
    }
    if ((keys & plus_two) != 0) {
        move(2);
    }
    // After a move the scene waits for keys to be released again, so a held key moves the cursor
    // only once.
    input_wait(Phase::release);
}

}  // namespace vesk::portable::op_setup
