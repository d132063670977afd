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

// `count` Shift-JIS characters of plain English words in full-width letters, for the synthetic
// game's boxes: the words of a short passage from its word 3 x `first` on (modulo its length),
// each followed by a full-width space, as long as they fit (a first word too long for the whole
// box gives way to the next); full-width spaces fill the rest.
std::string sample_words(int count, int first = 0);

// A valid dialogue text for a stage (0 to 5, 6 the Extra stage) and player character (0 or 1):
// three dialogues, different per stage and character. Each shows the player's face and text and
// waits for a key, then the boss's face (within the portrait sheet in use) with two texts and two
// key waits; 50 characters in all, so a reader who presses a key at every wait still spends more
// than 110 refreshes on it. Key waits time out after 30 frames, so a run that never presses a key
// gets through as well. Stages 0 to 5: the first dialogue comes before the boss and cleans the
// bank and loads the fight's sprite files (none for stage 1; stage 5 also releases CDG slots 1 to
// 31 at its end), the second after it. The Extra text's three dialogues end at byte offsets 987,
// 1,736 and 1,961; the first two load the coming fight's sprite files. The boss's song is loaded
// as its face first shows (synthetic_boss_song).
portable::Bytes synthetic_dialog_script(int stage, int playchar);

// The song stem dialogue `dialogue` (0..2) of a stage's text loads, empty for none: stages 0 to 5
// in the dialogue before the boss, "st0<stage>b" ("st03c" for character 1's stage-4 rival); the
// Extra text "st06b" for its first boss, "st06c" for its second.
std::string synthetic_boss_song(int stage, int playchar, int dialogue);

// The closing text of the Easy stage-5 fight ("_DM04B.TXT", "_DM14B.TXT"): one dialogue shaped as
// above, loading nothing.
portable::Bytes synthetic_easy_closing_script(int playchar);

}  // namespace vesk::test
