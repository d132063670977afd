/*
 * Interprets a dialogue script byte by byte, with one advance call per frame, and turns it into
 * events passed to a sink. A state machine decides each frame whether to count down a delay or
 * fade, wait for a key, or read on. While running, it empties the pending queue before reading
 * further bytes. Outside a text box only '0' or '1' opens a box; inside one, byte pairs are
 * characters and a backslash starts a command. begin must come first, and a scene keeps to one
 * input kind, key word or sampler.
 */
#include "main/dialog_script.hpp"

#include <stdexcept>
#include <utility>

#include "pc98/maine_animation.hpp"
#include "pc98/motion.hpp"

namespace vesk::portable::dialog {

namespace {

// With this timeout, as with 0, a key wait ends only on a key press.
constexpr std::int32_t kNoTimeout = 9999;

// Where the two text boxes begin and where their speakers' portraits sit.
constexpr std::int16_t kBoxX[2] = {160, 48};
constexpr std::int16_t kBoxY[2] = {320, 192};
constexpr std::int32_t kPortraitX[2] = {32, 288};
constexpr std::int32_t kPortraitY[2] = {240, 112};
// This is added to the portrait number of '=': '=3' shows portrait 5 on side 0 and 11 on side 1.
constexpr std::int32_t kPortraitBase[2] = {2, 8};

Event make(std::int32_t kind, std::int32_t a = 0, std::int32_t b = 0, std::int32_t c = 0, std::int32_t d = 0) {
    return Event{kind, a, b, c, d, {}};
}

// With no sink the event is dropped, but the script state still changes.
void emit(const EventSink& sink, const Event& event) {
    if (sink) {
        sink(event);
    }
}

bool is_digit(std::uint8_t byte) { return byte >= '0' && byte <= '9'; }

// Bytes that are never text: control codes, the blank and DEL.
bool is_blank(std::uint8_t byte) { return byte <= 0x20 || byte == 0x7F; }

// Command letters pass through this, so \k acts as \K. Only ASCII a to z are changed.
std::uint8_t upper(std::uint8_t byte) {
    return byte >= 'a' && byte <= 'z' ? static_cast<std::uint8_t>(byte - 'a' + 'A') : byte;
}

}  // namespace

Script::Script(const Bytes& text) : bytes(text) {}

// Allowed only from idle or stopped. Position, pending events and box side are kept, so a scene
// begun after a stop reads on from the byte after that stop.
void Script::begin() {
    if (state != state_idle && state != state_stopped) {
        throw std::logic_error("dialog scene already running");
    }
    state = state_running;
    in_box = false;
    tone = 100;
    input_owner = owner_none;
}

void Script::advance(std::uint16_t input, const EventSink& sink) { advance_impl(false, input, nullptr, sink); }

void Script::advance_sampled(const Sampler& sampler, const EventSink& sink) {
    if (!sampler) {
        throw std::invalid_argument("dialog sampler missing");
    }
    advance_impl(true, 0, &sampler, sink);
}

std::uint8_t Script::peek(std::uint64_t offset) const {
    // Past the end it answers 0, which is neither a digit nor a comma, so number() and second()
    // fall back to their default there. The test is written to avoid overflowing position +
    // offset.
    if (position >= bytes.size() || offset >= bytes.size() - position) {
        return 0;
    }
    return bytes[static_cast<std::size_t>(position + offset)];
}

// Running off the end throws, so a script must finish with a '#' outside any box.
std::uint8_t Script::take() {
    if (position >= bytes.size()) {
        throw std::invalid_argument("dialog ended without an outer stop command");
    }
    return bytes[static_cast<std::size_t>(position++)];
}

std::int32_t Script::number() {
    if (!is_digit(peek(0))) {
        return default_number;
    }
    std::int32_t value = 0;
    // At most three digits are read: '1234' yields 123 and leaves '4' to be read as script.
    for (int digits = 0; digits < 3 && is_digit(peek(0)); ++digits) {
        value = value * 10 + (take() - '0');
    }
    return value;
}

std::int32_t Script::number(std::int32_t default_value) {
    // Sets the default that later number() and second() calls reuse. In \B10,20, x is 10, y is 20,
    // and the missing sprite takes the default 0 set by number(0).
    default_number = static_cast<std::int16_t>(default_value);
    return number();
}

std::int32_t Script::second() {
    if (peek(0) != ',') {
        return default_number;
    }
    take();
    return number();
}

std::string Script::filename() {
    std::string name;
    // At most 12 bytes are read. The blank that ends a shorter name is consumed, while a 12-byte
    // name leaves the next byte unread.
    while (name.size() < 12) {
        const std::uint8_t byte = take();
        if (is_blank(byte)) {
            break;
        }
        name.push_back(static_cast<char>(byte));
    }
    return name;
}

void Script::stop_command(const EventSink& sink) {
    // Inside a box, '#' only closes the box; the scene stops on a '#' outside one.
    if (in_box) {
        in_box = false;
        return;
    }
    state = state_stopped;
    emit(sink, make(event_stop));
}

void Script::delay(std::int32_t frames, const EventSink& sink, std::vector<Event> events) {
    emit(sink, make(event_delay, frames));
    delay_frames = frames;
    // The given events replace anything pending and come out once the delay runs down; a delay of
    // 1 releases them on the next advance.
    pending.assign(std::make_move_iterator(events.begin()), std::make_move_iterator(events.end()));
    tone_step = 0;
    state = state_timed;
}

void Script::start_key_wait(std::int32_t frames, bool then_stop, const EventSink& sink) {
    emit(sink, make(event_key_wait, frames));
    timeout = frames;
    waited = 0;
    stop_after_wait = then_stop;
    // The wait starts in the release state, so a key still held from the text does not end it at
    // once.
    state = state_key_release;
}

void Script::fade(bool white, bool fade_in, std::int32_t frames_per_step, const EventSink& sink) {
    emit(sink, make(event_fade, white ? 1 : 0, fade_in ? 1 : 0, frames_per_step));
    const maine::FadeCourse course = maine::fade_course(white, fade_in);
    tone = course.start;
    tone_target = course.target;
    tone_step = course.step;
    step_frames = frames_per_step;
    // The first change comes one frame later than a full step. frames_per_step 0 gives a delay of
    // 1, and the next advance then jumps straight to the target tone.
    delay_frames = frames_per_step + 1;
    pending.clear();
    state = state_timed;
}

// Commands that return leave the state as they set it. Only the two key-wait commands break out to
// the sampler read below.
void Script::command(std::uint8_t letter, bool sampled, const Sampler* sampler, const EventSink& sink) {
    switch (letter) {
        case '#':
            stop_command(sink);
            return;
        case '$':
            start_key_wait(0, true, sink);
            break;
        case 'K':
            start_key_wait(number(0), false, sink);
            break;
        case '=': {
            const std::int32_t n = number(1);
            const std::size_t s = side & 1u;
            std::vector<Event> events{make(event_portrait_clear, kPortraitX[s], kPortraitY[s])};
            // Portrait number 255 clears the side without drawing a new portrait.
            if (n != 255) {
                events.push_back(make(event_portrait, kPortraitX[s], kPortraitY[s], n + kPortraitBase[s]));
            }
            delay(1, sink, std::move(events));
            return;
        }
        case 'B': {
            const std::int32_t x = number(0);
            const std::int32_t y = second();
            const std::int32_t sprite = second();
            delay(1, sink, {make(event_sprite, x, y, sprite)});
            return;
        }
        case 'C':
            emit(sink, make(event_clean_sprites, 128, 256));
            return;
        case 'D':
            for (std::int32_t slot = 1; slot < 32; ++slot) {
                emit(sink, make(event_release_slot, slot));
            }
            return;
        case 'E':
            emit(sink, make(event_sound, number()));
            return;
        case 'F':
        case 'W': {
            const std::uint8_t direction = peek(0);
            // Without 'i' or 'o' the command does nothing, and the next byte is read as script.
            if (direction != 'i' && direction != 'o') {
                return;
            }
            take();
            fade(letter == 'W', direction == 'i', number(1), sink);
            return;
        }
        case 'G':
            if (peek(0) == 'a') {
                take();
                emit(sink, make(event_gaiji, text_x, text_y, number(0), text_attribute));
                text_x = motion::wrap(text_x + 16);
                return;
            } else {
                // Shakes count + 1 times, alternating offsets 396 and 4 with a one-frame delay
                // each, then resets to 0. The default of 8 gives nine shakes. The shakes are
                // queued rather than emitted, so the run loop plays them out.
                const std::int32_t count = number(8);
                for (std::int32_t j = 0; j <= count; ++j) {
                    pending.push_back(make(event_shake, (j & 1) != 0 ? 4 : 396));
                    pending.push_back(make(event_delay, 1));
                }
                pending.push_back(make(event_shake, 0));
            }
            return;
        case 'L':
            if (peek(0) == ',') {
                take();
                Event event = make(event_load_sprites);
                event.text = filename();
                emit(sink, event);
            }
            return;
        case 'M': {
            const std::uint8_t next = peek(0);
            // '$' sends 256 and '*' sends 0. ',' loads the named file and then sends 0. Any other
            // byte is left unread.
            if (next == '$' || next == '*') {
                take();
                emit(sink, make(event_music, next == '$' ? 256 : 0));
            } else if (next == ',') {
                take();
                Event event = make(event_music_load, 1536);
                event.text = filename();
                emit(sink, event);
                emit(sink, make(event_music, 0));
            }
            return;
        }
        case 'N':
            // A new line moves 16 pixels down and back to the box's left edge.
            text_y = motion::wrap(text_y + 16);
            text_x = kBoxX[side & 1u];
            return;
        case 'T':
            // The tone event is held for one frame; the run loop sets the tone when it emits the
            // event.
            delay(1, sink, {make(event_tone, number(100))});
            return;
        default:
            return;
    }
    // A key wait has begun: the sampled scene reads the ports once more before the frame ends.
    if (sampled) {
        (*sampler)(0);
    }
}

void Script::read_byte(bool sampled, std::uint16_t input, const Sampler* sampler, const EventSink& sink) {
    const std::uint8_t byte = take();
    // Blanks and control bytes, line ends included, are skipped anywhere in the script.
    if (is_blank(byte)) {
        return;
    }
    if (byte == '\\') {
        command(upper(take()), sampled, sampler, sink);
        return;
    }
    if (!in_box) {
        // Outside a box only '0' or '1' matters: it picks the side and opens the box. Any other
        // byte is dropped.
        if (byte == '0' || byte == '1') {
            side = static_cast<std::uint16_t>(byte - '0');
            text_x = kBoxX[side];
            text_y = kBoxY[side];
            in_box = true;
            emit(sink, make(event_box, text_x, text_y, side));
        }
        return;
    }
    // Inside a box every byte that is not a command is the lead of a two-byte character: 0x88 then
    // 0x9F gives code 0x889F.
    const std::uint8_t trail = take();
    emit(sink, make(event_text, text_x, text_y, byte * 256 + trail, text_attribute));
    text_x = motion::wrap(text_x + 16);
    // With no key held, each character waits two frames. A held key lets printing go on within the
    // same advance.
    if (input == 0) {
        delay(2, sink, {});
    }
}

void Script::advance_impl(bool sampled, std::uint16_t input, const Sampler* sampler, const EventSink& sink) {
    if (state == state_idle || state == state_stopped) {
        return;
    }
    const std::uint8_t owner = sampled ? owner_sampled : owner_key_word;
    // The first advance fixes the input kind for the scene, and begin resets it.
    if (input_owner == owner_none) {
        input_owner = owner;
    } else if (input_owner != owner) {
        throw std::logic_error("dialog input owner changed during a scene");
    }

    if (state == state_key_release || state == state_key_press) {
        const std::uint16_t word = sampled ? (*sampler)(1).word : input;
        bool over = false;
        if (state == state_key_release) {
            // In the release state a zero word moves on to waiting for a press. The press state
            // ends on any nonzero word or, for a timeout other than 0 and 9999, after that many
            // frames without a key: \K30 ends after 30.
            if (word == 0) {
                state = state_key_press;
            }
        } else if (word != 0) {
            over = true;
        } else if (timeout != 0 && timeout != kNoTimeout) {
            waited += 1;
            over = waited >= timeout;
        }
        if (!over) {
            if (sampled) {
                (*sampler)(0);
            }
            return;
        }
        state = state_running;
        const bool then_stop = stop_after_wait;
        stop_after_wait = false;
        if (then_stop) {
            stop_command(sink);
        }
        // The key-word scene shows the next text a frame later; the sampled one goes on at once
        // unless the dialogue stopped.
        if (!sampled || state != state_running) {
            return;
        }
        input = word;
    }

    if (state == state_timed) {
        // The delay counts down to 0 before the state moves on; a delay of 0 goes on at once.
        if (delay_frames > 0) {
            delay_frames -= 1;
            if (delay_frames != 0) {
                return;
            }
        }
        if (tone_step != 0) {
            if (step_frames == 0) {
                tone = tone_target;
                tone_step = 0;
            } else {
                tone += tone_step;
                // Stepping continues until the tone reaches or passes the target, which it is then
                // set to. A start of 0 with step 25 and target 100 takes four steps.
                const bool reached = tone_step > 0 ? tone >= tone_target : tone <= tone_target;
                if (!reached) {
                    delay_frames = step_frames;
                    return;
                }
                tone = tone_target;
                tone_step = 0;
            }
        }
        state = state_running;
    }

    while (state == state_running) {
        // Queued events come first. A queued delay returns to the timed state with the rest of the
        // queue still waiting.
        if (!pending.empty()) {
            const Event event = std::move(pending.front());
            pending.pop_front();
            emit(sink, event);
            if (event.kind == event_tone) {
                tone = event.a;
            } else if (event.kind == event_delay) {
                delay_frames = event.a;
                state = state_timed;
                return;
            }
            continue;
        }
        if (sampled && in_box) {
            // The sampled scene reads the ports for each byte inside a box, so a key pressed
            // mid-line removes the character delays.
            input = (*sampler)(0).word;
        }
        read_byte(sampled, input, sampler, sink);
    }
}

}  // namespace vesk::portable::dialog
