// No console control events outside Windows: signals close the window there (window_sdl.cpp).

#include "host/console_close.hpp"

namespace vesk::portable::console_close {

Closer* system_closer() { return nullptr; }

}  // namespace vesk::portable::console_close
