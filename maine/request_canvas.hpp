#pragma once
// How the drawing requests of a MAINE plan (the verdict page, the congratulations picture) reach
// the two graphics pages: each kind becomes the canvas event or call of the same meaning. Tone,
// fades, delays, the key wait and the file requests change nothing on the canvas; they are the
// animation's, or only report what the plan read.

#include "pc98/cutscene_scene.hpp"
#include "pc98/maine_animation.hpp"

namespace vesk::portable::maine {

// access, show, pi_load (the text as picture name), pi_palette, pi_put at (a, b), pi_free,
// copy_page; text: put_text (a, b, text, colour c, effect d); gaiji: put_gaiji (a, b, codes,
// advance c, colour d). The canvas's errors pass through.
void draw_request(cutscene::Canvas& canvas, const Request& request);

}  // namespace vesk::portable::maine
