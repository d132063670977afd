#pragma once
// The MAIN picture: the game state of MAIN composed into one 640x400 `Frame` as the PC-98 drew it,
// one vertically scrolled graphics page of 4-bit palette indices with a 16-colour palette that
// fades as a whole, and the text plane composed over the finished picture.
//
// `render_main` draws, in this order: black (the palette's first black entry), the retained bomb
// page or the stage background with the boss scenery, the stage-5 stars, the retained dialogue
// graphics, the bomb picture, the boss, the midboss, every actor layer, the playfield shake, and
// finally keeps the page for the bomb. `put_main_text` then lays the text plane over the pixels.
// The screen renderer calls both for every MAIN repaint; the pause, the fades and the Game Over
// capture keep such pictures.
//
// Row orders. The picture holds its index page in display order (row r is what the screen shows at
// y = r). The PC-98 page was in VRAM order: display row r is VRAM row (s + r) mod 400 for the
// background's scroll row s (`MainSprites::background.display_line`). The bomb draws into and
// keeps VRAM-order pages; `visible_page` and `physical_page` convert whole 640-byte rows.
//
// The bomb's retained pages: while the bomb runs every picture keeps its final page by the parity
// of the game frame, and a bomb frame that keeps its background shows the page of the same parity,
// composed two game frames earlier, as the two alternating PC-98 pages did. Those members of
// `MainSprites` (and the diagnostics' capture) are mutable: `render_main` changes nothing else.
//
// Failures are std::runtime_error and leave the caller's previous frame in place:
//   "released CDG handle used"                  the bomb runs while CDG slot 0 is released
//   "MAIN palette has no black graphics entry"  no entry with all three components 0
//   "Bomb retained page has not been rendered"  a bomb frame keeps a page never retained
//   "retained dialogue graphics extent"         dialogue graphics other than 256,000 bytes
// plus those of the layers and primitives. Window thread only.

#include "frontend/view_banks.hpp"
#include "frontend/view_frame.hpp"
#include "main/gameover_render.hpp"
#include "main/main_state.hpp"
#include "pc98/application_state.hpp"
#include "pc98/registration_render.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace vesk::portable {

inline constexpr std::uint32_t kMainWidth = 640;
inline constexpr std::uint32_t kMainHeight = 400;
inline constexpr std::size_t kMainPageBytes = std::size_t{kMainWidth} * kMainHeight;

// A VRAM-order page seen from scroll row s: row r of the result is row (s + r) mod 400.
// `physical_page` is its inverse. Both need a 256,000-byte page and s below 400
// ("MAIN page extent/scroll", std::runtime_error).
Bytes visible_page(const Bytes& page, std::uint32_t scroll);
Bytes physical_page(const Bytes& page, std::uint32_t scroll);

// The composed picture. `level` is the fade level (palette tone: 0 black, 100 the palette, 200 and
// above white); without one the life record's tone. `dialog_graphics` (may be null) is the page the
// dialogue scene left: 256,000 indices, 255 where it left the picture alone.
Frame render_main(const MainSprites& sprites, const gameplay::State& game, application::Playchar playchar,
                  std::optional<int> level, const Bytes* dialog_graphics);

// The MAIN palette as the picture starts from it, before the fade: entry 0 from the active boss's
// backdrop colour, entry 14 from the life record's bomb-flash colour.
std::array<std::uint8_t, 48> main_palette(const MainSprites& sprites, const gameplay::State& game);

// A copy of the game's text plane, with the demo label in row 12 when `demo` is not 0 and the
// overlay is in mode 3.
registration::TextPlane main_text_plane(const gameplay::State& game, unsigned demo);

// Lays `main_text_plane` over the frame's pixels (its index page is left as it is). `blink` is the
// front end's text blink phase.
void put_main_text(Frame& frame, const MainSprites& sprites, const gameplay::State& game, unsigned demo, bool blink);

// The pause picture: a copy of the frozen MAIN picture with the pause's text plane over it.
Frame pause_picture(const Frame& frozen, const registration::TextPlane& text, const MainSprites& sprites, bool blink);

// True on the one frame at which the Game Over renderer takes its picture: the last frame of the
// miss that ends the game (miss countdown 1 with one life left).
bool gameover_capture_due(const gameplay::State& game);

// The Game Over renderer's starting picture: the unfaded MAIN picture, the unfaded palette and the
// displayed text plane. `font_bitmap` is the run's font bitmap; the renderer keeps a reference to
// the banks' gaiji font.
std::unique_ptr<gameover::Renderer> gameover_graphics(const MainSprites& sprites, const gameplay::State& game,
                                                      application::Playchar playchar, const Bytes* dialog_graphics,
                                                      unsigned demo, const Bytes& font_bitmap);

}  // namespace vesk::portable
