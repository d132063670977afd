/*
 * Appends cutscene script bytes to one growing buffer. Every named method goes through command,
 * which writes a backslash, the letter and the operands, while raw appends bytes as given. Numbers
 * pass through number_text, which writes nothing for an omitted number and throws for any outside
 * 0 to 999; second_text adds a comma-separated second operand only when one is given.
 * synthetic_ending_script chains these calls into one full ending per character, shot type and
 * flag.
 */
#include "support/cutscene_writer.hpp"

#include <stdexcept>

#include "support/dialog_writer.hpp"

namespace vesk::test {

namespace {

// The reader takes at most three digits.
std::string number_text(std::optional<int> number) {
    if (!number) return {};
    if (*number < 0 || *number > 999) throw std::invalid_argument("cutscene numbers are 0 to 999");
    return std::to_string(*number);
}

// A missing second number drops the comma too, while a missing first with a present second still
// writes it, so measure({}, 12) gives \wm,12.
std::string second_text(std::optional<int> number) { return number ? "," + number_text(number) : std::string(); }

}  // namespace

CutsceneWriter& CutsceneWriter::raw(std::string_view bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

CutsceneWriter& CutsceneWriter::line_break() { return raw("\r\n"); }
CutsceneWriter& CutsceneWriter::text(std::string_view sjis) { return raw(sjis); }

CutsceneWriter& CutsceneWriter::command(char letter, std::string_view operands) {
    bytes_.push_back('\\');
    // The operands follow the letter with no separator, so colour(12) gives the four bytes \c12.
    bytes_.push_back(static_cast<std::uint8_t>(letter));
    return raw(operands);
}

CutsceneWriter& CutsceneWriter::stop() { return command('$'); }
CutsceneWriter& CutsceneWriter::clear_pages() { return command('@'); }
CutsceneWriter& CutsceneWriter::text_effect(std::optional<int> effect) { return command('b', number_text(effect)); }
CutsceneWriter& CutsceneWriter::colour(std::optional<int> value) { return command('c', number_text(value)); }
CutsceneWriter& CutsceneWriter::sound(std::optional<int> number) { return command('e', number_text(number)); }

CutsceneWriter& CutsceneWriter::fade(bool white, bool fade_in, std::optional<int> frames) {
    // fade(true, true, 1) gives \wi1 and fade(false, false, {}) gives \fo; letter w is shared with
    // measure waits and letter f with music fades, which start with m instead.
    return command(white ? 'w' : 'f', std::string(fade_in ? "i" : "o") + number_text(frames));
}

CutsceneWriter& CutsceneWriter::music_fade(std::optional<int> speed) { return command('f', "m" + number_text(speed)); }

CutsceneWriter& CutsceneWriter::measure(std::optional<int> measure, std::optional<int> frames) {
    return command('w', "m" + number_text(measure) + second_text(frames));
}

CutsceneWriter& CutsceneWriter::box_delay(std::optional<int> frames) { return command('w', "k" + number_text(frames)); }
CutsceneWriter& CutsceneWriter::gaiji(std::optional<int> number) { return command('g', "a" + number_text(number)); }
CutsceneWriter& CutsceneWriter::shake(std::optional<int> count) { return command('g', number_text(count)); }
CutsceneWriter& CutsceneWriter::key_wait(std::optional<int> timeout) { return command('k', number_text(timeout)); }
CutsceneWriter& CutsceneWriter::music_stop() { return command('m', "$"); }
CutsceneWriter& CutsceneWriter::music_start() { return command('m', "*"); }
// The name is closed by a blank, the same way picture closes its name.
CutsceneWriter& CutsceneWriter::music(std::string_view name) { return command('m', ",").raw(name).raw(" "); }
CutsceneWriter& CutsceneWriter::new_line() { return command('n'); }
CutsceneWriter& CutsceneWriter::box_end(std::optional<int> timeout) { return command('s', number_text(timeout)); }
CutsceneWriter& CutsceneWriter::box_end_no_wait() { return command('s', "-"); }
CutsceneWriter& CutsceneWriter::picture(std::string_view name) { return command('p', ",").raw(name).raw(" "); }
CutsceneWriter& CutsceneWriter::free_picture() { return command('p', "-"); }
CutsceneWriter& CutsceneWriter::picture_palette() { return command('p', "p"); }
CutsceneWriter& CutsceneWriter::show_picture() { return command('p', "="); }
CutsceneWriter& CutsceneWriter::show_picture_keep_palette() { return command('p', "@"); }
CutsceneWriter& CutsceneWriter::tone(std::optional<int> value) { return command('t', number_text(value)); }
CutsceneWriter& CutsceneWriter::show_page(std::optional<int> page) { return command('v', "p" + number_text(page)); }
CutsceneWriter& CutsceneWriter::box_speed(std::optional<int> frames) { return command('v', number_text(frames)); }
CutsceneWriter& CutsceneWriter::quarter(std::optional<int> value) { return command('=', number_text(value)); }

CutsceneWriter& CutsceneWriter::quarter_masked(std::optional<int> value, std::optional<int> frames) {
    return command('=', "=" + number_text(value) + second_text(frames));
}

portable::Bytes synthetic_ending_script(int character, int shot_type, int flag) {
    // For example, character 1, shot type 0 and flag 1 give index 5.
    const int index = character * 4 + shot_type * 2 + flag;  // 0..7
    // The number is padded to two digits: 3 gives ED03.PI and 15 gives ED15.PI.
    const auto picture_name = [](int n) { return "ED" + std::to_string(n / 10) + std::to_string(n % 10) + ".PI"; };
    CutsceneWriter w;
    // The two ending songs of the game, in either order; pictures 2i and 2i + 1 of the first
    // sixteen, and ED16 to close every script.
    const std::string first_song = index % 2 == 0 ? "end1" : "end2";
    const std::string second_song = index % 2 == 0 ? "end2" : "end1";
    w.music(first_song).line_break();
    w.picture(picture_name(2 * index)).show_picture().fade(false, true, 1).line_break();
    // The numbers derive from index: for index 5 this gives colour 12 and effect 5, then a measure
    // wait of 7 with 12 frames and sound 1. All of these stay inside number_text's 0 to 999 range.
    w.colour(7 + index).text_effect(index % 2 == 0 ? 2 : 5);
    // A first box that overflows: 40 characters run over the end of its first line.
    w.text(sample_words(40, index)).new_line().text(sample_words(6, index + 3)).box_end(20).line_break();
    w.measure(2 + index, 12).sound(index % 4).line_break();
    // For index 5, the second picture is ED11 and the masked quarter is 1.
    w.picture(picture_name(2 * index + 1)).quarter_masked(index % 4, 1).quarter(4).line_break();
    // Four lines fill the box; the fourth new line ends it with a key wait of its own.
    w.text(sample_words(5, index + 7)).new_line().text(sample_words(5, index + 8)).new_line();
    // The number after the fourth \n is written raw with its ending blank, because new_line takes
    // no operand.
    w.text(sample_words(5, index + 9)).new_line().text(sample_words(5, index + 10)).new_line().raw("30 ");
    w.gaiji(index + 1).gaiji(index + 2).shake(3).key_wait(25).line_break();
    w.music_fade(4).measure(5 + index).music(second_song).line_break();
    // This picture name is written in lower case, unlike the ED names built above.
    w.fade(true, false, 1).picture("ed16.pi").show_picture().fade(true, true, 1).tone(100).line_break();
    w.text(sample_words(12, index + 11)).box_end_no_wait().box_delay(3).key_wait(10).line_break();
    // Every script closes with a fade-out through black, a music stop and the \$ stop command.
    w.fade(false, false, 2).music_stop().stop().line_break();
    return w.bytes();
}

}  // namespace vesk::test
