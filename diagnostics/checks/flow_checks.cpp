/*
 * Adds the Game Over, bomb, pause and registration check modes to the title mode table, each under
 * its option name.
 */
#include "diagnostics/checks/flow_checks.hpp"

namespace vesk::portable::flow_checks {

void register_flow_checks(TitleModes& modes) {
    modes["--gameover-checks"] = run_gameover_checks;
    modes["--bomb-checks"] = run_bomb_checks;
    modes["--pause-checks"] = run_pause_checks;
    modes["--registration-checks"] = run_registration_checks;
}

}  // namespace vesk::portable::flow_checks
