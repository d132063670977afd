#pragma once
// The in-game dialogues. While MAIN stops for a stage's dialogue, the front end's `DialogScene`
// keeps a 640x400 index page made from the frozen playfield picture, runs the stage's dialogue
// script (`dialog::Script`) one frame per refresh, applies every event the script emits to the
// page (faces, dialogue sprites, restorations, sprite loads and CDG releases on the banks), keeps
// the text glyphs on screen and hands the script's music and sound requests on. The screen
// renderer shows `dialog_picture` while a scene exists.
//
// Life: `FrontEnd::begin_dialog` builds the scene; the MAIN step calls `advance` (or
// `advance_sampled` with an installed input source) once per refresh until `ended`, then drops
// it. The first 36 calls are the opening: two text boxes grow one diagonal in four every 12 calls;
// the 36th takes `clean_page` and begins the script, whose first events come with the 37th call.
// The game is not updated while a scene exists.
//
// Event positions are 32-bit values read from game text: every position and page offset is formed
// in 64 bits, and a face, sprite or restoration pixel is written only where it lies inside the
// picture, so no value wraps into it.
//
// Failures (each ends the run):
//   "Ilvane5 bad dialogue missing"             std::runtime_error  begin_dialog: the Easy stage-5
//                                                                  closing text of the character
//   "Dialog requires --font-bmp FILE or a local FREECG98.bmp"
//                                              std::runtime_error  begin_dialog without a font
//   "dialog snapshot pixel is outside the active palette"
//                                              std::runtime_error  a frozen picture without index
//                                                                  page has a colour no MAIN
//                                                                  palette entry gives
//   "dialog references absent portrait"        std::runtime_error  face image beyond its sheet
//   "released CDG handle used"                 std::runtime_error  face of a released slot
//   "CD2 pixel outside image"                  std::invalid_argument  face sheet not 128x128 with
//                                                                  alpha and four colour planes
//   "dialog sprite is outside the current stage bank"
//                                              std::runtime_error  sprite number outside 128..255
//   "dialog references absent sprite"          std::runtime_error  empty pattern-bank entry
//   "invalid CDG release slot"                 std::runtime_error  release of slot 32 or more
//   bounds message of the standard library     std::out_of_range   restoration outside
//                                                                  `clean_page`; gaiji read beyond
//                                                                  the font
// The script's and the banks' own failures pass through. Window thread (or a check's) only; the
// callbacks run inside `advance`.

#include "app/main.hpp"
#include "bosses/extra_dialog.hpp"
#include "frontend/view_banks.hpp"
#include "frontend/view_frame.hpp"
#include "main/dialog_script.hpp"
#include "main/main_state.hpp"
#include "sound/sound_action.hpp"

#include <cstdint>
#include <functional>
#include <vector>

namespace vesk::portable {

// The Extra dialogues' sheet changes: the lists' state (its `count`: Extra dialogues finished) and
// every record applied so far, in order.
struct ExtraDialogResources {
    extra_dialog::Resources resources;
    std::vector<extra_dialog::Resource> applied;
};

struct DialogScene {
    static constexpr std::uint32_t kOpeningFrames = 36;
    static constexpr std::uint8_t kNoPicture = 0xFF;  // a page byte the picture leaves black

    // One refresh: the opening while `phase` is below 36, else one frame of the script with that
    // refresh's PC-98 key word (0 = no key).
    void advance(std::uint16_t key);
    // The same, the script reading its input through the sampler.
    void advance_sampled(const dialog::Sampler& sampler);
    // Applies one event to the page, the texts and the banks (see the table in view_dialog.cpp).
    void apply(const dialog::Event& event);
    // A boss face (an event of kind 4 at x = 288) was drawn, even if erased since.
    bool boss_portrait_visible() const;
    // The opening is over and the script has stopped.
    bool ended() const;

    MainSprites* sprites = nullptr;    // the banks the dialogue draws from and changes
    dialog::Script* script = nullptr;  // the front end's `dialog_script`
    std::uint32_t playchar = 0;        // application::Playchar at the start
    std::uint32_t phase = 0;           // opening frames done; 36 once the script runs
    std::function<void(const sound::Action&)> on_sound;  // empty: the requests are dropped
    std::function<void()> on_palette_loaded;             // a loaded sheet brought a palette
    Bytes page;        // 640x400 row-major: 0..15 palette indices, 0xFF no picture
    Bytes clean_page;  // `page` when the script began: faces are restored from it
    std::vector<dialog::Event> texts;   // glyphs on screen (kinds 1 and 2), in arrival order
    std::vector<dialog::Event> events;  // every event of the script, in order

private:
    void script_event(const dialog::Event& event);
    void open();
    void draw_face(const dialog::Event& event);
    void draw_sprite(const dialog::Event& event);
    void restore_square(const dialog::Event& event);
};

// The dialogue picture: the page in the MAIN palette at the script's tone (0xFF stays opaque
// black), each text glyph in white, then the MAIN text plane of `game` (when given) with the demo
// number and the blink state. No index page, palette or colours.
Frame dialog_picture(const DialogScene& scene, const gameplay::State* game, unsigned demo, bool blink);

}  // namespace vesk::portable
