// POSIX standard output has no text mode: nothing to switch.

#include "host/stdout_mode.hpp"

namespace vesk::portable::stdout_mode {

int set_binary() { return 0; }

void restore(int) {}

}  // namespace vesk::portable::stdout_mode
