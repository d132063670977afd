#pragma once
// Answers the first-run setup screen of a headless front end the way a player at the keyboard
// would, through host words given to FrontEnd::advance only, so that the screen's events, sound
// and the saving of the configuration happen as in the window. The startup, setup and
// configuration checks use it.

#include "frontend/view_state.hpp"

#include <cstdint>

namespace vesk::portable {

// `music` and `effects` are the wanted answers, 0..2 in the order of the configuration file's
// music and effect modes. For each question: wait until the scene waits for keys on it, four idle
// refreshes, up to three presses of its forward key (Up on the music question, Down on the effect
// question) each followed by five idle refreshes, then 0x1003 (a confirm) and one idle refresh;
// at the end wait until the scene has faded out and is gone. Failures (std::runtime_error):
//   "setup menu did not reach input"       a question not waiting for keys within 500 refreshes
//   "setup ended before both selections"   the scene gone before both answers were confirmed
//   "setup option cycling"                 the wanted answer not highlighted after three presses
//   "setup fade did not return"            the scene still present after 500 refreshes of fade
// A limit's last refresh is made before the run fails, and the scene is not looked at after it.
void finish_setup_for_check(FrontEnd& front, unsigned music, unsigned effects);

}  // namespace vesk::portable
