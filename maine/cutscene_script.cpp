// The reader of the ending scripts. It looks ahead by one byte at most (more only for the optional
// 'k' after "\wm" and inside a number's digits), and steps back only where command p meets a
// sub-byte it does not know, which the text then reads as a character.

#include "maine/cutscene_script.hpp"

#include <stdexcept>
#include <utility>

namespace vesk::portable::cutscene {

namespace {

constexpr char kEndedEarly[] = "MAINE script ended without its stop command";

// Control bytes, the space and DEL all count as blanks. They separate text and end file names.
bool blank(std::uint8_t byte) { return byte <= 32 || byte == 127; }

bool digit(std::uint8_t byte) { return byte >= '0' && byte <= '9'; }

// Values wrap at 16 bits. For example, 32767 + 16 becomes -32753.
std::int16_t wrap16(std::int32_t value) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(value)); }

}  // namespace

// For example, character 1, shot type 0 and `flag` true give "_ED101.TXT".
std::string script_name(std::uint32_t character, std::uint32_t shot_type, bool flag) {
    if (character > 1 || shot_type > 1) throw std::invalid_argument("invalid MAINE character/shot route");
    std::string name = "_ED000.TXT";
    name[3] = static_cast<char>('0' + character);
    name[4] = static_cast<char>('0' + shot_type);
    name[5] = flag ? '1' : '0';
    return name;
}

Script::Script(Bytes script_bytes, vsync::RasterClock* raster_clock)
    : clock(raster_clock), bytes(std::move(script_bytes)) {
    if (bytes.size() > script_limit) throw std::invalid_argument("MAINE script exceeds its 8192-byte buffer");
}

void Script::queue_event(Kind kind, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, std::int32_t e,
                         std::string text) {
    queue.push_back(Event{kind, a, b, c, d, e, std::move(text)});
}

// At the end of the bytes, peek gives 0, which matches no digit, comma or sub-command. So optional
// parts end quietly, and only `take` throws.
std::uint8_t Script::peek() const { return position < bytes.size() ? bytes[position] : 0; }

std::uint8_t Script::take() {
    if (position >= bytes.size()) throw std::invalid_argument(kEndedEarly);
    return bytes[position++];
}

// The default is stored in default_number and stays in force for later calls of the no-argument
// form.
std::int32_t Script::number(std::int16_t default_value) {
    default_number = default_value;
    return number();
}

std::int32_t Script::number() {
    if (!digit(peek())) return default_number;
    std::int32_t value = 0;
    // At most three digits are read. "1234" gives 123, and the '4' is left as the next byte.
    for (int digits = 0; digits < 3 && digit(peek()); ++digits) value = value * 10 + (take() - '0');
    return value;
}

std::int32_t Script::second(std::int16_t default_value) {
    default_number = default_value;
    return second();
}

std::int32_t Script::second() {
    // A missing comma gives the stored default without consuming anything.
    if (peek() != ',') return default_number;
    take();
    return number();
}

// The blank that ends a name is consumed. A name stops at 12 bytes even with no blank, and running
// out of bytes throws kEndedEarly.
std::string Script::filename() {
    std::string name;
    while (name.size() < 12) {
        const std::uint8_t byte = take();
        if (blank(byte)) break;
        name.push_back(static_cast<char>(byte));
    }
    return name;
}

void Script::box_animate() {
    queue_event(Kind::egc_begin);
    // While skipping, only the final mask is queued, so the box appears whole at once.
    if (!skip) {
        for (std::int32_t step = 0; step < 4; ++step) {
            queue_event(Kind::box_mask, step);
            queue_event(Kind::delay, box_delay);
        }
    }
    queue_event(Kind::box_mask, 4);
    queue_event(Kind::egc_end);
}

void Script::box_restore() {
    queue_event(Kind::access, 1);
    queue_event(Kind::restore);
    queue_event(Kind::access, 0);
    queue_event(Kind::restore);
}

