#include "support/dialog_writer.hpp"

#include <iterator>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace vesk::test {

namespace {

std::string number_text(std::optional<int> number) { return number ? std::to_string(*number) : std::string(); }

}  // namespace

DialogWriter& DialogWriter::raw(std::string_view bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

DialogWriter& DialogWriter::line_break() { return raw("\r\n"); }

DialogWriter& DialogWriter::box(int side) { return raw(side == 0 ? "0" : "1"); }

DialogWriter& DialogWriter::text(std::string_view sjis) { return raw(sjis); }

DialogWriter& DialogWriter::command(char letter, std::string_view operands) {
    bytes_.push_back('\\');
    bytes_.push_back(static_cast<std::uint8_t>(letter));
    return raw(operands);
}

DialogWriter& DialogWriter::stop() { return command('#'); }
DialogWriter& DialogWriter::close_after_key() { return command('$'); }
DialogWriter& DialogWriter::key_wait(std::optional<int> timeout) { return command('K', number_text(timeout)); }
DialogWriter& DialogWriter::portrait(std::optional<int> number) { return command('=', number_text(number)); }

DialogWriter& DialogWriter::sprite(int x, int y, int number) {
    return command('B', std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(number));
}

DialogWriter& DialogWriter::clean_sprites() { return command('C'); }
DialogWriter& DialogWriter::release_slots() { return command('D'); }
DialogWriter& DialogWriter::sound(std::optional<int> number) { return command('E', number_text(number)); }

DialogWriter& DialogWriter::fade(bool white, bool fade_in, std::optional<int> frames) {
    return command(white ? 'W' : 'F', std::string(fade_in ? "i" : "o") + number_text(frames));
}

DialogWriter& DialogWriter::gaiji(int number) { return command('G', "a" + std::to_string(number)); }
DialogWriter& DialogWriter::shake(std::optional<int> count) { return command('G', number_text(count)); }

DialogWriter& DialogWriter::load_sprites(std::string_view name) {
    return command('L', ",").raw(name).raw(" ");
}

DialogWriter& DialogWriter::music_load(std::string_view name) { return command('M', ",").raw(name).raw(" "); }
DialogWriter& DialogWriter::music_play() { return command('M', "$"); }
DialogWriter& DialogWriter::music_stop() { return command('M', "*"); }
DialogWriter& DialogWriter::new_line() { return command('N'); }
DialogWriter& DialogWriter::tone(std::optional<int> value) { return command('T', number_text(value)); }

std::string sample_text(int count, int first) {
    // Hiragana 0x829F..0x82F1: always valid two-byte Shift-JIS.
    std::string out;
    for (int i = 0; i < count; ++i) {
        const int trail = 0x9F + (first + i) % 0x53;
        out.push_back(static_cast<char>(0x82));
        out.push_back(static_cast<char>(trail));
    }
    return out;
}

std::string sample_words(int count, int first) {
    static constexpr std::string_view passage[] = {
        "The",  "night", "wind", "carries", "an",   "old",   "song",  "over",  "the",   "shrine", "and",
        "the",  "lake",  "Stars", "fall",   "on",   "the",   "stone", "road",  "while", "you",    "fly",
        "Turn", "back",  "now",  "or",      "face", "the",   "storm", "Never", "give",  "up",     "Well",
        "done", "Come",  "again", "someday", "Thank", "you",  "for",   "playing",
    };
    const int words = static_cast<int>(std::size(passage));
    // Full-width letters: A to Z are 0x8260 on, a to z 0x8281 on; the space is 0x8140.
    const auto put = [](std::string& out, char c) {
        const int trail = c == ' ' ? 0x40 : c >= 'a' ? 0x81 + (c - 'a') : 0x60 + (c - 'A');
        out.push_back(static_cast<char>(c == ' ' ? 0x81 : 0x82));
        out.push_back(static_cast<char>(trail));
    };
    std::string out;
    int left = count;
    int w = ((3 * first % words) + words) % words;
    for (int tried = 0; left > 0 && tried < words; ++tried, w = (w + 1) % words) {
        const std::string_view word = passage[w];
        if (static_cast<int>(word.size()) > left) {
            if (left < count) break;  // the words so far end the text
            continue;                 // a first word too long for the box gives way to the next
        }
        for (const char c : word) put(out, c);
        left -= static_cast<int>(word.size());
        if (left > 0) {
            put(out, ' ');
            --left;
        }
    }
    for (; left > 0; --left) put(out, ' ');
    return out;
}

namespace {

// What one boss dialogue of the synthetic game does besides talking.
struct DialogueShape {
    std::vector<std::string> loads;  // sprite files loaded after cleaning the bank; none: no clean
    int boss_face = 0;               // within the portrait sheet the dialogue's boss speaks with
    bool release_slots = false;      // \D at the end (stage 6)
    std::size_t ends_at = 0;         // the stop command ends at this offset of the text; 0: as it falls
    std::string song;                // loaded as the boss shows its face; empty: none
};

// The sprite files each stage's boss dialogue loads, shaped as each fight checks the bank.
std::vector<std::string> boss_loads(int stage, int playchar) {
    switch (stage) {
    case 0: return {"ST00.BB1", "ST00.BB2"};
    case 2: return {"ST02.BB1", "ST02.BB2"};
    case 3: return playchar == 0 ? std::vector<std::string>{"ST03.BBT", "ST03B.BBT"}
                                 : std::vector<std::string>{"ST03B21.BBT", "ST03B22.BBT"};
    case 4: return {"ST04.BB1", "ST04.BB2"};
    case 5: return {"ST05.BB1", "ST05.BB2", "ST05.BB3", "ST05.BB4", "ST05.BB5", "ST05.BB6", "ST05.BB7", "ST05.BB9"};
    default: return {};
    }
}

// One dialogue: the player's text and a key wait, then the boss's face with two texts, each
// followed by a key wait; 50 characters in all, so that even a reader who presses a key at every
// wait spends two refreshes on each of them. Key waits time out after 30 frames.
void write_dialogue(DialogWriter& writer, int playchar, int start, const DialogueShape& shape) {
    if (!shape.loads.empty()) {
        writer.clean_sprites();
        for (const std::string& name : shape.loads) writer.load_sprites(name);
        writer.line_break();
    }
    writer.box(0).portrait(playchar).text(sample_words(12, start)).new_line();
    writer.text(sample_words(8, start + 1)).key_wait(30).stop().line_break();
    if (!shape.song.empty()) writer.music_load(shape.song);
    writer.box(1).portrait(shape.boss_face).text(sample_words(12, start + 2)).new_line();
    writer.text(sample_words(6, start + 3)).key_wait(30).stop().line_break();
    writer.box(1).text(sample_words(12, start + 4)).key_wait(30).stop().line_break();
    if (shape.release_slots) writer.release_slots();
    writer.portrait(255);
    if (shape.ends_at != 0) {
        const std::size_t stop_bytes = 2;
        if (writer.bytes().size() + stop_bytes > shape.ends_at) throw std::length_error("dialogue longer than its end");
        writer.raw(std::string(shape.ends_at - writer.bytes().size() - stop_bytes, ' '));
    }
    writer.stop().line_break();
}

}  // namespace

std::string synthetic_boss_song(int stage, int playchar, int dialogue) {
    if (stage == 6) return dialogue == 0 ? "st06b" : dialogue == 1 ? "st06c" : "";
    if (dialogue != 0) return "";
    if (stage == 3 && playchar == 1) return "st03c";
    return "st0" + std::to_string(stage) + "b";
}

portable::Bytes synthetic_dialog_script(int stage, int playchar) {
    DialogWriter writer;
    const int seed = stage * 7 + playchar * 3;
    for (int dialogue = 0; dialogue < 3; ++dialogue) {
        DialogueShape shape;
        if (stage == 6) {
            // The Extra text: the first boss speaks with its one stage face, the second with
            // three, the last with one; the first two dialogues load the coming fight's sprites.
            static const std::vector<std::string> extra_loads[3] = {{"ST06.BB1"}, {"ST06.BB2", "ST06.BB3"}, {}};
            static constexpr std::size_t extra_ends[3] = {987, 1736, 1961};
            shape.loads = extra_loads[dialogue];
            shape.song = synthetic_boss_song(stage, playchar, dialogue);
            shape.boss_face = dialogue == 1 ? 1 : 0;
            shape.ends_at = extra_ends[dialogue];
        } else {
            if (dialogue == 0) shape.song = synthetic_boss_song(stage, playchar, 0);
            // The first dialogue comes before the boss, the second after it.
            if (dialogue == 0) shape.loads = boss_loads(stage, playchar);
            shape.boss_face = stage == 5 ? dialogue % 2 : dialogue;
            shape.release_slots = stage == 5 && dialogue == 0;
        }
        write_dialogue(writer, playchar, seed + dialogue * 5, shape);
    }
    return writer.bytes();
}

portable::Bytes synthetic_easy_closing_script(int playchar) {
    DialogWriter writer;
    write_dialogue(writer, playchar, 40 + playchar * 3, DialogueShape{{}, 1, false, 0, {}});
    return writer.bytes();
}

}  // namespace vesk::test
