/*
 * Registers the three restart check modes in the title mode table, each keyed by its command-line
 * flag and mapped to the matching check entry point.
 */
#include "diagnostics/checks/restart_modes.hpp"

#include "diagnostics/checks/configuration_checks.hpp"
#include "diagnostics/checks/setup_checks.hpp"
#include "diagnostics/checks/startup_checks.hpp"

namespace vesk::portable {

void register_restart_checks(TitleModes& modes) {
    modes["--startup-checks"] = startup_checks::run_startup_checks;
    modes["--setup-checks"] = setup_checks::run_setup_checks;
    modes["--configuration-checks"] = configuration_checks::run_configuration_checks;
}

}  // namespace vesk::portable