void Script::cursor_advance() {
    x = wrap16(x + 16);
    // The cursor moves 16 pixels a character. From x = 544, the next step makes 560, which moves
    // it down a line to x = 144. A line past y = 383 closes the box: animate, wait for a key
    // unless skipping, then restore both pages.
    if (x <= 559) return;
    // A line that runs over continues indented; command n starts a new one at 80.
    y = wrap16(y + 16);
    x = 144;
    if (y <= 383) return;
    box_animate();
    if (!skip) queue_event(Kind::wait, 0);
    x = 80;
    y = 320;
    box_restore();
}

void Script::command_s() {
    box_animate();
    // "\s-" skips the key wait. Otherwise the number, default 0, is the wait's argument.
    if (peek() == '-') {
        take();
    } else {
        const std::int32_t n = number(0);
        if (!skip) queue_event(Kind::wait, n);
    }
    x = 80;
    y = 320;
    box_restore();
}

void Script::op(std::uint8_t command) {
    // Letters are folded to lower case, so "\S" and "\s" are the same command.
    if (command >= 'A' && command <= 'Z') command = static_cast<std::uint8_t>(command - 'A' + 'a');
    switch (command) {
        case '$':
            queue_event(Kind::restore);
            queue_event(Kind::bg_free);
            // After this, take_request throws once the queue has drained.
            finished = true;
            break;
        case '@':
            queue_event(Kind::access, 1);
            queue_event(Kind::clear);
            queue_event(Kind::access, 0);
            queue_event(Kind::clear);
            break;
        case 'b':
            effect = static_cast<std::uint16_t>(number(2));
            break;
        case 'c':
            colour = static_cast<std::uint8_t>(number(15));
            break;
        case 'e': {
            const std::int32_t n = number();
            queue_event(Kind::se_begin);
            queue_event(Kind::se, n);
            queue_event(Kind::se_end);
            break;
        }
        case 'f': {
            // Any sub-byte other than o, i or m is not consumed and is read again as text.
            const std::uint8_t sub = peek();
            if (sub == 'o' || sub == 'i') {
                take();
                const std::int32_t n = number(1);
                queue_event(Kind::fade, 0, sub == 'i' ? 1 : 0, n);
            } else if (sub == 'm') {
                take();
                const std::int32_t n = number(1);
                // For example, "\fm3" queues control 515.
                queue_event(Kind::bgm_control, (512 + n) & 0xFFFF);
            }
            break;
        }
        case 'w': {
            std::uint8_t sub = peek();
            if (sub >= 'A' && sub <= 'Z') sub = static_cast<std::uint8_t>(sub - 'A' + 'a');
            // "\wo" and "\wi" fade with first argument 1, where "\fo" and "\fi" use 0. Neither of
            // them animates the box.
            if (sub == 'o' || sub == 'i') {
                take();
                const std::int32_t n = number(1);
                queue_event(Kind::fade, 1, sub == 'i' ? 1 : 0, n);
                break;
            }
            box_animate();
            // Both waits below default to 64. That default stays stored until another number call
            // sets one.
            default_number = 64;
            if (sub == 'm') {
                take();
                if (peek() == 'k') take();
                const std::int32_t measure = number();
                const std::int32_t frames = second();
                if (!skip) queue_event(Kind::measure, measure, frames);
            } else {
                if (sub == 'k') take();
                const std::int32_t n = number();
                if (!skip) queue_event(Kind::delay, n);
            }
            break;
        }
        case 'g':
            if (peek() == 'a') {
                take();
                const std::int32_t n = number(0);
                queue_event(Kind::access, 1);
                queue_event(Kind::gaiji, x, y, n, colour);
                cursor_advance();
            } else {
                const std::int32_t n = number(8);
                // The loop runs n + 1 times, alternating 396 and 4. The default 8 gives nine
                // scroll events, then the final 0.
                for (std::int32_t i = 0; i <= n; ++i) {
                    queue_event(Kind::scroll, i % 2 == 0 ? 396 : 4);
                    if (!skip) queue_event(Kind::delay, 1);
                }
                queue_event(Kind::scroll, 0);
            }
            break;
        case 'k': {
            const std::int32_t n = number(0);
            if (!skip) queue_event(Kind::wait, n);
            break;
        }
        case 'm': {
            const std::uint8_t sub = peek();
            // Any other sub-byte is left unread, and the command queues nothing.
            if (sub == '$') {
                take();
                queue_event(Kind::bgm_control, 0x0100);
            } else if (sub == '*') {
                take();
                queue_event(Kind::bgm_control, 0x0000);
            } else if (sub == ',') {
                take();
                std::string name = filename();
                queue_event(Kind::bgm_control, 0x0100);
                queue_event(Kind::bgm_load, 0x0600, 0, 0, 0, 0, std::move(name));
                queue_event(Kind::bgm_control, 0x0000);
            }
            break;
        }
        case 'n':
            y = wrap16(y + 16);
            x = 80;
            // When a new line reaches y = 384 or more, it acts as "\s": box, wait, and cursor back
            // to (80, 320).
            if (y >= 384) command_s();
            break;
        case 's':
            command_s();
            break;
        case 'p': {
            const std::uint8_t sub = take();
            switch (sub) {
                case ',': {
                    std::string name = filename();
                    queue_event(Kind::pi_free);
                    queue_event(Kind::pi_load, 0, 0, 0, 0, 0, std::move(name));
                    break;
                }
                case '-':
                    queue_event(Kind::pi_free);
                    break;
                case 'p':
                    queue_event(Kind::pi_palette);
                    break;
                case '=':
                case '@':
                    queue_event(Kind::access, 1);
                    if (sub == '=') queue_event(Kind::pi_palette);
                    queue_event(Kind::pi_put);
                    queue_event(Kind::copy_page);
                    queue_event(Kind::access, 0);
                    queue_event(Kind::snap);
                    break;
                default:
                    position -= 1;  // the byte is read again as text
                    break;
            }
            break;
        }
        case 't': {
            const std::int32_t n = number(100);
            if (!skip) queue_event(Kind::delay, 1);
            queue_event(Kind::tone, n);
            break;
        }
        case 'v':
            if (peek() == 'p') {
                take();
                queue_event(Kind::show, number(0) & 0xFF);
            } else {
                // This sets the per-step delay that box_animate queues.
                box_delay = wrap16(number(1));
            }
            break;
        case '=':
            // Single "=" reads its number with default 4. That value is above 3, so it clears the
            // 320 by 200 rectangle instead of drawing a quarter.
            default_number = 4;
            if (peek() == '=') {
                take();
                const std::int32_t quarter = number(4);
                const std::int32_t step_delay = second(1);
                for (std::int32_t step = 0; step < 4; ++step) {
                    queue_event(Kind::pic_mask, 160, 64, quarter, step);
                    if (!skip) queue_event(Kind::delay, step_delay);
                }
                queue_event(Kind::show, 1);
                queue_event(Kind::access, 0);
                queue_event(Kind::quarter, 160, 64, quarter);  // whatever the number; the canvas checks it
                queue_event(Kind::show, 0);
                queue_event(Kind::pic_copy, 160, 64);
            } else {
                const std::int32_t quarter = number();
                queue_event(Kind::show, 1);
                queue_event(Kind::access, 0);
                if (quarter <= 3) {
                    queue_event(Kind::quarter, 160, 64, quarter);
                } else {
                    queue_event(Kind::clear_rect, 160, 64, 320, 200);
                }
                queue_event(Kind::show, 0);
                queue_event(Kind::pic_copy, 160, 64);
            }
            break;
        default:
            break;  // an unknown command byte is consumed with its backslash
    }
}

Event Script::take_request(const Keys& input) {
    for (;;) {
        if (!queue.empty()) {
            Event event = std::move(queue.front());
            queue.pop_front();
            return event;
        }
        if (finished) throw std::logic_error("completed cutscene has no request");
        // The skip key is looked at before every byte read here, never inside a command.
        skip = (input() & 0x10) != 0;
        const std::uint8_t byte = take();
        if (blank(byte)) continue;
        if (byte == '\\') {
            op(take());
            continue;
        }
        // Any other byte opens a two-byte character. For example, 0x88 then 0x9F give code 0x889F.
        // A missing second byte throws kEndedEarly.
        const std::uint8_t low = take();
        queue_event(Kind::show, 0);
        queue_event(Kind::access, 1);
        queue_event(Kind::text, x, y, byte * 256 + low, colour, effect);
        cursor_advance();
    }
}

}  // namespace vesk::portable::cutscene
