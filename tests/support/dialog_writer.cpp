#include "support/dialog_writer.hpp"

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

portable::Bytes synthetic_dialog_script(int stage, int playchar) {
    DialogWriter writer;
    const int seed = stage * 7 + playchar * 3;
    for (int dialogue = 0; dialogue < 3; ++dialogue) {
        const int start = seed + dialogue * 5;
        writer.box(0).portrait(playchar).text(sample_text(6, start)).key_wait(30).stop().line_break();
        writer.box(1).portrait(dialogue % 2).text(sample_text(4, start + 1)).new_line();
        writer.text(sample_text(5, start + 2)).key_wait(30).stop().line_break();
        writer.portrait(255).stop().line_break();
    }
    return writer.bytes();
}

}  // namespace vesk::test
