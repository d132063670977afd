/*
 * Runs the high-score ranking as a phase machine, stepped once per refresh by advance. Opening
 * fades the title out, loads the chosen rank's sections, draws them over "hi01.pi" and fades in.
 * Browsing then acts on the previously polled keys; each browse reloads, redraws and fades in.
 * Leaving fades out, redraws the title picture, fades in and waits until no key is held before
 * restarting "op". Every file operation that load_both records goes both to the operation sink and
 * out as a file event. Fades share `fade_step` and `tone`.
 */
#include "op/ranking_scene.hpp"

#include <array>
#include <stdexcept>
#include <utility>

namespace vesk::portable::op_ranking {

namespace {

// Indexed by the kind's numeric value, so the order must follow the enum's.
constexpr std::array<std::string_view, kind_count> kind_names{"sound",  "song", "fade", "vsync",   "tone",    "poll",
                                                              "delay",  "file", "load", "palette", "picture", "free",
                                                              "access", "copy", "name", "gaiji",   "sprite"};

constexpr std::int32_t song_buffer = 0x600;
constexpr std::int32_t music_stop = 0x100;
constexpr std::int32_t music_start = 0;
constexpr std::int32_t music_fade = 0x280;  // function 2 (fade) with the value 0x80, on opening
constexpr std::int32_t leave_fade = 0x201;  // function 2 (fade) with the value 1, on leaving

// Index 0 is the left column (section 0), index 1 the right column (section 1), 308 pixels further
// on.
constexpr std::int32_t score_digit_x[2] = {156, 464};
constexpr std::int32_t name_x[2] = {8, 320};
constexpr std::int32_t stage_x[2] = {292, 600};
// Score bytes hold a digit plus 160, so byte 163 draws digit 3.
constexpr std::uint8_t digit_base = 160;
constexpr std::uint8_t unplaced_stage = 255;
constexpr std::int32_t unplaced_stage_gaiji = 239;

Bytes text(std::string_view name) { return Bytes(name.begin(), name.end()); }

bool fading_out(Phase phase) { return phase == Phase::title_out || phase == Phase::fade_out; }

}  // namespace

// at() throws std::out_of_range for values outside the table.
std::string_view kind_name(Kind kind) { return kind_names.at(static_cast<std::uint32_t>(kind)); }

Scene::Scene(op_score::State& score_state, score_file::File& score_file, std::uint8_t first_rank,
             score_file::RandomSource random, OperationSink operation_sink, Sink event_sink)
    : scores(score_state),
      file(score_file),
      random_word(std::move(random)),
      on_operation(std::move(operation_sink)),
      sink(std::move(event_sink)),
      rank(first_rank) {
    // The rank is checked before anything is emitted.
    if (rank > 4) {
        throw std::invalid_argument("OP configured ranking");
    }
    // Stops the music, loads "name" into the 0x600 buffer, starts it and sends the fade service,
    // then begins fading the title out.
    emit(Kind::sound, music_stop);
    emit(Kind::song, song_buffer, 0, 0, 0, text("name"));
    emit(Kind::sound, music_start);
    emit(Kind::sound, music_fade);
    fade(Phase::title_out);
}

void Scene::emit(Kind kind, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, Bytes payload) {
    if (sink) {
        // Each event carries the current `frame`, which advance increments before it emits
        // anything.
        sink(Event{kind, frame, a, b, c, d, std::move(payload)});
    }
}

void Scene::fade(Phase next) {
    phase = next;
    fade_step = 0;
    tone = fading_out(next) ? 100 : 0;
    emit(Kind::fade, fading_out(next) ? 1 : 0, 1);
    emit(Kind::vsync);
}

void Scene::poll(std::uint16_t input, Phase next) {
    polled = input;
    phase = next;
    emit(Kind::poll, input);
    emit(Kind::delay, 1);
}

void Scene::load() {
    // Remembering the operation count first means only the operations this load_both appended are
    // forwarded. Each one reaches the operation sink before its file event.
    const std::size_t first = file.operations.size();
    scores.load_both(file, random_word);
    for (std::size_t i = first; i < file.operations.size(); ++i) {
        const score_file::Operation& operation = file.operations[i];
        if (on_operation) {
            on_operation(operation);
        }
        emit(Kind::file, static_cast<std::int32_t>(operation.kind), static_cast<std::int32_t>(operation.first),
             operation.second, 0, operation.bytes);
    }
}

void Scene::render() {
    // Page 0 is handled last and stays the access page, so every name, digit and mark below lands
    // on page 0 only.
    for (const std::int32_t page : {1, 0}) {
        emit(Kind::access, page);
        emit(Kind::palette);
        emit(Kind::picture);
    }
    const auto& sections = scores.sections;
    for (std::size_t j = 0; j < 10; ++j) {
        // Row 0 sits at y 96 and row j at 112 + 16j, so row 1 is at 128 and row 9 at 256.
        const std::int32_t y = j == 0 ? 96 : static_cast<std::int32_t>(112 + 16 * j);
        for (std::size_t s = 0; s < 2; ++s) {
            // The name runs to its zero byte, which may lie anywhere up to the section's end.
            const std::size_t start = score_file::names_offset + score_file::name_size * j;
            std::size_t end = start;
            while (end < score_file::section_size && sections[s][end] != 0) {
                ++end;
            }
            if (end == score_file::section_size) {
                throw std::invalid_argument("OP name lacks terminator in section");
            }
            const Bytes name(sections[s].begin() + static_cast<std::ptrdiff_t>(start),
                             sections[s].begin() + static_cast<std::ptrdiff_t>(end));
            // Each name is drawn twice: first offset by (2, 2) with d 14, then in place with d 7
            // for row 0 and 2 for the other rows.
            emit(Kind::name, name_x[s] + 2, y + 2, 16, 14, name);
            emit(Kind::name, name_x[s], y, 16, j == 0 ? 7 : 2, name);
        }
        // The top byte may pass 9 and is drawn as two digits, the first one a cel to the left.
        const std::size_t top = score_file::scores_offset + 8 * j + 7;
        const auto digit = [&](std::size_t s, std::size_t at) {
            return static_cast<std::uint8_t>(sections[s][at] - digit_base);
        };
        const std::uint8_t h = digit(0, top);
        const std::uint8_t g = digit(1, top);
        if (h >= 10) {
            emit(Kind::sprite, score_digit_x[0] - 16, y, h / 10);
        }
        if (g >= 10) {
            emit(Kind::sprite, score_digit_x[1] - 16, y, g / 10);
        }
        emit(Kind::sprite, score_digit_x[0], y, h % 10);
        emit(Kind::sprite, score_digit_x[1], y, g % 10);
        for (std::int32_t k = 1; k <= 7; ++k) {
            for (std::size_t s = 0; s < 2; ++s) {
                emit(Kind::sprite, score_digit_x[s] + 16 * k, y, digit(s, top - static_cast<std::size_t>(k)));
            }
        }
        for (std::size_t s = 0; s < 2; ++s) {
            const std::uint8_t mark = sections[s][score_file::stages_offset + j];
            // A mark of 255 is drawn as gaiji 239; any other mark is used as the gaiji code
            // itself.
            const std::int32_t code = mark == unplaced_stage ? unplaced_stage_gaiji : mark;
            emit(Kind::gaiji, stage_x[s] + 2, y + 2, code, 14);
            emit(Kind::gaiji, stage_x[s], y, code, 7);
        }
    }
    const std::int32_t r = scores.rank;
    // Rank r uses label patterns 2r + 10 and 2r + 11. For example, rank 2 draws 14 and 15, 64
    // pixels apart.
    emit(Kind::sprite, 496, 376, 2 * r + 10);
    emit(Kind::sprite, 560, 376, 2 * r + 11);
}

void Scene::browse(std::uint8_t difficulty, Phase next) {
    scores.browse_rank(difficulty);
    // Tone 0 is set before redrawing, so the new page stays dark until the fade in that follows.
    tone = 0;
    emit(Kind::tone, 0);
    load();
    render();
    fade(next);
}

void Scene::right(std::uint16_t input) {
    // Uses the previous poll's word. At rank 4 a held right key only polls again.
    if ((polled & key_right) != 0 && scores.rank < 4) {
        browse(static_cast<std::uint8_t>(scores.rank + 1), Phase::right_in);
    } else {
        poll(input, Phase::browsing);
    }
}

void Scene::advance(std::uint16_t input) {
    if (phase == Phase::done) {
        return;
    }
    ++frame;
    if (phase == Phase::browsing) {
        // Decided on the word of the previous poll: a key acts one refresh after it was read.
        if ((polled & keys_leave) != 0) {
            emit(Kind::sound, leave_fade);
            fade(Phase::fade_out);
        } else if ((polled & key_left) != 0) {
            if (scores.rank > 0) {
                browse(static_cast<std::uint8_t>(scores.rank - 1), Phase::left_in);
            } else if ((polled & key_right) != 0) {
                browse(1, Phase::right_in);
            } else {
                poll(input, Phase::browsing);
            }
        } else if ((polled & key_right) != 0) {
            right(input);
        } else {
            poll(input, Phase::browsing);
        }
        return;
    }
    if (phase == Phase::release) {
        // Waits until a poll reads no key. The first refresh after such a poll restarts "op" and
        // ends the scene without polling again.
        if (polled != 0) {
            poll(input, Phase::release);
            return;
        }
        emit(Kind::sound, music_stop);
        emit(Kind::song, song_buffer, 0, 0, 0, text("op"));
        emit(Kind::sound, music_start);
        phase = Phase::done;
        return;
    }
    const std::int32_t s = fade_step++;
    // Levels run 0, 6, 12 and so on, and the last step is forced to 100 whatever 6s gives. For
    // example, step 3 is level 18, which makes tone 82 in an out fade.
    const std::int32_t level = s == fade_refreshes - 1 ? 100 : 6 * s;
    tone = fading_out(phase) ? 100 - level : level;
    emit(Kind::tone, tone);
    if (fade_step == fade_refreshes) {
        // The final step hands over to after_fade instead of waiting for a vsync.
        after_fade(input);
        return;
    }
    emit(Kind::vsync);
}

void Scene::after_fade(std::uint16_t input) {
    switch (phase) {
        case Phase::title_out:
            scores.browse_rank(rank);
            load();
            emit(Kind::load, 0, 0, 0, 0, text("hi01.pi"));
            render();
            fade(Phase::fade_in);
            return;
        case Phase::left_in:
            // After a leftward browse, the right key from the earlier poll is checked before
            // polling resumes.
            right(input);
            return;
        case Phase::fade_in:
        case Phase::right_in:
            poll(input, Phase::browsing);
            return;
        case Phase::fade_out:
            // Frees "hi01.pi", draws "op1.pi" with its palette on page 1, copies it with a 0 and
            // fades the title in.
            emit(Kind::free);
            emit(Kind::access, 1);
            emit(Kind::load, 0, 0, 0, 0, text("op1.pi"));
            emit(Kind::palette);
            emit(Kind::picture);
            emit(Kind::free);
            emit(Kind::copy, 0);
            fade(Phase::title_in);
            return;
        case Phase::title_in:
            poll(input, Phase::release);
            return;
        // Browsing, release and done never arrive here, because advance handles them before the
        // fade code.
        default:
            throw std::logic_error("OP ranking fade phase");
    }
}

}  // namespace vesk::portable::op_ranking
