#pragma once
// Registers --startup-checks, --setup-checks and --configuration-checks.

#include "diagnostics/run_title.hpp"

namespace vesk::portable {

void register_restart_checks(TitleModes& modes);

}  // namespace vesk::portable
