#pragma once
// Writes ending cutscene scripts: Shift-JIS characters and the backslash commands, as bytes.
//
//     const Bytes script = vesk::test::CutsceneWriter().picture("ED00.PI").show_picture()
//                              .fade(false, true, 2).text(sample_text(8)).box_end(60).stop().bytes();
//
// Each method appends exactly what it says and nothing else (a file name with the blank that ends
// it), so a test can also build broken or unusual scripts with `raw`. Omitted numbers leave the
// reader's default.

#include <optional>
#include <string>
#include <string_view>

#include "app/main.hpp"

namespace vesk::test {

class CutsceneWriter {
public:
    CutsceneWriter& raw(std::string_view bytes);
    CutsceneWriter& line_break();                 // "\r\n", a blank
    CutsceneWriter& text(std::string_view sjis);  // two-byte characters, as given
    CutsceneWriter& command(char letter, std::string_view operands = {});  // "\" letter operands

    CutsceneWriter& stop();                                              // \$
    CutsceneWriter& clear_pages();                                       // \@
    CutsceneWriter& text_effect(std::optional<int> effect = {});         // \b[n]
    CutsceneWriter& colour(std::optional<int> colour = {});              // \c[n]
    CutsceneWriter& sound(std::optional<int> number = {});               // \e[n]
    // \fi \fo (through black) or \wi \wo (through white), frames per step.
    CutsceneWriter& fade(bool white, bool fade_in, std::optional<int> frames = {});
    CutsceneWriter& music_fade(std::optional<int> speed = {});           // \fm[n]
    CutsceneWriter& measure(std::optional<int> measure = {}, std::optional<int> frames = {});  // \wm[n][,m]
    CutsceneWriter& box_delay(std::optional<int> frames = {});           // \wk[n]: box animation, delay
    CutsceneWriter& gaiji(std::optional<int> number = {});               // \ga[n]
    CutsceneWriter& shake(std::optional<int> count = {});                // \g[n]
    CutsceneWriter& key_wait(std::optional<int> timeout = {});           // \k[n]
    CutsceneWriter& music_stop();                                        // \m$
    CutsceneWriter& music_start();                                       // \m*
    CutsceneWriter& music(std::string_view name);                        // \m,name
    CutsceneWriter& new_line();                                          // \n
    CutsceneWriter& box_end(std::optional<int> timeout = {});            // \s[n]: box animation, key wait
    CutsceneWriter& box_end_no_wait();                                   // \s-
    CutsceneWriter& picture(std::string_view name);                      // \p,name
    CutsceneWriter& free_picture();                                      // \p-
    CutsceneWriter& picture_palette();                                   // \pp
    CutsceneWriter& show_picture();                                      // \p= (with its palette)
    CutsceneWriter& show_picture_keep_palette();                         // \p@
    CutsceneWriter& tone(std::optional<int> tone = {});                  // \t[n]
    CutsceneWriter& show_page(std::optional<int> page = {});             // \vp[n]
    CutsceneWriter& box_speed(std::optional<int> frames = {});           // \v[n]
    CutsceneWriter& quarter(std::optional<int> quarter = {});            // \=[n]
    CutsceneWriter& quarter_masked(std::optional<int> quarter = {}, std::optional<int> frames = {});  // \==[n][,d]

    const portable::Bytes& bytes() const { return bytes_; }

private:
    portable::Bytes bytes_;
};

// A valid ending script for a character, shot type and ending flag (the digits of its file name):
// pictures among ED00 to ED16, text over several boxes, a change between the game's songs "end1"
// and "end2", measure waits, fades, key waits with time-outs and the stop command. Different per
// script; ED00 to ED16 all appear across the eight.
portable::Bytes synthetic_ending_script(int character, int shot_type, int flag);

}  // namespace vesk::test
