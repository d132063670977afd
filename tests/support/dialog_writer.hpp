#pragma once
// Writes dialogue TXT scripts: boxes, Shift-JIS text and the backslash commands, as bytes.
//
//     const Bytes text = vesk::test::DialogWriter().box(0).portrait(0).text("\x82\xA0\x82\xA2")
//                            .close_after_key().stop().bytes();
//
// Each method appends exactly what it says and nothing else, so a test can also build broken or
// unusual texts (a missing stop, a command cut short) with `raw`.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/main.hpp"

namespace vesk::test {

class DialogWriter {
public:
    DialogWriter& raw(std::string_view bytes);
    DialogWriter& line_break();                  // "\r\n"
    DialogWriter& box(int side);                 // "0" or "1"
    DialogWriter& text(std::string_view sjis);   // two-byte characters, as given
    DialogWriter& command(char letter, std::string_view operands = {});  // "\" letter operands
    DialogWriter& stop();                        // \#: closes the box, or ends the dialogue
    DialogWriter& close_after_key();             // \$
    DialogWriter& key_wait(std::optional<int> timeout = std::nullopt);  // \K[n]
    DialogWriter& portrait(std::optional<int> number = std::nullopt);   // \=[n]
    DialogWriter& sprite(int x, int y, int number);                      // \Bx,y,n
    DialogWriter& clean_sprites();               // \C
    DialogWriter& release_slots();               // \D
    DialogWriter& sound(std::optional<int> number = std::nullopt);      // \E[n]
    DialogWriter& fade(bool white, bool fade_in, std::optional<int> frames = std::nullopt);  // \Fi \Fo \Wi \Wo
    DialogWriter& gaiji(int number);             // \Ga n
    DialogWriter& shake(std::optional<int> count = std::nullopt);       // \G[n]
    DialogWriter& load_sprites(std::string_view name);                   // \L,name
    DialogWriter& music_load(std::string_view name);                     // \M,name
    DialogWriter& music_play();                  // \M$
    DialogWriter& music_stop();                  // \M*
    DialogWriter& new_line();                    // \N
    DialogWriter& tone(std::optional<int> value = std::nullopt);        // \T[n]

    const portable::Bytes& bytes() const { return bytes_; }

private:
    portable::Bytes bytes_;
};

// `count` Shift-JIS characters of the hiragana row, for box text.
std::string sample_text(int count, int first = 0);

// A valid dialogue text for a stage (0 to 5, 6 the Extra stage) and player character (0 or 1):
// three dialogues, each with both boxes, portraits, short texts and key waits that time out, so a
// run that never presses a key still gets through them. Different per stage and character.
portable::Bytes synthetic_dialog_script(int stage, int playchar);

}  // namespace vesk::test
